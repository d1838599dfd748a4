// libFuzzer target of label handling: any text, read in any package, parses to some label; the
// canonical text of a label reads back as the same label; the shortest text written in a package
// denotes the same label there (for labels the text form can write); and comparing is reflexive
// and symmetric. The input is the package, a zero byte, then the label text (no zero byte: the
// label text alone, package "").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/check.h"
#include "labels/labels.h"

using namespace quendel;
using namespace quendel::labels;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view pkg, text = input;
  if (size_t zero = input.find('\0'); zero != std::string_view::npos) {
    pkg = input.substr(0, zero);
    text = input.substr(zero + 1);
  }

  const Label l = Parse(text);
  if (Parse(l.Format()) != l)
    Fatal("canonical text reads as another label: " + l.Format());
  const Label r = ParseRelative(text, pkg);
  // The text form has no way to write a package holding ":" or an empty target, and a target
  // that begins with ":" loses it when written relative to its package (":" prefixes are
  // dropped on reading): for such labels only the absence of faults is checked.
  const bool writable = pkg.find(':') == std::string_view::npos && !r.Target.empty() &&
                        !r.Target.starts_with(':') && r.Package.find(':') == std::string::npos;
  if (writable && Parse(r.Format()) != r) {
    Fatal("canonical text reads as another label: " + r.Format());
  }

  const std::string shortest = Shorten(text, pkg);
  if (writable && ParseRelative(shortest, pkg) != r) {
    Fatal("shortened text denotes another label: " + std::string(text) + " -> " + shortest);
  }
  if (shortest.size() > text.size() && (text.starts_with("//") || text.starts_with('@'))) {
    // Shortening may canonicalise, but the canonical text never grows by more than "//" and ":".
    if (shortest.size() > text.size() + 3)
      Fatal("shortened text is much longer: " + shortest);
  }
  if (!Equal(text, text, pkg))
    Fatal("a label differs from itself");
  if (Equal(text, shortest, pkg) != Equal(shortest, text, pkg))
    Fatal("Equal is not symmetric");
  (void)LastElement(text);
  return 0;
}
