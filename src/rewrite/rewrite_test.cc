// Tests of the rewrite pipeline framework: the selection of entries by file type, disable list
// and RewriteSet (on a table of recording rewrites), running order, the process-wide lists, the
// Rewriter built from the current tables, and the protection-comment helpers.
#include "rewrite/rewrite.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rewrite/rewrite_internal.h"
#include "tables/tables.h"

namespace quendel::rewrite {

using namespace syntax;
namespace {

// What the recording rewrites saw, in call order.
std::vector<std::string> calls;

// Each recorder ignores its arguments and logs the name its entry has in kTestTable, so a test can
// compare calls directly with a list of entry names.
void recordParens(File*, const Rewriter&) {
  calls.push_back("removeParens");
}
void recordListSort(File*, const Rewriter&) {
  calls.push_back("listsort");
}
void recordUseRepo(File*, const Rewriter&) {
  calls.push_back("useRepoPositionalsSort");
}
void recordCollapse(File*, const Rewriter&) {
  calls.push_back("collapseEmpty");
}

// Adds one statement; the next entry reports how many it sees.
void addStatement(File* f, const Rewriter&) {
  // The node and the growth of Stmt both take their memory from the file's own arena, which ties
  // the added statement to the tree it joins.
  auto* id = f->arena->New<Ident>();
  id->Name = "added";
  f->Stmt.push_back(*f->arena, id);
}
// Logs the statement count at the moment the entry runs, and adds " strip" when the flag is set,
// which proves that the caller's Rewriter reaches the entry. One statement with the flag set gives
// "count=1 strip".
void countStatements(File* f, const Rewriter& r) {
  calls.push_back("count=" + std::to_string(f->Stmt.size()) +
                  (r.StripLabelLeadingSlashes ? " strip" : ""));
}

// The order matters: the expectations below list names in table order. The scopes are mixed so
// that file types differ: a build file gets three of the four entries, a default or tvl file only
// the two with kScopeAll, a module file all four.
const RewriteEntry kTestTable[] = {
    {"removeParens", recordParens, kScopeNotDefaultNotTvl},
    {"listsort", recordListSort, kScopeAll},
    {"useRepoPositionalsSort", recordUseRepo, kScopeModule},
    {"collapseEmpty", recordCollapse, kScopeAll},
};

// Turns selected entries into plain names, keeping their order, so that a failed comparison prints
// readable text instead of pointers.
std::vector<std::string> names(const std::vector<const RewriteEntry*>& entries) {
  std::vector<std::string> out;
  for (const RewriteEntry* e : entries)
    out.emplace_back(e->Name);
  return out;
}

// The disable list, the allow-sort list and the tables are process-wide, and calls is shared by
// the tests here, so a test that changes them would leak into the next one. Both ends of a test
// therefore restore the state.
class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    SetDisableRewrites({});
    SetAllowSort({});
    tables::ResetBuiltinTables();
  }
  // Resets once more after the test, so that tests outside this fixture in the same process do not
  // inherit its lists or its edited tables.
  void TearDown() override {
    SetDisableRewrites({});
    SetAllowSort({});
    tables::ResetBuiltinTables();
  }
};

using Names = std::vector<std::string>;

TEST_F(RewriteTest, SelectionByFileTypeAndDisableList) {
  struct Case {
    std::string label;
    FileType type;
    Names disabled;
    Names want;
  };
  const Case cases[] = {
      {"build runs all but module-only",
       FileTypeBuild,
       {},
       {"removeParens", "listsort", "collapseEmpty"}},
      {"workspace", FileTypeWorkspace, {}, {"removeParens", "listsort", "collapseEmpty"}},
      {"repo", FileTypeRepo, {}, {"removeParens", "listsort", "collapseEmpty"}},
      {"vendor", FileTypeVendor, {}, {"removeParens", "listsort", "collapseEmpty"}},
      {"default skips build-only", FileTypeDefault, {}, {"listsort", "collapseEmpty"}},
      {"tvl skips build-only", FileTypeTvl, {}, {"listsort", "collapseEmpty"}},
      {"module runs everything",
       FileTypeModule,
       {},
       {"removeParens", "listsort", "useRepoPositionalsSort", "collapseEmpty"}},
      {"disabled name", FileTypeBuild, {"listsort"}, {"removeParens", "collapseEmpty"}},
      {"two disabled",
       FileTypeModule,
       {"removeParens", "useRepoPositionalsSort"},
       {"listsort", "collapseEmpty"}},
      {"unknown names ignored",
       FileTypeBuild,
       {"nosuchrewrite", "unsafesort", ""},
       {"removeParens", "listsort", "collapseEmpty"}},
      {"names are case-sensitive",
       FileTypeBuild,
       {"ListSort"},
       {"removeParens", "listsort", "collapseEmpty"}},
  };
  // Has no RewriteSet, so scope and the disable list decide. The disabled names are passed as an
  // argument here. In the "two disabled" case the module type admits all four entries, and
  // removing two leaves listsort and collapseEmpty.
  Rewriter r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(names(selectRewrites(kTestTable, r, c.type, c.disabled)), c.want);
  }
}

TEST_F(RewriteTest, RewriteSetIgnoresScopeAndDisableList) {
  struct Case {
    std::string label;
    FileType type;
    Names set;
    Names disabled;
    Names want;
  };
  const Case cases[] = {
      {"scope not consulted",
       FileTypeTvl,
       {"removeParens", "useRepoPositionalsSort"},
       {},
       {"removeParens", "useRepoPositionalsSort"}},
      {"disable list not consulted", FileTypeBuild, {"listsort"}, {"listsort"}, {"listsort"}},
      {"table order, not set order",
       FileTypeBuild,
       {"collapseEmpty", "removeParens"},
       {},
       {"removeParens", "collapseEmpty"}},
      {"empty set runs nothing", FileTypeBuild, {}, {}, {}},
      {"unknown names run nothing", FileTypeBuild, {"bogus"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rewriter r;
    // Assigning even an empty list gives RewriteSet a value. That is why the "empty set" case
    // selects nothing, while a Rewriter whose set was left without a value is selected by scope.
    r.RewriteSet = c.set;
    EXPECT_EQ(names(selectRewrites(kTestTable, r, c.type, c.disabled)), c.want);
  }
}

TEST_F(RewriteTest, RunUsesProcessWideDisableList) {
  Tree t = NewTree(FileTypeBuild);
  // Only removeParens is in kTestTable; a name that matches no entry, like unsafesort here, has no
  // effect on the run.
  SetDisableRewrites({"removeParens", "unsafesort"});
  runRewrites(kTestTable, t.get(), Rewriter{});
  EXPECT_EQ(calls, (Names{"listsort", "collapseEmpty"}));

  calls.clear();
  // Setting a list replaces the former one instead of adding to it, so removeParens runs again
  // below.
  SetDisableRewrites({});
  runRewrites(kTestTable, t.get(), Rewriter{});
  EXPECT_EQ(calls, (Names{"removeParens", "listsort", "collapseEmpty"}));
}

TEST_F(RewriteTest, LaterEntriesSeeEarlierResults) {
  // Two entries share one function and one name around the entry that adds a statement, so the log
  // shows the count before and after it: 0, then 1.
  const RewriteEntry table[] = {
      {"count", countStatements, kScopeAll},
      {"add", addStatement, kScopeAll},
      {"count", countStatements, kScopeAll},
  };
  Tree t = NewTree(FileTypeDefault);
  Rewriter r;
  r.StripLabelLeadingSlashes = true;
  runRewrites(table, t.get(), r);
  EXPECT_EQ(calls, (Names{"count=0 strip", "count=1 strip"}));
  ASSERT_EQ(t->Stmt.size(), 1u);

  // Running again works on the already rewritten tree.
  calls.clear();
  // Nothing marks a tree as already processed: this run starts with one statement and adds
  // another, hence 1, then 2.
  runRewrites(table, t.get(), r);
  EXPECT_EQ(calls, (Names{"count=1 strip", "count=2 strip"}));
}

TEST_F(RewriteTest, ProcessWideLists) {
  SetDisableRewrites({"label", "unsafesort"});
  EXPECT_EQ(DisableRewrites(), (Names{"label", "unsafesort"}));
  EXPECT_TRUE(IsRewriteDisabled("label"));
  // Ties the constant to the spelling "unsafesort" used in the list set above.
  EXPECT_TRUE(IsRewriteDisabled(kUnsafeSort));
  EXPECT_FALSE(IsRewriteDisabled("listsort"));
  SetAllowSort({"srcs", "my_rule.things"});
  EXPECT_EQ(AllowSort(), (Names{"srcs", "my_rule.things"}));
}

TEST_F(RewriteTest, CurrentRewriterReadsTheTables) {
  tables::StripLabelLeadingSlashes = true;
  // Stores false under the key instead of removing it. The lookup below must return this stored
  // value, not merely whether the key exists. TearDown undoes both table changes.
  tables::IsSortableListArg["srcs"] = false;
  Rewriter r = CurrentRewriter();
  EXPECT_FALSE(r.RewriteSet.has_value());
  // Addresses are compared, not contents: the Rewriter points at the process-wide tables, so a
  // later change to a table shows through a Rewriter made earlier.
  EXPECT_EQ(r.IsLabelArg, &tables::IsLabelArg);
  EXPECT_EQ(r.LabelDenyList, &tables::LabelDenylist);
  EXPECT_EQ(r.IsSortableListArg, &tables::IsSortableListArg);
  EXPECT_EQ(r.SortableDenylist, &tables::SortableDenylist);
  EXPECT_EQ(r.SortableAllowlist, &tables::SortableAllowlist);
  EXPECT_EQ(r.NamePriority, &tables::NamePriority);
  EXPECT_TRUE(r.StripLabelLeadingSlashes);
  EXPECT_FALSE(r.ShortenAbsoluteLabelsToRelative);
  EXPECT_TRUE(tables::Lookup(*r.IsLabelArg, "deps"));
  EXPECT_FALSE(tables::Lookup(*r.IsSortableListArg, "srcs"));
  EXPECT_EQ(tables::Lookup(*r.NamePriority, "name"), -99);

  // A default Rewriter reads empty tables.
  Rewriter empty;
  // A missing key yields the zero value of the table's type: false here, 0 for a priority. The
  // dereference also requires that a default Rewriter's table pointers are not null.
  EXPECT_FALSE(tables::Lookup(*empty.IsLabelArg, "deps"));
  EXPECT_EQ(tables::Lookup(*empty.NamePriority, "name"), 0);
}

TEST_F(RewriteTest, RewriteOfEmptyFileKeepsItEmpty) {
  Tree t = NewTree(FileTypeBuild);
  Rewrite(t.get());
  EXPECT_TRUE(t->Stmt.empty());
  Rewrite(nullptr);  // nothing to do, no crash
}

// Helpers that give nodes comments.
Slice<Comment> comments(Arena& a, std::initializer_list<std::string_view> texts) {
  // The slice's storage comes from the arena passed in, so callers pass the arena of the tree
  // whose node receives the comments.
  Slice<Comment> out;
  for (std::string_view s : texts)
    out.push_back(a, Comment{{}, s});
  return out;
}

// The match is a substring search over all three comment lists. Only the comment's side is folded
// to lower case, so callers must pass the text in lower case: "# KEEP Sorted" contains "keep
// sorted", but "Keep sorted" is found nowhere.
TEST_F(RewriteTest, HasComment) {
  Tree t = NewTree(FileTypeBuild);
  Arena& a = t.arena();
  struct Case {
    std::string label;
    std::vector<std::string_view> before, suffix, after;
    std::string_view text;
    bool want;
  };
  const Case cases[] = {
      {"before", {"# keep sorted"}, {}, {}, "keep sorted", true},
      {"suffix", {}, {"# keep sorted"}, {}, "keep sorted", true},
      {"after", {}, {}, {"# keep sorted"}, "keep sorted", true},
      {"capitals", {"# KEEP Sorted"}, {}, {}, "keep sorted", true},
      {"inside longer", {"# deps: Do Not Sort, please"}, {}, {}, "do not sort", true},
      {"leave alone", {}, {"# TIDYFMT: Leave-Alone"}, {}, "tidyfmt: leave-alone", true},
      {"search text must be lower case", {"# keep sorted"}, {}, {}, "Keep sorted", false},
      {"other comment", {"# sorted"}, {}, {}, "keep sorted", false},
      {"second of several", {"# a", "# b"}, {}, {"# c", "# do not sort"}, "do not sort", true},
      {"no comments", {}, {}, {}, "keep sorted", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh node for each case keeps comments of earlier cases from causing a match.
    auto* x = a.New<Ident>();
    x->Name = "x";
    for (auto s : c.before)
      x->Comments.Mut(a).Before.push_back(a, Comment{{}, s});
    for (auto s : c.suffix)
      x->Comments.Mut(a).Suffix.push_back(a, Comment{{}, s});
    for (auto s : c.after)
      x->Comments.Mut(a).After.push_back(a, Comment{{}, s});
    EXPECT_EQ(hasComment(x, c.text), c.want);
  }
  EXPECT_FALSE(hasComment(nullptr, "keep sorted"));
}

// The search looks only where the text's first byte other than a letter can stand; these cases
// put that byte at the places that can mislead it.
TEST_F(RewriteTest, HasCommentAtEveryPlaceOfTheFirstNonLetter) {
  Tree t = NewTree(FileTypeBuild);
  Arena& a = t.arena();
  struct Case {
    std::string_view comment, text;
    bool want;
  };
  // In "tidyfmt: leave-alone" the colon is at index 7, so a colon in the comment can only match
  // with seven bytes before it; in "#: leave-alone" it has one. In the first case the colon at
  // index 9 fails on the "x" after it, and the search must go on to the one at 19. Comments one
  // byte short must fail without a read past their end, and "keep" has no such byte at all.
  const Case cases[] = {
      {"# tidyfmt:x tidyfmt: leave-alone", "tidyfmt: leave-alone", true},
      {"#: leave-alone", "tidyfmt: leave-alone", false},
      {"# x TidyFmt: Leave-Alone", "tidyfmt: leave-alone", true},
      {"# tidyfmt: leave-alon", "tidyfmt: leave-alone", false},
      {"# == DISABLE=Load-On-Top ==", "disable=load-on-top", true},
      {"# disable=load-on-to", "disable=load-on-top", false},
      {"# a:x", ":x", true},
      {"#:", ":x", false},
      {"# KEEP", "keep", true},
      {"# kee", "keep", false},
      {"# keep  sorted", "keep sorted", false},
      // A blank-line marker: an empty comment without text.
      {std::string_view(), "tidyfmt: leave-alone", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comment) + " / " + std::string(c.text));
    auto* x = a.New<Ident>();
    x->Comments.Mut(a).Suffix = comments(a, {c.comment});
    EXPECT_EQ(hasComment(x, c.text), c.want);
  }
}

TEST_F(RewriteTest, LeaveAlone) {
  Tree t = NewTree(FileTypeBuild);
  Arena& a = t.arena();
  // These nodes are never linked to each other: what encloses a node is told by the stack alone.
  auto* call = a.New<CallExpr>();
  auto* list = a.New<ListExpr>();
  auto* str = a.New<StringExpr>();
  auto* plain = a.New<Ident>();
  auto* marked = a.New<Ident>();
  marked->Comments.Mut(a).Suffix = comments(a, {"# tidyfmt: leave-alone"});
  auto* shouting = a.New<Ident>();
  // Words after the marker do not matter, since the text is searched for inside the comment.
  shouting->Comments.Mut(a).Before = comments(a, {"# TIDYFMT: LEAVE-ALONE because"});

  struct Case {
    std::string label;
    std::vector<Expr*> stack;
    Expr* node;
    bool want;
  };
  const Case cases[] = {
      {"nothing marked", {t.get(), call, list}, str, false},
      {"node marked", {t.get(), call}, marked, true},
      {"enclosing statement marked", {t.get(), marked, list}, str, true},
      {"capitals on stack", {shouting}, plain, true},
      {"no node, stack marked", {t.get(), marked}, nullptr, true},
      {"no node, stack plain", {t.get(), call}, nullptr, false},
      {"empty stack", {}, plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(leaveAlone(Stack(c.stack), c.node), c.want);
  }
}

TEST_F(RewriteTest, IsCommentAnywhere) {
  Tree t = NewTree(FileTypeBuild);
  Arena& a = t.arena();
  // cc_library(name = "x", deps = ["//a", "//b"])
  auto* call = a.New<CallExpr>();
  auto* fn = a.New<Ident>();
  fn->Name = "cc_library";
  call->X = fn;
  auto* assign = a.New<AssignExpr>();
  auto* lhs = a.New<Ident>();
  lhs->Name = "deps";
  assign->LHS = lhs;
  assign->Op = "=";
  auto* list = a.New<ListExpr>();
  auto* s1 = a.New<StringExpr>();
  s1->Value = "//a";
  auto* s2 = a.New<StringExpr>();
  s2->Value = "//b";
  list->List = Slice<Expr*>::From(a, {s1, s2});
  assign->RHS = list;
  call->List.push_back(a, assign);
  t->Stmt.push_back(a, call);

  // Checked before any comment exists, so the later hit can only come from s2, reached through the
  // call, the assignment, its right side and the list.
  EXPECT_FALSE(isCommentAnywhere(t.get(), "keep sorted"));

  // A comment deep in the tree.
  s2->Comments.Mut(a).Suffix = comments(a, {"# Keep Sorted"});
  EXPECT_TRUE(isCommentAnywhere(t.get(), "keep sorted"));
  EXPECT_FALSE(isCommentAnywhere(t.get(), "do not sort"));

  // A comment on the file itself.
  Tree t2 = NewTree(FileTypeBuild);
  // This tree has no statements, which leaves the file node as the only place where the text can
  // be found.
  t2->Comments.Mut(t2.arena()).After = comments(t2.arena(), {"# disable=load-on-top"});
  EXPECT_TRUE(isCommentAnywhere(t2.get(), "disable=load-on-top"));
}

TEST_F(RewriteTest, IsCommentAnywhereOnDeepTree) {
  // A long chain of nested lists must not exhaust the call stack.
  Tree t = NewTree(FileTypeBuild);
  Arena& a = t.arena();
  Expr* inner = a.New<Ident>();
  // Keeps hold of the identifier at the bottom, because inner moves outward with each turn of the
  // loop.
  Expr* innermost = inner;
  // Each turn wraps the chain in one more list, so the identifier ends up 50000 lists deep. A walk
  // that recursed once per level would need as many stack frames.
  for (int i = 0; i < 50000; ++i) {
    auto* l = a.New<ListExpr>();
    l->List.push_back(a, inner);
    inner = l;
  }
  t->Stmt.push_back(a, inner);
  // Without any comment there is no early hit, so the walk has to go through the whole chain; the
  // second check then shows that it does reach the bottom.
  EXPECT_FALSE(isCommentAnywhere(t.get(), "keep sorted"));
  innermost->Comments.Mut(a).Before = comments(a, {"# keep sorted"});
  EXPECT_TRUE(isCommentAnywhere(t.get(), "keep sorted"));
}

}  // namespace
}  // namespace quendel::rewrite
