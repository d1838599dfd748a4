// Tests of the build-file and macro checks: for each category a table of small files with the
// findings (line:column and message) the rules give for them, and for the fixes the file as
// printed once the fix is applied. The macro checks read other files through a reader over an
// in-memory workspace.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "warn/check_table_test.h"
#include "warn/warn.h"

namespace quendel::warn {
namespace {

using testcases::Case;
using testcases::FixCase;
using testcases::run;
using testcases::runAll;
using testcases::runFixes;
using testcases::Workspace;

// The column is that of the star, not of the name after it. In the first row `cc_library(` fills
// columns 1 to 11 and `name = "a"` columns 12 to 21, so `*args` starts at 24 and `**kwargs` at 31.
// The second row shows that a call nested in another call's arguments is examined too, and the
// third that the same syntax gives nothing in an extension file.
TEST(BuildArgsKwargsTest, ReportsStarArgumentsInBuildFiles) {
  runAll({
      {"build-args-kwargs",
       "p/BUILD",
       "cc_library(name = \"a\", *args, **kwargs)\n",
       {"1:24: *args are not allowed in BUILD files.",
        "1:31: **kwargs are not allowed in BUILD files."}},
      {"build-args-kwargs",
       "p/BUILD",
       "f(g(**k))\n",
       {"1:5: **kwargs are not allowed in BUILD files."}},
      {"build-args-kwargs", "p/defs.tvl", "def f(**kwargs):\n    g(**kwargs)\n", {}},
      {"build-args-kwargs", "p/BUILD", "cc_library(name = \"a\", deps = [\":b\"])\n", {}},
  });
}

const std::string kPrint = "\"print()\" is a debug function and shouldn't be submitted.";

// The path decides as much as the code does: the same call is reported in a BUILD and a .tvl file
// and passed over in a .txt file. `x.print(...)` gives nothing because its callee is an attribute
// and not the bare name.
TEST(PrintTest, ReportsPrintCallsOutsideDefaultFiles) {
  runAll({
      {"print", "p/BUILD", "print(\"x\")\n", {"1:1: " + kPrint}},
      {"print", "p/defs.tvl", "def f():\n    print(1)\n", {"2:5: " + kPrint}},
      {"print", "p/other.txt", "print(\"x\")\n", {}},
      {"print", "p/BUILD", "x.print(\"x\")\n", {}},
  });
}

const std::string kMakeLocation =
    "The \"$(location)\" and \"$(locations)\" make variables are deprecated. Use \"$(execpath "
    "...)\" or \"$(rootpath ...)\" instead.";

// A finding stands at the start of the string, wherever in the string the variable is. In the
// first row `genrule(` and `cmd = ` take 14 columns, so the first string is at 15, although its
// `$(location` comes a few characters later. The unclosed `"$(location"` is expected as well, so a
// match must not depend on the closing parenthesis, while `$(loc)` is too short to match. A
// WORKSPACE file gives no findings for this category.
TEST(MakeLocationTest, ReportsStringsUsingLocationVariables) {
  runAll({
      {"make-location",
       "p/BUILD",
       "genrule(cmd = \"cp $(location :a) $@\", outs = [\"$(locations)\"])\n",
       {"1:15: " + kMakeLocation, "1:47: " + kMakeLocation}},
      {"make-location", "p/defs.tvl", "X = \"$(location\"\n", {"1:5: " + kMakeLocation}},
      {"make-location", "p/BUILD", "genrule(cmd = \"cp $(execpath :a) $(loc)\")\n", {}},
      {"make-location", "WORKSPACE", "x = \"$(location :a)\"\n", {}},
  });
}

// The pattern goes into the message as it is, without escaping, so the rows here use patterns that
// need none.
std::string constantGlob(const std::string& pattern) {
  return "Glob pattern \"" + pattern +
         "\" has no wildcard ('*'). Constant patterns can be error-prone, move the file outside "
         "the glob.";
}

// A call gives at most one finding, for its first constant pattern: with `a.cc` and `b.cc` both
// constant, the second row expects just `a.cc`. Patterns under `exclude` do not count, even when
// they come first in the call, which is why the third row skips `"c"` and points at `"b"` in
// column 45. `SRCS + ["a"]` is not a plain list, so nothing is expected for it.
TEST(ConstantGlobTest, ReportsTheFirstPatternWithoutWildcard) {
  runAll({
      {"constant-glob", "p/BUILD", "glob([\"a.cc\", \"*.h\"])\n", {"1:7: " + constantGlob("a.cc")}},
      {"constant-glob",
       "p/BUILD",
       "glob([\"a.cc\", \"b.cc\"])\n",
       {"1:7: " + constantGlob("a.cc")}},
      {"constant-glob",
       "p/defs.tvl",
       "x = glob(exclude = [\"c\"], include = [\"*.h\", \"b\"])\n",
       {"1:45: " + constantGlob("b")}},
      {"constant-glob", "p/BUILD", "glob([\"**/*.cc\"], exclude = [\"x.cc\"])\n", {}},
      {"constant-glob", "p/BUILD", "glob(SRCS + [\"a\"])\n", {}},
      {"constant-glob", "p/other.txt", "glob([\"a.cc\"])\n", {}},
  });
}

// The name is put between the quotes unescaped, so a caller has to pass it in its escaped
// spelling. For a name written `a\\b` in the build file, the test passes that same text with both
// backslashes. The line is that of the first rule with the name, not of the one just before.
std::string duplicated(const std::string& name, int line) {
  return "A rule with name \"" + name + "\" was already found on line " + std::to_string(line) +
         ". Even if it's valid for Fyrne, this may confuse other tools. Please rename it and use "
         "different names.";
}

TEST(DuplicatedNameTest, ReportsLaterRulesWithANameSeenBefore) {
  runAll({
      {"duplicated-name",
       "p/BUILD",
       "cc_library(name = \"a\")\n\ncc_binary(\n    srcs = [],\n    name = \"a\",\n)\n"
       "java_library(name = \"a\")\n",
       {"5:12: " + duplicated("a", 1), "7:21: " + duplicated("a", 1)}},
      {"duplicated-name",
       "WORKSPACE",
       "http_archive(name = \"x\")\nbind(name = \"x\")\n",
       {"2:13: " + duplicated("x", 1)}},
      {"duplicated-name", "p/BUILD", "cc_library(name = \"a\")\ncc_library(name = \"b\")\n", {}},
      // Interleaved names each point at their own first rule, reported in the order of the file.
      {"duplicated-name",
       "p/BUILD",
       "r(name = \"b\")\nr(name = \"a\")\nr(name = \"b\")\nr(name = \"c\")\nr(name = \"a\")\n"
       "r(name = \"b\")\n",
       {"3:10: " + duplicated("b", 1), "5:10: " + duplicated("a", 2),
        "6:10: " + duplicated("b", 1)}},
      {"duplicated-name", "p/defs.tvl", "f(name = \"a\")\nf(name = \"a\")\n", {}},
      // The name is quoted as a literal, with backslash escapes.
      {"duplicated-name",
       "p/BUILD",
       "cc_library(name = \"q\\\"n\")\ncc_library(name = \"q\\\"n\")\n",
       {"2:19: A rule with name \"q\\\"n\" was already found on line 1. Even if it's valid for "
        "Fyrne, this may confuse other tools. Please rename it and use different names."}},
      {"duplicated-name",
       "p/BUILD",
       "cc_library(name = \"a\\\\b\")\ncc_library(name = \"a\\\\b\")\n",
       {"2:19: " + duplicated("a\\\\b", 1)}},
  });
}

const std::string kPackageOnTop =
    "Package declaration should be at the top of the file, after the load() statements, but "
    "before any call to a rule or a macro. package_group() and licenses() may be called before "
    "package().";

TEST(PackageOnTopTest, ReportsPackageCallsAfterTheFirstRule) {
  // In the first row the load, the string and `licenses()` all come before `package()` without
  // making it misplaced. Only the rule call in the second row does that, and the finding then
  // points at the `package()` call and not at the rule.
  runAll({
      {"package-on-top",
       "p/BUILD",
       "load(\":a.tvl\", \"x\")\n\"doc\"\nlicenses([\"notice\"])\npackage()\ncc_library()\n",
       {}},
      {"package-on-top", "p/BUILD", "cc_library()\npackage()\n", {"2:1: " + kPackageOnTop}},
      // Scanning ends at the first assignment.
      {"package-on-top", "p/BUILD", "cc_library()\nx = 1\npackage()\n", {}},
      {"package-on-top", "WORKSPACE", "cc_library()\npackage()\n", {}},
  });
}

// Both misplaced calls land directly before the first rule and keep their order, `p = 1` before `p
// = 2`. The load stays on top and the rules keep their order among themselves. With two calls in
// the input, a fix that inserted each one at the front in turn would reverse them and fail here.
TEST(PackageOnTopTest, FixMovesMisplacedCallsToTheFirstRulePosition) {
  runFixes({
      {"package-on-top", "p/BUILD",
       "load(\":a.tvl\", \"x\")\n\na(name = \"a\")\n\nb(name = \"b\")\n\npackage(p = 1)\n\n"
       "c(name = \"c\")\n\npackage(p = 2)\n\nd(name = \"d\")\n",
       "load(\":a.tvl\", \"x\")\n\npackage(p = 1)\n\npackage(p = 2)\n\na(name = \"a\")\n\n"
       "b(name = \"b\")\n\nc(name = \"c\")\n\nd(name = \"d\")\n"},
  });
}

const std::string kNativeBuild =
    "The \"native\" module shouldn't be used in BUILD files, its members are available as global "
    "symbols.";

TEST(NativeBuildTest, ReportsTheNativeModuleInBuildFiles) {
  // The module counts wherever it is the leading name, also inside an argument:
  // `native.cc_library(` takes 18 columns and `name = ` seven, so the inner use is at 26. In
  // `x.native` the word is an attribute of something else and is left alone.
  runAll({
      {"native-build",
       "p/BUILD",
       "native.cc_library(name = native.package_name())\n",
       {"1:1: " + kNativeBuild, "1:26: " + kNativeBuild}},
      {"native-build", "p/defs.tvl", "native.cc_library()\n", {}},
      {"native-build", "p/BUILD", "cc_library(name = x.native)\n", {}},
  });
  // The first row needs two edits in one statement, one of them inside an argument of the other
  // call. In the second row the expected text equals the input, because without the prefix the
  // call would reach the loaded `cc_library`.
  runFixes({
      {"native-build", "p/BUILD", "native.cc_library(name = native.package_name())\n",
       "cc_library(name = package_name())\n"},
      // A name the file defines itself would call that definition.
      {"native-build", "p/BUILD",
       "load(\":defs.tvl\", \"cc_library\")\n\nnative.cc_library(name = \"a\")\n",
       "load(\":defs.tvl\", \"cc_library\")\n\nnative.cc_library(name = \"a\")\n", 1},
  });
}

// The whole of `native.package` has to match: `native.package_name()` and a bare `package()` in a
// .tvl file give nothing, nor does the full form in a BUILD file.
TEST(NativePackageTest, ReportsNativePackageInExtensionFiles) {
  const std::string message = "\"native.package()\" shouldn't be used in .tvl files.";
  runAll({
      {"native-package",
       "p/defs.tvl",
       "def f():\n    native.package(x = 1)\n",
       {"2:5: " + message}},
      {"native-package", "p/BUILD", "native.package()\n", {}},
      {"native-package", "p/defs.tvl", "native.package_name()\npackage()\n", {}},
  });
}

TEST(UnsortedDictItemsTest, ReportsEntriesOutOfOrder) {
  const std::string message = "Dictionary items are out of their lexicographical order.";
  // The expected order is ordinary keys first, then `//conditions:default`, then keys with a
  // leading underscore. An entry is reported when it should come before the string key preceding
  // it: in the first row `"a"` after `"b"` in column 14, and the default key after `"_c"` in
  // column 31. The marker is matched without regard to case, and it also works on an argument that
  // holds the dictionary.
  runAll({
      {"unsorted-dict-items",
       "p/BUILD",
       "x = {\"b\": 1, \"a\": 2, \"_c\": 3, \"//conditions:default\": 4}\n",
       {"1:14: " + message, "1:31: " + message}},
      {"unsorted-dict-items",
       "p/BUILD",
       "x = {\"a\": 1, k: 2, \"b\": 3, \"//conditions:default\": 4, \"_c\": 5}\n",
       {}},
      // Entries without a string key take no part in the order.
      {"unsorted-dict-items", "p/BUILD", "x = {\"b\": 1, k: 2, \"a\": 3}\n", {"1:20: " + message}},
      {"unsorted-dict-items", "p/BUILD", "# @Unsorted-Dict-Items\nx = {\"b\": 1, \"a\": 2}\n", {}},
      // Comments do not keep a dictionary out of the order; only the marker does.
      {"unsorted-dict-items",
       "p/BUILD",
       "x = {\n    # Late entries.\n    \"b\": 1,\n    \"a\": 2,\n}\n",
       {"4:5: " + message}},
      {"unsorted-dict-items",
       "p/BUILD",
       "x = {\n    \"b\": 1,\n    \"a\": 2,\n    # Last.\n}\n",
       {"3:5: " + message}},
      {"unsorted-dict-items",
       "p/BUILD",
       "x = {\"b\": 1, \"a\": [\n    1,\n    # Closing.\n]}\n",
       {"1:14: " + message}},
      {"unsorted-dict-items",
       "p/BUILD",
       "x = {\"b\": 1, \"a\": 2}  # @unsorted-dict-items: grouped\n",
       {}},
      {"unsorted-dict-items",
       "p/BUILD",
       "x = f(\n    # @unsorted-dict-items\n    a = {\"b\": 1, \"a\": 2},\n)\n",
       {}},
  });
  // An entry without a string key keeps its index while the others are sorted around it: `b, k, a`
  // becomes `a, k, b`, with `k` still second. A comment inside a value, such as the one before the
  // inner closing bracket in the last row, moves with that value.
  runFixes({
      {"unsorted-dict-items", "p/defs.tvl",
       "x = {\"b\": 1, \"a\": 2, \"_c\": 3, \"//conditions:default\": 4}\n",
       "x = {\"a\": 2, \"b\": 1, \"//conditions:default\": 4, \"_c\": 3}\n"},
      {"unsorted-dict-items", "p/defs.tvl", "x = {\"b\": 1, k: 2, \"a\": 3}\n",
       "x = {\"a\": 3, k: 2, \"b\": 1}\n"},
      // Comments travel with their entries; one before the closing bracket stays there.
      {"unsorted-dict-items", "p/defs.tvl",
       "x = {\n    # Bee.\n    \"b\": 1,  # one\n    \"a\": 2,  # two\n    # End.\n}\n",
       "x = {\n    \"a\": 2,  # two\n    # Bee.\n    \"b\": 1,  # one\n    # End.\n}\n"},
      {"unsorted-dict-items", "p/defs.tvl",
       "x = {\n    \"b\": [\n        1,\n        # Closing.\n    ],\n    \"a\": 2,\n}\n",
       "x = {\n    \"a\": 2,\n    \"b\": [\n        1,\n        # Closing.\n    ],\n}\n"},
  });
}

// Both lists are counted, so the test fails if the category is added to the defaults as well, or
// is entered twice among the opt-in ones.
TEST(UnsortedDictItemsTest, IsOptIn) {
  const std::vector<std::string>& defaults = DefaultCategories();
  EXPECT_EQ(std::count(defaults.begin(), defaults.end(), "unsorted-dict-items"), 0);
  const std::vector<std::string>& optIn = OptInCategories();
  EXPECT_EQ(std::count(optIn.begin(), optIn.end(), "unsorted-dict-items"), 1);
}

// This is the first line of the full message. The long-chain test compares it alone, so it must
// hold no line break.
std::string unnamed(const std::string& name) {
  return "The macro \"" + name + "\" should have a keyword argument called \"name\".";
}

std::string unnamedBecause(const std::string& name, const std::string& callee, int line) {
  return unnamed(name) +
         "\n\nIt is considered a macro because it calls a rule or another macro \"" + callee +
         "\" on line " + std::to_string(line) +
         ".\n\nBy convention, every public macro needs a \"name\" argument (even if it doesn't "
         "use it).\nThis is important for tooling and automation.\n\n  * If this function is a "
         "helper function that's not supposed to be used outside of this file,\n    please make "
         "it private (e.g. rename it to \"_" +
         name +
         "\").\n  * Otherwise, add a \"name\" argument. If possible, use that name when calling "
         "other macros/rules.";
}

TEST(UnnamedMacroTest, ReportsPublicMacrosWithoutAName) {
  // The two loaded functions differ in what they call. `lib_macro` calls a rule and so makes its
  // caller a macro; `helper` calls just `glob` and does not.
  const Workspace workspace = {
      {"lib/rules.tvl", "def lib_macro(name):\n    native.cc_library(name = name)\n"},
      {"lib/helpers.tvl", "def helper(x):\n    return glob(x)\n"},
  };
  runAll(
      {
          {"unnamed-macro",
           "p/defs.tvl",
           "def m(srcs):\n    native.cc_library(srcs = srcs)\n",
           {"1:1: " + unnamedBecause("m", "native.cc_library", 2)}},
          {"unnamed-macro",
           "p/defs.tvl",
           "def f():\n    x = native.glob([])\n    native.existing_rules()\n",
           {}},
          // A macro of the same file makes its caller a macro, named with the line of the call.
          {"unnamed-macro",
           "p/defs.tvl",
           "def a(name):\n    native.cc_library(name = name)\n\ndef b():\n    pass\n    a(name = "
           "\"x\")\n",
           {"4:1: " + unnamedBecause("b", "a", 6)}},
          // Private macros and those taking name or ** are fine.
          {"unnamed-macro",
           "p/defs.tvl",
           "def _m():\n    native.cc_library()\n\ndef k(**kwargs):\n    native.cc_library()\n",
           {}},
          // Functions that call each other end the analysis.
          {"unnamed-macro", "p/defs.tvl", "def a():\n    b()\n\ndef b():\n    a()\n", {}},
          // Loaded functions are read from their files.
          {"unnamed-macro",
           "p/defs.tvl",
           "load(\"//lib:rules.tvl\", \"lib_macro\")\nload(\"//lib:helpers.tvl\", \"helper\")\n\n"
           "def m():\n    lib_macro(name = \"x\")\n\ndef h():\n    helper([])\n",
           {"4:1: " + unnamedBecause("m", "lib_macro", 5)}},
          // A rule defined by assignment, reached through an alias.
          {"unnamed-macro",
           "p/defs.tvl",
           "my_rule = rule(implementation = _impl)\nalias = my_rule\n\ndef m():\n    alias()\n",
           {"4:1: " + unnamedBecause("m", "alias", 5)}},
          {"unnamed-macro", "p/BUILD", "def m():\n    native.cc_library()\n", {}},
      },
      &workspace);
}

// The source is one chain of 20001 functions, so an analysis that recursed once per call without a
// bound would need about as many stack frames.
TEST(UnnamedMacroTest, LongChainsOfCallsEndWithoutExhaustingTheStack) {
  // f0 calls f1, ..., each function the next; the last calls a rule.
  const int n = 20000;
  std::string source;
  for (int i = 0; i < n; i++)
    source += "def f" + std::to_string(i) + "():\n    f" + std::to_string(i + 1) + "()\n\n";
  source += "def f" + std::to_string(n) + "():\n    native.cc_library()\n";
  std::vector<std::string> got = run({"unnamed-macro", "p/defs.tvl", source, {}});
  // The functions near the rule are found to be macros; the analysis of the first ones stops.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().substr(0, got.back().find('\n')),
            std::to_string(3 * n + 1) + ":1: " + unnamed("f" + std::to_string(n)));
}

TEST(PositionalArgsTest, ReportsPositionalArgumentsOfMacrosOfTheWorkspace) {
  const std::string message =
      "All calls to rules or macros should pass arguments by keyword (arg_name=value) "
      "syntax.\nFound call to rule or macro \"m\" with positional arguments.";
  // Both files define a function called `m`, so the name alone cannot decide: the one in
  // lib/defs.tvl calls a rule and is a macro, while the one in lib/plain.tvl returns its argument.
  const Workspace workspace = {
      {"lib/defs.tvl", "def m(name, srcs):\n    native.cc_library(name = name, srcs = srcs)\n"},
      {"lib/plain.tvl", "def m(x):\n    return x\n"},
  };
  // The cases are kept in a vector because the first one is run again below without the workspace.
  // In that case a single positional argument is enough for a finding even though `srcs` is passed
  // by keyword, and the second call, all by keyword, gives none.
  const std::vector<Case> cases = {
      {"positional-args",
       "p/BUILD",
       "load(\"//lib:defs.tvl\", \"m\")\n\nm(\"a\", srcs = [])\n\nm(name = \"b\")\n",
       {"3:1: " + message}},
      {"positional-args", "p/BUILD", "load(\"//lib:plain.tvl\", \"m\")\n\nm(\"a\")\n", {}},
      // Rules called directly are unknown to the analysis.
      {"positional-args", "p/BUILD", "cc_library(\"a\")\n", {}},
  };
  runAll(cases, &workspace);
  // Without a reader the macro's file is unknown.
  EXPECT_EQ(run(cases[0]), std::vector<std::string>{});
}

}  // namespace
}  // namespace quendel::warn
