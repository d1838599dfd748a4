// Unit tests of the rewrite helpers that goldens reach only indirectly: the label-aware string
// order and where comments of removed duplicates go, the label simplification, the load-label
// and path orders, the symbol sort of one load, and the parenthesis rule for parentheses that
// carry comments.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "printer/print.h"
#include "reader/parse.h"
#include "rewrite/rewrite.h"
#include "rewrite/rewrite_internal.h"
#include "testing/dump.h"
#include "testing/tree_builder.h"

namespace quendel::rewrite {

using namespace syntax;
using namespace reader;
using namespace printer;
namespace {

using Builder = quendel::testing::TreeBuilder;

std::vector<std::string> values(const Slice<Expr*>& list) {
  std::vector<std::string> out;
  for (const Expr* x : list) {
    if (auto* s = As<StringExpr>(x)) {
      out.emplace_back(s->Value);
    } else if (auto* i = As<Ident>(x)) {
      out.push_back("<" + std::string(i->Name) + ">");
    }
  }
  return out;
}

// Returns every text of at most maxLength characters drawn from alphabet.
std::vector<std::string> allTexts(std::string_view alphabet, size_t maxLength) {
  std::vector<std::string> out{""};
  for (size_t start = 0, n = 0; n < maxLength; ++n) {
    const size_t end = out.size();
    for (size_t i = start; i < end; ++i) {
      for (char c : alphabet)
        out.push_back(out[i] + c);
    }
    start = end;
  }
  return out;
}

TEST(SortStringExprsTest, LabelAwareOrder) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"b.cc", "a.cc", ":gen", "//x:y", "@r//z"}, {"a.cc", "b.cc", ":gen", "//x:y", "@r//z"}},
      {{"//foo/baz", "//foo:bar"}, {"//foo:bar", "//foo/baz"}},  // split //foo, bar first
      {{":a.b", ":a"}, {":a", ":a.b"}},                          // shorter split first
      {{"a:b", "a.b"}, {"a.b", "a:b"}},                          // same split: "." before ":"
      {{"//b", "//a", "//b", "//a"}, {"//a", "//b"}},
      {{"@z", "//z", ":z", "z"}, {"z", ":z", "//z", "@z"}},
  };
  for (const Case& c : cases) {
    Builder b;
    Slice<Expr*> list;
    for (const std::string& v : c.in)
      list.push_back(b.a(), b.str(v));
    EXPECT_EQ(values(sortStringExprs(b.a(), list, false)), c.want);
  }
}

// The order within a phase, stated from its definition: the values split at every ":" and "."
// compare as lists of parts, then equal lists by the whole text. Checked on many short values
// built from separators and a few letters, where parts end, start and run empty in every way.
TEST(SortStringExprsTest, SplitOrderMatchesThePartLists) {
  auto split = [](const std::string& v) {
    std::vector<std::string> parts(1);
    for (char c : v) {
      if (c == '.' || c == ':') {
        parts.emplace_back();
      } else {
        parts.back() += c;
      }
    }
    return parts;
  };
  auto less = [&](const std::string& a, const std::string& b) {
    std::vector<std::string> pa = split(a), pb = split(b);
    return pa != pb ? pa < pb : a < b;
  };
  std::vector<std::string> texts;
  for (const std::string& t : allTexts(".:ab\xc3", 4))
    texts.push_back("x" + t);  // a plain name: every value in the same phase
  std::vector<std::string> want = texts;
  std::sort(want.begin(), want.end(), less);
  Builder b;
  Slice<Expr*> list;
  for (auto it = texts.rbegin(); it != texts.rend(); ++it)
    list.push_back(b.a(), b.str(*it));
  EXPECT_EQ(values(sortStringExprs(b.a(), list, false)), want);
}

// The label simplification against its definition: the label expression with its groups (1 the
// label without ":target", 3 the repository, 4 the last package element, 5 the target), run on
// every short text over characters that make or break labels, alone and behind each prefix.
TEST(SimplifyLabelTest, FollowsTheLabelExpression) {
  const RE2 normal(R"(^(((?:@(\w+))?//|//)(?:.+/)?([^:]*))(?::([^:]+))?$)");
  const RE2 stripped(R"(^(((?:@(\w+))?//|)(?:.+/)?([^:]*))(?::([^:]+))?$)");
  auto want = [&](const std::string& v, bool strip) {
    re2::StringPiece g[6];
    if (!(strip ? stripped : normal).Match(v, 0, v.size(), RE2::UNANCHORED, g, 6))
      return v;
    auto str = [&](int i) { return std::string(g[i].data(), g[i].size()); };
    if (!str(4).empty() && str(4) == str(5))
      return str(1);
    if (!str(3).empty() && str(4).empty() && str(3) == str(5))
      return "@" + str(3);
    return v;
  };
  const std::vector<std::string> bodies = allTexts("/:@a_-\n\xc3", 5);
  size_t dropped = 0, toRepository = 0;
  for (std::string_view prefix : {"", "//", "@a//", "@a_//x/"}) {
    for (const std::string& body : bodies) {
      const std::string v = std::string(prefix) + body;
      for (bool strip : {false, true}) {
        std::string buf;
        const std::string got(SimplifyLabel(v, strip, buf));
        ASSERT_EQ(got, want(v, strip)) << "label \"" << v << "\" strip " << strip;
        if (got != v)
          (got.find('/') == std::string::npos && got.starts_with('@') ? toRepository : dropped)++;
      }
    }
  }
  // The texts reach both simplifications many times.
  EXPECT_GT(dropped, 100u);
  EXPECT_GT(toRepository, 20u);
}

TEST(SortStringExprsTest, StripPutsPlainNamesWithLabels) {
  Builder b;
  Slice<Expr*> list = Slice<Expr*>::From(b.a(), {b.str("//b"), b.str("a"), b.str(":c")});
  EXPECT_EQ(values(sortStringExprs(b.a(), list, true)),
            (std::vector<std::string>{":c", "//b", "a"}));
  EXPECT_EQ(values(sortStringExprs(b.a(), list, false)),
            (std::vector<std::string>{"a", ":c", "//b"}));
}

TEST(SortStringExprsTest, NonStringsSplitRunsAndDroppedCommentsStay) {
  Builder b;
  StringExpr* d1 = b.str("d");
  StringExpr* d2 = b.str("d");
  d2->Comments.Mut(b.a()).Suffix.push_back(b.a(), b.comment("# dup"));
  Slice<Expr*> list =
      Slice<Expr*>::From(b.a(), {d1, b.str("c"), d2, b.id("X"), b.str("b"), b.str("a")});
  Slice<Expr*> out = sortStringExprs(b.a(), list, false);
  EXPECT_EQ(values(out), (std::vector<std::string>{"c", "d", "<X>", "a", "b"}));
  ASSERT_EQ(d1->Comments.Suffix().size(), 1u);
  EXPECT_EQ(d1->Comments.Suffix()[0].Token, "# dup");
}

TEST(SortStringExprsTest, SortedRunIsLeftAsItWas) {
  Builder b;
  Slice<Expr*> list = Slice<Expr*>::From(b.a(), {b.str("a"), b.str("b")});
  Slice<Expr*> out = sortStringExprs(b.a(), list, false);
  EXPECT_EQ(out.data(), list.data());
}

// Merging two equal literals of a run stacks their suffix comments on the one that stays; the
// list is then de-duplicated as a whole, which also removes the equal literal of a later run.
// Without a merge nothing is stacked and the later run keeps its literal.
TEST(SortStringListTest, MergedSuffixCommentsDeduplicateTheWholeList) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"x = [\n    \"b\",  # c1\n    \"b\",  # c2\n    y,\n    \"b\",\n]\n", {"b", "<y>"}},
      {"x = [\n    \"b\",  # c1\n    \"a\",  # c2\n    y,\n    \"b\",\n]\n",
       {"a", "b", "<y>", "b"}},
  };
  for (const Case& c : cases) {
    ParseResult p = ParseBuild("BUILD", c.in);
    ASSERT_TRUE(p.ok()) << c.in;
    auto* assign = As<AssignExpr>(p.value()->Stmt[0]);
    ASSERT_NE(assign, nullptr);
    SortStringList(*p.value()->arena, assign->RHS);
    EXPECT_EQ(values(As<ListExpr>(assign->RHS)->List), c.want) << c.in;
  }
}

TEST(DeduplicateStringExprsTest, CommentsOfRemovedLiteralsAreKept) {
  Builder b;
  StringExpr* a1 = b.str("a");
  StringExpr* a2 = b.str("a");
  a2->Comments.Mut(b.a()).Before.push_back(b.a(), b.comment("# before"));
  a2->Comments.Mut(b.a()).Suffix.push_back(b.a(), b.comment("# suffix"));
  StringExpr* c = b.str("c");
  c->Comments.Mut(b.a()).Before.push_back(b.a(), b.comment("# own"));
  StringExpr* c2 = b.str("c");
  c2->Comments.Mut(b.a()).Before.push_back(b.a(), b.comment("# last"));
  End end;
  Slice<Expr*> list = Slice<Expr*>::From(b.a(), {a1, a2, b.id("X"), c, c2});
  Slice<Expr*> out = deduplicateStringExprs(b.a(), list, &end);
  EXPECT_EQ(values(out), (std::vector<std::string>{"a", "<X>", "c"}));
  ASSERT_EQ(a1->Comments.Suffix().size(), 1u);
  EXPECT_EQ(a1->Comments.Suffix()[0].Token, "# suffix");
  // Pending comments go before the next kept new string, ahead of its own.
  ASSERT_EQ(c->Comments.Before().size(), 2u);
  EXPECT_EQ(c->Comments.Before()[0].Token, "# before");
  EXPECT_EQ(c->Comments.Before()[1].Token, "# own");
  // Comments no later string takes go before the closing bracket.
  ASSERT_EQ(end.Comments.Before().size(), 1u);
  EXPECT_EQ(end.Comments.Before()[0].Token, "# last");
}

TEST(HasCommentsTest, LineCommentsOnly) {
  Builder b;
  auto* l = b.a().New<ListExpr>();
  StringExpr* x = b.str("x");
  l->List = Slice<Expr*>::From(b.a(), {b.str("y"), x});
  EXPECT_FALSE(hasComments(l));
  x->Comments.Mut(b.a()).Suffix.push_back(b.a(), b.comment("# s"));
  EXPECT_FALSE(hasComments(l));
  x->Comments.Mut(b.a()).Before.push_back(b.a(), b.comment("# b"));
  EXPECT_TRUE(hasComments(l));
  x->Comments.Mut(b.a()).Before.clear();
  l->End.Comments.Mut(b.a()).Before.push_back(b.a(), b.comment("# e"));
  EXPECT_TRUE(hasComments(l));
}

TEST(ComparePathsTest, PartsIgnoringCaseThenBytes) {
  struct Case {
    std::string_view a, b;
    bool want;
  };
  const Case cases[] = {
      {"a", "a", false},      {"a", "b", true},         {"b", "a", false},
      {"B", "a", false},      {"a", "B", true},         {"A", "a", true},
      {"a", "A", false},      {"a", "a/b", true},       {"a/b", "a", false},
      {"a/B", "a/b/c", true}, {"x/y.tvl", "x-y", true}, {"x-y", "x/y.tvl", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(comparePaths(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(CompareLoadLabelsTest, Order) {
  const std::vector<std::string_view> sorted = {
      "@a//:x.tvl", "@r//:y.tvl", "@r//p:y.tvl", "//:w.tvl",
      "//a:x.tvl",  "//b:x.tvl",  "//b/c:a.tvl", ":z.tvl",
  };
  for (size_t i = 0; i < sorted.size(); ++i) {
    for (size_t j = 0; j < sorted.size(); ++j) {
      EXPECT_EQ(compareLoadLabels(sorted[i], sorted[j]), i < j) << sorted[i] << " " << sorted[j];
    }
  }
}

TEST(SortLoadArgsTest, PlainBeforeAliasedAndDuplicatesGo) {
  Builder b;
  auto* l = b.a().New<LoadStmt>();
  auto add = [&](std::string_view to, std::string_view from) {
    l->To.push_back(b.a(), b.id(to));
    l->From.push_back(b.a(), b.id(from));
  };
  add("c", "x");
  add("b", "b");
  add("a", "a");
  add("b", "b");
  EXPECT_TRUE(SortLoadArgs(b.a(), l));
  std::vector<std::string> got;
  for (size_t i = 0; i < l->To.size(); ++i) {
    got.push_back(std::string(l->To[i]->Name) + "=" + std::string(l->From[i]->Name));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a=a", "b=b", "c=x"}));
  EXPECT_FALSE(SortLoadArgs(b.a(), l));
}

// The comments of a symbol that de-duplication drops stay in the file, on the symbol of the same
// local name that stays, in the order they were written: comment lines above either symbol go
// above the kept one, comments on their lines after it (a second one on a line of its own).
TEST(SortLoadArgsTest, CommentsOfDroppedSymbolsMoveToTheKeptOne) {
  struct Case {
    std::string_view name;
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"comment line above the first duplicate",
       "load(\":a.tvl\", \"a\",\n"
       "    # about b\n"
       "    \"b\", \"b\")\n",
       "load(\n"
       "    \":a.tvl\",\n"
       "    \"a\",\n"
       "    # about b\n"
       "    \"b\",\n"
       ")\n"},
      {"suffix comment on the first duplicate",
       "load(\n"
       "    \":a.tvl\",\n"
       "    \"c\",  # first c\n"
       "    \"c\",\n"
       ")\n",
       "load(\n"
       "    \":a.tvl\",\n"
       "    \"c\",  # first c\n"
       ")\n"},
      {"comment line above an aliased duplicate",
       "load(\n"
       "    \":a.tvl\",\n"
       "    # old x\n"
       "    x = \"y\",\n"
       "    x = \"z\",\n"
       ")\n",
       "load(\n"
       "    \":a.tvl\",\n"
       "    # old x\n"
       "    x = \"z\",\n"
       ")\n"},
      {"plain symbol dropped for an aliased one of the same local name",
       "load(\n"
       "    \":a.tvl\",\n"
       "    d = \"e\",  # aliased d\n"
       "    # plain d\n"
       "    \"d\",  # the plain one\n"
       ")\n",
       "load(\n"
       "    \":a.tvl\",\n"
       "    # plain d\n"
       "    d = \"e\",  # aliased d\n"
       "    # the plain one\n"
       ")\n"},
      {"comments of three duplicates gather in source order",
       "load(\n"
       "    \":a.tvl\",\n"
       "    # one\n"
       "    \"b\",  # first\n"
       "    # two\n"
       "    \"b\",\n"
       "    # three\n"
       "    \"b\",\n"
       ")\n",
       "load(\n"
       "    \":a.tvl\",\n"
       "    # one\n"
       "    # two\n"
       "    # three\n"
       "    \"b\",  # first\n"
       ")\n"},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParseResult r = ParseTvl("defs.tvl", c.in);
    ASSERT_TRUE(r.ok()) << r.error().Message();
    File* f = r.value().get();
    Arena& arena = r.value().arena();
    auto* load = As<LoadStmt>(f->Stmt[0]);
    ASSERT_NE(load, nullptr);
    const std::string asRead = FormatString(f);
    // Sorting a shallow copy leaves the names it shares with the original as they were.
    f->Stmt[0] = arena.New<LoadStmt>(*load);
    EXPECT_TRUE(SortLoadArgs(arena, As<LoadStmt>(f->Stmt[0])));
    EXPECT_EQ(FormatString(f), c.want);
    f->Stmt[0] = load;
    EXPECT_EQ(FormatString(f), asRead);
    // The result reads back as a load that needs no change.
    ParseResult again = ParseTvl("defs.tvl", c.want);
    ASSERT_TRUE(again.ok()) << again.error().Message();
    EXPECT_FALSE(SortLoadArgs(again.value().arena(), As<LoadStmt>(again.value()->Stmt[0])));
    EXPECT_EQ(FormatString(again.value().get()), c.want);
  }
}

TEST(RemoveParensTest, CommentsAndHintsKeepParentheses) {
  Builder b;
  auto paren = [&](Expr* x) {
    auto* p = b.a().New<ParenExpr>();
    p->X = x;
    return p;
  };
  ParenExpr* plain = paren(b.id("a"));
  ParenExpr* commented = paren(b.id("b"));
  commented->Comments.Mut(b.a()).Suffix.push_back(b.a(), b.comment("# keep"));
  ParenExpr* multi = paren(b.id("c"));
  multi->ForceMultiLine = true;
  for (Expr* e :
       {static_cast<Expr*>(plain), static_cast<Expr*>(commented), static_cast<Expr*>(multi)}) {
    b.tree()->Stmt.push_back(b.a(), e);
  }
  Rewriter r;
  r.RewriteSet = std::vector<std::string>{"removeParens"};
  r.Rewrite(b.tree().get());
  EXPECT_TRUE(Is<Ident>(b.tree()->Stmt[0]));
  EXPECT_TRUE(Is<ParenExpr>(b.tree()->Stmt[1]));
  EXPECT_TRUE(Is<ParenExpr>(b.tree()->Stmt[2]));
}

TEST(RemoveParensTest, CallWithFunctionOverLinesKeepsParentheses) {
  ParseResult r = ParseBuild("BUILD", "def f():\n    x = (foo\n        .bar(1))\n    y = (g(1))\n");
  ASSERT_TRUE(r.ok());
  Rewriter rw;
  rw.RewriteSet = std::vector<std::string>{"removeParens"};
  rw.Rewrite(r.value().get());
  auto* def = As<DefStmt>(r.value()->Stmt[0]);
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(Is<ParenExpr>(As<AssignExpr>(def->Function.Body[0])->RHS));
  EXPECT_TRUE(Is<CallExpr>(As<AssignExpr>(def->Function.Body[1])->RHS));
}

// The tables keyed by "kind.attribute" are consulted only for kinds that start one of their keys
// before a dot, and what the tables keyed by name say is remembered per name during a walk: each
// case checks that the rewrites still read every entry, dotted kinds, the kind of calls whose
// callee is no name, and names that meet in the memory of names.
TEST(RewriteTablesTest, KindAndNameKeys) {
  struct Case {
    std::string label;
    std::vector<std::string> rewrites;
    tables::BoolTable labelArgs, labelDeny, sortable, sortDeny, sortAllow;
    tables::IntTable priority;
    std::string in;
    // For each call: its arguments in order, name=value with the values of a list.
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"label deny list with a dotted kind",
       {"label"},
       {{"deps", true}},
       {{"native.cc_library.deps", true}},
       {},
       {},
       {},
       {},
       "native.cc_library(deps = ['//a/b:b'])\ncc_library(deps = ['//a/b:b'])\n"
       "native.cc_binary(deps = ['//a/b:b'])\n",
       {"deps=//a/b:b", "deps=//a/b", "deps=//a/b"}},
      {"sortable deny and allow lists",
       {"listsort"},
       {},
       {},
       {{"srcs", true}},
       {{"x.y.srcs", true}},
       {{"my.rule.things", true}, {"other.things", false}},
       {},
       "x.y(srcs = ['b', 'a'])\ny(srcs = ['b', 'a'])\nmy.rule(things = ['b', 'a'])\n"
       "rule(things = ['b', 'a'])\nother(things = ['b', 'a'])\n",
       {"srcs=b,a", "srcs=a,b", "things=a,b", "things=b,a", "things=b,a"}},
      {"priorities by dotted kind, by the kind of a complex callee and by name",
       {"callsort"},
       {},
       {},
       {},
       {},
       {},
       {{"native.r.z", -2}, {"<complex rule kind>.y", -1}, {"w", -3}},
       "native.r(a = 1, z = 2)\nr(a = 1, z = 2)\nf()(a = 1, y = 2)\nf(a = 1, y = 2, w = 3)\n",
       {"z=2 a=1", "a=1 z=2", "y=2 a=1", "w=3 a=1 y=2"}},
      {"names that share their place in the memory of names",
       {"label"},
       {{"deps", true}, {"dips", false}},
       {},
       {},
       {},
       {},
       {},
       "r(deps = ['//a:a'], daps = ['//a:a'], dips = ['//a:a'])\n"
       "s(daps = ['//b:b'], deps = ['//b:b'])\n",
       {"deps=//a daps=//a:a dips=//a:a", "daps=//b:b deps=//b"}},
  };
  for (const Case& c : cases) {
    ParseResult p = ParseBuild("pkg/BUILD", c.in);
    ASSERT_TRUE(p.ok()) << c.label;
    Rewriter r;
    r.RewriteSet = c.rewrites;
    r.IsLabelArg = &c.labelArgs;
    r.LabelDenyList = &c.labelDeny;
    r.IsSortableListArg = &c.sortable;
    r.SortableDenylist = &c.sortDeny;
    r.SortableAllowlist = &c.sortAllow;
    r.NamePriority = &c.priority;
    r.Rewrite(p.value().get());
    std::vector<std::string> got;
    for (const Expr* stmt : p.value()->Stmt) {
      const auto* call = As<CallExpr>(stmt);
      ASSERT_NE(call, nullptr) << c.label;
      std::string args;
      for (const Expr* arg : call->List) {
        const auto* as = As<AssignExpr>(arg);
        ASSERT_NE(as, nullptr) << c.label;
        if (!args.empty())
          args += ' ';
        args += std::string(As<Ident>(as->LHS)->Name) + "=";
        if (const auto* l = As<ListExpr>(as->RHS)) {
          std::vector<std::string> v = values(l->List);
          for (size_t i = 0; i < v.size(); ++i)
            args += (i > 0 ? "," : "") + v[i];
        } else {
          args += As<LiteralExpr>(as->RHS)->Token;
        }
      }
      got.push_back(args);
    }
    EXPECT_EQ(got, c.want) << c.label;
  }
}

// The pipeline hands the "+" rewrite the sums its walk of single-node rewrites met; running the
// rewrites one after another, each with its own walk, must give the same tree.
TEST(RewritePipelineTest, SumsFromTheSharedWalk) {
  const std::string inputs[] = {
      // Line breaks the "+" rewrite clears, in a sum inside an operand of another.
      "SUMS = f([\"a\"] +\n    [\"b\"] + ([\n    \"c\",\n] +\n    [\"d\"]))\n",
      // Sums of labels that the label rewrite joins into one literal first.
      "genrule(\n    srcs = [\"//p\" + \":q\"] +\n        glob([\"*.x\"]),\n"
      "    tools = \"//t\" + \":t\" + \":u\",\n    deps = [\"//a\"] +\n        [\"//b:b\"],\n)\n",
      // A sum in a list of strings, and one in a call's argument list that the sort reorders.
      "cc_library(\n    z = [\"x\", \"y\" +\n        \"z\"],\n    deps = [] +\n        [\"//q\"],\n)\n",
  };
  for (const std::string& in : inputs) {
    ParseResult shared = ParseBuild("pkg/BUILD", in);
    ParseResult single = ParseBuild("pkg/BUILD", in);
    ASSERT_TRUE(shared.ok() && single.ok()) << in;
    const Rewriter r = CurrentRewriter();
    r.Rewrite(shared.value().get());
    r.RewriteInTurn(single.value().get());
    EXPECT_EQ(FormatFile(shared.value().get(), nullptr), FormatFile(single.value().get(), nullptr))
        << in;
  }
}

TEST(RewritePipelineTest, TableOrderAndScopes) {
  std::vector<std::string> names;
  for (const RewriteEntry& e : rewriteTable())
    names.emplace_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "removeParens", "callsort", "label", "listsort", "multiplus", "loadTop",
                       "sameOriginLoad", "sortLoadStatements", "loadsort", "useRepoPositionalsSort",
                       "formatdocstrings", "reorderarguments", "editoctal", "editfloat",
                       "collapseEmpty"}));
  for (const RewriteEntry& e : rewriteTable()) {
    std::string_view n = e.Name;
    int32_t want = kScopeAll;
    if (n == "removeParens" || n == "callsort" || n == "label" || n == "multiplus") {
      want = kScopeNotDefaultNotTvl;
    } else if (n == "useRepoPositionalsSort") {
      want = kScopeModule;
    }
    EXPECT_EQ(e.Scope, want) << n;
  }
}

}  // namespace
}  // namespace quendel::rewrite
