// Tests of the docstring checks: the docstring parser and the word replacement on their own, then
// for each category a table of small files with the findings (range and message) the rules give
// and, for the fixable ones, the file the fix prints.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer/print.h"
#include "reader/parse.h"
#include "syntax/syntax.h"
#include "warn/check_table_test.h"
#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

using testcases::parse;

using syntax::Position;

std::string at(const Position& p) {
  return std::to_string(p.Line) + ":" + std::to_string(p.LineRune);
}

TEST(ParseFunctionDocstringTest, ReadsSummarySectionsAndArguments) {
  struct Case {
    std::string source;  // a file whose first definition has the docstring
    bool header;
    std::map<std::string, std::string> arguments;  // name -> line:column
    bool returns;
    bool deprecated;
    std::string argumentsLine;  // line:column, "0:0" when none
  };
  const std::vector<Case> cases = {
      // The docstring starts in column 5, so its sections are indented by four blanks and an
      // argument's column is its indentation plus four.
      {"def f(a, b):\n    \"\"\"Summary.\n\n    Args:\n      a: first.\n        more.\n"
       "      b (list[str], optional): second.\n\n    Returns:\n      a value.\n    \"\"\"\n",
       true,
       {{"a", "5:10"}, {"b", "7:10"}},
       true,
       false,
       "0:0"},
      // Two lines of text: no summary line. "Arguments:" is recorded at column 4.
      {"def f(*args, **kwargs):\n    \"\"\"First line\n    second line.\n    Arguments:\n"
       "      *args: all.\n      **kwargs: more.\n    Deprecated:\n      use g.\n    \"\"\"\n",
       false,
       {{"*args", "5:10"}, {"**kwargs", "6:10"}},
       false,
       true,
       "4:4"},
      // Text at the indentation of the heading ends the section; a deeper line after a shallower
      // argument is a continuation even when it looks like one.
      {"def f():\n    \"\"\"Summary.\n\n    Args:\n      a: x.\n        b: continued.\n"
       "    Some text.\n      c: not an argument.\n    \"\"\"\n",
       true,
       {{"a", "5:10"}},
       false,
       false,
       "0:0"},
      // Headings at another indentation are text.
      {"def f():\n    \"\"\"Summary.\n\n      Args:\n        a: x.\n  Returns:\n    \"\"\"\n",
       true,
       {},
       false,
       false,
       "0:0"},
      // A tab is no blank: the line ends the section.
      {"def f():\n    \"\"\"Summary.\n\n    Args:\n\ta: x.\n    \"\"\"\n",
       true,
       {},
       false,
       false,
       "0:0"},
      // Carriage returns and trailing blanks are ignored at the ends of lines.
      {"def f():\r\n    \"\"\"Summary.  \r\n\r\n    Args:  \r\n      a: x.\r\n    \"\"\"\r\n",
       true,
       {{"a", "5:10"}},
       false,
       false,
       "0:0"},
      // Bytes that are no word characters end a name; the colon must follow at once.
      {"def f():\n    \"\"\"Summary \xff.\n\n    Args:\n      a\xff: x.\n      b: y \xfe.\n    \"\"\"\n",
       true,
       {{"b", "6:10"}},
       false,
       false,
       "0:0"},
      // A leading empty line is skipped when looking for the summary.
      {"def f():\n    \"\"\"\n    Summary.\n    \"\"\"\n", true, {}, false, false, "0:0"},
      // An empty docstring has no summary line.
      {"def f():\n    \"\"\n", false, {}, false, false, "0:0"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree t = parse("lib.tvl", c.source);
    ASSERT_TRUE(t);
    syntax::DefStmt* def = nullptr;
    for (syntax::Expr* s : t->Stmt) {
      if (def == nullptr)
        def = syntax::As<syntax::DefStmt>(s);
    }
    ASSERT_NE(def, nullptr);
    syntax::Expr** slot = docstringSlot(def->Function.Body);
    ASSERT_NE(slot, nullptr);
    FunctionDocstring got = parseFunctionDocstring(syntax::As<syntax::StringExpr>(*slot));
    EXPECT_EQ(got.header, c.header);
    std::map<std::string, std::string> args;
    for (const auto& [name, pos] : got.arguments)
      args[name] = at(pos);
    EXPECT_EQ(args, c.arguments);
    EXPECT_EQ(got.returns, c.returns);
    EXPECT_EQ(got.deprecated, c.deprecated);
    EXPECT_EQ(at(got.argumentsLine), c.argumentsLine);
  }
}

TEST(ParseFunctionDocstringTest, FileDocstringAtColumnOne) {
  syntax::Tree t = parse("lib.tvl", "# c\n\"\"\"Summary.\n\nArgs:\n  a: x.\nArguments:\n\"\"\"\n");
  ASSERT_TRUE(t);
  syntax::Expr** slot = docstringSlot(t->Stmt);
  ASSERT_NE(slot, nullptr);
  FunctionDocstring got = parseFunctionDocstring(syntax::As<syntax::StringExpr>(*slot));
  EXPECT_TRUE(got.header);
  ASSERT_EQ(got.arguments.size(), 1u);
  EXPECT_EQ(at(got.arguments.begin()->second), "5:2");
  EXPECT_EQ(at(got.argumentsLine), "6:0");
}

TEST(DocstringSlotTest, FirstStatementThatIsNoCommentBlock) {
  struct Case {
    std::string source;
    bool found;
  };
  const std::vector<Case> cases = {
      {"# c\n\n\"doc\"\nx = 1\n", true},
      {"x = 1\n\"doc\"\n", false},
      {"\"\"\n", true},
      {"# only a comment\n", false},
      {"", false},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree t = parse("lib.tvl", c.source);
    ASSERT_TRUE(t);
    EXPECT_EQ(docstringSlot(t->Stmt) != nullptr, c.found);
  }
}

TEST(ReplacePellowTest, KeepsCaseFormAndPaths) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"Pellow and pellow and PELLOW and pElLoW", "Quendel and quendel and QUENDEL and quendel"},
      {"PEllow", "Quendel"},
      {"tools/pellow and pellow/x and /pellow/", "tools/pellow and pellow/x and /pellow/"},
      {"a pellowish /x pellow", "a quendelish /x quendel"},
      {"pellowpellow", "quendelquendel"},
      {"\xffpellow\xfe", "\xffquendel\xfe"},
      {"pello w", "pello w"},
      {"", ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto [got, changed] = replacePellow(c.text);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(changed, c.want != c.text);
  }
}

struct Case {
  std::string category;
  std::string file;  // the name decides the file type
  std::string source;
  std::vector<std::string> want;  // "line:col-line:col message", in the order of the findings
  std::string fixed = {};         // the printed file after the fixes; empty when unchanged
};

// Runs the category in report mode, then fixes a fresh tree and prints it.
void runAll(const std::vector<Case>& cases) {
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category + " on " + c.file + ":\n" + c.source);
    syntax::Tree t = parse(c.file, c.source);
    ASSERT_TRUE(t);
    auto found = FileWarnings(t.get(), {c.category}, std::nullopt, LintModeReport, nullptr);
    ASSERT_TRUE(found.ok());
    std::vector<std::string> got;
    for (const Finding& f : found.value()) {
      got.push_back(at(f.Start) + "-" + at(f.End) + " " + f.Message);
      EXPECT_EQ(f.AutoFixable, !c.fixed.empty());
    }
    EXPECT_EQ(got, c.want);

    syntax::Tree fresh = parse(c.file, c.source);
    ASSERT_TRUE(FixWarnings(fresh.get(), {c.category}, false, nullptr).ok());
    const std::string printed = printer::FormatString(fresh.get());
    EXPECT_EQ(printed, c.fixed.empty() ? printer::FormatString(t.get()) : c.fixed);
    // The fixed file reads back and has nothing left to fix.
    syntax::Tree again = parse(c.file, printed);
    ASSERT_TRUE(again);
    auto left = FileWarnings(again.get(), {c.category}, std::nullopt, LintModeReport, nullptr);
    ASSERT_TRUE(left.ok());
    for (const Finding& f : left.value())
      EXPECT_FALSE(f.AutoFixable) << at(f.Start) << " " << f.Message;
  }
}

const std::string kNoModuleDoc =
    "The file has no module docstring.\nA module docstring is a string literal (not a comment) "
    "which should be the first statement of a file (it may follow comment lines).";

TEST(ModuleDocstringTest, ReportsFilesWhoseFirstStatementIsNoString) {
  runAll({
      {"module-docstring", "lib.tvl", "load(\":a.tvl\", \"x\")\n", {"1:1-1:2 " + kNoModuleDoc}},
      {"module-docstring",
       "lib.pwl",
       "# c\n\nx = 1\n\"\"\"Late.\"\"\"\n",
       {"3:1-3:2 " + kNoModuleDoc}},
      {"module-docstring", "lib.tvl", "# c\n\n\"\"\"Doc.\"\"\"\nx = 1\n", {}},
      {"module-docstring", "lib.tvl", "\"\"\nx = 1\n", {}},
      {"module-docstring", "lib.tvl", "# only comments\n", {}},
      {"module-docstring", "lib.tvl", "", {}},
      // Build files need no module docstring.
      {"module-docstring", "BUILD", "x = 1\n", {}},
  });
}

std::string noDoc(const std::string& name) {
  return "The function \"" + name +
         "\" has no docstring.\nA docstring is a string literal (not a comment) which should be "
         "the first statement of a function body (it may follow comment lines).";
}

TEST(FunctionDocstringTest, ReportsLongPublicTopLevelFunctions) {
  const std::string five = "    a = 1\n    b = 2\n    c = 3\n    d = 4\n    return a\n";
  runAll({
      {"function-docstring", "lib.tvl", "def f():\n" + five, {"1:1-1:9 " + noDoc("f")}},
      {"function-docstring", "BUILD", "def g(x, y):\n" + five, {"1:1-1:13 " + noDoc("g")}},
      {"function-docstring", "lib.tvl", "def _f():\n" + five, {}},
      {"function-docstring",
       "lib.tvl",
       "def f():\n    a = 1\n    b = 2\n    c = 3\n    d = 4\n",
       {}},
      // An if statement counts with both branches: 1 + 2 + 1, and the return.
      {"function-docstring",
       "lib.tvl",
       "def f(x):\n    if x:\n        a = 1\n        b = 2\n    else:\n        c = 3\n"
       "    return x\n",
       {"1:1-1:10 " + noDoc("f")}},
      // A for statement counts with its body: 1 + 3.
      {"function-docstring",
       "lib.tvl",
       "def f(x):\n    for y in x:\n        a = y\n        b = y\n        c = y\n",
       {}},
      {"function-docstring", "lib.tvl", "def f():\n    # c\n    \"\"\"Doc.\"\"\"\n" + five, {}},
      // A string after the first statement is no docstring.
      {"function-docstring",
       "lib.tvl",
       "def f():\n    x = 1\n    \"\"\"Doc.\"\"\"\n" + five,
       {"1:1-1:9 " + noDoc("f")}},
      // Nested definitions do not start in column 1.
      {"function-docstring",
       "lib.tvl",
       "def _f():\n    def g():\n        a = 1\n        b = 2\n        c = 3\n        d = 4\n"
       "        e = 5\n",
       {}},
  });
}

std::string noHeader(const std::string& name) {
  return "The docstring for the function \"" + name + "\" should start with a one-line summary.";
}

TEST(FunctionDocstringHeaderTest, ReportsDocstringsWithoutSummaryLine) {
  runAll({
      {"function-docstring-header",
       "lib.tvl",
       "def f():\n    \"\"\"Summary.\n\n    More.\n    \"\"\"\n",
       {}},
      {"function-docstring-header", "lib.tvl", "def f():\n    \"\"\"Summary.\"\"\"\n", {}},
      {"function-docstring-header",
       "lib.tvl",
       "def f():\n    \"\"\"First line\n    second line.\n    \"\"\"\n",
       {"2:5-4:8 " + noHeader("f")}},
      {"function-docstring-header", "BUILD", "def f():\n    \"\"\n", {"2:5-2:7 " + noHeader("f")}},
      {"function-docstring-header",
       "lib.tvl",
       "def _f():\n    pass\n    def g():\n        '''A\n        b.'''\n",
       {"4:9-5:14 " + noHeader("g")}},
      {"function-docstring-header", "lib.tvl", "def f():\n    x = 1\n    \"a\\nb\"\n", {}},
  });
}

const std::string kPreferArgs =
    "Prefer \"Args:\" to \"Arguments:\" when documenting function arguments.";

std::string hint(const std::string& plural, const std::string& function, const std::string& first) {
  return "\n\nIf the documentation for the argument" + plural +
         " exists but is not recognized by Tidyfmt\nmake sure it follows the line \"Args:\" which "
         "has the same indentation as the opening \"\"\",\nand the argument description starts "
         "with \"<argument_name>:\" and indented with at least\none (preferably two) space more "
         "than \"Args:\", for example:\n\n    def " +
         function + "(" + first +
         "):\n        \"\"\"Function description.\n\n        Args:\n          " + first +
         ": argument description, can be\n            multiline with additional indentation.\n"
         "        \"\"\"";
}

TEST(FunctionDocstringArgsTest, ComparesDocumentedArgumentsWithParameters) {
  const std::string body = "    a\n    b\n    c\n    d\n";  // four statements after the docstring
  runAll({
      {"function-docstring-args",
       "lib.tvl",
       "def f(a, b):\n    \"\"\"Summary.\n\n    Args:\n      a: the first.\n    \"\"\"\n"
       "    pass\n",
       {"2:5-6:8 Argument \"b\" is not documented."}},
      {"function-docstring-args",
       "lib.tvl",
       "def f(*args, **kwargs):\n    \"\"\"Summary.\n\n    Args:\n      *args: all.\n"
       "      kwargs: more.\n    \"\"\"\n    pass\n",
       {"2:5-7:8 Argument \"**kwargs\" is not documented.",
        "6:10-6:16 Argument \"kwargs\" is documented but doesn't exist in the function signature. "
        "Do you mean \"**kwargs\"?"}},
      {"function-docstring-args",
       "lib.tvl",
       "def f(a, *, b = 1, c: int = 2):\n    \"\"\"Summary.\n\n    Arguments:\n      a: x.\n"
       "      b: y.\n      c: z.\n      d: w.\n    \"\"\"\n    pass\n",
       {"4:4-4:14 " + kPreferArgs,
        "8:10-8:11 Argument \"d\" is documented but doesn't exist in the function signature."}},
      // A short function documenting nothing is not examined; a long one is, with the hint.
      {"function-docstring-args", "lib.tvl", "def f(a):\n    \"\"\"Summary.\"\"\"\n    pass\n", {}},
      {"function-docstring-args",
       "lib.tvl",
       "def f(a, b):\n    \"\"\"Summary.\"\"\"\n" + body,
       {"2:5-2:19 Arguments \"a\", \"b\" are not documented." + hint("s", "f", "a")}},
      {"function-docstring-args",
       "lib.tvl",
       "def f(*args):\n    \"\"\"Summary.\n\n    Args:\n\t*args: tab.\n    \"\"\"\n" + body,
       {"2:5-6:8 Argument \"*args\" is not documented." + hint("", "f", "*args")}},
      // Every definition is examined, at any depth; a function without docstring is not.
      {"function-docstring-args",
       "lib.tvl",
       "def _f():\n    def g(x):\n        \"\"\"G.\n\n        Args:\n          y: z.\n"
       "        \"\"\"\n",
       {"3:9-7:12 Argument \"x\" is not documented.",
        "6:18-6:19 Argument \"y\" is documented but doesn't exist in the function signature."}},
      {"function-docstring-args", "lib.tvl", "def f(a, b):\n" + body + "    e\n", {}},
  });
}

std::string noReturn(const std::string& name) {
  return "Return value of \"" + name + "\" is not documented.";
}

TEST(FunctionDocstringReturnTest, ReportsUndocumentedReturnValues) {
  const std::string four = "    a = 1\n    b = 2\n    c = 3\n";  // with the return, four more
  runAll({
      {"function-docstring-return",
       "lib.tvl",
       "def f():\n    \"\"\"Summary.\"\"\"\n" + four + "    return a\n",
       {"2:5-2:19 " + noReturn("f")}},
      {"function-docstring-return",
       "lib.tvl",
       "def f():\n    \"\"\"Summary.\n\n    Returns:\n      a.\n    \"\"\"\n" + four +
           "    return a\n",
       {}},
      // A bare return returns no value, nor does a nested definition's return.
      {"function-docstring-return",
       "lib.tvl",
       "def f():\n    \"\"\"Summary.\"\"\"\n" + four + "    return\n",
       {}},
      {"function-docstring-return",
       "lib.tvl",
       "def f():\n    \"\"\"Summary.\"\"\"\n" + four + "    def _g():\n        return 1\n",
       {}},
      // A value returned inside a branch counts.
      {"function-docstring-return",
       "lib.tvl",
       "def f(x):\n    \"\"\"Summary.\"\"\"\n" + four + "    if x:\n        return 1\n",
       {"2:5-2:19 " + noReturn("f")}},
      // Short and private functions need no docstring, so no return section either.
      {"function-docstring-return",
       "lib.tvl",
       "def f():\n    \"\"\"Summary.\"\"\"\n    return 1\n",
       {}},
      {"function-docstring-return",
       "lib.tvl",
       "def _f():\n    \"\"\"Summary.\"\"\"\n" + four + "    return a\n",
       {}},
  });
}

const std::string kPellow =
    "\"Pellow\" is an outdated name of the language, please use \"quendel\" instead.";

TEST(PellowDocstringTest, ReplacesTheOldNameInDocstrings) {
  runAll({
      {"pellow-docstring",
       "lib.tvl",
       "\"\"\"Pellow rules for pellow/tools and PELLOW.\"\"\"\n",
       {"1:1-1:48 " + kPellow},
       "\"\"\"Quendel rules for pellow/tools and QUENDEL.\"\"\"\n"},
      {"pellow-docstring",
       "BUILD",
       "def f():\n    # c\n    'Uses pEllow.'\n    pass\n",
       {"3:5-3:19 " + kPellow},
       "def f():\n    # c\n    \"Uses quendel.\"\n    pass\n"},
      // The new value is written with the escapes of a double-quoted literal: a carriage return
      // as \r, a byte of no character as three octal digits.
      {"pellow-docstring",
       "lib.tvl",
       "\"\"\"Pellow\r\nrules \xff.\"\"\"\r\nx = 1\r\n",
       {"1:1-2:12 " + kPellow},
       "\"\"\"Quendel\\r\nrules \\377.\"\"\"\nx = 1\n"},
      // Only the file's and the top-level functions' docstrings are examined.
      {"pellow-docstring", "lib.tvl", "def f():\n    def g():\n        \"pellow\"\n", {}},
      {"pellow-docstring", "lib.tvl", "x = 1\n\"pellow\"\n", {}},
      {"pellow-docstring", "lib.tvl", "\"\"\"See //tools/pellow/x.\"\"\"\n", {}},
  });
}

TEST(PellowCommentTest, ReplacesTheOldNameInComments) {
  runAll({
      // One finding per node, over its last changed comment.
      {"pellow-comment",
       "BUILD",
       "# Pellow and pellow rules\nx = 1  # see /pellow/ and pellows\n",
       {"2:8-2:34 " + kPellow},
       "# Quendel and quendel rules\nx = 1  # see /pellow/ and quendels\n"},
      {"pellow-comment",
       "BUILD",
       "# PELLOW\n\ny = [\n    1,  # pellow\n]\n",
       {"1:1-1:9 " + kPellow, "4:9-4:17 " + kPellow},
       "# QUENDEL\n\ny = [\n    1,  # quendel\n]\n"},
      // A dictionary entry is handed to walks through a temporary slot; its comments are fixed
      // all the same.
      {"pellow-comment",
       "BUILD",
       "d = {\n    \"a\": 1,  # pellow\n}\n",
       {"2:14-2:22 " + kPellow},
       "d = {\n    \"a\": 1,  # quendel\n}\n"},
      // A comment line after a line continuation at the end belongs to the file itself; the fix
      // changes the file's own comments.
      {"pellow-comment",
       "BUILD",
       "x = 1 \\\n# Pellow\n",
       {"2:1-2:9 " + kPellow},
       "x = 1\n# Quendel\n"},
      // Suppressions of pellow-docstring and paths keep the word.
      {"pellow-comment", "BUILD", "x = 1  # tidyfmt: disable=pellow-docstring (pellow)\n", {}},
      {"pellow-comment", "BUILD", "# see tools/pellow/x\nx = 1\n", {}},
  });
}

// The old name is found wherever it starts in a comment, also across the groups of bytes the
// search steps over and at the very end.
TEST(PellowCommentTest, FindsTheOldNameAtEveryPlaceInAComment) {
  std::vector<Case> cases;
  for (size_t k = 1; k <= 17; k++) {
    const std::string filler(k, 'a');
    // The comment "# <filler> pellow" starts at column 8.
    const size_t end = 8 + 2 + k + 1 + 6;
    cases.push_back({"pellow-comment",
                     "BUILD",
                     "x = 1  # " + filler + " pellow\n",
                     {"1:8-1:" + std::to_string(end) + " " + kPellow},
                     "x = 1  # " + filler + " quendel\n"});
    // A "p" in every group and no old name.
    cases.push_back(
        {"pellow-comment", "BUILD", "x = 1  # " + filler + " pellet ppppppp pello\n", {}});
  }
  runAll(cases);
}

TEST(PellowCommentTest, SuggestsTheEditOfTheFilesOwnComments) {
  syntax::Tree t = parse("BUILD", "x = 1 \\\n# Pellow\n");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Comments.After().size(), 1u);
  // The file prints as "x = 1\n# Pellow\n"; the fix turns the word after "x = 1\n# " into
  // "Quendel", and both texts end in the same line break.
  auto found = FileWarnings(t.get(), {"pellow-comment"}, std::nullopt, LintModeSuggest, nullptr);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.value().size(), 1u);
  const auto& r = found.value()[0].Replacement;
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Start, 8);
  EXPECT_EQ(r->End, 14);
  EXPECT_EQ(r->Content, "Quendel");
  // Suggesting leaves the tree as it was.
  EXPECT_EQ(t->Comments.After()[0].Token, "# Pellow");
}

}  // namespace
}  // namespace quendel::warn
