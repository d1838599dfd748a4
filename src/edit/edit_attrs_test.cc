// Tests of moving all values of one attribute to another, renaming attributes and deleting
// dictionary entries.
#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/edit_test_util.h"

namespace quendel::edit {
namespace {

using testutil::FirstRule;
using testutil::ParseOrFail;
using testutil::Render;
using testutil::RenderStmts;

// Each test walks a table of cases: it parses a small source afresh, since the edits change the
// tree in place, runs one edit on it and compares both the result and the rendered tree. Failed
// edits are rendered too, which shows that they left the rule as it was. In the first case here
// ":b" goes before ":c", then ":a" before ":b", giving [":a", ":b", ":c"]. The empty variable map
// keeps the additions in the rule itself.
TEST(MoveAllListAttributeValuesTest, MovesRenamesOrFails) {
  struct Case {
    std::string_view source;
    std::string_view from;
    std::string_view to;
    std::string_view want;   // the rule afterwards
    std::string_view error;  // empty when the move succeeds
  };
  const std::vector<Case> cases = {
      {"foo(name = \"r\", srcs = [\":b\", \":a\"], deps = [\":c\"])", "srcs", "deps",
       "foo(name = \"r\", deps = [\":a\", \":b\", \":c\"])", ""},
      {"foo(name = \"r\", srcs = [\":a\"], deps = [\":a\"])", "srcs", "deps",
       "foo(name = \"r\", deps = [\":a\"])", ""},
      {"foo(name = \"r\", srcs = [\":a\"])", "srcs", "deps", "foo(name = \"r\", deps = [\":a\"])",
       ""},
      {"foo(name = \"r\", srcs = [\":a\"])", "hdrs", "deps", "foo(name = \"r\", srcs = [\":a\"])",
       "no attribute hdrs found in r"},
      {"foo(name = \"r\", srcs = X, deps = [])", "srcs", "deps",
       "foo(name = \"r\", srcs = X, deps = [])",
       "deps already exists and srcs is not a simple list"},
      // Onto itself: nothing moves, and nothing is lost.
      {"foo(name = \"r\", deps = [\":a\"])", "deps", "deps", "foo(name = \"r\", deps = [\":a\"])",
       ""},
  };
  // An empty table would let the loop pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree tree = ParseOrFail(std::string(c.source) + "\n");
    Rule rule = FirstRule(tree);
    Status<> st = MoveAllListAttributeValues(tree.arena(), rule, c.from, c.to, "pkg", {});
    EXPECT_EQ(st.ok() ? "" : st.error().Message(), c.error);
    EXPECT_EQ(RenderStmts(tree->Stmt), c.want);
  }
}

TEST(RenameAttributeTest, RenamesInPlaceOrFails) {
  struct Case {
    std::string_view oldName;
    std::string_view newName;
    std::string_view want;
    std::string_view error;
  };
  // The new name is checked before the old one is looked up, so renaming srcs to deps fails on the
  // existing deps.
  const std::vector<Case> cases = {
      {"srcs", "hdrs", "foo(name = \"r\", hdrs = [\":a\"], deps = [])", ""},
      {"srcs", "deps", "foo(name = \"r\", srcs = [\":a\"], deps = [])",
       "attribute deps already exists in rule r"},
      {"data", "hdrs", "foo(name = \"r\", srcs = [\":a\"], deps = [])",
       "no attribute data found in rule r"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldName);
    syntax::Tree tree = ParseOrFail(
        "foo(\n    name = \"r\",\n    srcs = [\":a\"],  # Sources.\n"
        "    deps = [],\n)\n");
    Rule rule = FirstRule(tree);
    // Taken before the rename, because a lookup of "srcs" finds nothing once the name has changed.
    AssignExpr* attr = rule.AttrDefn("srcs");
    Status<> st = RenameAttribute(tree.arena(), rule, c.oldName, c.newName);
    EXPECT_EQ(st.ok() ? "" : st.error().Message(), c.error);
    EXPECT_EQ(RenderStmts(tree->Stmt), c.want);
    // The same argument node, so value, position and comments stay.
    EXPECT_EQ(rule.Call->List[1], attr);
    // The rendered text shows no comments, so the one after srcs has to be checked on the node.
    EXPECT_EQ(attr->Comments.Suffix().size(), 1u);
  }
}

TEST(DictionaryDeleteTest, RemovesEveryEntryWithTheStringKey) {
  struct Case {
    std::string_view key;
    std::string_view want;
    // The last entry removed, or "nil" when the call returns null: key "a" matches values 1 and 3,
    // so the entry with 3 is returned.
    std::string_view deleted;
  };
  const std::vector<Case> cases = {
      {"a", "{K: 2, \"b\": 4}", "\"a\": 3"},
      {"\"a\"", "{K: 2, \"b\": 4}", "\"a\": 3"},             // a quoted key loses its quotes
      {"K", "{\"a\": 1, K: 2, \"a\": 3, \"b\": 4}", "nil"},  // only string keys match
      {"c", "{\"a\": 1, K: 2, \"a\": 3, \"b\": 4}", "nil"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    syntax::Tree tree = ParseOrFail("x = {\"a\": 1, K: 2, \"a\": 3, \"b\": 4}\n");
    auto* dict = syntax::As<DictExpr>(syntax::As<AssignExpr>(tree->Stmt[0])->RHS);
    // DictionaryDelete reads the entries without a null check, so the test must stop here if the
    // cast failed.
    ASSERT_NE(dict, nullptr);
    // This call does the deletion, so it must run before the dictionary is rendered: K and "b"
    // move down to slots 0 and 1, and the list is cut to two.
    EXPECT_EQ(Render(DictionaryDelete(dict, c.key)), c.deleted);
    EXPECT_EQ(Render(dict), c.want);
  }
}

}  // namespace
}  // namespace quendel::edit
