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
      {.Name = "allowed-symbol-load-locations",
       .Single = allowedSymbolLoadLocationsWarning,
       .Doc = "Some symbols may be loaded only from the places the tables allow for them."},
      {.Name = "depset-iteration",
       .Fixable = true,
       .Single = depsetIterationWarning,
       .Doc = "Iterating over a depset flattens it at every use, which is quadratic in nested "
              "sets; call to_list() to make the flattening explicit."},
      {.Name = "depset-union",
       .Single = depsetUnionWarning,
       .Doc = "Joining depsets with +, | or union() builds deep chains that are slow to "
              "flatten; pass them as transitive sets to the depset() constructor."},
      {.Name = "dict-concatenation",
       .Single = dictConcatenationWarning,
       .Doc = "Adding dictionaries with + is deprecated; use update() or a dictionary built "
              "from both."},
      {.Name = "dict-method-named-arg",
       .Single = dictMethodNamedArgWarning,
       .Doc = "The default of get, pop and setdefault of a dictionary is positional only; "
              "naming it fails."},
      {.Name = "integer-division",
       .Fixable = true,
       .Single = integerDivisionWarning,
       .Doc = "The / operator on integers is deprecated; // divides integers."},
      {.Name = "list-append",
       .Fixable = true,
       .Single = listAppendWarning,
       .Doc = "Adding a list of one element with += allocates a list for nothing; append() "
              "says what is meant."},
      {.Name = "load",
       .Fixable = true,
       .Single = loadWarning,
       .Doc = "A symbol loaded but never used, or loaded twice, is dead weight that hides which "
              "loads matter."},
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
      {.Name = "string-iteration",
       .Single = stringIterationWarning,
       .Doc = "Iterating over a string is deprecated; iterate over its elems() instead."},
      {.Name = "tvl-visibility",
       .Cross = tvlVisibilityWarning,
       .Doc = "A module under an internal or private directory is meant only for files inside "
              "that directory's parent."},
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
