// The base protocol's framing: each message is a header part ("Content-Length: N", optionally
// "Content-Type: ...", each line ending in CRLF, then an empty line) followed by N bytes of JSON.
// MessageReader takes messages off a byte source one at a time; Frame wraps a body for writing.
// Neither looks inside the JSON.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quendel::lsp {

// The largest body accepted. A larger announced length is refused before any byte of the body
// is buffered, so that a bad header cannot make the server allocate without bound.
inline constexpr size_t kMaxBodyBytes = size_t{512} << 20;
// The longest header line accepted.
inline constexpr size_t kMaxHeaderLine = 4096;

// What reading one message gave.
enum class ReadStatus {
  kMessage,  // Body holds one message
  kEnd,      // the input ended cleanly between messages
  kBadFrame  // the header part was malformed; Body holds the reason. Reading can go on.
};

struct ReadResult {
  ReadStatus Status = ReadStatus::kEnd;
  std::string Body;
};

// Reads framed messages from a source: read fills up to n bytes at buf and returns how many it
// gave, 0 at the end of input and -1 on an error (both end the input).
class MessageReader {
 public:
  using ReadFn = std::function<long(char* buf, size_t n)>;
  explicit MessageReader(ReadFn read) : read_(std::move(read)) {}

  // Reads the next message. A header without a usable Content-Length gives kBadFrame and the
  // reader skips to the next empty line; input ending inside a message gives kEnd.
  ReadResult Next();

 private:
  // Returns the next byte, or -1 at the end of input.
  int get();
  // Reads one header line without its line end into line; false at the end of input.
  bool readLine(std::string& line, bool& tooLong);

  ReadFn read_;
  std::string buf_;
  size_t pos_ = 0;
  bool ended_ = false;
};

// Returns the body with its header part in front.
std::string Frame(std::string_view body);

}  // namespace quendel::lsp
