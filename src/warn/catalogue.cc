// The catalogue of lint checks: one entry record per category, the only place a check is
// registered. A check is a function in the file of its family (warn_<family>.cc), declared in
// warn_internal.h, plus one entry here naming its file types, whether it runs by default, whether
// it fixes and its documentation; the category sets and the runner read nothing else.
#include <vector>

#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

const Catalogue& Checks() {
  // One entry per check, in name order.
  static const std::vector<Check> kChecks = {
      {.Name = "no-effect",
       .Single = noEffectWarning,
       .Doc = "A statement whose value is computed and thrown away does nothing; it is usually a "
              "mistake or a misplaced docstring."},
      {.Name = "redefined-variable",
       .Single = redefinedVariableWarning,
       .Doc = "A top-level name assigned twice makes the file's meaning depend on statement "
              "order."},
      {.Name = "return-value",
       .Single = returnValueWarning,
       .Doc = "A function that returns a value on some paths only returns None on the others."},
      {.Name = "uninitialized",
       .Single = uninitializedWarning,
       .Doc = "A local variable used on a path where it has not been assigned fails at run time."},
      {.Name = "unreachable",
       .Single = unreachableWarning,
       .Doc = "A statement after a return, fail, break or continue never runs."},
      {.Name = "unused-variable",
       .Single = unusedVariableWarning,
       .Doc = "A variable, function or type that is defined but never used is dead code."},
  };
  static const Catalogue checks(kChecks);
  return checks;
}

}  // namespace quendel::warn
