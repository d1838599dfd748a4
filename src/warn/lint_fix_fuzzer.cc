// libFuzzer target of the linter's fixes: whenever bytes read as a file of some type, fixing
// every category and printing gives text that reads again as the same type, and a second fix run
// over that text changes nothing. The formatter's own known exception (a protection comment
// carried into brackets, see format_fuzzer.cc) lets the text settle one pass later. The first
// byte chooses the file type, as for the format fuzzer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/check.h"
#include "format/format.h"
#include "reader/parse.h"
#include "syntax/fuzz_input.h"
#include "syntax/syntax.h"
#include "warn/warn.h"

using namespace quendel;
using namespace quendel::syntax;

namespace {

// Parses text as type, applies every fix of every category and returns the printed result; null
// when the text does not parse.
std::optional<std::string> fixed(FileType type, std::string_view text) {
  reader::ParseResult parsed = reader::ParseAs(type, "fuzz", text);
  if (!parsed.ok())
    return std::nullopt;
  Result<std::vector<warn::Finding>> left = warn::FileWarnings(
      parsed->get(), warn::AllCategories(), std::nullopt, warn::LintModeFix, nullptr);
  if (!left.ok())
    Fatal("linting failed: " + left.error().Message());
  return format::Format(parsed->get());
}

bool hasProtectionPhrase(std::string_view text) {
  for (std::string_view p : {"keep sorted", "do not sort", "tidyfmt: leave-alone"}) {
    if (ContainsLowered(text, p))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<FuzzInput> in = SplitFuzzInput(data, size);
  if (!in)
    return 0;
  const std::optional<std::string> once = fixed(in->type, in->content);
  if (!once)
    return 0;
  const std::optional<std::string> twice = fixed(in->type, *once);
  if (!twice)
    Fatal("fixed text does not parse:\n" + *once);
  if (*twice == *once)
    return 0;
  if (!hasProtectionPhrase(in->content))
    Fatal("a second fix run changes the text:\n--- once\n" + *once + "--- twice\n" + *twice);
  const std::optional<std::string> thrice = fixed(in->type, *twice);
  if (!thrice || *thrice != *twice)
    Fatal("fixes do not settle in two runs:\n--- twice\n" + *twice);
  return 0;
}
