// The catalogue of lint checks: one entry record per category, the only place a check is
// registered. A check is a function in the file of its family (warn_<family>.cc), declared in
// warn_internal.h, plus one entry here naming its file types, whether it runs by default, whether
// it fixes and its documentation; the category sets and the runner read nothing else.
#include <vector>

#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

// Each entry sets either Single or Cross, never both; positional-args and unnamed-macro are the
// ones with Cross. A field left out takes the default declared in Check, so an entry without
// Types, such as depset-items, relies on that default. Types is a set of bits: | joins file types
// and & ~ takes them out, so package-on-top covers all types but workspace and module files. The
// named fields must stand in the order Check declares them, or the code does not compile. A Doc
// split over several literals is joined without a separator, so each part needs its own space at
// the break.
const Catalogue& Checks() {
  // One entry per check, in name order.
  static const std::vector<Check> kChecks = {
      {.Name = "attr-applicable_licenses",
       .Types = syntax::FileTypeTvl,
       .Single = attrApplicableLicensesWarning,
       .Doc =
           "The attribute names applicable_licenses and package_metadata have a meaning of their "
           "own in the build system."},
      {.Name = "attr-cfg",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Single = attrCfgWarning,
       .Doc = "cfg = \"data\" has no effect in attribute definitions, and cfg = \"host\" is "
              "replaced by cfg = \"exec\"."},
      {.Name = "attr-license",
       .Types = syntax::FileTypeTvl,
       .Single = attrLicenseWarning,
       .Doc = "The license attribute type is deprecated."},
      {.Name = "attr-licenses",
       .Types = syntax::FileTypeTvl,
       .Single = attrLicensesWarning,
       .Doc = "The attribute name licenses has a meaning of its own in the build system."},
      {.Name = "attr-non-empty",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Single = attrNonEmptyWarning,
       .Doc =
           "non_empty in attribute definitions is deprecated in favor of its opposite, allow_empty."},
      {.Name = "attr-output-default",
       .Types = syntax::FileTypeTvl,
       .Single = attrOutputDefaultWarning,
       .Doc = "Output attributes with a default are deprecated."},
      {.Name = "attr-single-file",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Single = attrSingleFileWarning,
       .Doc = "single_file in attribute definitions is deprecated in favor of allow_single_file."},
      {.Name = "build-args-kwargs",
       .Types = syntax::FileTypeBuild,
       .Single = buildArgsKwargsWarning,
       .Doc = "*args and **kwargs in a build file hide the attributes a target gets from readers "
              "and tools."},
      {.Name = "constant-glob",
       .Types = syntax::FileTypeBuild | syntax::FileTypeWorkspace | syntax::FileTypeTvl,
       .Single = constantGlobWarning,
       .Doc = "A glob pattern without a wildcard silently matches nothing once its file is gone; "
              "list the file outside the glob."},
      {.Name = "ctx-actions",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Single = ctxActionsWarning,
       .Doc = "The action methods of ctx are deprecated in favor of those of ctx.actions."},
      {.Name = "ctx-args",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Single = ctxArgsWarning,
       .Doc = "add() with several arguments is deprecated in favor of add_all() and add_joined()."},
      {.Name = "depset-items",
       .Single = depsetItemsWarning,
       .Doc = "depset(items = ...) and a depset as first argument of depset() are deprecated; use "
              "direct and transitive."},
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
      {.Name = "duplicated-name",
       .Types = syntax::FileTypeBuild | syntax::FileTypeWorkspace,
       .Single = duplicatedNameWarning,
       .Doc = "Two rules of one file with the same name cannot be told apart by other tools."},
      {.Name = "filetype",
       .Types = syntax::FileTypeTvl,
       .Single = filetypeWarning,
       .Doc = "The FileType function is deprecated; file types are lists of extensions."},
      {.Name = "integer-division",
       .Fixable = true,
       .Single = integerDivisionWarning,
       .Doc = "The / operator on integers is deprecated; // divides integers."},
      {.Name = "keyword-positional-params",
       .Fixable = true,
       .Single = keywordPositionalParamsWarning,
       .Doc = "Positional-only parameters of built-in functions cannot be passed by keyword."},
      {.Name = "list-append",
       .Fixable = true,
       .Single = listAppendWarning,
       .Doc = "Adding a list of one element with += allocates a list for nothing; append() "
              "says what is meant."},
      {.Name = "make-location",
       .Types = syntax::FileTypeBuild | syntax::FileTypeTvl,
       .Single = makeLocationWarning,
       .Doc = "The $(location) and $(locations) make variables are deprecated; $(execpath) and "
              "$(rootpath) say which path is meant."},
      {.Name = "native-build",
       .Types = syntax::FileTypeBuild,
       .Fixable = true,
       .Single = nativeBuildWarning,
       .Doc = "The members of the native module are global symbols in build files; the module "
              "itself is not needed there."},
      {.Name = "native-package",
       .Types = syntax::FileTypeTvl,
       .Single = nativePackageWarning,
       .Doc = "A macro must not declare the package of the build file that calls it."},
      {.Name = "no-effect",
       .Single = noEffectWarning,
       .Doc = "A statement whose value is computed and thrown away does nothing; it is usually a "
              "mistake or a misplaced docstring."},
      {.Name = "output-group",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Single = outputGroupWarning,
       .Doc = "The output_group member of dependencies is deprecated in favor of the "
              "OutputGroupInfo provider."},
      {.Name = "overly-nested-depset",
       .Single = overlyNestedDepsetWarning,
       .Doc = "A depset rebuilt from itself in a loop nests once per iteration and is slow to "
              "flatten."},
      {.Name = "package-name",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Single = packageNameWarning,
       .Doc = "The global PACKAGE_NAME is deprecated in favor of native.package_name()."},
      {.Name = "package-on-top",
       .Types = kAllFileTypes & ~(syntax::FileTypeWorkspace | syntax::FileTypeModule),
       .Fixable = true,
       .Single = packageOnTopWarning,
       .Doc = "The package declaration applies to the whole file only when it comes before every "
              "rule and macro call."},
      {.Name = "positional-args",
       .Types = syntax::FileTypeBuild,
       .Cross = positionalArgsWarning,
       .Doc = "Rules and macros called with positional arguments are hard to read and cannot be "
              "edited by tools; pass every argument by keyword."},
      {.Name = "print",
       .Types = kAllFileTypes & ~syntax::FileTypeDefault,
       .Single = printWarning,
       .Doc = "print() is a debugging aid whose output clutters every build."},
      {.Name = "provider-params",
       .Types = syntax::FileTypeTvl,
       .Single = providerParamsWarning,
       .Doc = "A provider needs a documentation and a list of fields for readers and tools."},
      {.Name = "redefined-variable",
       .Single = redefinedVariableWarning,
       .Doc = "A top-level name assigned twice makes the file's meaning depend on statement "
              "order."},
      {.Name = "repository-name",
       .Types = syntax::FileTypeTvl,
       .Fixable = true,
       .Single = repositoryNameWarning,
       .Doc = "The global REPOSITORY_NAME is deprecated in favor of native.repository_name()."},
      {.Name = "return-value",
       .Single = returnValueWarning,
       .Doc = "A function that returns a value on some paths only returns None on the others."},
      {.Name = "rule-impl-return",
       .Types = syntax::FileTypeTvl,
       .Single = ruleImplReturnWarning,
       .Doc =
           "Returning a struct from a rule implementation is the legacy provider syntax; return a "
           "list of providers."},
      {.Name = "string-iteration",
       .Single = stringIterationWarning,
       .Doc = "Iterating over a string is deprecated; iterate over its elems() instead."},
      {.Name = "uninitialized",
       .Single = uninitializedWarning,
       .Doc = "A local variable used on a path where it has not been assigned fails at run time."},
      {.Name = "unnamed-macro",
       .Types = syntax::FileTypeTvl,
       .Cross = unnamedMacroWarning,
       .Doc = "A public macro needs a name parameter, through which tools and people address the "
              "targets it creates."},
      {.Name = "unreachable",
       .Single = unreachableWarning,
       .Doc = "A statement after a return, fail, break or continue never runs."},
      {.Name = "unsorted-dict-items",
       .Default = false,
       .Fixable = true,
       .Single = unsortedDictItemsWarning,
       .Doc = "Dictionary entries in the order of their string keys are easy to find and give "
              "small merges."},
      {.Name = "unused-variable",
       .Single = unusedVariableWarning,
       .Doc = "A variable, function or type that is defined but never used is dead code."},
  };
  // Both objects are built on the first call and only once, even when several threads make that
  // call together, since the language guards the initialization of local statics. The order
  // matters: kChecks is complete before the Catalogue is built from it, and, as statics are
  // destroyed in reverse order, it also outlives the Catalogue. That holds whether the constructor
  // copies the entries or refers to them. Building on first use also lets code that runs during
  // static initialization elsewhere call Checks without depending on the order of source files.
  static const Catalogue checks(kChecks);
  // Every call returns the same object, so a caller can keep the reference, or pointers to it,
  // until the statics are destroyed at program exit. It is const, so callers cannot add or change
  // a check through it; a new check has to become an entry in the list above.
  return checks;
}

}  // namespace quendel::warn
