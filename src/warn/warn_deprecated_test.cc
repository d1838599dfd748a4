// Tests of the deprecated-API checks: for each category a table of small files with the findings
// (line:column and message) the rules give for them, and for the fixes the file as printed once
// the fix is applied, with the findings left without a fix where a fix would not read back or
// would change the meaning.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "warn/check_table_test.h"

namespace quendel::warn {
namespace {

using testcases::FixCase;
using testcases::runAll;
using testcases::runFixes;

// The finding points at the cfg keyword, not at the call: in `x = attr.string(cfg = "host")` the
// call starts in column 5 and cfg in column 17.
TEST(AttrCfgTest, ReportsDataAndHostConfigurations) {
  const std::string host =
      "cfg = \"host\" for attr definitions should be replaced by cfg = \"exec\".";
  const std::string data =
      "cfg = \"data\" for attr definitions has no effect and should be removed.";
  // The last three cases set the limits of the check: another literal such as "target" or a plain
  // name as the value gives nothing, the call must be made on attr, and the same text in a BUILD
  // file is ignored.
  runAll({
      {"attr-cfg", "p/defs.tvl", "x = attr.string(cfg = \"host\")\n", {"1:17: " + host}},
      {"attr-cfg",
       "p/defs.tvl",
       "x = attr.label(cfg = \"data\", mandatory = True)\n",
       {"1:16: " + data}},
      {"attr-cfg", "p/defs.tvl", "x = attr.label(cfg = \"target\")\nattr.label(cfg = c)\n", {}},
      {"attr-cfg", "p/defs.tvl", "x = other.label(cfg = \"host\")\n", {}},
      {"attr-cfg", "p/BUILD", "x = attr.label(cfg = \"host\")\n", {}},
  });
  // "host" keeps its argument and gets a new value, while "data" loses the whole argument. The
  // removal must take the comma along, so that mandatory = True becomes the first argument and the
  // call still parses.
  runFixes({
      {"attr-cfg", "p/defs.tvl", "x = attr.string(cfg = \"host\")\n",
       "x = attr.string(cfg = \"exec\")\n"},
      {"attr-cfg", "p/defs.tvl", "x = attr.label(cfg = \"data\", mandatory = True)\n",
       "x = attr.label(mandatory = True)\n"},
  });
}

// The new parameter has the opposite meaning, so renaming alone would invert what the attribute
// accepts. The value has to be negated in the same fix.
TEST(AttrNonEmptyTest, NegatesTheValueUnderAllowEmpty) {
  const std::string message =
      "non_empty attributes for attr definitions are deprecated in favor of allow_empty.";
  runAll({
      {"attr-non-empty",
       "p/defs.tvl",
       "x = attr.string_list(non_empty = True)\n",
       {"1:22: " + message}},
      {"attr-non-empty", "p/defs.tvl", "x = attr.string_list(allow_empty = True)\n", {}},
  });
  // The negation takes the simplest form the value permits: True becomes False, a leading not is
  // dropped rather than doubled, and a plain name gets a not in front. For a literal in
  // parentheses the flip happens inside them, so (False) turns into (True).
  runFixes({
      {"attr-non-empty", "p/defs.tvl", "x = attr.string_list(non_empty = True)\n",
       "x = attr.string_list(allow_empty = False)\n"},
      {"attr-non-empty", "p/defs.tvl", "x = attr.string_list(non_empty = some_flag)\n",
       "x = attr.string_list(allow_empty = not some_flag)\n"},
      {"attr-non-empty", "p/defs.tvl", "x = attr.string_list(non_empty = not a)\n",
       "x = attr.string_list(allow_empty = a)\n"},
      {"attr-non-empty", "p/defs.tvl", "x = attr.string_list(non_empty = (False))\n",
       "x = attr.string_list(allow_empty = (True))\n"},
      // The negation of an operation binds to all of it.
      {"attr-non-empty", "p/defs.tvl", "x = attr.string_list(non_empty = a or b)\n",
       "x = attr.string_list(allow_empty = not (a or b))\n"},
      {"attr-non-empty", "p/defs.tvl", "x = attr.string_list(non_empty = a if c else b)\n",
       "x = attr.string_list(allow_empty = not (a if c else b))\n"},
  });
}

// Two old parameters merge into one here, so the fix depends on the value of single_file and on
// whether allow_files is present too.
TEST(AttrSingleFileTest, MovesAllowedFilesIntoAllowSingleFile) {
  const std::string message = "single_file is deprecated in favor of allow_single_file.";
  runAll({
      {"attr-single-file",
       "p/defs.tvl",
       "x = attr.label(single_file = True, allow_files = [\".cc\"])\n",
       {"1:16: " + message}},
      {"attr-single-file", "p/defs.tvl", "x = attr.label(allow_single_file = True)\n", {}},
  });
  // With single_file = True, allow_single_file takes over the allow_files list, or becomes True
  // when there is no list. With False the argument is dropped. A name such as s can't be decided
  // from the text, so the call stays as written and the final 1 expects one finding without a fix.
  runFixes({
      {"attr-single-file", "p/defs.tvl",
       "x = attr.label(single_file = True, allow_files = [\".cc\"])\n",
       "x = attr.label(allow_single_file = [\".cc\"])\n"},
      {"attr-single-file", "p/defs.tvl", "x = attr.label(single_file = False)\n",
       "x = attr.label()\n"},
      {"attr-single-file", "p/defs.tvl", "x = attr.label(single_file = True)\n",
       "x = attr.label(allow_single_file = True)\n"},
      {"attr-single-file", "p/defs.tvl",
       "x = attr.label(single_file = s, allow_files = [\".cc\"])\n",
       "x = attr.label(single_file = s, allow_files = [\".cc\"])\n", 1},
  });
}

// Both conditions must meet in one call: attr.output without default and attr.string with default
// each give nothing.
TEST(AttrOutputDefaultTest, ReportsTheDefaultOfOutputs) {
  runAll({
      {"attr-output-default",
       "p/defs.tvl",
       "x = attr.output(default = \"a\")\n",
       {"1:17: The \"default\" parameter for attr.output() is deprecated."}},
      {"attr-output-default",
       "p/defs.tvl",
       "x = attr.output(mandatory = True)\ny = attr.string(default = \"a\")\n",
       {}},
  });
}

// The position is the start of the call, column 5, since there is no argument to point at. The
// string_list case shows that other attr methods don't match, and the BUILD case that the file
// type matters.
TEST(AttrLicenseTest, ReportsLicenseAttributes) {
  runAll({
      {"attr-license",
       "p/defs.tvl",
       "x = attr.license()\n",
       {"1:5: \"attr.license()\" is deprecated and shouldn't be used."}},
      {"attr-license", "p/defs.tvl", "x = attr.string_list()\n", {}},
      {"attr-license", "p/BUILD", "x = attr.license()\n", {}},
  });
}

std::string forbidden(const std::string& name) {
  return "Do not use '" + name + "' as an attribute name. It may cause unexpected behavior.";
}

// Findings sit at the opening brace of the dictionary rather than at the key, so two forbidden
// keys in one dictionary give two findings with the same position, 1:5. Keys count when they are
// string literals; the bare name licenses in the second case does not. Each category has its own
// keys: "licenses" is not reported under attr-applicable_licenses, nor "applicable_licenses" under
// attr-licenses.
TEST(AttrLicensesTest, ReportsDictionariesWithForbiddenKeys) {
  runAll({
      {"attr-licenses",
       "p/defs.tvl",
       "a = {\"x\": 1, \"licenses\": attr.string_list()}\n",
       {"1:5: " + forbidden("licenses")}},
      {"attr-licenses", "p/defs.tvl", "a = {\"applicable_licenses\": 1, licenses: 2}\n", {}},
      {"attr-applicable_licenses",
       "p/defs.tvl",
       "a = {\"applicable_licenses\": 1, \"package_metadata\": 2}\n",
       {"1:5: " + forbidden("applicable_licenses"), "1:5: " + forbidden("package_metadata")}},
      {"attr-applicable_licenses", "p/defs.tvl", "a = {\"licenses\": 1}\n", {}},
  });
}

// The replacement of ctx.action depends on its arguments: with command it becomes run_shell, with
// executable it becomes run. The receiver must be ctx itself, so ctx.actions.run() and
// other.new_file(a, b) are left alone.
TEST(CtxActionsTest, RenamesTheOldActionMethods) {
  runAll({
      {"ctx-actions",
       "p/defs.tvl",
       "def f(ctx):\n    ctx.new_file(f, name)\n",
       {"2:5: \"ctx.new_file\" is deprecated in favor of \"ctx.actions.declare_file\"."}},
      {"ctx-actions",
       "p/defs.tvl",
       "def f(ctx):\n    ctx.action(command = \"x\")\n    ctx.empty_action()\n",
       {"2:5: \"ctx.action\" is deprecated in favor of \"ctx.actions.run_shell\".",
        "3:5: \"ctx.empty_action\" is deprecated in favor of \"ctx.actions.do_nothing\"."}},
      {"ctx-actions",
       "p/defs.tvl",
       "def f(ctx):\n    ctx.actions.run()\n    other.new_file(a, b)\n",
       {}},
  });
  // The new_file cases need more than a new name, because declare_file takes the file name first
  // and the neighbouring file as sibling. Thus (f, name) becomes (name, sibling = f), and the
  // keywords other and filename lead to the same result in either order. In file_action the
  // executable argument is renamed as well, to is_executable.
  runFixes({
      {"ctx-actions", "p/defs.tvl", "def f(ctx):\n    ctx.new_file(f, name)\n",
       "def f(ctx):\n    ctx.actions.declare_file(name, sibling = f)\n"},
      {"ctx-actions", "p/defs.tvl", "def f(ctx):\n    ctx.new_file(other = f, filename = name)\n",
       "def f(ctx):\n    ctx.actions.declare_file(name, sibling = f)\n"},
      {"ctx-actions", "p/defs.tvl", "def f(ctx):\n    ctx.action(command = \"x\")\n",
       "def f(ctx):\n    ctx.actions.run_shell(command = \"x\")\n"},
      {"ctx-actions", "p/defs.tvl", "def f(ctx):\n    ctx.action(executable = e)\n",
       "def f(ctx):\n    ctx.actions.run(executable = e)\n"},
      {"ctx-actions", "p/defs.tvl",
       "def f(ctx):\n    ctx.file_action(output = o, content = c, executable = True)\n",
       "def f(ctx):\n    ctx.actions.write(output = o, content = c, is_executable = True)\n"},
      {"ctx-actions", "p/defs.tvl", "def f(ctx):\n    ctx.experimental_new_directory(\"d\")\n",
       "def f(ctx):\n    ctx.actions.declare_directory(\"d\")\n"},
      // Arguments that cannot be placed are left as they are.
      {"ctx-actions", "p/defs.tvl", "def f(ctx):\n    ctx.new_file(\"a\", \"b\", \"c\")\n",
       "def f(ctx):\n    ctx.new_file(\"a\", \"b\", \"c\")\n", 1},
      {"ctx-actions", "p/defs.tvl", "def f(ctx):\n    ctx.new_file(f, *rest)\n",
       "def f(ctx):\n    ctx.new_file(f, *rest)\n", 1},
  });
}

// The variable has to be known as the result of ctx.actions.args(). A parameter that merely
// happens to be called args gives no finding, even with the same add call.
TEST(CtxArgsTest, MovesMultipleArgumentsToAddAllOrAddJoined) {
  const std::string message =
      "\"ctx.actions.args().add()\" for multiple arguments is deprecated in favor of \"add_all()\" or \"add_joined()\".";
  const std::string head = "def f(ctx):\n    args = ctx.actions.args()\n";
  runAll({
      {"ctx-args",
       "p/defs.tvl",
       head + "    args.add(xs, join_with = \",\")\n    args.add(x)\n",
       {"3:5: " + message}},
      {"ctx-args", "p/defs.tvl", "def f(ctx, args):\n    args.add(xs, join_with = \",\")\n", {}},
  });
  // join_with selects add_joined; without it the call becomes add_all, which keeps before_each and
  // takes map_fn as map_each. add_joined gets the prefix through format_each instead, so "-x" is
  // followed by "%s" to form the pattern "-x%s". Without the parentheses in the last two cases, +
  // would bind tighter than if-else or or, and "%s" would be added to b alone.
  runFixes({
      {"ctx-args", "p/defs.tvl",
       head + "    args.add(xs, join_with = \",\", before_each = \"-x\")\n",
       head + "    args.add_joined(xs, join_with = \",\", format_each = \"-x\" + \"%s\")\n"},
      {"ctx-args", "p/defs.tvl", head + "    args.add(xs, before_each = \"-x\", map_fn = g)\n",
       head + "    args.add_all(xs, before_each = \"-x\", map_each = g)\n"},
      // The format is appended to the whole value.
      {"ctx-args", "p/defs.tvl",
       head + "    args.add(xs, join_with = \",\", before_each = a if c else b)\n",
       head +
           "    args.add_joined(xs, join_with = \",\", format_each = (a if c else b) + \"%s\")\n"},
      {"ctx-args", "p/defs.tvl",
       head + "    args.add(xs, join_with = \",\", before_each = a or b)\n",
       head + "    args.add_joined(xs, join_with = \",\", format_each = (a or b) + \"%s\")\n"},
  });
}

// In the second case the check must know that d holds a depset, which it gets from the assignment
// on the line before. The position is that of the argument, 2:12, not of the call. A list as first
// argument and the direct parameter are both accepted.
TEST(DepsetItemsTest, ReportsItemsAndADepsetAsFirstArgument) {
  runAll({
      {"depset-items",
       "p/BUILD",
       "x = depset(items = [a])\n",
       {"1:12: Parameter \"items\" is deprecated, use \"direct\" and/or \"transitive\" instead."}},
      {"depset-items",
       "p/defs.tvl",
       "d = depset()\nx = depset(d)\n",
       {"2:12: Giving a depset as first unnamed parameter to depset() is deprecated, use the \"transitive\" parameter instead."}},
      {"depset-items", "p/defs.tvl", "x = depset([a])\ny = depset(direct = [a])\n", {}},
  });
}

// A file that defines its own FileType no longer refers to the global one, so its calls are not
// reported. BUILD files are outside this check.
TEST(FiletypeTest, ReportsTheGlobalFileType) {
  runAll({
      {"filetype",
       "p/defs.tvl",
       "x = FileType([\".cc\"])\n",
       {"1:5: The FileType function is deprecated."}},
      {"filetype", "p/defs.tvl", "def FileType(x):\n    pass\n\nx = FileType([])\n", {}},
      {"filetype", "p/BUILD", "x = FileType([\".cc\"])\n", {}},
  });
}

// fn is the bare function name: a call written as native.select is expected to be reported as
// "select".
std::string positional(const std::string& param, const std::string& fn) {
  return "Keyword parameter \"" + param + "\" for \"" + fn + "\" should be positional.";
}

// Each keyword gets its own finding at its own column, so one getattr call gives 1:16 for name and
// 1:28 for default. In getattr(o, default = 1) nothing is reported: the second position belongs to
// name, and moving default there would pass 1 as the name.
TEST(KeywordPositionalParamsTest, MakesPositionalParametersPositional) {
  runAll({
      {"keyword-positional-params",
       "p/BUILD",
       "x = getattr(o, name = \"a\", default = None)\n",
       {"1:16: " + positional("name", "getattr"), "1:28: " + positional("default", "getattr")}},
      {"keyword-positional-params",
       "p/defs.tvl",
       "y = len(x = y)\nz = native.select(x = {})\n",
       {"1:9: " + positional("x", "len"), "2:19: " + positional("x", "select")}},
      {"keyword-positional-params",
       "p/defs.tvl",
       "y = getattr(o, default = 1)\nz = foo(x = 1)\n",
       {}},
  });
  // The count at the end of a case is about the findings of the input that carry no fix, not about
  // a second run on the output: the second case expects 1 although its printed result has no
  // keyword left. A keyword that is no known parameter, like z in len(x = y, z = 1), keeps its
  // form.
  runFixes({
      {"keyword-positional-params", "p/defs.tvl", "x = getattr(o, name = \"a\")\n",
       "x = getattr(o, \"a\")\n"},
      // The first finding of a call carries the fix of the whole call; the other is left.
      {"keyword-positional-params", "p/defs.tvl", "x = getattr(o, name = \"a\", default = None)\n",
       "x = getattr(o, \"a\", None)\n", 1},
      {"keyword-positional-params", "p/defs.tvl", "y = len(x = y)\n", "y = len(y)\n"},
      {"keyword-positional-params", "p/defs.tvl", "y = len(x = y, z = 1)\n", "y = len(y, z = 1)\n"},
      // A positional argument would follow a keyword one: no fix.
      {"keyword-positional-params", "p/defs.tvl", "x = getattr(x = o, y = 1, d)\n",
       "x = getattr(x = o, y = 1, d)\n", 1},
  });
}

// The expression must have the full shape ctx.attr, a dependency name, then output_group. Leaving
// out a part, or starting from something other than ctx, gives no finding.
TEST(OutputGroupTest, ReplacesOutputGroupByTheProvider) {
  const std::string message =
      "\"ctx.attr.dep.output_group\" is deprecated in favor of \"ctx.attr.dep[OutputGroupInfo]\".";
  const std::string head = "def f(ctx):\n";
  runAll({
      {"output-group",
       "p/defs.tvl",
       head + "    x = ctx.attr.dep.output_group\n",
       {"2:9: " + message}},
      {"output-group",
       "p/defs.tvl",
       head + "    x = ctx.attr.dep.output_group(\"bin\")\n",
       {"2:9: " + message}},
      {"output-group",
       "p/defs.tvl",
       head +
           "    x = ctx.output_group\n    y = ctx.attr.output_group\n    z = dep.attr.d.output_group\n",
       {}},
  });
  // A group name given as a string moves into an attribute access, so it must be usable as one:
  // "bin_files" becomes .bin_files, whereas a-b would read as a subtraction and if is a keyword.
  runFixes({
      {"output-group", "p/defs.tvl", head + "    x = ctx.attr.dep.output_group\n",
       head + "    x = ctx.attr.dep[OutputGroupInfo]\n"},
      {"output-group", "p/defs.tvl", head + "    x = ctx.attr.dep.output_group(\"bin_files\")\n",
       head + "    x = ctx.attr.dep[OutputGroupInfo].bin_files\n"},
      // Groups that are no identifier, or not named by one literal, keep the call.
      {"output-group", "p/defs.tvl", head + "    x = ctx.attr.dep.output_group(\"a-b\")\n",
       head + "    x = ctx.attr.dep.output_group(\"a-b\")\n", 1},
      {"output-group", "p/defs.tvl", head + "    x = ctx.attr.dep.output_group(\"if\")\n",
       head + "    x = ctx.attr.dep.output_group(\"if\")\n", 1},
      {"output-group", "p/defs.tvl", head + "    x = ctx.attr.dep.output_group(name)\n",
       head + "    x = ctx.attr.dep.output_group(name)\n", 1},
      {"output-group", "p/defs.tvl", head + "    x = ctx.attr.dep.output_group()\n",
       head + "    x = ctx.attr.dep.output_group()\n", 1},
      // A file defining OutputGroupInfo itself would index with its own value.
      {"output-group", "p/defs.tvl",
       "OutputGroupInfo = 1\n\n" + head + "    x = ctx.attr.dep.output_group\n",
       "OutputGroupInfo = 1\n\n" + head + "    x = ctx.attr.dep.output_group\n", 1},
  });
}

// Each pass through such a loop wraps the previous depset in a new one, so n iterations build a
// chain n levels deep. A finding needs both an enclosing loop and the assigned name among the
// transitive elements. The loop may be further out, with an if between, and the name may stand
// anywhere in the list, as in [e, d]. The last case has one condition at a time and stays silent.
TEST(OverlyNestedDepsetTest, ReportsDepsetsRebuiltFromThemselvesInLoops) {
  const std::string message = "Depset \"d\" is potentially overly nested.";
  runAll({
      {"overly-nested-depset",
       "p/defs.tvl",
       "def f(xs):\n    d = depset()\n    for x in xs:\n        d = depset([x], transitive = [d])\n    return d\n",
       {"4:9: " + message}},
      {"overly-nested-depset",
       "p/BUILD",
       "for x in xs:\n    if x:\n        d = depset(transitive = [e, d])\n",
       {"3:9: " + message}},
      {"overly-nested-depset",
       "p/defs.tvl",
       "d = depset([x], transitive = [d])\nfor x in xs:\n    d = depset(transitive = [e])\n",
       {}},
  });
}

// Shared by the package-name and repository-name categories; the replacement is passed with its
// parentheses because the message quotes it as a call.
std::string deprecatedGlobal(const std::string& name, const std::string& replacement) {
  return "Global variable \"" + name + "\" is deprecated in favor of \"" + replacement +
         "\". Please rename it.";
}

TEST(PackageNameTest, ReplacesTheGlobalByTheFunction) {
  const std::string message = deprecatedGlobal("PACKAGE_NAME", "native.package_name()");
  // The silent cases are mentions that do not read the global: type annotations and the type
  // argument of cast, a parameter or local assignment that shadows the name within its function,
  // and a string in load.
  runAll({
      {"package-name", "p/defs.tvl", "x = PACKAGE_NAME\n", {"1:5: " + message}},
      {"package-name",
       "p/defs.tvl",
       "def f(a: PACKAGE_NAME) -> PACKAGE_NAME:\n    return cast(PACKAGE_NAME, a)\n",
       {}},
      {"package-name",
       "p/defs.tvl",
       "def f(PACKAGE_NAME):\n    return PACKAGE_NAME\n\ndef g():\n    PACKAGE_NAME = 1\n    return PACKAGE_NAME\n",
       {}},
      {"package-name", "p/defs.tvl", "load(\":a.tvl\", P = \"PACKAGE_NAME\")\n", {}},
      {"package-name", "p/BUILD", "x = PACKAGE_NAME\n", {}},
  });
  // The replacement is a call, so it fits where a value is read, but native.package_name() = 1
  // could not stand as an argument name. That case is still reported, just without a fix.
  runFixes({
      {"package-name", "p/defs.tvl", "x = PACKAGE_NAME + \"/a\"\n",
       "x = native.package_name() + \"/a\"\n"},
      // A keyword name is no use of the global, and a file defining "native" would call its own.
      {"package-name", "p/defs.tvl", "f(PACKAGE_NAME = 1)\n", "f(PACKAGE_NAME = 1)\n", 1},
      {"package-name", "p/defs.tvl", "native = struct()\nx = PACKAGE_NAME\n",
       "native = struct()\nx = PACKAGE_NAME\n", 1},
      {"repository-name", "p/defs.tvl", "x = REPOSITORY_NAME\n", "x = native.repository_name()\n"},
  });
  // The two globals are kept apart: PACKAGE_NAME on the second line gives nothing when the
  // category is repository-name.
  runAll({
      {"repository-name",
       "p/defs.tvl",
       "x = REPOSITORY_NAME\ny = PACKAGE_NAME\n",
       {"1:5: " + deprecatedGlobal("REPOSITORY_NAME", "native.repository_name()")}},
  });
}

// The expected message spans two lines, with the suggested call on the second. parts is inserted
// as a phrase, so callers bring their own articles.
std::string providerMissing(const std::string& parts) {
  return "Calls to 'provider' should provide " + parts +
         ":\n  provider(\"description\", fields = [...])";
}

// When both parts are missing they share one finding instead of giving two. The documentation may
// be the first positional argument or doc. For fields it is enough that the parameter is there: an
// empty list or an empty dictionary counts as given.
TEST(ProviderParamsTest, ReportsMissingFieldsAndDocumentation) {
  runAll({
      {"provider-params",
       "p/defs.tvl",
       "P = provider()\n",
       {"1:5: " + providerMissing("a list of fields and a documentation")}},
      {"provider-params",
       "p/defs.tvl",
       "P = provider(\"doc\")\n",
       {"1:5: " + providerMissing("a list of fields")}},
      {"provider-params",
       "p/defs.tvl",
       "P = provider(fields = [\"a\"])\n",
       {"1:5: " + providerMissing("a documentation")}},
      {"provider-params",
       "p/defs.tvl",
       "P = provider(doc = \"d\", fields = [])\nQ = provider(\"d\", fields = {})\n",
       {}},
  });
}

// The check connects two places: the rule call names the implementation, by keyword or as first
// argument, and the returns are then looked up in the function of that name. A return nested in an
// if counts as well. The returned value itself must be the struct call, so return [struct()]
// passes, and so does g, which no rule call names.
TEST(RuleImplReturnTest, ReportsStructReturnsOfImplementations) {
  const std::string message = "Avoid using the legacy provider syntax.";
  runAll({
      {"rule-impl-return",
       "p/defs.tvl",
       "def _impl(ctx):\n    if ctx:\n        return struct(a = 1)\n    return [struct()]\n\nr = rule(implementation = _impl)\n",
       {"3:9: " + message}},
      {"rule-impl-return",
       "p/defs.tvl",
       "def _impl(ctx):\n    return struct()\n\nr = rule(_impl)\n",
       {"2:5: " + message}},
      {"rule-impl-return",
       "p/defs.tvl",
       "def g():\n    return struct()\n\nr = rule(implementation = _impl)\n",
       {}},
  });
}

}  // namespace
}  // namespace quendel::warn
