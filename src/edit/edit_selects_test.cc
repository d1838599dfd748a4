// Tests of the select edits: intersections of lists and of select branches, the cleanup of
// concatenations and empty selects, and moving common values out of selects (ResolveAttr).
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

// ParseOrFail's default path is pkg/BUILD, so this matches the directory of the parsed sources.
// SelectListsIntersection takes the argument but ignores it.
constexpr std::string_view kPkg = "pkg";

// Render works on a single node, while the intersections return a bare vector, so this writes the
// elements in the form Render gives a list literal. An empty vector becomes "[]", the same text as
// a rejected input.
std::string renderList(const std::vector<Expr*>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); i++)
    out += (i > 0 ? ", " : "") + Render(items[i]);
  return out + "]";
}

// The first list is walked and the second searched for each element, so order and nodes come from
// the first. In the first row ":a" and ":c" are found and ":b" is not, which gives ":a", ":c"
// although the second list has them reversed.
TEST(ComputeIntersectionTest, KeepsCommonStringsInFirstOrder) {
  struct Case {
    std::string_view first;
    std::string_view second;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"[\":a\", \":b\", \":c\"]", "[\":c\", \":a\"]", "[\":a\", \":c\"]"},
      {"[\":a\"]", "[]", "[]"},
      {"[]", "[\":a\"]", "[]"},
      {"[\":a\"]", "[\"//pkg:a\"]", "[]"},        // byte equality, not label equality
      {"[X, \":a\"]", "[\":a\"]", "[]"},          // a non-string in the first list
      {"[\":a\", \":b\"]", "[\":a\", X]", "[]"},  // the search for ":b" reaches X
      {"[\":a\"]", "[\":a\", X]", "[\":a\"]"},    // X is never visited
  };
  // Without this, an empty table would pass with no row checked.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + std::string(c.second));
    // Both lists sit in one tree, which must stay alive while a and b are used. Each row has to
    // hold list literals, because the casts below are dereferenced unchecked.
    syntax::Tree tree =
        ParseOrFail("x = " + std::string(c.first) + "\ny = " + std::string(c.second) + "\n");
    auto* a = syntax::As<ListExpr>(syntax::As<AssignExpr>(tree->Stmt[0])->RHS);
    auto* b = syntax::As<ListExpr>(syntax::As<AssignExpr>(tree->Stmt[1])->RHS);
    EXPECT_EQ(renderList(ComputeIntersection(a->List, b->List)), c.want);
  }
}

// The branches are intersected from left to right. In the first row a and b leave ":x", ":y", and
// c then reduces that to ":x". With a single branch no comparison takes place, so even the
// identifier Y is kept.
TEST(SelectListsIntersectionTest, CommonToAllBranches) {
  struct Case {
    std::string_view select;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"select({\"a\": [\":x\", \":y\"], \"b\": [\":y\", \":x\"], \"c\": [\":x\"]})", "[\":x\"]"},
      {"select({\"a\": [\":x\", Y]})", "[\":x\", Y]"},  // one branch: all its elements
      {"select({\"a\": [\":x\"], \"b\": [\":y\"], \"c\": X})", "[]"},  // empty before c
      {"select({\"a\": [\":x\"], \"b\": X})", "[]"},
      {"select({\"a\": X, \"b\": [\":x\"]})", "[]"},
      {"select({})", "[]"},
      {"select()", "[]"},
      {"select({\"a\": [\":x\"]}, no_match_error = \"e\")", "[]"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    syntax::Tree tree = ParseOrFail("x = " + std::string(c.select) + "\n");
    auto* sel = syntax::As<CallExpr>(syntax::As<AssignExpr>(tree->Stmt[0])->RHS);
    // The callee reads sel->List at once, so a row that is not a call must stop the test here.
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(renderList(SelectListsIntersection(sel, kPkg)), c.want);
  }
}

// Operands are cleaned before their "+", so chains collapse from the inside. In [":a"] +
// select({"a": []}) + [":b"] the select first becomes [], joins ":a" into a one-element list, and
// that list then takes ":b".
TEST(RemoveEmptySelectsAndConcatListsTest, JoinsListsAndDropsEmptySelects) {
  struct Case {
    std::string_view expr;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"[\":a\"] + [\":b\"]", "[\":a\", \":b\"]"},
      {"[\":a\"] + [\":b\"] + [\":c\"]", "[\":a\", \":b\", \":c\"]"},
      {"[] + X", "X"},
      {"X + []", "X"},
      {"X + Y", "X + Y"},
      {"select({\"a\": [], \"b\": []})", "[]"},
      {"select()", "[]"},
      {"select({\"a\": [\":x\"], \"b\": []})", "select({\"a\": [\":x\"], \"b\": []})"},
      {"select({\"a\": X})", "select({\"a\": X})"},
      {"select(X)", "select(X)"},
      {"select({\"a\": []}) + [\":a\"]", "[\":a\"]"},
      {"[\":a\"] + select({\"a\": []}) + [\":b\"]", "[\":a\", \":b\"]"},
      {"[\":a\"] + select({\"a\": [\":x\"]}) + []", "[\":a\"] + select({\"a\": [\":x\"]})"},
      {"f([] + [])", "f([] + [])"},  // only "+" and select at the top are cleaned
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    syntax::Tree tree = ParseOrFail("x = " + std::string(c.expr) + "\n");
    Expr* v = syntax::As<AssignExpr>(tree->Stmt[0])->RHS;
    // The result has to be taken from the return value: the assignment in the tree still points to
    // the old node.
    EXPECT_EQ(Render(RemoveEmptySelectsAndConcatLists(tree.arena(), v)), c.want);
  }
}

// Comments of the nodes that disappear stay with the node that takes their place.
TEST(RemoveEmptySelectsAndConcatListsTest, KeepsCommentsOfJoinedLists) {
  syntax::Tree tree = ParseOrFail("x = [\":a\"] + [\":b\"]\n");
  auto* plus = syntax::As<syntax::BinaryExpr>(syntax::As<AssignExpr>(tree->Stmt[0])->RHS);
  syntax::Arena& a = tree.arena();
  // The two comments go into different lists, Before and Suffix, so each can be traced to its
  // operand after the join.
  plus->X->Comments.Mut(a).Before.push_back(a, syntax::Comment{{}, "# Left."});
  plus->Y->Comments.Mut(a).Suffix.push_back(a, syntax::Comment{{}, "# Right."});
  Expr* joined = RemoveEmptySelectsAndConcatLists(a, plus);
  EXPECT_EQ(Render(joined), "[\":a\", \":b\"]");
  // Render leaves out the comments of a list, so they are checked separately. The size assertion
  // comes first because the next line reads element 0.
  ASSERT_EQ(joined->Comments.Before().size(), 1u);
  EXPECT_EQ(joined->Comments.Before()[0].Token, "# Left.");
  ASSERT_EQ(joined->Comments.Suffix().size(), 1u);
  EXPECT_EQ(joined->Comments.Suffix()[0].Token, "# Right.");
}

// In the first row ":a" is in both branches and moves behind the select, whose default branch
// stays as [] because ":b" remains in the other. In the second row the only branch is emptied, so
// the select disappears. An existing list takes the common value at its end, as ":z" is joined by
// ":b".
TEST(ResolveAttrTest, MovesCommonValuesOutOfSelects) {
  struct Case {
    std::string_view source;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"foo(deps = select({\"//c:x\": [\":a\", \":b\"], \"//conditions:default\": [\":a\"]}))",
       "foo(deps = select({\"//c:x\": [\":b\"], \"//conditions:default\": []}) + [\":a\"])"},
      {"foo(deps = select({\"//c:x\": [\":a\"]}))", "foo(deps = [\":a\"])"},
      {"foo(deps = [\":z\"] + select({\"//c:x\": [\":a\", \":b\"], \"//d\": [\":b\"]}))",
       "foo(deps = [\":z\", \":b\"] + select({\"//c:x\": [\":a\"], \"//d\": []}))"},
      {"foo(deps = [\":z\"] + select({\"//c:x\": [\":a\"], \"//d\": [\":b\"]}))",
       "foo(deps = [\":z\"] + select({\"//c:x\": [\":a\"], \"//d\": [\":b\"]}))"},
      // A non-string cannot be taken out of the select by value: it stays where it is.
      {"foo(deps = select({\"//c:x\": [X]}))", "foo(deps = select({\"//c:x\": [X]}))"},
      {"foo(name = \"n\")", "foo(name = \"n\")"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree tree = ParseOrFail(std::string(c.source) + "\n");
    Rule rule = FirstRule(tree);
    ResolveAttr(tree.arena(), rule, "deps", kPkg);
    // ResolveAttr edits the call in place, so the file's own statements show the result. Comparing
    // them whole also catches an attribute added by mistake, as in the row without deps.
    EXPECT_EQ(RenderStmts(tree->Stmt), c.want);
  }
}

}  // namespace
}  // namespace quendel::edit
