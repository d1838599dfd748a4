// libFuzzer target of the offered fixes: whenever bytes read as a file of some type, every fix
// that a check of any category offers gives, as an edit of the printed file, exactly the edit
// that printing the whole fixed file and comparing it with the printed file gives. The first
// byte chooses the file type, as for the format fuzzer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/check.h"
#include "printer/print.h"
#include "reader/parse.h"
#include "syntax/fuzz_input.h"
#include "syntax/syntax.h"
#include "warn/warn.h"
#include "warn/warn_internal.h"

using namespace quendel;
using namespace quendel::syntax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<FuzzInput> in = SplitFuzzInput(data, size);
  if (!in)
    return 0;
  reader::ParseResult parsed = reader::ParseAs(in->type, "pkg/fuzz", in->content);
  if (!parsed.ok())
    return 0;
  File* f = parsed->get();
  const std::string formatted = printer::FormatString(f);
  warn::Suggestions suggestions(f, formatted, true);
  for (const std::string& category : warn::AllCategories()) {
    const warn::Check* check = warn::Checks().Find(category);
    if ((check->Types & f->Type) == 0)
      continue;
    warn::CheckContext ctx(f, nullptr, warn::LintModeSuggest);
    for (const warn::LinterFinding& lf : check->Run(ctx)) {
      if (lf.Replacement.empty())
        continue;
      const warn::Difference want =
          warn::calculateDifference(formatted, warn::formatWithFix(f, lf.Replacement));
      const warn::Difference got = suggestions.Of(lf.Replacement);
      if (got.Start != want.Start || got.End != want.End || got.Content != want.Content) {
        Fatal("the offered fix of \"" + category + "\" differs: [" + std::to_string(got.Start) +
              ", " + std::to_string(got.End) + ") \"" + got.Content + "\" instead of [" +
              std::to_string(want.Start) + ", " + std::to_string(want.End) + ") \"" + want.Content +
              "\" in:\n" + formatted);
      }
    }
  }
  return 0;
}
