// libFuzzer target of the printer: whenever bytes read as a file of some type, the canonical text
// of that file reads again as the same type, is empty or ends with exactly one line break, and
// is its own canonical text: for every x that parses, Format(Parse(Format(Parse(x)))) ==
// Format(Parse(x)); and it holds every comment of the text read, each as often as the text.
// The first byte chooses the file
// type ('0' default, '1' build, '2' workspace, '3' .tvl, '4' module, '5' repo, '6' vendor).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/check.h"
#include "format/format.h"
#include "printer/print.h"
#include "reader/attach.h"
#include "reader/parse.h"
#include "syntax/fuzz_input.h"
#include "syntax/syntax.h"

using namespace quendel;
using namespace quendel::syntax;
using namespace quendel::reader;
using namespace quendel::printer;
using namespace quendel::format;

namespace {

// The texts of every comment of the tree, blanks around them removed, without the blank-line
// markers, sorted.
std::vector<std::string_view> commentTexts(File* f) {
  std::vector<std::string_view> out;
  auto add = [&](const Slice<Comment>& list) {
    for (const Comment& c : list) {
      const std::string_view t = TrimAsciiSpace(c.Token);
      if (!t.empty())
        out.push_back(t);
    }
  };
  traverseInAttachOrder(
      f,
      [&](Expr* n, size_t) {
        add(n->Comments.Before());
        add(n->Comments.Suffix());
        add(n->Comments.After());
        return true;
      },
      [](Expr*) {});
  std::sort(out.begin(), out.end());
  return out;
}

std::string joined(const std::vector<std::string_view>& texts) {
  std::string s;
  for (std::string_view t : texts) {
    s.append(t);
    s.push_back('\n');
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<FuzzInput> in = SplitFuzzInput(data, size);
  if (!in)
    return 0;
  const FileType type = in->type;
  const std::string_view content = in->content;
  ParseResult first = ParseAs(type, "fuzz", content);
  if (!first.ok())
    return 0;
  const std::vector<std::string_view> comments = commentTexts(first->get());
  const std::string once = Format(first->get());
  if (!once.empty() &&
      (once.back() != '\n' || (once.size() > 1 && once[once.size() - 2] == '\n'))) {
    Fatal("canonical text does not end with exactly one line break:\n" + once);
  }
  ParseResult second = ParseAs(type, "fuzz", once);
  if (!second.ok()) {
    Fatal("canonical text does not parse: " + second.error().Message() + "\n" + once);
  }
  if (const std::vector<std::string_view> kept = commentTexts(second->get()); kept != comments) {
    Fatal("canonical text does not hold the comments read:\n--- read\n" + joined(comments) +
          "--- written\n" + joined(kept) + "--- text\n" + once);
  }
  const std::string twice = Format(second->get());
  if (twice != once)
    Fatal("formatting is not stable:\n--- once\n" + once + "--- twice\n" + twice);
  return 0;
}
