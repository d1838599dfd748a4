// libFuzzer target of the reader: any bytes, read as any file type, give either a File or a
// ParseError with a message and a position inside the text, and nothing else (no crash, no hang,
// no sanitizer report). The first byte chooses the file type ('0' default, '1' build, '2'
// workspace, '3' .tvl, '4' module, '5' repo, '6' vendor); the rest is the content.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/check.h"
#include "reader/parse.h"
#include "syntax/fuzz_input.h"
#include "syntax/syntax.h"

using namespace quendel;
using namespace quendel::syntax;
using namespace quendel::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<FuzzInput> in = SplitFuzzInput(data, size);
  if (!in)
    return 0;
  const FileType type = in->type;
  const std::string_view content = in->content;
  ParseResult r = ParseAs(type, "fuzz", content);
  if (r.ok()) {
    if (!r.value() || r.value()->Type != type)
      Fatal("parse succeeded without a file of the asked type");
    return 0;
  }
  const ParseError& e = r.error();
  if (e.Reason.empty())
    Fatal("parse error without a message");
  if (e.Filename != "fuzz")
    Fatal("parse error names another file: " + e.Filename);
  // Positions are 1-based; the byte offset may point just past the content (the added newline).
  if (e.Pos.Line < 1 || e.Pos.Byte < 0 || static_cast<size_t>(e.Pos.Byte) > content.size() + 1) {
    Fatal("parse error outside the text: " + e.Message());
  }
  return 0;
}
