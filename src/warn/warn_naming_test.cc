// Tests of the naming checks: for each category a table of small files and the findings (range and
// message) the rules give for them; deprecated functions are read from an in-memory workspace.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "syntax/syntax.h"
#include "warn/check_table_test.h"
#include "warn/warn.h"

namespace quendel::warn {
namespace {

// Runs one naming category at a time over small source strings and compares the findings, as text,
// with exact expected strings, so range, wording and order all count. A source goes through lint,
// which parses it, runs the checks in report mode and writes each finding as its start, end and
// message. Tables of cases go through runAll, which passes neither a reader nor a package; the
// deprecation test calls lint itself because it needs both. The message builders repeat the
// wording of the checks, so a reworded message has to change in both places.
std::string at(const syntax::Position& p) {
  return std::to_string(p.Line) + ":" + std::to_string(p.LineRune);
}

// Runs one category on the file (package pkg) and returns "line:col-line:col message" per
// finding.
std::vector<std::string> lint(const std::string& category, const std::string& file,
                              const std::string& source, FileReader* reader = nullptr,
                              std::string_view pkg = "") {
  syntax::Tree tree = testcases::parse(file, source);
  tree->Pkg = pkg;
  auto found = FileWarnings(tree.get(), {category}, std::nullopt, LintModeReport, reader);
  if (!found.ok()) {
    ADD_FAILURE() << found.error().Message();
    return {};
  }
  std::vector<std::string> out;
  for (const Finding& f : found.value()) {
    EXPECT_FALSE(f.AutoFixable);
    out.push_back(at(f.Start) + "-" + at(f.End) + " " + f.Message);
  }
  return out;
}

struct Case {
  std::string file;
  std::string source;
  std::vector<std::string> want;
};

void runAll(const std::string& category, const std::vector<Case>& cases) {
  // An empty table would otherwise pass without having checked anything.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases)
    EXPECT_EQ(lint(category, c.file, c.source), c.want) << c.file << ":\n" << c.source;
}

std::string badVariable(const std::string& name) {
  return "Variable name \"" + name +
         "\" should be lower_snake_case (for variables), UPPER_SNAKE_CASE (for constants), or "
         "UpperCamelCase ending with 'Info' (for providers).";
}

std::string badType(const std::string& name) {
  return "Type name \"" + name +
         "\" should be lower_snake_case or UpperCamelCase (possibly prefixed with an underscore).";
}

// End columns are exclusive: myVar at the start of a line spans 1:1-1:6. Foo is camel case but
// lacks the "Info" ending, and My_Const mixes cases around an underscore, so both fail. As a type,
// URL passes because only the first letter of a word must be a capital.
TEST(NameConventionsTest, ReportsNamesOfTheWrongCase) {
  runAll(
      "name-conventions",
      {
          {"BUILD", "my_var = 1\nMY_CONST = 2\nFooInfo = provider()\n_FooInfo = 3\n_x = 4\n", {}},
          {"BUILD",
           "myVar = 1\nFoo = 2\nMy_Const = 3\n",
           {"1:1-1:6 " + badVariable("myVar"), "2:1-2:4 " + badVariable("Foo"),
            "3:1-3:9 " + badVariable("My_Const")}},
          // Every name a target binds, augmented assignments and typed declarations included;
          // indexes, fields and parameters bind no variable.
          {"BUILD",
           "a, bB = 1, 2\nxX += 1\nfooBar: int\na.bC = 1\nd[eF] = 2\n",
           {"1:4-1:6 " + badVariable("bB"), "2:1-2:3 " + badVariable("xX"),
            "3:1-3:7 " + badVariable("fooBar")}},
          {"lib.tvl",
           "def f(badParam):\n    if x:\n        badName = 1\n",
           {"3:9-3:16 " + badVariable("badName")}},
          {"lib.tvl",
           "type my_type = int\ntype MyType = int\ntype My_Type = int\ntype _MyType = int\n"
           "type URL = str\n",
           {"3:6-3:13 " + badType("My_Type")}},
      });
}

// The text is the same whichever name is found, so only the ranges tell the findings of a case
// apart.
const std::string kConfusing =
    "Never use 'l', 'I', or 'O' as names (they're too easily confused with 'I', 'l', or '0').";

// The range depends on what is named: "type I = int" is reported over the whole statement, but the
// parameter in T[l] only over itself. In the comprehension the loop variable at column 12 is
// reported, not its use at column 6. Uses such as f(I) and fields such as x.l bind nothing and
// stay silent.
TEST(ConfusingNameTest, ReportsNamesIlAndO) {
  runAll("confusing-name",
         {
             // Variables bound at the top level, in if branches and for bodies; L is not confusing.
             {"lib.tvl",
              "I = 1\nL = 2\nfor O in x:\n    l = 3\nif y:\n    l: int\n",
              {"1:1-1:2 " + kConfusing, "3:5-3:6 " + kConfusing, "4:5-4:6 " + kConfusing,
               "6:5-6:6 " + kConfusing}},
             // A parameter is reported over the whole parameter.
             {"lib.tvl",
              "def f(l, *O, I = 1):\n    pass\n",
              {"1:7-1:8 " + kConfusing, "1:10-1:12 " + kConfusing, "1:14-1:19 " + kConfusing}},
             // A function name over the whole definition; variables of its body; type parameters.
             {"lib.tvl", "def l():\n    pass\n", {"1:1-2:9 " + kConfusing}},
             {"lib.tvl",
              "def f[O](x):\n    O = 1\n    for I in x:\n        pass\n",
              {"1:7-1:8 " + kConfusing, "2:5-2:6 " + kConfusing, "3:9-3:10 " + kConfusing}},
             {"BUILD", "x = [I for I in y]\n", {"1:12-1:13 " + kConfusing}},
             {"lib.tvl",
              "type I = int\ntype T[l] = list[l]\n",
              {"1:1-1:13 " + kConfusing, "2:8-2:9 " + kConfusing}},
             {"BUILD", "f(I)\nx.l = 1\n", {}},
         });
}

// The label is written with a slash before the file name, as in "//pkg/old.tvl", and a file of the
// root package becomes "//root.tvl".
std::string deprecated(const std::string& name, const std::string& label) {
  return "The function \"" + name + "\" defined in \"" + label + "\" is deprecated.";
}

TEST(DeprecatedFunctionTest, ReportsLoadsOfDeprecatedFunctions) {
  // The docstring of indented has its "Deprecated:" line deeper than the summary, which does not
  // count as a section. The source of bad.tvl does not parse, so its load must be passed over
  // quietly.
  std::map<std::string, std::string> files = {
      {"pkg/old.tvl",
       "def old_macro():\n    \"\"\"Makes widgets.\n\n    Deprecated:\n      use new_macro.\n"
       "    \"\"\"\n    pass\n\ndef new_macro():\n    \"\"\"Makes widgets.\"\"\"\n    pass\n\n"
       "def indented():\n    \"\"\"Summary.\n\n      Deprecated:\n    \"\"\"\n    pass\n"},
      {"lib/other.tvl",
       "def other():\n    \"\"\"Other.\n\n    Deprecated:\n      gone.\n    \"\"\"\n"},
      {"root.tvl", "def root_fn():\n    \"\"\"Root.\n\n    Deprecated:\n    \"\"\"\n"},
      {"bad.tvl", "def (\n"},
  };
  std::vector<std::string> reads;
  FileReader reader = NewFileReader([&](std::string_view path) -> Result<std::string> {
    // Recorded before the lookup, so that a failed read, such as that of pkg/missing.tvl, is
    // listed too.
    reads.emplace_back(path);
    auto it = files.find(std::string(path));
    if (it == files.end())
      return Error{"open " + std::string(path) + ": no such file"};
    return it->second;
  });
  // The three loads of old.tvl show that the reader keeps a file it has read.
  const std::string source =
      "load(\":old.tvl\", \"old_macro\", \"new_macro\")\n"
      "load(\":old.tvl\", renamed = \"old_macro\")\n"
      "load(\"//lib:other.tvl\", \"other\")\n"
      "load(\"@repo//lib:other.tvl\", \"other\")\n"
      "load(\":missing.tvl\", \"x\")\n"
      "load(\"//:root.tvl\", \"root_fn\")\n"
      "load(\":old.tvl\", \"indented\")\n"
      "load(\"//:bad.tvl\", \"x\")\n";
  // Four of the eight loads are reported, each at the loaded name inside its quotes: on the second
  // line that is old_macro at column 29, not the local name renamed at column 18.
  const std::vector<std::string> want = {
      "1:19-1:28 " + deprecated("old_macro", "//pkg/old.tvl"),
      "2:29-2:38 " + deprecated("old_macro", "//pkg/old.tvl"),
      "3:26-3:31 " + deprecated("other", "//lib/other.tvl"),
      "6:22-6:29 " + deprecated("root_fn", "//root.tvl"),
  };
  // This run fills reads, so it has to come before the comparison of the paths.
  EXPECT_EQ(lint("deprecated-function", "pkg/BUILD", source, &reader, "pkg"), want);
  // Each file is read once; a load from another repository reads nothing.
  EXPECT_EQ(reads, (std::vector<std::string>{"pkg/old.tvl", "lib/other.tvl", "pkg/missing.tvl",
                                             "root.tvl", "bad.tvl"}));
  // Without a reader nothing is reported.
  EXPECT_TRUE(lint("deprecated-function", "pkg/BUILD", source, nullptr, "pkg").empty());
}

}  // namespace
}  // namespace quendel::warn
