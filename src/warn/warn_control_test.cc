// Tests of the control-flow and variable checks: for each category a table of small files and the
// findings (line:column and message) the rules give for them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "warn/check_table_test.h"
#include "warn/warn.h"

namespace quendel::warn {
namespace {

struct Case {
  std::string category;
  std::string file;  // the name decides the file type
  std::string source;
  std::vector<std::string> want;  // "line:col: message", in the order of the findings
};

std::vector<std::string> run(const Case& c) {
  syntax::Tree tree = testcases::parse(c.file, c.source);
  auto got = FileWarnings(tree.get(), {c.category}, std::nullopt, LintModeReport, nullptr);
  if (!got.ok()) {
    ADD_FAILURE() << got.error().Message();
    return {};
  }
  std::vector<std::string> out;
  for (const Finding& f : got.value()) {
    EXPECT_EQ(f.Category, c.category);
    EXPECT_FALSE(f.AutoFixable);
    out.push_back(std::to_string(f.Start.Line) + ":" + std::to_string(f.Start.LineRune) + ": " +
                  f.Message);
  }
  return out;
}

void runAll(const std::vector<Case>& cases) {
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases)
    EXPECT_EQ(run(c), c.want) << c.category << " on " << c.file << ":\n" << c.source;
}

const std::string kUnreachable = "The statement is unreachable.";

TEST(UnreachableTest, ReportsTheFirstStatementAfterTermination) {
  runAll({
      {"unreachable",
       "BUILD",
       "def f():\n    fail(\"x\")\n    a = 1\n    b = 2\n",
       {"3:5: " + kUnreachable}},
      {"unreachable",
       "BUILD",
       "def f(x):\n    if x:\n        return 1\n    else:\n        return 2\n    a = 1\n",
       {"6:5: " + kUnreachable}},
      {"unreachable", "BUILD", "def f(x):\n    if x:\n        return 1\n    a = 1\n", {}},
      {"unreachable",
       "BUILD",
       "def f(x):\n    for y in x:\n        break\n        a = 1\n    b = 2\n",
       {"4:9: " + kUnreachable}},
      {"unreachable",
       "BUILD",
       "def f(x):\n    for y in x:\n        continue\n        # note\n        a = 1\n",
       {"5:9: " + kUnreachable}},
      {"unreachable", "BUILD", "def f(x):\n    pass\n    a = 1\n", {}},
      // Only function bodies are analysed.
      {"unreachable", "BUILD", "fail(\"x\")\na = 1\n", {}},
      // A nested definition is analysed on its own.
      {"unreachable",
       "BUILD",
       "def f():\n    def g():\n        return\n        a = 1\n    b = 2\n",
       {"4:9: " + kUnreachable}},
  });
}

const std::string kNoEffect = "Expression result is not used.";
const std::string kDocHint =
    " Docstrings should be the first statements of a file or a function (they may follow "
    "comment lines).";
const std::string kComprehension =
    "Expression result is not used. Use a for-loop instead of a list comprehension.";

TEST(NoEffectTest, ReportsUnusedExpressionsAndMisplacedDocstrings) {
  runAll({
      {"no-effect", "BUILD", "\"\"\"File doc.\"\"\"\n\ndef f():\n    \"Doc.\"\n    return 1\n", {}},
      {"no-effect",
       "BUILD",
       "def f():\n    a = 1\n    \"Doc.\"\n    return a\n",
       {"3:5: " + kNoEffect + kDocHint}},
      {"no-effect", "BUILD", "[x for x in y]\n", {}},
      {"no-effect", "BUILD", "def f(y):\n    [x for x in y]\n", {"2:5: " + kComprehension}},
      {"no-effect", "BUILD", "{x: 1 for x in y}\n", {"1:1: " + kComprehension}},
      {"no-effect",
       "BUILD",
       "a = 1\na\n1 + 2\nfoo.bar\n",
       {"2:1: " + kNoEffect, "3:1: " + kNoEffect, "4:1: " + kNoEffect}},
      // Branches of if statements and for bodies have no docstring position.
      {"no-effect",
       "BUILD",
       "if a:\n    \"x\"\nfor b in c:\n    b\n",
       {"2:5: " + kNoEffect + kDocHint, "4:5: " + kNoEffect}},
      {"no-effect", "BUILD", "load(\":a.tvl\", \"x\")\nx: int\nx = 1\nx += 2\nf(x)\n", {}},
  });
}

std::string someButNot(const std::string& name) {
  return "Some but not all execution paths of \"" + name + "\" return a value.";
}

TEST(ReturnValueTest, ReportsFunctionsReturningAValueOnSomePathsOnly) {
  const std::string implicit = "\nThe function may terminate by an implicit return in the end.";
  runAll({
      {"return-value",
       "BUILD",
       "def f(x):\n    if x:\n        return 1\n",
       {"1:1: " + someButNot("f") + implicit}},
      {"return-value", "BUILD", "def f(x):\n    if x:\n        return 1\n    fail(\"no\")\n", {}},
      {"return-value",
       "BUILD",
       "def f(x):\n    if x:\n        return\n    return 1\n",
       {"3:9: " + someButNot("f")}},
      {"return-value",
       "BUILD",
       "def f(x):\n    for y in x:\n        return\n    if x:\n        return 2\n",
       {"1:1: " + someButNot("f") + implicit, "3:9: " + someButNot("f")}},
      // A function without any return of a value is not examined.
      {"return-value", "BUILD", "def f(x):\n    if x:\n        return\n", {}},
      // A value returned by a nested definition does not count for the outer one.
      {"return-value", "BUILD", "def f():\n    def g():\n        return 1\n    return\n", {}},
  });
}

std::string uninit(const std::string& name) {
  return "Variable \"" + name + "\" may not have been initialized.";
}

TEST(UninitializedTest, ReportsUsesOnPathsWithoutAssignment) {
  runAll({
      {"uninitialized",
       "BUILD",
       "def f(c):\n    if c:\n        x = 1\n    else:\n        x = 2\n    return x\n",
       {}},
      {"uninitialized",
       "BUILD",
       "def f(c):\n    if c:\n        x = 1\n    return x\n",
       {"4:12: " + uninit("x")}},
      {"uninitialized",
       "BUILD",
       "def f(c):\n    if c:\n        x = 1\n    else:\n        return 0\n    return x\n",
       {}},
      {"uninitialized",
       "BUILD",
       "def f(c):\n    for i in c:\n        x = i\n    print(x)\n",
       {"4:11: " + uninit("x")}},
      // Parameters and names that are not local are never reported.
      {"uninitialized", "BUILD", "def f(x):\n    print(x, y)\n    x = 1\n", {}},
      {"uninitialized", "BUILD", "def f():\n    print(x)\n    x = 1\n", {"2:11: " + uninit("x")}},
      // Free identifiers of a comprehension; its own loop variable is not a use.
      {"uninitialized",
       "BUILD",
       "def f(c):\n    y = [x + z for x in c]\n    z = 1\n    x = 2\n",
       {"2:14: " + uninit("z")}},
      // The target of an augmented assignment is a defining identifier.
      {"uninitialized", "BUILD", "def f():\n    x += 1\n", {}},
  });
}

std::string unused(const std::string& word, const std::string& name) {
  return word + " \"" + name + "\" is unused. Please remove it.";
}

TEST(UnusedVariableTest, ReportsNamesDefinedAndNeverUsed) {
  runAll({
      {"unused-variable",
       "BUILD",
       "def f():\n    _, x = g()\n",
       {"1:1: " + unused("Function", "f"), "2:8: " + unused("Variable", "x")}},
      {"unused-variable", "BUILD", "_ignored = 1\n", {"1:1: " + unused("Variable", "_ignored")}},
      {"unused-variable",
       "defs.tvl",
       "_ignored = 1\nVALUE = 2\n",
       {"1:1: " + unused("Variable", "_ignored")}},
      {"unused-variable",
       "defs.tvl",
       "def f(name, _a, b, c):  # @unused\n    pass\n",
       {"1:17: " + unused("Variable", "b")}},
      {"unused-variable",
       "defs.tvl",
       "def f(\n    a,  # @Unused\n    b):\n    x = 1  # @unused\n    return b\n",
       {}},
      // A private name assigned together with a public one is not reported.
      {"unused-variable", "defs.tvl", "def f():\n    a, _b = g()\n    return a\n", {}},
      // A use in a nested definition counts for the enclosing scope.
      {"unused-variable",
       "defs.tvl",
       "def f():\n    x = 1\n    def g():\n        return x\n",
       {"3:5: " + unused("Function", "g")}},
      {"unused-variable",
       "defs.tvl",
       "def f(l):\n    for i in l:\n        pass\n",
       {"2:9: " + unused("Variable", "i")}},
      {"unused-variable", "defs.tvl", "def f(l):\n    return [x for x in l if g(y=1)]\n", {}},
      // A comprehension's loop variable is not a use of the local of the same name, also inside
      // a keyword argument.
      {"unused-variable",
       "defs.tvl",
       "def f(l):\n    x = 1\n    return [g(k = x) for x in l]\n",
       {"2:5: " + unused("Variable", "x")}},
  });
}

TEST(UnusedVariableTest, AReadInTheStatementThatRebindsTheNameIsAUse) {
  runAll({
      {"unused-variable",
       "defs.tvl",
       "def f(xs):\n    seen = {}\n    for x in xs:\n        out, seen = g(x, seen)\n"
       "        h(out)\n",
       {}},
      // A parameter read only where it is assigned again.
      {"unused-variable",
       "defs.tvl",
       "def f(acc, xs):\n    for x in xs:\n        acc = g(acc, x)\n",
       {}},
      {"unused-variable", "defs.tvl", "def f(n):\n    n = n + 1\n    return n\n", {}},
      // The target of an augmented assignment is a definition, not a read.
      {"unused-variable",
       "defs.tvl",
       "def f(xs):\n    w = 0\n    for x in xs:\n        w += x\n",
       {"2:5: " + unused("Variable", "w")}},
  });
}

TEST(RedefinedVariableTest, ReportsTopLevelReassignments) {
  const std::string global =
      ". Redefining a global value is discouraged and will be forbidden in the future. Consider "
      "using a new variable instead.";
  runAll({
      {"redefined-variable", "BUILD", "x = []\nx += [1]\n", {}},
      // Whether a side is a list comes from type detection: a sum starting with a list, a
      // list() call.
      {"redefined-variable", "BUILD", "x = [1] + y\nx += z\n", {}},
      {"redefined-variable", "BUILD", "x = f()\nx += list(y)\n", {}},
      {"redefined-variable",
       "BUILD",
       "x = {}\nx += {\"a\": 1}\n",
       {"2:1: Variable \"x\" has already been defined" + global}},
      {"redefined-variable",
       "BUILD",
       "x = 1\nx = 2\n",
       {"2:1: Variable \"x\" has already been defined" + global}},
      {"redefined-variable",
       "BUILD",
       "x = 1\nx += 2\n",
       {"2:1: Variable \"x\" has already been defined" + global}},
      {"redefined-variable", "BUILD", "x: int\nx = 1\na, b = 1, 2\na, b = 3, 4\n", {}},
      {"redefined-variable", "BUILD", "def f():\n    x = 1\n    x = 2\n", {}},
  });
}

}  // namespace
}  // namespace quendel::warn
