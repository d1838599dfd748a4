// Tests of the linter framework: the runner in its three modes with checks injected through
// test-only catalogues, file-type filtering, unknown categories, sorting, suppression comments,
// the textual form of fixes and the category sets derived from a catalogue.
#include "warn/warn.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "printer/print.h"
#include "reader/parse.h"
#include "syntax/rule.h"
#include "syntax/walk.h"
#include "warn/check_table_test.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

using testcases::parse;

using ::testing::ElementsAre;

// An omitted fix leaves Replacement empty, which the runner reports as not AutoFixable. An omitted
// url leaves URL empty, in which case the runner fills in the documentation link of the category;
// a url given here is kept. FillsFindingsFromTheCheck relies on both defaults.
LinterFinding finding(syntax::Position start, syntax::Position end, std::string message,
                      std::vector<LinterReplacement> fix = {}, std::string url = "") {
  LinterFinding f;
  f.Start = start;
  f.End = end;
  f.Message = std::move(message);
  f.URL = std::move(url);
  f.Replacement = std::move(fix);
  return f;
}

// Returns the top-level calls of the identifier name.
std::vector<syntax::CallExpr*> topCalls(syntax::File* f, std::string_view name) {
  std::vector<syntax::CallExpr*> out;
  for (syntax::Expr* s : f->Stmt) {
    // Only statements that are themselves calls count: in "x = foo()" the statement is an
    // assignment, so its call is passed over. The callee is looked at only once the cast to a call
    // has succeeded, and it must be a plain identifier, so native.foo() does not match "foo".
    auto* call = syntax::As<syntax::CallExpr>(s);
    auto* id = call ? syntax::As<syntax::Ident>(call->X) : nullptr;
    if (id != nullptr && id->Name == name)
      out.push_back(call);
  }
  return out;
}

// A check reporting every top-level call of name, without a fix.
CheckFunction reportCalls(std::string name) {
  // The name is captured by value because the returned check is stored in a catalogue and runs
  // long after this function's parameter is gone.
  return [name](CheckContext& ctx) {
    syntax::File* f = ctx.File;
    std::vector<LinterFinding> out;
    for (syntax::CallExpr* c : topCalls(f, name)) {
      out.push_back(finding(syntax::SpanStart(c), syntax::SpanEnd(c), "call of " + name));
    }
    return out;
  };
}

// A check reporting every top-level call of name with a fix that deletes its statement.
CheckFunction deleteCalls(std::string name) {
  return [name](CheckContext& ctx) {
    syntax::File* f = ctx.File;
    std::vector<LinterFinding> out;
    // The loop variable is a reference to the pointer stored in the file. The fix keeps &s as the
    // slot to overwrite, so with a plain pointer copy it would point at a loop local and the
    // deletion would never reach the tree.
    for (syntax::Expr*& s : f->Stmt) {
      auto* call = syntax::As<syntax::CallExpr>(s);
      auto* id = call ? syntax::As<syntax::Ident>(call->X) : nullptr;
      if (id == nullptr || id->Name != name)
        continue;
      // A null New is what makes the fix a deletion: the statement's slot is emptied and the
      // printer puts out nothing for it.
      out.push_back(finding(syntax::SpanStart(call), syntax::SpanEnd(call), "remove " + name,
                            {{.Old = &s, .New = nullptr}}));
    }
    return out;
  };
}

// A check returning exactly the given findings.
CheckFunction fixed(std::vector<LinterFinding> findings) {
  return [findings](CheckContext&) { return findings; };
}

// Returns a catalogue of the given entries.
Catalogue table(const std::vector<Check>& entries) {
  return Catalogue(entries);
}

// Runs FileWarnings and returns its findings; a failure fails the test.
std::vector<Finding> lint(const Catalogue& checks, syntax::File* f,
                          const std::vector<std::string>& enabled,
                          std::optional<std::string_view> formatted, LintMode mode,
                          FileReader* reader) {
  // A failure is recorded with ADD_FAILURE, which does not stop the test, and an empty list is
  // returned. A caller that expects no findings thus still fails when the run itself went wrong.
  // Tests that expect an error call FileWarnings directly instead.
  Result<std::vector<Finding>> got = FileWarnings(checks, f, enabled, formatted, mode, reader);
  if (!got.ok()) {
    ADD_FAILURE() << got.error().Message();
    return {};
  }
  return std::move(got).value();
}

// Joins each finding to "category:message" and keeps the order of the input, so comparing the
// result with ElementsAre checks the sorting as well as the contents.
std::vector<std::string> categoriesOf(const std::vector<Finding>& fs) {
  std::vector<std::string> out;
  for (const Finding& f : fs)
    out.push_back(f.Category + ":" + f.Message);
  return out;
}

TEST(FileWarningsTest, EmptyCategoryListGivesNothingAndLeavesTheTree) {
  const Catalogue checks = table({
      {.Name = "remove-foo", .Run = deleteCalls("foo")},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "foo()\nbar()\n");
  const std::string before = printer::FormatString(t.get());
  // Fix mode is the one that matters here: with no category enabled, the check that would delete
  // foo() must not run, so the printed text stays the same in each of the three modes.
  for (LintMode mode : {LintModeReport, LintModeFix, LintModeSuggest}) {
    EXPECT_TRUE(lint(checks, t.get(), {}, std::nullopt, mode, nullptr).empty());
    EXPECT_EQ(printer::FormatString(t.get()), before);
  }
}

TEST(FileWarningsTest, FillsFindingsFromTheCheck) {
  const Catalogue checks = table({
      {.Name = "plain", .Run = fixed({finding({2, 3, 9}, {2, 7, 13}, "first\nsecond line")})},
      {.Name = "own-link",
       .Run = fixed({finding({1, 1, 0}, {1, 2, 1}, "m", {}, "https://example.org/x")})},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "x = 1\n");
  std::vector<Finding> got =
      lint(checks, t.get(), {"plain", "own-link"}, std::nullopt, LintModeReport, nullptr);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Category, "own-link");
  EXPECT_EQ(got[0].URL, "https://example.org/x");
  EXPECT_EQ(got[1].File, t.get());
  EXPECT_EQ(got[1].Category, "plain");
  EXPECT_EQ(got[1].Start, (syntax::Position{2, 3, 9}));
  EXPECT_EQ(got[1].End, (syntax::Position{2, 7, 13}));
  EXPECT_EQ(got[1].Message, "first\nsecond line");
  // The check gave no link, so the runner built one from the category name. The own-link finding
  // above shows that a link set by the check is not overwritten.
  EXPECT_EQ(got[1].URL, "https://quendel.dev/tidyfmt/docs/warnings.md#plain");
  EXPECT_TRUE(got[1].Actionable);
  EXPECT_FALSE(got[1].AutoFixable);
  EXPECT_FALSE(got[1].Replacement.has_value());
}

TEST(FileWarningsTest, SortsByLineColumnCategoryAndMessage) {
  // The byte offset is 0 in every position made here, so the expected order can only come from the
  // line, the column, the category and the message.
  auto at = [](int line, int col, std::string msg) {
    return finding({line, col, 0}, {line, col + 1, 0}, msg);
  };
  // Each check returns its findings out of order; the runner sorts across categories.
  const Catalogue checks = table({
      {.Name = "b-cat", .Run = fixed({at(3, 1, "z"), at(1, 5, "m"), at(1, 5, "a")})},
      {.Name = "a-cat", .Run = fixed({at(1, 5, "z"), at(2, 9, "m"), at(1, 2, "q")})},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "x = 1\n");
  // The enabled list is given in another order than the sorted one.
  std::vector<Finding> got =
      lint(checks, t.get(), {"b-cat", "a-cat"}, std::nullopt, LintModeReport, nullptr);
  EXPECT_THAT(categoriesOf(got),
              ElementsAre("a-cat:q", "a-cat:z", "b-cat:a", "b-cat:m", "a-cat:m", "b-cat:z"));
}

TEST(FileWarningsTest, CategoryListedTwiceRunsTwice) {
  int runs = 0;
  const Catalogue checks = table({
      {.Name = "count",
       .Run =
           [&runs](CheckContext&) {
             runs++;
             return std::vector<LinterFinding>{finding({1, 1, 0}, {}, "seen")};
           }},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "x = 1\n");
  std::vector<Finding> got =
      lint(checks, t.get(), {"count", "count"}, std::nullopt, LintModeReport, nullptr);
  // The enabled list is not stripped of duplicates: the name given twice runs the check twice and
  // its finding is returned twice. A caller that wants one run has to pass the name once.
  EXPECT_EQ(runs, 2);
  EXPECT_THAT(categoriesOf(got), ElementsAre("count:seen", "count:seen"));
}

TEST(FileWarningsTest, RunsCategoriesInSortedOrderWhateverTheirKind) {
  std::vector<std::string> order;
  auto note = [&order](std::string name) {
    return [&order, name](CheckContext&) {
      order.push_back(name);
      return std::vector<LinterFinding>{};
    };
  };
  const Catalogue checks = table({
      {.Name = "m-single", .Run = note("m-single")},
      {.Name = "c-cross",
       .Run =
           [&order](CheckContext&) {
             order.push_back("c-cross");
             return std::vector<LinterFinding>{};
           }},
      {.Name = "x-rule",
       .Run =
           [&order](CheckContext&) {
             order.push_back("x-rule");
             return std::vector<LinterFinding>{};
           }},
  });
  syntax::Tree t = parse("pkg/BUILD", "cc(name = \"a\")\n");
  (void)lint(checks, t.get(), {"x-rule", "m-single", "c-cross"}, std::nullopt, LintModeReport,
             nullptr);
  // The list was passed as x-rule, m-single, c-cross and the catalogue holds yet another order, so
  // neither of them decides the order of the runs; the byte order of the names does. This matters
  // in fix mode, where an earlier check changes what a later one sees.
  EXPECT_THAT(order, ElementsAre("c-cross", "m-single", "x-rule"));
}

// The context of a check holds the file, its type and package, the reader and the mode.
TEST(FileWarningsTest, ChecksReceiveTheFileTheReaderAndTheMode) {
  FileReader* seen = nullptr;
  int calls = 0;
  const syntax::File* file = nullptr;
  std::vector<std::string> described;
  const Catalogue checks = table({
      {.Name = "cross",
       .Run =
           [&](CheckContext& ctx) {
             seen = ctx.Reader;
             file = ctx.File;
             described.push_back(std::string(ctx.Pkg) + " " + std::to_string(ctx.Type) + " " +
                                 std::to_string(ctx.Mode));
             calls++;
             return std::vector<LinterFinding>{};
           }},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "x = 1\n");
  FileReader reader = NewFileReader(nullptr);
  (void)lint(checks, t.get(), {"cross"}, std::nullopt, LintModeReport, &reader);
  // The reader is compared by address: the check must get the very object the caller passed, not a
  // copy. The second run passes null and the check must then see null, so a check that uses the
  // reader has to be ready for that.
  EXPECT_EQ(seen, &reader);
  EXPECT_EQ(file, t.get());
  (void)lint(checks, t.get(), {"cross"}, std::nullopt, LintModeFix, nullptr);
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(calls, 2);
  // Type and Mode are printed as numbers, so this line depends on the values of the enumerators: 8
  // is the type of pkg/defs.tvl, 0 is report mode and 1 is fix mode. Renumbering them breaks the
  // test even if the behaviour is unchanged.
  EXPECT_THAT(described, ElementsAre("pkg 8 0", "pkg 8 1"));
}

TEST(RuleCallsTest, TopLevelCallsAndComprehensionBodiesOfBuildFiles) {
  const std::string source =
      "cc(name = \"a\")\n"
      "x = 1\n"
      "[cc(name = n) for n in [\"b\", \"c\"]]\n"
      "def f():\n"
      "    cc(name = \"nested\")\n"
      "java(name = \"d\")\n";
  struct Case {
    std::string_view filename;
    std::vector<std::string> want;  // "<callee>@<line>"
  };
  const Case cases[] = {
      {"pkg/BUILD", {"cc@1", "cc@3", "java@6"}},
      {"pkg/defs.tvl", {}},  // only build files are looked at
      {"pkg/WORKSPACE", {}},
  };
  for (const Case& c : cases) {
    syntax::Tree t = parse(c.filename, source);
    std::vector<std::string> calls;
    for (syntax::CallExpr* call : RuleCalls(t.get())) {
      calls.push_back(std::string(syntax::As<syntax::Ident>(call->X)->Name) + "@" +
                      std::to_string(syntax::SpanStart(call).Line));
    }
    EXPECT_EQ(calls, c.want) << c.filename;
  }
}

TEST(OutermostCallsTest, AreTheCallsTheRuleViewSees) {
  const std::vector<std::string> sources = {
      "cc_library(name = \"a\", srcs = glob([\"*.cc\"]))\n",
      "x = [f(g(1)) for y in h()]\nif a:\n    k(z = m())\n",
      "def f():\n    native.cc_library(deps = select({\"//c\": [d()]}))\n",
      "a = {\"k\": f(), \"j\": [g(h())]}\n(f)(1)(2)\n",
      "load(\":a.tvl\", \"b\")\n",
  };
  for (const std::string& src : sources) {
    SCOPED_TRACE(src);
    // Each source is parsed under both names, so the two views have to agree for build files and
    // for other files alike.
    for (std::string_view file : {"pkg/BUILD", "pkg/defs.tvl"}) {
      syntax::Tree t = parse(file, src);
      std::vector<syntax::CallExpr*> want;
      for (const syntax::Rule& r : syntax::Rules(t.get()))
        want.push_back(r.Call);
      // The vectors hold node pointers, so this compares identity and order: OutermostCalls must
      // return the same nodes as syntax::Rules, in the same sequence, and not merely calls that
      // look alike.
      EXPECT_EQ(OutermostCalls(NodeIndex(t.get())), want);
    }
  }
}

TEST(DirectSlotOfTest, GivesTheParentsOwnSlotsOnly) {
  syntax::Tree t = parse("pkg/BUILD",
                         "x = {\"k\": [1], \"j\": {\"a\": 2}}\ny = [v for v in w if v]\n"
                         "load(\":a.tvl\", \"b\")\nf(a, b = c)\n");
  size_t direct = 0;
  // The walk hands over each node with the stack of its ancestors, the last of which is the
  // parent. The file itself has an empty stack and so no slot to look up.
  syntax::Walk(t.get(), [&](syntax::Expr* x, syntax::Stack stack) {
    if (stack.empty())
      return;
    syntax::Expr* parent = stack.back();
    syntax::Expr** slot = DirectSlotOf(parent, x);
    // Entries of a dict and clauses of a comprehension have no slot of their own that DirectSlotOf
    // would return, and neither has anything below a load statement. For these the answer must be
    // null. The key and value inside an entry have the entry as their parent and do get a slot.
    const bool handedThrough =
        (parent->kind == syntax::Kind::DictExpr || parent->kind == syntax::Kind::Comprehension) &&
        (x->kind == syntax::Kind::KeyValueExpr || x->kind == syntax::Kind::ForClause ||
         x->kind == syntax::Kind::IfClause);
    if (handedThrough || parent->kind == syntax::Kind::LoadStmt) {
      EXPECT_EQ(slot, nullptr) << syntax::KindName(x->kind);
      return;
    }
    // The check has to be fatal because the slot is dereferenced next. Inside this lambda a fatal
    // failure ends only the current visit, so the walk goes on with the other nodes.
    ASSERT_NE(slot, nullptr) << syntax::KindName(x->kind) << " in "
                             << syntax::KindName(parent->kind);
    EXPECT_EQ(*slot, x);
    direct++;
  });
  // Guards against a walk that takes the early returns nearly everywhere, which would let the test
  // pass without having compared any slots.
  EXPECT_GT(direct, 10u);
  // A node that is no child of the parent has no slot there.
  EXPECT_EQ(DirectSlotOf(t->Stmt[0], t->Stmt[1]), nullptr);
}

TEST(FileWarningsTest, FixModeAppliesFixesAndReturnsOnlyUnfixable) {
  const Catalogue checks = table({
      {.Name = "remove-foo", .Run = deleteCalls("foo")},
      {.Name = "remove-bar", .Run = deleteCalls("bar")},
      {.Name = "report-baz", .Run = reportCalls("baz")},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "foo()\nbaz()\nbar()\nkeep()\n");
  std::vector<Finding> got = lint(checks, t.get(), {"remove-foo", "report-baz", "remove-bar"},
                                  std::nullopt, LintModeFix, nullptr);
  // Findings whose fix was applied are not returned, so the two deletions leave no trace here.
  // Only report-baz, which offers no fix, remains for the user to deal with.
  EXPECT_THAT(categoriesOf(got), ElementsAre("report-baz:call of baz"));
  // The deleted statements print nothing; keep() no longer follows baz() on the next source
  // line, so a blank line separates them.
  EXPECT_EQ(printer::FormatString(t.get()), "baz()\n\nkeep()\n");
}

TEST(FileWarningsTest, LaterCategoriesSeeTheTreeFixedByEarlierOnes) {
  const Catalogue checks = table({
      {.Name = "a-remove-foo", .Run = deleteCalls("foo")},
      {.Name = "b-report-foo", .Run = reportCalls("foo")},
  });
  // The categories run in sorted order, so a-remove-foo empties both statements before
  // b-report-foo looks at the file, and the latter finds nothing. If all checks ran before the
  // first fix was applied, two stale findings would come back.
  syntax::Tree t = parse("pkg/defs.tvl", "foo()\nfoo()\n");
  EXPECT_TRUE(
      lint(checks, t.get(), {"b-report-foo", "a-remove-foo"}, std::nullopt, LintModeFix, nullptr)
          .empty());
  // In report mode nothing is fixed, so the later category still sees both calls.
  syntax::Tree u = parse("pkg/defs.tvl", "foo()\nfoo()\n");
  EXPECT_THAT(categoriesOf(lint(checks, u.get(), {"b-report-foo", "a-remove-foo"}, std::nullopt,
                                LintModeReport, nullptr)),
              ElementsAre("a-remove-foo:remove foo", "b-report-foo:call of foo",
                          "a-remove-foo:remove foo", "b-report-foo:call of foo"));
  EXPECT_EQ(printer::FormatString(u.get()), "foo()\nfoo()\n");
}

// A check that renames the value of every "y = ..." assignment to the identifier z.
CheckFunction renameY() {
  return [](CheckContext& ctx) {
    syntax::File* f = ctx.File;
    std::vector<LinterFinding> out;
    for (syntax::Expr* s : f->Stmt) {
      auto* a = syntax::As<syntax::AssignExpr>(s);
      // LHSIdent() may be null, so it is tested before its name is read. Assignments to other
      // names are skipped too.
      if (a == nullptr || a->LHSIdent() == nullptr || a->LHSIdent()->Name != "y")
        continue;
      // The new node comes from the arena of the file because the fix is applied after this check
      // has returned; a node owned by the lambda would be gone by then.
      auto* z = f->arena->New<syntax::Ident>();
      z->Name = "z";
      z->NamePos = syntax::SpanStart(a->RHS);
      out.push_back(
          finding(syntax::SpanStart(a), syntax::SpanEnd(a), "use z", {{.Old = &a->RHS, .New = z}}));
    }
    return out;
  };
}

TEST(FileWarningsTest, SuggestModeAttachesTextEditsAndLeavesTheTree) {
  const Catalogue checks = table({
      {.Name = "use-z", .Run = renameY()},
      {.Name = "report-foo", .Run = reportCalls("foo")},
  });
  const std::string source = "x = 1\ny = 2\nfoo()\ny = 345\n";
  struct Case {
    std::optional<std::string_view> formatted;
    // Each edit is worked out alone against the unfixed tree. In the second case the given text
    // starts with an extra newline, so nothing matches at the front and Start is 0. The common
    // tail starts after "y = 2", which ends at 1 + 5 + 1 + 5 = 12. The second edit still contains
    // "y = 2", as the first fix is not part of it.
    std::vector<Replacement> want;
  };
  // "x = 1\n" is 6 bytes, so the value of the first y starts at byte 10; the second y's value
  // starts after "x = 1\ny = 2\nfoo()\ny = " (22 bytes).
  const Case cases[] = {
      {std::nullopt, {{"use z", 10, 11, "z"}, {"use z", 22, 25, "z"}}},
      // A given formatted text is used as it is: one extra line in front shifts every offset.
      {"\nx = 1\ny = 2\nfoo()\ny = 345\n",
       {{"use z", 0, 12, "x = 1\ny = z"}, {"use z", 0, 26, "x = 1\ny = 2\nfoo()\ny = z"}}},
  };
  for (const Case& c : cases) {
    syntax::Tree t = parse("pkg/defs.tvl", source);
    std::vector<Finding> got =
        lint(checks, t.get(), {"use-z", "report-foo"}, c.formatted, LintModeSuggest, nullptr);
    // Suggest mode has to try out each fix to get its text, so this makes sure that the original
    // values were put back afterwards.
    EXPECT_EQ(printer::FormatString(t.get()), source);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].Category, "report-foo");
    EXPECT_FALSE(got[1].AutoFixable);
    EXPECT_FALSE(got[1].Replacement.has_value());
    const Finding* fixable[] = {&got[0], &got[2]};
    for (size_t i = 0; i < 2; i++) {
      EXPECT_TRUE(fixable[i]->AutoFixable);
      ASSERT_TRUE(fixable[i]->Replacement.has_value());
      EXPECT_EQ(fixable[i]->Replacement->Description, c.want[i].Description);
      EXPECT_EQ(fixable[i]->Replacement->Start, c.want[i].Start);
      EXPECT_EQ(fixable[i]->Replacement->End, c.want[i].End);
      EXPECT_EQ(fixable[i]->Replacement->Content, c.want[i].Content);
    }
  }
}

TEST(FileWarningsTest, ReportModeMarksFixableButChangesNothing) {
  const Catalogue checks = table({
      {.Name = "use-z", .Run = renameY()},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "y = 2\n");
  std::vector<Finding> got =
      lint(checks, t.get(), {"use-z"}, std::nullopt, LintModeReport, nullptr);
  ASSERT_EQ(got.size(), 1u);
  // AutoFixable tells that the check offered a fix, whatever the mode. The text edit in
  // Replacement is a separate matter: it is set in suggest mode and absent here.
  EXPECT_TRUE(got[0].AutoFixable);
  EXPECT_FALSE(got[0].Replacement.has_value());
  EXPECT_EQ(printer::FormatString(t.get()), "y = 2\n");
}

TEST(FileWarningsTest, SharedFixListAppliesOnce) {
  // Two findings share one fix; applying it twice gives the same tree.
  const Catalogue checks = table({
      {.Name = "shared",
       .Run =
           [](CheckContext& ctx) {
             syntax::File* f = ctx.File;
             // Both findings carry the address of the same slot. The first application empties it
             // and the second empties it again. This works only while a deletion leaves the other
             // statements in their places: if bar() moved up into slot 0 between the two, the
             // second application would delete it as well.
             std::vector<LinterReplacement> fix = {{.Old = &f->Stmt[0], .New = nullptr}};
             return std::vector<LinterFinding>{finding({1, 1, 0}, {}, "a", fix),
                                               finding({2, 1, 6}, {}, "b", fix)};
           }},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "foo()\nbar()\n");
  EXPECT_TRUE(lint(checks, t.get(), {"shared"}, std::nullopt, LintModeFix, nullptr).empty());
  EXPECT_EQ(printer::FormatString(t.get()), "bar()\n");
}

TEST(FileWarningsTest, SuppressionCommentsDropFindings) {
  struct Case {
    std::string_view name;
    std::string source;
    std::vector<int> wantLines;  // lines of the "print" findings kept
  };
  const Case cases[] = {
      {"capitals on the line above", "x = 1\n# TIDYFMT: DISABLE=PRINT\nprint(x)\n", {}},
      {"above an unrelated earlier statement",
       "# TIDYFMT: DISABLE=PRINT\nx = 1\n\nprint(x)\n",
       {4}},
      {"the other tool word", "# ruleedit: disable=print\nprint(1)\nprint(2)\n", {3}},
      {"at the end of the line", "print(1)  # tidyfmt: disable=print\nprint(2)\n", {2}},
      {"several categories after one marker",
       "# tidyfmt: disable=load,print because reasons\nprint(1)\n",
       {}},
      {"another category only", "# tidyfmt: disable=load\nprint(1)\n", {2}},
      {"covers every line of a multi-line call",
       "# tidyfmt: disable=print\nprint(\n    1,\n    print(2),\n)\n",
       {}},
  };
  // Reports every call of print, nested ones included, at the call's start.
  const Catalogue checks = table({
      {.Name = "print",
       .Run =
           [](CheckContext& ctx) {
             syntax::File* f = ctx.File;
             std::vector<LinterFinding> out;
             syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack) {
               auto* call = syntax::As<syntax::CallExpr>(x);
               auto* id = call ? syntax::As<syntax::Ident>(call->X) : nullptr;
               if (id != nullptr && id->Name == "print") {
                 out.push_back(finding(syntax::SpanStart(call), {}, "print"));
               }
             });
             return out;
           }},
  });
  for (const Case& c : cases) {
    syntax::Tree t = parse("pkg/defs.tvl", c.source);
    std::vector<int> lines;
    for (const Finding& w :
         lint(checks, t.get(), {"print"}, std::nullopt, LintModeReport, nullptr)) {
      lines.push_back(w.Start.Line);
    }
    EXPECT_EQ(lines, c.wantLines) << c.name;
  }
}

TEST(FileWarningsTest, SuppressedFixIsNotApplied) {
  const Catalogue checks = table({
      {.Name = "remove-foo", .Run = deleteCalls("foo")},
  });
  syntax::Tree t = parse("pkg/defs.tvl", "# tidyfmt: disable=remove-foo\nfoo()\nfoo()\n");
  // The list is empty for two reasons: the finding of the first foo() is suppressed, and that of
  // the second is fixed.
  EXPECT_TRUE(lint(checks, t.get(), {"remove-foo"}, std::nullopt, LintModeFix, nullptr).empty());
  // The comment belongs to the first foo(), so only the second one is deleted. A suppressed
  // finding must lose its fix too, not just its report.
  EXPECT_EQ(printer::FormatString(t.get()), "# tidyfmt: disable=remove-foo\nfoo()\n");
}

TEST(FileWarningsTest, UnknownCategoryIsAnErrorAndNothingRuns) {
  int runs = 0;
  const Catalogue checks = table({
      {.Name = "a-remove-foo", .Run = deleteCalls("foo")},
      {.Name = "z-count",
       .Run =
           [&runs](CheckContext&) {
             runs++;
             return std::vector<LinterFinding>{};
           }},
  });
  struct Case {
    std::vector<std::string> enabled;
    std::string want;
  };
  // In the first case a-remove-foo sorts before the unknown name and z-count after it. If names
  // were looked up one by one while running, foo() would be deleted before the error showed. In
  // the second case the order is b"q, no-such, z-count, so b"q is the one named, with its quote
  // escaped in the message.
  const Case cases[] = {
      {{"a-remove-foo", "unknwon", "z-count"}, "unexpected warning \"unknwon\""},
      // The first unknown name in byte order is the one named.
      {{"z-count", "no-such", "b\"q"}, "unexpected warning \"b\\\"q\""},
  };
  for (const Case& c : cases) {
    for (LintMode mode : {LintModeReport, LintModeFix, LintModeSuggest}) {
      syntax::Tree t = parse("pkg/defs.tvl", "foo()\n");
      Result<std::vector<Finding>> got =
          FileWarnings(checks, t.get(), c.enabled, std::nullopt, mode, nullptr);
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Message(), c.want);
      EXPECT_EQ(printer::FormatString(t.get()), "foo()\n");
    }
  }
  // Counts over both cases and all three modes, so z-count did not run in any of them.
  EXPECT_EQ(runs, 0);
  // FixWarnings fails the same way and writes nothing, even when verbose.
  syntax::Tree t = parse("pkg/defs.tvl", "foo()\n");
  ::testing::internal::CaptureStderr();
  // The list again starts with a known category that would delete foo(). The call must fail before
  // it applies anything and before it prints the summary line that verbose asks for.
  Status<> st = FixWarnings(checks, t.get(), {"a-remove-foo", "unknwon"}, true, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Message(), "unexpected warning \"unknwon\"");
  EXPECT_EQ(printer::FormatString(t.get()), "foo()\n");
  // The process-wide catalogue knows no such name either.
  Status<> global = FixWarnings(t.get(), {"no-such-category"}, false, nullptr);
  ASSERT_FALSE(global.ok());
  EXPECT_EQ(global.error().Message(), "unexpected warning \"no-such-category\"");
}

// The checks a category list names are remembered between files; the memory must neither mix
// catalogues (a copy, or another catalogue with the same names) nor outlive a failed lookup.
TEST(FileWarningsTest, RepeatedListsRunTheChecksOfTheirOwnCatalogue) {
  const Catalogue first = table({{.Name = "calls", .Run = reportCalls("foo")}});
  const Catalogue second = table({{.Name = "calls", .Run = reportCalls("bar")}});
  Catalogue copy = first;
  // The sequence repeats a catalogue back to back, which may use what was remembered, and switches
  // between catalogues that share the name "calls" but not the check. A memory keyed by the names
  // alone would report foo where bar is wanted, for instance at the third step.
  const Catalogue* order[] = {&first, &first, &second, &first, &copy, &second, &copy};
  const std::string wants[] = {"calls:call of foo", "calls:call of foo", "calls:call of bar",
                               "calls:call of foo", "calls:call of foo", "calls:call of bar",
                               "calls:call of foo"};
  for (size_t i = 0; i < std::size(order); i++) {
    syntax::Tree t = parse("pkg/defs.tvl", "foo()\nbar()\n");
    EXPECT_THAT(
        categoriesOf(lint(*order[i], t.get(), {"calls"}, std::nullopt, LintModeReport, nullptr)),
        ElementsAre(wants[i]))
        << i;
  }
  // The copy has already run with the list "calls", so a selection that reports foo may be
  // remembered for it. The assignment has to make that useless: the next run must report bar, as
  // the second catalogue does.
  copy = second;  // an assigned catalogue has the entries of its source
  syntax::Tree t = parse("pkg/defs.tvl", "foo()\nbar()\n");
  EXPECT_THAT(categoriesOf(lint(copy, t.get(), {"calls"}, std::nullopt, LintModeReport, nullptr)),
              ElementsAre("calls:call of bar"));
  // After a list that worked, a longer one with an unknown name still fails, and the list that
  // worked works again.
  for (int round = 0; round < 2; round++) {
    Result<std::vector<Finding>> bad =
        FileWarnings(first, t.get(), {"calls", "nope"}, std::nullopt, LintModeReport, nullptr);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().Message(), "unexpected warning \"nope\"");
    EXPECT_THAT(
        categoriesOf(lint(first, t.get(), {"calls"}, std::nullopt, LintModeReport, nullptr)),
        ElementsAre("calls:call of foo"));
  }
}

TEST(FileWarningsTest, ChecksRunOnlyOnTheirFileTypes) {
  // Types is a bit mask of file types, so an entry can name one, join several with | or take some
  // away from kAllFileTypes.
  const Catalogue checks = table({
      {.Name = "build-only", .Types = syntax::FileTypeBuild, .Run = reportCalls("foo")},
      {.Name = "tvl-and-workspace",
       .Types = syntax::FileTypeTvl | syntax::FileTypeWorkspace,
       .Run = reportCalls("foo")},
      {.Name = "all-but-default",
       .Types = kAllFileTypes & ~syntax::FileTypeDefault,
       .Run = reportCalls("foo")},
  });
  struct Case {
    std::string_view filename;
    std::vector<std::string> want;
  };
  // MODULE.tovel is neither a build, a .tvl nor a workspace file, so just the mask made by
  // exclusion covers it. pkg/other.txt has the default type, which that mask leaves out, and so
  // gets nothing. An enabled category that does not cover the file is skipped without an error.
  const Case cases[] = {
      {"pkg/BUILD", {"all-but-default:call of foo", "build-only:call of foo"}},
      {"pkg/defs.tvl", {"all-but-default:call of foo", "tvl-and-workspace:call of foo"}},
      {"WORKSPACE", {"all-but-default:call of foo", "tvl-and-workspace:call of foo"}},
      {"MODULE.tovel", {"all-but-default:call of foo"}},
      {"pkg/other.txt", {}},
  };
  for (const Case& c : cases) {
    syntax::Tree t = parse(c.filename, "foo()\n");
    EXPECT_EQ(
        categoriesOf(lint(checks, t.get(), checks.All(), std::nullopt, LintModeReport, nullptr)),
        c.want)
        << c.filename;
  }
}

TEST(FixWarningsTest, VerboseReportsWarningsLeft) {
  const Catalogue checks = table({
      {.Name = "remove-foo", .Run = deleteCalls("foo")},
      {.Name = "report-baz", .Run = reportCalls("baz")},
  });
  struct Case {
    std::string_view path;
    std::string source;
    bool verbose;
    std::string wantStderr;
    std::string wantText;
  };
  const Case cases[] = {
      {"", "foo()\nx = 1\n", true, "<stdin>: applied fixes, 0 warnings left\n", "x = 1\n"},
      {"a/BUILD", "foo()\nbaz()\nbaz()\n", true, "a/BUILD: applied fixes, 2 warnings left\n",
       "baz()\nbaz()\n"},
      {"a/BUILD", "foo()\nbaz()\n", false, "", "baz()\n"},
  };
  for (const Case& c : cases) {
    syntax::Tree t = parse("pkg/defs.tvl", c.source);
    // The path is replaced after parsing, so the name shown in the message varies while each
    // source is parsed in the same way. An empty path is shown as <stdin>.
    t->Path = c.path;
    ::testing::internal::CaptureStderr();
    Status<> st = FixWarnings(checks, t.get(), {"remove-foo", "report-baz"}, c.verbose, nullptr);
    // The captured text is fetched before anything else is checked, since googletest allows one
    // stderr capture at a time and the next case starts another. Without verbose nothing is
    // written, yet the fixes are applied all the same, as the text compared below shows.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.wantStderr);
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(printer::FormatString(t.get()), c.wantText);
  }
}

// A fix of a node inside a node that another fix of the same category replaces is applied too, and
// the count of warnings left is that of the findings the fixed file still has.
TEST(FixWarningsTest, FixesNestedInsideReplacedNodesAreApplied) {
  struct Case {
    std::string category;
    std::string source;
    std::string want;
  };
  // Division groups to the left, so the first source nests its three divisions in the left operand
  // and the second, by its parentheses, in the right one. In the third, the inner call ends up as
  // the sibling argument of the rewritten outer call and must be rewritten there too.
  const Case cases[] = {
      {"integer-division", "x = 7 / 7 / 7 / 7\n", "x = 7 // 7 // 7 // 7\n"},
      {"integer-division", "x = 7 / (7 / (7 / 7))\n", "x = 7 // (7 // (7 // 7))\n"},
      {"ctx-actions", "def f(ctx, a):\n    ctx.new_file(ctx.new_file(a, \"b\"), \"c\")\n",
       "def f(ctx, a):\n    ctx.actions.declare_file(\"c\", sibling = "
       "ctx.actions.declare_file(\"b\", sibling = a))\n"},
  };
  for (const Case& c : cases) {
    syntax::Tree t = parse("pkg/defs.tvl", c.source);
    ::testing::internal::CaptureStderr();
    Status<> st = FixWarnings(t.get(), {c.category}, true, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pkg/defs.tvl: applied fixes, 0 warnings left\n")
        << c.source;
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(printer::FormatString(t.get()), c.want);
    // Lints the fixed tree once more in report mode, which confirms independently that the count
    // of 0 in the message is true of the tree and not just of the findings that were handled.
    auto again = FileWarnings(t.get(), {c.category}, std::nullopt, LintModeReport, nullptr);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.value().empty()) << c.source;
  }
}

// The remembered starts are those of the spans, asked for in any order, along chains and
// elsewhere.
TEST(ChainSpansTest, StartsAreThoseOfTheSpans) {
  syntax::Tree t =
      parse("pkg/defs.tvl", "x = (a.b\n  / c) / f(d) + -e // g[1] / 2\ny = [h for h in z]\n");
  std::vector<syntax::Expr*> nodes;
  syntax::Walk(t.get(), [&](syntax::Expr* x, syntax::Stack) { nodes.push_back(x); });
  ASSERT_FALSE(nodes.empty());
  // The nodes are asked for first in walk order, where parents come before their children, and
  // then backwards. Either way a start remembered for one node must not be handed to another.
  for (bool reversed : {false, true}) {
    // A new object for each order, so the second pass cannot lean on starts remembered during the
    // first.
    ChainSpans spans;
    if (reversed)
      std::reverse(nodes.begin(), nodes.end());
    for (const syntax::Expr* x : nodes) {
      // The span computed afresh from the node is the reference. The parenthesised part of the
      // source contains a line break, so lines and byte offsets both have to be right.
      const syntax::PosRange want = syntax::Span(x);
      const LinterFinding got = spans.Over(x, "m");
      EXPECT_EQ(got.Start.Byte, want.Start.Byte);
      EXPECT_EQ(got.Start.Line, want.Start.Line);
      EXPECT_EQ(got.Start.LineRune, want.Start.LineRune);
      EXPECT_EQ(got.End.Byte, want.End.Byte);
      EXPECT_EQ(got.End.Line, want.End.Line);
    }
  }
}

// Every fix the real checks offer gives, through the windows of Suggestions, the edit that
// printing the whole fixed file gives: fixes in the first, middle and last statements, fixes
// that insert a load, files with comments of their own at either end, comment blocks and
// suffix comments between statements, module files and a text that is not the printed file.
TEST(SuggestionsTest, EditsAreThoseOfTheWholeFixedFile) {
  struct Case {
    std::string path;
    std::string source;
  };
  const Case cases[] = {
      {"pkg/defs.tvl", "x = 7 / 7\ny = 1\nz = 7 / 2 / 3\n"},
      {"pkg/defs.tvl", "# Header.\n\nx = 7 / 7\n\ndef f():\n    return 8 / 2\n\n# Trailer.\n"},
      {"pkg/defs.tvl", "\"\"\"Doc.\"\"\"\n\n# Block.\n\nx = 7 / 7  # one\ny = 1  # two\n"},
      {"pkg/defs.tvl",
       "def f(ctx):\n    ctx.new_file(ctx.new_file(a, \"b\"), \"c\")\n"
       "    if 1 / 1:\n        pass\n"},
      {"pkg/defs.tvl",
       "d = {\"b\": 1, \"a\": 2}\ne = {\n    # C.\n    \"y\": 1,\n    \"x\": 2,\n}\n"},
      {"pkg/BUILD",
       "cc_library(name = \"a\")\n\nnative.cc_binary(name = \"b\")\n"
       "java_library(\n    name = \"c\",\n)\n"},
      {"pkg/BUILD", "# Copyright.\n\nload(\":x.tvl\", \"y\")\n\ncc_test(name = \"t\")\n"},
      {"pkg/BUILD",
       "package(default_visibility = [\"//visibility:public\"])\n\nx = 7 / 7\n"
       "cc_library(name = \"a\")\n\n# Trailer.\n"},
      {"MODULE.tovel",
       "module(name = \"m\")\n\ntovel_dep(name = \"a\")\ntovel_dep(name = \"b\")\n"
       "x = 7 / 7\n"},
      {"pkg/defs.tvl", "load(\":a.tvl\", \"u\", \"v\")\nload(\":a.tvl\", \"v\")\n\nV = v\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + ":\n" + c.source);
    for (const std::string& category : AllCategories()) {
      for (bool printed : {true, false}) {
        // A new tree for each category and each kind of text keeps the combinations apart: nodes
        // that a check creates or changes for one of them cannot affect the next.
        syntax::Tree t = parse(c.path, c.source);
        syntax::File* f = t.get();
        // The second form puts a comment line in front, so the text is no longer what printing the
        // file gives. The flag passed to Suggestions says which of the two holds, and the edits
        // must fit the given text in both.
        const std::string formatted =
            printed ? printer::FormatString(f) : "# Another text.\n" + printer::FormatString(f);
        Suggestions suggestions(f, formatted, printed);
        const Check* check = Checks().Find(category);
        // The check is run directly here and not through FileWarnings, so the filter by file type
        // has to be repeated. The pointer from Find is used untested because each name comes from
        // AllCategories.
        if ((check->Types & f->Type) == 0)
          continue;
        CheckContext ctx(f, nullptr, LintModeSuggest);
        for (const LinterFinding& lf : check->Run(ctx)) {
          if (lf.Replacement.empty())
            continue;
          // The expected edit is the slow way: print the whole file with the fix in place and
          // compare it with the text. formatWithFix puts the tree back, so the call below starts
          // from the unfixed file again.
          const Difference want = calculateDifference(formatted, formatWithFix(f, lf.Replacement));
          const Difference got = suggestions.Of(lf.Replacement);
          EXPECT_EQ(got.Start, want.Start) << category;
          EXPECT_EQ(got.End, want.End) << category;
          EXPECT_EQ(got.Content, want.Content) << category;
        }
      }
    }
  }
}

TEST(CommentDisablesTest, MatchesCategoryAfterMarker) {
  struct Case {
    std::string_view comment;
    std::string_view tool;
    std::string_view category;
    bool want;
  };
  // The category is matched as plain text somewhere after the marker, with no word boundary. Hence
  // "native-cc-libraryxyz" disables native-cc-library and "function-docstring-args" disables
  // function-docstring as well, while the shorter "native-cc" does not cover the longer name. The
  // marker itself is exact: without the space after the colon it does not count, and text in front
  // of it is ignored.
  const Case cases[] = {
      {"# tidyfmt: disable=print", "tidyfmt", "print", true},
      {"# tidyfmt: disable=load,print", "tidyfmt", "print", true},
      {"# tidyfmt: disable=print (debugging only)", "tidyfmt", "print", true},
      {"# tidyfmt: disable=native-cc", "tidyfmt", "native-cc-library", false},
      {"# tidyfmt: disable=native-cc-libraryxyz", "tidyfmt", "native-cc-library", true},
      {"# tidyfmt: disable=function-docstring-args", "tidyfmt", "function-docstring", true},
      {"# print tidyfmt: disable=load", "tidyfmt", "print", false},  // before the marker
      {"# tidyfmt: disable=load; tidyfmt: disable=print", "tidyfmt", "print", true},
      {"# tidyfmt:disable=print", "tidyfmt", "print", false},
      {"# tidyfmt: disable=print", "ruleedit", "print", false},
      {"# ruleedit: disable=print", "ruleedit", "print", true},
      {"# no marker print", "tidyfmt", "print", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commentDisables(c.comment, c.tool, c.category), c.want)
        << c.comment << " / " << c.tool << " / " << c.category;
  }
}

TEST(ContainsDisableCommentTest, ReadsEveryCommentListInAnyCase) {
  struct Case {
    std::string_view before, suffix, after;
    std::string_view category;
    bool want;
  };
  // Letter case is ignored on both sides: the comment may be in capitals, and so may the category
  // asked for, as in the third case. One matching comment in one of the three lists is enough.
  const Case cases[] = {
      {"# TIDYFMT: DISABLE=PRINT", "", "", "print", true},
      {"", "# RuleEdit: Disable=Print", "", "print", true},
      {"", "", "# tidyfmt: disable=print", "PRINT", true},
      {"# a comment", "# another", "# tidyfmt: disable=load", "print", false},
      {"", "", "", "print", false},
  };
  for (const Case& c : cases) {
    // The node is built by hand so that each comment lands in a chosen list; with parsed source
    // the parser would decide where it is attached. The empty strings in the table mean that the
    // list gets no comment.
    syntax::Tree t = syntax::NewTree();
    syntax::Arena& a = t.arena();
    auto* id = a.New<syntax::Ident>();
    id->Name = "x";
    if (!c.before.empty())
      id->Comments.Mut(a).Before.push_back(a, {{1, 1, 0}, c.before});
    if (!c.suffix.empty())
      id->Comments.Mut(a).Suffix.push_back(a, {{2, 5, 10}, c.suffix});
    if (!c.after.empty())
      id->Comments.Mut(a).After.push_back(a, {{3, 1, 40}, c.after});
    EXPECT_EQ(ContainsDisableComment(id, c.category), c.want)
        << c.before << "|" << c.suffix << "|" << c.after;
  }
}

TEST(DisabledWarningTest, RangeOfTheOwningNode) {
  const std::string source =
      "x = 1\n"                                         // 1
      "\n"                                              // 2
      "# tidyfmt: disable=print\n"                      // 3
      "cc(\n"                                           // 4
      "    name = \"a\",\n"                             // 5
      "    srcs = [\"b\"],  # tidyfmt: disable=load\n"  // 6
      ")\n"                                             // 7
      "y = 2\n";                                        // 8
  syntax::Tree t = parse("pkg/defs.tvl", source);
  struct Case {
    int line;
    std::string_view category;
    bool want;
  };
  const Case cases[] = {
      {1, "print", false}, {3, "print", true}, {4, "print", true},
      {6, "print", true},  {7, "print", true}, {8, "print", false},
      {6, "load", true},   {5, "load", false}, {7, "load", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisabledWarning(t.get(), c.line, c.category), c.want)
        << "line " << c.line << " " << c.category;
  }
}

TEST(DisabledWarningTest, FileCommentCoversTheWholeFile) {
  syntax::Tree t = parse("pkg/defs.tvl", "x = 1\ny = 2\nz = 3\n");
  EXPECT_FALSE(DisabledWarning(t.get(), 2, "print"));
  t->Comments.Mut(t.arena()).After.push_back(t.arena(), {{4, 1, 18}, "# tidyfmt: disable=print"});
  for (int line : {0, 1, 2, 3, 4})
    EXPECT_TRUE(DisabledWarning(t.get(), line, "print")) << line;
  EXPECT_FALSE(DisabledWarning(t.get(), 5, "print"));
  EXPECT_FALSE(DisabledWarning(t.get(), 2, "load"));
}

TEST(FormatWithFixTest, PrintsFixedTextAndRestoresTheTree) {
  syntax::Tree t = parse("pkg/defs.tvl", "a = 1\nb = 2\nc = 3\n");
  syntax::File* f = t.get();
  syntax::Arena& arena = t.arena();
  auto* b = syntax::As<syntax::AssignExpr>(f->Stmt[1]);
  ASSERT_NE(b, nullptr);
  // New values take the position of the value they replace, as fixes do.
  auto ident = [&arena, b](std::string_view name) {
    auto* id = arena.New<syntax::Ident>();
    id->Name = name;
    id->NamePos = syntax::SpanStart(b->RHS);
    return id;
  };
  struct Case {
    std::string_view name;
    // The slots point into the one tree that the cases share. They stay usable because each call
    // puts the tree back; a value left behind by one case would show up in the text of the next.
    std::vector<LinterReplacement> fix;
    std::string want;
  };
  const Case cases[] = {
      {"delete a statement", {{&f->Stmt[0], nullptr}}, "b = 2\nc = 3\n"},
      {"replace a field and delete",
       {{&b->RHS, ident("x")}, {&f->Stmt[2], nullptr}},
       "a = 1\nb = x\n"},
      // Two edits of one slot: the last one wins, and the original comes back afterwards.
      {"one slot twice", {{&b->RHS, ident("x")}, {&b->RHS, ident("y")}}, "a = 1\nb = y\nc = 3\n"},
      {"empty fix", {}, "a = 1\nb = 2\nc = 3\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatWithFix(f, c.fix), c.want) << c.name;
    // For the slot edited twice, the undo has to end with the value from before the first edit.
    // Undoing in the order of application, with each edit restoring what it overwrote, would leave
    // x in the tree instead of 2.
    EXPECT_EQ(printer::FormatString(f), "a = 1\nb = 2\nc = 3\n") << c.name;
  }
}

TEST(CalculateDifferenceTest, SmallestSingleEdit) {
  struct Case {
    std::string_view oldText, newText;
    Difference want;
  };
  // Start and End are byte offsets into the old text, with End exclusive. The common prefix is
  // taken first and the common suffix may not overlap it: "aaa" to "aa" shares 2 bytes in front,
  // which uses up the new text, so the edit deletes bytes 2 to 3. Equal texts give an empty edit
  // at the end, {4, 4, ""} for "same".
  const Case cases[] = {
      {"abc", "abXc", {2, 2, "X"}},  {"aaa", "aa", {2, 3, ""}},
      {"aa", "aaa", {2, 2, "a"}},    {"same", "same", {4, 4, ""}},
      {"", "new", {0, 0, "new"}},    {"old", "", {0, 3, ""}},
      {"abcabc", "abc", {3, 6, ""}}, {"x = 1\ny = 2\n", "x = 1\ny = zz\n", {10, 11, "zz"}},
      {"abc", "xyz", {0, 3, "xyz"}},
  };
  for (const Case& c : cases) {
    Difference d = calculateDifference(c.oldText, c.newText);
    EXPECT_EQ(d.Start, c.want.Start) << c.oldText << " -> " << c.newText;
    EXPECT_EQ(d.End, c.want.End) << c.oldText << " -> " << c.newText;
    EXPECT_EQ(d.Content, c.want.Content) << c.oldText << " -> " << c.newText;
    // Applying the edit to the old text gives the new text.
    std::string applied(c.oldText.substr(0, d.Start));
    applied += d.Content;
    applied += c.oldText.substr(d.End);
    EXPECT_EQ(applied, c.newText);
  }
}

TEST(CatalogueTest, CategorySetsAndLookupsComeFromTheEntries) {
  const Catalogue checks = table({
      {.Name = "unsorted-dict-items", .Default = false, .Fixable = true, .Run = fixed({})},
      {.Name = "print", .Run = fixed({})},
      {.Name = "native-cc-library",
       .Types = syntax::FileTypeBuild | syntax::FileTypeTvl,
       .Fixable = true,
       .Run = [](CheckContext&) { return std::vector<LinterFinding>{}; }},
      {.Name = "attr-x", .Run = fixed({})},
  });
  // The entries were given in another order, so the catalogue sorts the names itself. An entry
  // that leaves Default unset counts as a default category; only one that sets it to false becomes
  // opt-in.
  EXPECT_THAT(checks.All(),
              ElementsAre("attr-x", "native-cc-library", "print", "unsorted-dict-items"));
  EXPECT_THAT(checks.Defaults(), ElementsAre("attr-x", "native-cc-library", "print"));
  EXPECT_THAT(checks.OptIn(), ElementsAre("unsorted-dict-items"));
  // Find gives the entry itself: its flags and its file types.
  const Check* native = checks.Find("native-cc-library");
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->Name, "native-cc-library");
  EXPECT_TRUE(native->Fixable);
  EXPECT_EQ(native->Types, syntax::FileTypeBuild | syntax::FileTypeTvl);
  ASSERT_NE(checks.Find("print"), nullptr);
  EXPECT_FALSE(checks.Find("print")->Fixable);
  // Lookup wants the exact name, case included. The names tried are a prefix of an entry, an
  // extension of it, and strings that sort before the first entry and after the last, where a
  // search in sorted order could run past either end.
  for (std::string_view missing : {"", "prin", "printx", "zzz", "Print"})
    EXPECT_EQ(checks.Find(missing), nullptr) << missing;
}

TEST(CatalogueDeathTest, MalformedEntriesAreProgrammingErrors) {
  // A valid function shared by the cases, so that each malformed entry has just the one defect its
  // case is about and cannot die for want of a function.
  auto single = fixed({});
  struct Case {
    std::string_view name;
    std::vector<Check> entries;
    std::string_view want;
  };
  // The entries are checked when the catalogue is constructed, and a bad one ends the process.
  // EXPECT_DEATH runs that in a child process, so the loop goes on, and matches the wanted text as
  // a pattern against what the child wrote to stderr.
  const Case cases[] = {
      {"duplicate",
       {{.Name = "a", .Run = single}, {.Name = "a", .Run = single}},
       "two checks are named \"a\""},
      {"no name", {{.Name = "", .Run = single}}, "a check has no name"},
      {"no function", {{.Name = "a"}}, "check \"a\" has no function"},
      {"no file type",
       {{.Name = "a", .Types = 0, .Run = single}},
       "check \"a\" runs on no file type"},
  };
  for (const Case& c : cases)
    EXPECT_DEATH(table(c.entries), std::string(c.want)) << c.name;
}

TEST(CatalogueTest, ProcessWideSetsComeFromTheProcessWideCatalogue) {
  const Catalogue& checks = Checks();
  EXPECT_EQ(AllCategories(), checks.All());
  EXPECT_EQ(DefaultCategories(), checks.Defaults());
  EXPECT_EQ(OptInCategories(), checks.OptIn());
  // Other code depends on this: the test of Suggestions looks up each of these names and uses the
  // result without a null check.
  for (const std::string& name : AllCategories())
    EXPECT_NE(checks.Find(name), nullptr) << name;
}

TEST(DocURLTest, PageAnchorPerCategory) {
  // The category is appended to the page address unchanged as the anchor, hyphens included, so
  // renaming a category also changes its link.
  EXPECT_EQ(docURL("unused-variable"),
            "https://quendel.dev/tidyfmt/docs/warnings.md#unused-variable");
  EXPECT_EQ(docURL("native-cc-binary"),
            "https://quendel.dev/tidyfmt/docs/warnings.md#native-cc-binary");
}

}  // namespace
}  // namespace quendel::warn
