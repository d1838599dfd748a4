// The catalogue of lint checks: one entry record per category, the only place a check is
// registered. A check is a function in the file of its family (warn_<family>.cc), declared in
// warn_internal.h, plus one entry here naming its file types, whether it runs by default, whether
// it fixes and its documentation; the category sets and the runner read nothing else.
#include <vector>

#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

const Catalogue& Checks() {
  // One entry per check, in name order, for example:
  //   {.Name = "print", .Types = kAllFileTypes & ~syntax::FileTypeDefault, .Single = printWarning,
  //    .Doc = "A call of print in a build file writes to the build's output on every load."},
  // No check exists yet, so the catalogue and with it every category set is still empty.
  static const std::vector<Check> kChecks = {};
  static const Catalogue checks(kChecks);
  return checks;
}

}  // namespace quendel::warn
