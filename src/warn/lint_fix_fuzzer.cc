// libFuzzer target of the linter's fixes: whenever bytes read as a file of some type, fixing
// every category and printing gives text that reads again as the same type, and a second fix run
// over that text changes nothing. Two known exceptions: the formatter's own (a protection comment
// carried into brackets, see format_fuzzer.cc) lets the text settle one run later; a local name
// loaded from several different modules, which the load check reports without a fix and so keeps
// until the earlier binding has been removed as unused, settles one run per binding. The first byte
// chooses the file type, as for the format fuzzer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Whether the text, read as type, loads one local name from two different modules.
bool loadsOneNameTwice(FileType type, std::string_view text) {
  reader::ParseResult parsed = reader::ParseAs(type, "fuzz", text);
  if (!parsed.ok())
    return false;
  Result<std::vector<warn::Finding>> found =
      warn::FileWarnings(parsed->get(), {"load"}, std::nullopt, warn::LintModeReport, nullptr);
  if (!found.ok())
    return false;
  for (const warn::Finding& f : found.value()) {
    if (f.Message.starts_with("A different symbol"))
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
  const bool protection = HasProtectionPhrase(in->content);
  const bool twiceLoaded = loadsOneNameTwice(in->type, in->content);
  if (!protection && !twiceLoaded)
    Fatal("a second fix run changes the text:\n--- once\n" + *once + "--- twice\n" + *twice);
  // Each run removes one layer of a name loaded again and again; a protection comment settles in
  // one more run.
  std::string last = *twice;
  for (int run = 0; run < (twiceLoaded ? 16 : 1); ++run) {
    const std::optional<std::string> next = fixed(in->type, last);
    if (!next)
      Fatal("fixed text does not parse:\n" + last);
    if (*next == last)
      return 0;
    last = *next;
  }
  Fatal("fixes do not settle:\n--- last\n" + last);
  return 0;
}
