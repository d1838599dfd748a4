// Framing of base-protocol messages: header lines up to an empty line, then Content-Length bytes.
#include "lsp/framing.h"

#include <charconv>

#include "base/ascii.h"

namespace quendel::lsp {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

int MessageReader::get() {
  if (pos_ == buf_.size()) {
    if (ended_)
      return -1;
    buf_.resize(65536);
    long n = read_(buf_.data(), buf_.size());
    if (n <= 0) {
      ended_ = true;
      buf_.clear();
      pos_ = 0;
      return -1;
    }
    buf_.resize(static_cast<size_t>(n));
    pos_ = 0;
  }
  return static_cast<unsigned char>(buf_[pos_++]);
}

bool MessageReader::readLine(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  while (true) {
    int c = get();
    if (c < 0)
      return false;
    if (c == '\n')
      break;
    if (line.size() < kMaxHeaderLine)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  // Lines end in CRLF; a bare LF is accepted too, as clients written by hand send it.
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

ReadResult MessageReader::Next() {
  std::string line;
  bool tooLong = false;
  bool sawHeader = false;
  bool haveLength = false;
  size_t length = 0;
  std::string problem;
  while (true) {
    if (!readLine(line, tooLong))
      return {ReadStatus::kEnd, ""};
    if (line.empty()) {
      if (!sawHeader)
        continue;  // blank lines between messages are skipped
      break;
    }
    sawHeader = true;
    if (tooLong) {
      problem = "header line longer than " + std::to_string(kMaxHeaderLine) + " bytes";
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      problem = "header line without a colon";
      continue;
    }
    std::string_view name = trim(std::string_view(line).substr(0, colon));
    std::string_view value = trim(std::string_view(line).substr(colon + 1));
    if (!EqualsIgnoreAsciiCase(name, "Content-Length"))
      continue;  // Content-Type and unknown headers carry nothing we need
    size_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
      problem = "bad Content-Length \"" + std::string(value) + "\"";
      continue;
    }
    if (n > kMaxBodyBytes) {
      problem = "Content-Length " + std::string(value) + " exceeds the limit of " +
                std::to_string(kMaxBodyBytes) + " bytes";
      continue;
    }
    haveLength = true;
    length = n;
  }
  if (!problem.empty() || !haveLength) {
    // Without a trusted length the body cannot be found: the bytes up to the next header part
    // are skipped by the next call, which only starts at a header line.
    return {ReadStatus::kBadFrame, problem.empty() ? "missing Content-Length header" : problem};
  }
  std::string body;
  body.reserve(length);
  while (body.size() < length) {
    if (pos_ == buf_.size() && get() >= 0)
      --pos_;
    if (pos_ == buf_.size())
      return {ReadStatus::kEnd, ""};
    size_t take = std::min(length - body.size(), buf_.size() - pos_);
    body.append(buf_, pos_, take);
    pos_ += take;
  }
  return {ReadStatus::kMessage, std::move(body)};
}

std::string Frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace quendel::lsp
