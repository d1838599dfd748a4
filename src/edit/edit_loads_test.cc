// Tests of adding symbols to load statements and replacing where symbols are loaded from.
#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/edit_internal.h"
#include "edit/edit_test_util.h"

namespace quendel::edit {
namespace {

using testutil::ParseOrFail;
using testutil::RenderStmts;

struct LoadCase {
  std::string_view source;
  std::string_view module;
  std::vector<std::string> from;
  std::vector<std::string> to;
  std::string_view want;  // the statements returned
};

TEST(InsertLoadTest, ReusesALoadOfTheModuleOrAddsOneAfterTheHeader) {
  const std::vector<LoadCase> cases = {
      {"foo()\n", ":defs.tvl", {"x"}, {"x"}, "load(\":defs.tvl\", x); foo()"},
      {"", ":defs.tvl", {"x"}, {"x"}, "load(\":defs.tvl\", x)"},
      {"\"\"\"Doc.\"\"\"\n\nfoo()\n",
       ":defs.tvl",
       {"x"},
       {"x"},
       "\"\"\"Doc.\"\"\"; load(\":defs.tvl\", x); foo()"},
      // A docstring below a leading comment block stays the first statement with code.
      {"# Header.\n\n\"\"\"Doc.\"\"\"\n\nfoo()\n",
       ":defs.tvl",
       {"x"},
       {"x"},
       "# Header.; \"\"\"Doc.\"\"\"; load(\":defs.tvl\", x); foo()"},
      // A string that is not the first statement is no docstring.
      {"foo()\n\"s\"\n", ":defs.tvl", {"x"}, {"x"}, "load(\":defs.tvl\", x); foo(); \"s\""},
      {"workspace(name = \"w\")\n\nfoo()\n",
       ":defs.tvl",
       {"x"},
       {"x"},
       "workspace(name = \"w\"); load(\":defs.tvl\", x); foo()"},
      // New loads go above existing ones of other modules; formatting orders them.
      {"load(\":other.tvl\", \"o\")\n",
       ":defs.tvl",
       {"y", "x"},
       {"y", "z"},
       "load(\":defs.tvl\", y, z = \"x\"); load(\":other.tvl\", o)"},
      // An existing load of the module takes the symbols it does not bind yet.
      {"load(\":defs.tvl\", \"a\")\nfoo()\n",
       ":defs.tvl",
       {"x", "a"},
       {"x", "a"},
       "load(\":defs.tvl\", a, x); foo()"},
      {"load(\":defs.tvl\", \"a\")\nload(\":defs.tvl\", \"b\")\n",
       ":defs.tvl",
       {"a", "b", "c"},
       {"a", "b", "c"},
       "load(\":defs.tvl\", a); load(\":defs.tvl\", b, c)"},
      {"load(\":defs.tvl\", \"a\")\n", ":defs.tvl", {"a"}, {"a"}, "load(\":defs.tvl\", a)"},
      {"load(\":defs.tvl\", \"a\")\n",
       ":defs.tvl",
       {"q"},
       {"r"},
       "load(\":defs.tvl\", a, r = \"q\")"},
  };
  ASSERT_FALSE(cases.empty());
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree tree = ParseOrFail(c.source);
    Slice<Expr*> out = InsertLoad(tree.arena(), tree->Stmt, c.module, c.from, c.to);
    EXPECT_EQ(RenderStmts(out), c.want);
  }
}

TEST(InsertLoadTest, NewLoadPrintsOnOneLine) {
  syntax::Tree tree = ParseOrFail("foo()\n");
  Slice<Expr*> out =
      InsertLoad(tree.arena(), tree->Stmt, ":defs.tvl", std::vector<std::string>{"a", "b"},
                 std::vector<std::string>{"a", "b"});
  ASSERT_EQ(out.size(), 2u);
  const auto* load = syntax::As<syntax::LoadStmt>(out[0]);
  ASSERT_NE(load, nullptr);
  EXPECT_TRUE(load->ForceCompact);
  EXPECT_EQ(printer::FormatString(load), "load(\":defs.tvl\", \"a\", \"b\")");
}

TEST(AppendLoadTest, FailsWithoutALoadOfTheModule) {
  syntax::Tree tree = ParseOrFail("load(\":other.tvl\", \"x\")\n");
  Slice<Expr*> stmts = tree->Stmt;
  EXPECT_FALSE(appendLoad(tree.arena(), stmts, ":defs.tvl", std::vector<std::string>{"x"},
                          std::vector<std::string>{"x"}));
  EXPECT_EQ(RenderStmts(stmts), "load(\":other.tvl\", x)");
}

TEST(ReplaceLoadTest, MovesTheLocalNamesToTheModule) {
  const std::vector<LoadCase> cases = {
      {"load(\":old.tvl\", \"x\", \"y\")\n",
       ":defs.tvl",
       {"x"},
       {"x"},
       "load(\":defs.tvl\", x); load(\":old.tvl\", y)"},
      // A load left without symbols disappears.
      {"load(\":old.tvl\", \"x\")\nfoo()\n",
       ":defs.tvl",
       {"x"},
       {"x"},
       "load(\":defs.tvl\", x); foo()"},
      // The local name decides, whatever name it was loaded as.
      {"load(\":old.tvl\", x = \"orig\")\n",
       ":defs.tvl",
       {"y"},
       {"x"},
       "load(\":defs.tvl\", x = \"y\")"},
      // An existing load of the module takes the symbol.
      {"load(\":defs.tvl\", \"a\")\nload(\":old.tvl\", \"x\")\n",
       ":defs.tvl",
       {"x"},
       {"x"},
       "load(\":defs.tvl\", a, x)"},
      {"load(\":defs.tvl\", x = \"old\")\n",
       ":defs.tvl",
       {"new"},
       {"x"},
       "load(\":defs.tvl\", x = \"new\")"},
  };
  ASSERT_FALSE(cases.empty());
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree tree = ParseOrFail(c.source);
    Slice<Expr*> out = ReplaceLoad(tree.arena(), tree->Stmt, c.module, c.from, c.to);
    EXPECT_EQ(RenderStmts(out), c.want);
  }
}

}  // namespace
}  // namespace quendel::edit
