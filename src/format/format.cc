// Format: the rewrites, then the printer; again over the text read back when the printer had to
// move comments.
#include "format/format.h"

#include "printer/print.h"
#include "reader/parse.h"
#include "rewrite/rewrite.h"

namespace quendel::format {

std::string Format(syntax::File* f) {
  rewrite::Rewrite(f);
  bool moved = false;
  std::string text = printer::FormatFile(f, &moved);
  // Suffix comments written as comment lines read back as comments of other nodes, which the
  // rewrites consult (a comment line in a list stops it from being sorted): the canonical text
  // is then that of the text read back, so that formatting it again changes nothing. A second
  // round moves no comment that the first did not; the third is a bound, not a need.
  for (int round = 0; moved && round < 2; ++round) {
    reader::ParseResult r = reader::ParseAs(f->Type, f->Path, text);
    if (!r.ok())
      break;
    syntax::File* again = r.value().get();
    again->Pkg = f->Pkg;
    again->Label = f->Label;
    again->WorkspaceRoot = f->WorkspaceRoot;
    rewrite::Rewrite(again);
    std::string next = printer::FormatFile(again, &moved);
    if (next == text)
      break;
    text = std::move(next);
  }
  return text;
}

std::optional<reader::ParseError> ReadBackError(syntax::FileType type, std::string_view path,
                                                std::string_view text) {
  reader::ParseResult r = reader::ParseAs(type, path, text);
  if (r.ok())
    return std::nullopt;
  return r.error();
}

std::string NotReadBackReason(const reader::ParseError& e) {
  return "internal error: the formatted text does not read back (" + e.Message() +
         "); the file is left unchanged";
}

std::string NotReadBackMessage(std::string_view path, const reader::ParseError& e) {
  return std::string(path) + ": " + NotReadBackReason(e);
}

}  // namespace quendel::format
