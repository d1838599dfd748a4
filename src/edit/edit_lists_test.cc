// Tests of reading list values, the string node for a typed value, sorted insertion, adding to
// and deleting from list attributes, and replacing and substituting list elements.
#include <new>
#include <string>
#include <vector>

#include <re2/re2.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "edit/edit.h"
#include "edit/edit_internal.h"
#include "edit/edit_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUENDEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENDEL_TEST_ASAN 1
#endif
#endif

namespace quendel::edit {
namespace {

using testutil::FirstRule;
using testutil::ParseOrFail;
using testutil::Render;
using testutil::RenderStmts;

// Checks the list edits by comparing text: source is parsed into a tree, a function reads or
// changes nodes of that tree, and the result is rendered and compared. Edits work in place, so the
// tests often render the same value or statements again after the call. New nodes come from the
// tree's arena, which is why the edit functions are handed tree.arena() and the tree has to stay
// alive until the last comparison. Labels are resolved against the package below, so ":a" and
// "//pkg:a" are two spellings of one label.
constexpr std::string_view kPkg = "pkg";

// Parses "x = <expr>" and returns the tree; the value is RHS of its only statement.
Expr* valueOf(const syntax::Tree& tree) {
  // Stmt[0] is read only when the tree has a statement; an empty tree passes a null pointer on
  // instead of indexing past the end.
  auto* assign = syntax::As<AssignExpr>(tree->Stmt.empty() ? nullptr : tree->Stmt[0]);
  // EXPECT, not ASSERT: a fatal assertion returns without a value and so cannot stand in a
  // function that returns one. Execution goes on after a failure, hence the second null check.
  EXPECT_NE(assign, nullptr);
  return assign == nullptr ? nullptr : assign->RHS;
}

// Joins the rendered nodes with single spaces in the order given. No nodes give "", which the
// tables keep apart from "nil", the rendering of an absent node.
std::string renderAll(const auto& nodes) {
  std::string out;
  for (const Expr* e : nodes) {
    if (!out.empty())
      out += " ";
    out += Render(e);
  }
  return out;
}

TEST(ReadListsTest, PlainListsSelectsAndStrings) {
  struct Case {
    std::string_view expr;
    std::string_view lists;    // AllLists
    std::string_view first;    // FirstList
    int selects;               // AllSelects
    std::string_view strings;  // AllStrings
  };
  // In the second case X contributes nothing, the two literals come back in source order and the
  // select is counted once. The call case shows that arguments are not searched: the list inside
  // f(...) is not a piece of the value.
  const std::vector<Case> cases = {
      {"[\":a\"]", "[\":a\"]", "[\":a\"]", 0, ""},
      {"X + [\":a\"] + select({}) + [\":b\"]", "[\":a\"] [\":b\"]", "[\":a\"]", 1, ""},
      {"select({}) + select({})", "", "nil", 2, ""},
      {"\"a\" + \"b\" + X", "", "nil", 0, "\"a\" \"b\""},
      {"[\":a\"] - [\":b\"]", "", "nil", 0, ""},  // only "+" joins pieces
      {"f([\":a\"])", "", "nil", 0, ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    syntax::Tree tree = ParseOrFail("x = " + std::string(c.expr) + "\n");
    Expr* v = valueOf(tree);
    EXPECT_EQ(renderAll(AllLists(v)), c.lists);
    EXPECT_EQ(Render(FirstList(v)), c.first);
    // The cast keeps the comparison unsigned on both sides, since size() is unsigned and the table
    // field is an int.
    EXPECT_EQ(AllSelects(v).size(), static_cast<size_t>(c.selects));
    EXPECT_EQ(renderAll(AllStrings(v)), c.strings);
  }
}

TEST(ReadListsTest, AllListsStringsIsAbsentUnlessEveryPlainElementIsAString) {
  struct Case {
    std::string_view expr;
    // Absent and empty are different answers: nullopt means the value cannot be read as plain
    // strings, an empty vector means it can and holds none.
    std::optional<std::vector<std::string_view>> want;
  };
  // Only lists outside selects are judged. The X inside the select of the third case does no harm,
  // while the last case is absent although its select holds just strings, because it has no plain
  // list.
  const std::vector<Case> cases = {
      {"[\":a\"] + [\":b\"]", std::vector<std::string_view>{":a", ":b"}},
      {"[] + []", std::vector<std::string_view>{}},  // empty, not absent
      {"[\":a\"] + select({\"//c\": [X]})", std::vector<std::string_view>{":a"}},
      {"[\":a\", X]", std::nullopt},
      {"X", std::nullopt},
      {"select({\"//c\": [\":a\"]})", std::nullopt},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    syntax::Tree tree = ParseOrFail("x = " + std::string(c.expr) + "\n");
    EXPECT_EQ(AllListsStrings(valueOf(tree)), c.want);
  }
}

TEST(ReadListsTest, SelectListsAndLabelSearch) {
  struct Case {
    std::string_view expr;
    std::string_view selectLists;  // allListsFromSelects
    std::string_view find;         // a label searched in package pkg
    std::string_view inPlain;      // ListFind
    std::string_view inAny;        // listOrSelectFind
  };
  // In the first case ":b" matches "//pkg:b" inside the select, so the plain search finds nothing
  // and the wider one does; the branch whose value is X adds no list. In the second, "a" without a
  // colon still names the label, and the plain element wins over the one in the select.
  const std::vector<Case> cases = {
      {"[\":a\"] + select({\"//c\": [\"//pkg:b\"], \"//d\": X})", "[\"//pkg:b\"]", ":b", "nil",
       "\"//pkg:b\""},
      {"[\"//pkg:a\"] + select({\"//c\": [\":a\"]})", "[\":a\"]", "a", "\"//pkg:a\"",
       "\"//pkg:a\""},
      // A select that is not select(<dict>) spoils all select lists.
      {"select({\"//c\": [\":a\"]}) + select({\"//d\": [\":b\"]}, no_match_error = \"e\")", "",
       ":a", "nil", "nil"},
      {"[\"//other:a\"]", "", ":a", "nil", "nil"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    syntax::Tree tree = ParseOrFail("x = " + std::string(c.expr) + "\n");
    Expr* v = valueOf(tree);
    EXPECT_EQ(renderAll(allListsFromSelects(v)), c.selectLists);
    // The node found is rendered with its own spelling, not the one searched for, so the text also
    // tells which of two equal labels was returned.
    EXPECT_EQ(Render(ListFind(v, c.find, kPkg)), c.inPlain);
    EXPECT_EQ(Render(listOrSelectFind(v, c.find, kPkg)), c.inAny);
  }
}

TEST(GetLabelStringExprTest, UnquotesAndShortens) {
  struct Case {
    std::string_view value;
    bool shorten;
    std::string_view want;
  };
  // Shortening drops the package when it is pkg, and drops the target when it repeats the last
  // package part, as "//other:other" becomes "//other". A label with a repository keeps its full
  // form even if its package is pkg. Triple quotes survive as triple double quotes.
  const std::vector<Case> cases = {
      {"//pkg:a", true, "\":a\""},
      {"//pkg:a", false, "\"//pkg:a\""},
      {"\"//pkg:a\"", true, "\":a\""},  // quotes removed, then shortened
      {"'''x y'''", true, "\"\"\"x y\"\"\""},
      {"@r//pkg:a", true, "\"@r//pkg:a\""},
      {"//other:other", true, "\"//other\""},
      {"x/y.cc", true, "\"x/y.cc\""},
      {"rules", true, "\"rules\""},  // not a literal although it starts like a raw one
  };
  ASSERT_FALSE(cases.empty());
  // Nothing is parsed here; the tree only supplies an arena, shared by the nodes of all cases.
  syntax::Tree tree = syntax::NewTree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The first switch turns label shortening on or off, the second allows deleting commented
    // items. The object needs a name: an unnamed temporary would be destroyed before the call
    // below.
    testutil::ScopedSwitches sw(c.shorten, true);
    EXPECT_EQ(Render(getLabelStringExpr(tree.arena(), c.value, kPkg)), c.want);
  }
}

TEST(SortedInsertTest, StringsAfterOthersLocalBeforeAbsolute) {
  struct Case {
    std::string_view list;
    std::string_view item;
    std::string_view want;
  };
  // The results follow one rule: the item goes before the first element that sorts after it, or to
  // the end if there is none. With [":b", ":a"], ":aa" stops at ":b" and lands in front, although
  // ":a" further on sorts lower; ":c" passes both and goes last.
  const std::vector<Case> cases = {
      {"[\":a\", \"//x:y\"]", "\":c\"", "[\":a\", \":c\", \"//x:y\"]"},
      {"[\":a\", \"//x:y\"]", "\"@r//x\"", "[\":a\", \"@r//x\", \"//x:y\"]"},
      {"[\":a\", \"//x:y\"]", "\"//a:b\"", "[\":a\", \"//a:b\", \"//x:y\"]"},
      {"[\":a\", \"//x:y\"]", "\"//z\"", "[\":a\", \"//x:y\", \"//z\"]"},
      {"[\":a\"]", "Y", "[Y, \":a\"]"},  // a non-string goes before strings
      {"[X, \":b\"]", "\":a\"", "[X, \":a\", \":b\"]"},
      {"[X]", "Y", "[X, Y]"},                                      // two non-strings are unordered
      {"[\":b\", \":a\"]", "\":c\"", "[\":b\", \":a\", \":c\"]"},  // never reorders
      {"[\":b\", \":a\"]", "\":aa\"", "[\":aa\", \":b\", \":a\"]"},
      {"[\":a\"]", "\":a\"", "[\":a\", \":a\"]"},  // equal elements stay before
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + std::string(c.item));
    // List and item are parsed as two statements of one tree, so both nodes belong to the arena
    // used for the insertion.
    syntax::Tree tree =
        ParseOrFail("x = " + std::string(c.list) + "\ny = " + std::string(c.item) + "\n");
    auto* list = syntax::As<ListExpr>(valueOf(tree));
    ASSERT_NE(list, nullptr);
    // The insertion changes list->List itself, so rendering the same list node afterwards shows
    // the new element.
    sortedInsert(tree.arena(), list->List, syntax::As<AssignExpr>(tree->Stmt[1])->RHS);
    EXPECT_EQ(Render(list), c.want);
  }
}

TEST(AddValueToListAttributeTest, AddsInOrderWithoutDuplicates) {
  struct Case {
    std::string_view source;
    std::string_view attr;
    std::vector<std::string_view> values;  // typed values, added in turn
    std::vector<std::string_view> want;    // the statements after each addition
  };
  // In the first case ":c" goes between ":a" and "//x:y", and the second ":c" changes nothing.
  // "//pkg:d" is shortened to ":d" before it is added, so it sorts with the local labels, ahead of
  // "//b:x". In args the order may carry meaning: "--a" is appended after "--z" instead of sorted.
  // A missing attribute is created with a one-element list.
  const std::vector<Case> cases = {
      {"foo(deps = [\":a\", \"//x:y\"])",
       "deps",
       {":c", ":c", "//b:x", "//pkg:d"},
       {"foo(deps = [\":a\", \":c\", \"//x:y\"])", "foo(deps = [\":a\", \":c\", \"//x:y\"])",
        "foo(deps = [\":a\", \":c\", \"//b:x\", \"//x:y\"])",
        "foo(deps = [\":a\", \":c\", \":d\", \"//b:x\", \"//x:y\"])"}},
      // A label already present under another spelling is not added again.
      {"foo(deps = [\"//pkg:a\"])", "deps", {":a"}, {"foo(deps = [\"//pkg:a\"])"}},
      {"foo(args = [\"--z\"])", "args", {"--a"}, {"foo(args = [\"--z\", \"--a\"])"}},
      {"foo(name = \"n\")",
       "deps",
       {":b", ":a"},
       {"foo(name = \"n\", deps = [\":b\"])", "foo(name = \"n\", deps = [\":a\", \":b\"])"}},
      // A value added outside the select leaves every branch of it.
      {"foo(deps = select({\"//c:x\": [\":x\", \":y\"], \"//c:y\": [\":x\"]}))",
       "deps",
       {":x"},
       {"foo(deps = select({\"//c:x\": [\":y\"], \"//c:y\": []}) + [\":x\"])"}},
      // The first plain list takes the value, wherever it stands in the concatenation.
      {"foo(deps = DEPS + [\":z\"] + [\":a\"])",
       "deps",
       {":m"},
       {"foo(deps = DEPS + [\":m\", \":z\"] + [\":a\"])"}},
      {"foo(deps = DEPS)", "deps", {":a"}, {"foo(deps = DEPS + [\":a\"])"}},
      // Already in a plain list: neither added nor taken out of the select.
      {"foo(deps = [\":a\"] + select({\"//c\": [\":a\"]}))",
       "deps",
       {":a"},
       {"foo(deps = [\":a\"] + select({\"//c\": [\":a\"]}))"}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The loop below indexes both vectors with one counter, so a case with fewer results than
    // values must stop here.
    ASSERT_EQ(c.values.size(), c.want.size());
    syntax::Tree tree = ParseOrFail(std::string(c.source) + "\n");
    Rule rule = FirstRule(tree);
    // The additions build on each other: tree and rule are kept between rounds, and each result
    // includes the values added before it.
    for (size_t i = 0; i < c.values.size(); i++) {
      SCOPED_TRACE(c.values[i]);
      StringExpr* v = getLabelStringExpr(tree.arena(), c.values[i], kPkg);
      AddValueToListAttribute(tree.arena(), rule, c.attr, kPkg, v, {});
      EXPECT_EQ(RenderStmts(tree->Stmt), c.want[i]);
    }
  }
}

// Adding values all at once gives the tree that adding them one by one gives, also for lists out
// of order, with identifiers among the strings, with duplicates, selects and concatenations.
TEST(AddValuesToListAttributeTest, SameAsAddingOneByOne) {
  struct Case {
    std::string source, attr;
    std::vector<std::string> values;  // typed values; "=NAME" is the identifier NAME
  };
  std::vector<Case> cases = {
      {"foo(deps = [\":a\", \"//x:y\"])", "deps", {":c", ":c", "//b:x", "//pkg:d", ":b"}},
      {"foo(deps = [\":z\", X, \":b\", \"//a:a\", Y, \":c\", \"//0:0\"])",
       "deps",
       {":a", "=Z", ":y", "//b:b", ":d", "//0:1", "=W", ":zz", "//z:z", ":b"}},
      {"foo(name = \"n\")", "deps", {":b", ":a", ":b", "=I"}},
      {"foo(args = [\"--z\"])", "args", {"--a", "--z", "--b"}},
      {"foo(deps = select({\"//c:x\": [\":x\", \":y\"], \"//c:y\": [\":x\"]}))",
       "deps",
       {":x", ":q", ":y"}},
      {"foo(deps = DEPS + [\":z\"] + [\":a\"])", "deps", {":m", ":a", ":zz", ":0"}},
      {"foo(deps = DEPS)", "deps", {":a", ":c", ":b"}},
  };
  // A long list out of order, and values that land everywhere in it.
  Case big{"", "deps", {}};
  std::string list;
  uint32_t r = 7;
  auto next = [&r] { return r = r * 1103515245 + 12345, (r >> 8) % 1000; };
  for (int i = 0; i < 300; ++i) {
    uint32_t k = next();
    list += (list.empty() ? "" : ", ") +
            (k % 17 == 0 ? "V" + std::to_string(k) : "\":t" + std::to_string(k) + "\"");
  }
  big.source = "foo(deps = [" + list + "])";
  for (int i = 0; i < 400; ++i) {
    uint32_t k = next();
    big.values.push_back(k % 23 == 0 ? "=W" + std::to_string(k) : ":t" + std::to_string(k));
  }
  cases.push_back(big);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 60));
    syntax::Tree one = ParseOrFail(c.source + "\n");
    syntax::Tree all = ParseOrFail(c.source + "\n");
    Rule oneRule = FirstRule(one);
    Rule allRule = FirstRule(all);
    auto node = [](syntax::Tree& t, const std::string& v) -> Expr* {
      if (!v.starts_with('='))
        return getLabelStringExpr(t.arena(), v, kPkg);
      return syntax::NewIdent(t.arena(), {}, t.arena().Str(v.substr(1)));
    };
    std::vector<Expr*> nodes;
    for (const std::string& v : c.values) {
      AddValueToListAttribute(one.arena(), oneRule, c.attr, kPkg, node(one, v), {});
      nodes.push_back(node(all, v));
    }
    AddValuesToListAttribute(all.arena(), allRule, c.attr, kPkg, nodes, {});
    EXPECT_EQ(RenderStmts(all->Stmt), RenderStmts(one->Stmt));
  }
}

// 100,000 values added to one list take memory in proportion to their number: the child that
// adds them runs under an address-space limit that copying the list once per value would pass
// many times over.
TEST(AddValuesToListAttributeTest, HundredThousandValuesInLinearMemory) {
  constexpr int kValues = 100000;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
#ifndef QUENDEL_TEST_ASAN
    // AddressSanitizer's shadow memory cannot live under a limit on address space; the bound on
    // the arena's bytes below holds there all the same.
    const rlimit limit = {size_t{1} << 30, size_t{1} << 30};  // 1 GiB of address space
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(90);
#endif
    try {
      syntax::Tree tree = ParseOrFail("foo(name = \"x\", deps = [\":seed\"])\n");
      Rule rule = FirstRule(tree);
      std::vector<Expr*> nodes;
      nodes.reserve(kValues);
      for (int i = kValues; i > 0; --i)  // in reverse order: each lands at the list's front
        nodes.push_back(getLabelStringExpr(tree.arena(), ":v" + std::to_string(i), kPkg));
      const size_t before = tree.arena().BytesUsed();
      AddValuesToListAttribute(tree.arena(), rule, "deps", kPkg, nodes, {});
      const size_t used = tree.arena().BytesUsed() - before;
      auto* list = syntax::As<ListExpr>(rule.Attr("deps"));
      if (list == nullptr || list->List.size() != kValues + 1)
        _exit(91);
      // The list's storage, and no copy of it per value.
      if (used > 4 * sizeof(Expr*) * (kValues + 1))
        _exit(92);
    } catch (const std::bad_alloc&) {
      _exit(93);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "90: no limit, 91: wrong list, 92: memory beyond the "
                                       "list's storage, 93: out of memory";
}

TEST(AddValueToListAttributeTest, EditsTheNamedVariableInstead) {
  syntax::Tree tree = ParseOrFail("COMMON_DEPS = [\":a\"]\nfoo(deps = COMMON_DEPS)\n");
  Rule rule(tree.get(), syntax::As<CallExpr>(tree->Stmt[1]));
  // The map leads from the variable's name to its assignment node in the same tree, which is how
  // an edit asked of the rule can reach the first statement.
  const VarMap vars = {{"COMMON_DEPS", syntax::As<AssignExpr>(tree->Stmt[0])}};
  AddValueToListAttribute(tree.arena(), rule, "deps", kPkg,
                          getLabelStringExpr(tree.arena(), ":b", kPkg), vars);
  EXPECT_EQ(RenderStmts(tree->Stmt), "COMMON_DEPS = [\":a\", \":b\"]; foo(deps = COMMON_DEPS)");
  // Without the variable map the rule's own value grows.
  AddValueToListAttribute(tree.arena(), rule, "deps", kPkg,
                          getLabelStringExpr(tree.arena(), ":c", kPkg), {});
  // The ":b" from the first edit is still in the variable because both edits run on one tree. The
  // reference to COMMON_DEPS is kept and the new list is joined to it with "+".
  EXPECT_EQ(RenderStmts(tree->Stmt),
            "COMMON_DEPS = [\":a\", \":b\"]; foo(deps = COMMON_DEPS + [\":c\"])");
}

TEST(AddValueToListTest, NoOldValueGivesAOneElementList) {
  syntax::Tree tree = syntax::NewTree();
  auto* v = getLabelStringExpr(tree.arena(), ":a", kPkg);
  // A null old value stands for an attribute that is not set.
  EXPECT_EQ(Render(AddValueToList(tree.arena(), nullptr, kPkg, v, true)), "[\":a\"]");
}

TEST(ListAttributeDeleteTest, RemovesFromPlainAndSelectLists) {
  struct Case {
    std::string_view source;
    std::string_view item;
    bool deleteWithComments;
    std::string_view want;     // the rule afterwards
    std::string_view deleted;  // the removed node
  };
  // The first case removes ":a" from both lists but keeps the attribute, since the value is still
  // a concatenation and not a bare empty list. In the second, ":a" and "//pkg:a" are the same
  // label, so both go, and the later one is the node returned. The item may also be given with its
  // quotes.
  const std::vector<Case> cases = {
      {"foo(deps = [\":a\"] + select({\"//c:x\": [\":a\", \":b\"]}))", ":a", true,
       "foo(deps = [] + select({\"//c:x\": [\":b\"]}))", "\":a\""},
      {"foo(deps = [\":a\", \":b\", \"//pkg:a\"])", "//pkg:a", true, "foo(deps = [\":b\"])",
       "\"//pkg:a\""},
      {"foo(deps = [\":a\", \":b\"])", "\":a\"", true, "foo(deps = [\":b\"])", "\":a\""},
      // Left an empty list literal: the attribute goes.
      {"foo(name = \"n\", deps = [\":a\"])", ":a", true, "foo(name = \"n\")", "\":a\""},
      {"foo(deps = [\":a\"])", ":zz", true, "foo(deps = [\":a\"])", "nil"},
      {"foo(deps = [])", ":zz", true, "foo(deps = [])", "nil"},  // nothing removed: stays
      {"foo(name = \"n\")", ":a", true, "foo(name = \"n\")", "nil"},
      // With commented-item deletion off, items with comments before or beside them stay.
      {"foo(deps = [\n    \":a\",  # Keep.\n    \":b\",\n])", ":a", false,
       "foo(deps = [\":a\", \":b\"])", "nil"},
      {"foo(deps = [\n    # Keep.\n    \":a\",\n    \":b\",\n])", ":a", false,
       "foo(deps = [\":a\", \":b\"])", "nil"},
      {"foo(deps = [\n    \":a\",  # Gone.\n    \":b\",\n])", ":a", true, "foo(deps = [\":b\"])",
       "\":a\""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    testutil::ScopedSwitches sw(true, c.deleteWithComments);
    syntax::Tree tree = ParseOrFail(std::string(c.source) + "\n");
    Rule rule = FirstRule(tree);
    StringExpr* deleted = ListAttributeDelete(tree.arena(), rule, "deps", c.item, kPkg);
    // Comments attached to list items do not appear in this rendering, so the cases with comments
    // show only whether the item itself stayed.
    EXPECT_EQ(RenderStmts(tree->Stmt), c.want);
    EXPECT_EQ(Render(deleted), c.deleted);
  }
}

TEST(ListReplaceTest, ReplacesInEveryListKeepingComments) {
  struct Case {
    std::string_view expr;
    std::string_view oldValue;
    std::string_view newValue;
    bool shorten;
    std::string_view want;
    bool changed;
  };
  // The old value is matched as a label: ":a" also replaces "//pkg:a" inside the select. The new
  // one is written as ":n" or "//pkg:n" depending on the shortening switch.
  const std::vector<Case> cases = {
      {"[\":a\", \":b\"] + select({\"//c:x\": [\"//pkg:a\"]})", ":a", "//pkg:n", true,
       "[\":n\", \":b\"] + select({\"//c:x\": [\":n\"]})", true},
      {"[\":a\"]", ":a", "//pkg:n", false, "[\"//pkg:n\"]", true},
      {"[\":a\"]", ":zz", ":n", true, "[\":a\"]", false},
      {"\":a\"", ":a", ":n", true, "\":a\"", false},  // a lone string is no list
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    testutil::ScopedSwitches sw(c.shorten, true);
    syntax::Tree tree = ParseOrFail("x = " + std::string(c.expr) + "\n");
    Expr* v = valueOf(tree);
    EXPECT_EQ(ListReplace(tree.arena(), v, c.oldValue, c.newValue, kPkg), c.changed);
    EXPECT_EQ(Render(v), c.want);
  }

  // Rendering leaves out an item's comments, so whether they survive a replacement has to be read
  // from the node. The list spans lines to give the element a suffix comment of its own.
  syntax::Tree tree = ParseOrFail("x = [\n    \":a\",  # Note.\n]\n");
  Expr* v = valueOf(tree);
  ASSERT_TRUE(ListReplace(tree.arena(), v, ":a", ":b", kPkg));
  // The element is fetched after the replacement, so this is the node now in the list, whether or
  // not it is the one that was parsed.
  const Expr* item = syntax::As<ListExpr>(v)->List[0];
  ASSERT_EQ(item->Comments.Suffix().size(), 1u);
  EXPECT_EQ(item->Comments.Suffix()[0].Token, "# Note.");
}

TEST(StringSubstituteTest, ReplacesTheFirstMatch) {
  struct Case {
    std::string_view text;
    std::string_view regexp;
    std::string_view tmpl;
    std::string_view want;
    bool matched;
  };
  // In "foo/boo" the first match of o+ is the "oo" after "f"; it becomes "0" and the text around
  // it is kept, giving "f0/boo". Groups can be named by number or name, with or without braces,
  // and "$$" yields a single "$".
  const std::vector<Case> cases = {
      {"foo/boo", "o+", "0", "f0/boo", true},  // only the first match
      {"abc", "x", "y", "abc", false},
      {"a-b", "(\\w)-(\\w)", "$2-$1", "b-a", true},
      {"a-b", "(\\w)-(\\w)", "${2}x${1}", "bxa", true},
      {"a-b", "(?P<l>\\w)-(?P<r>\\w)", "${r}$l", "ba", true},
      {"ab", "a", "$$", "$b", true},
      {"ab", "(a)", "[$9]", "[]b", true},  // a group that does not exist expands to nothing
      {"ab", "a", "x$", "x$b", true},      // a "$" that starts no reference stays
      {"//old/pkg:t", "^//old/(.*)$", "//new/$1", "//new/pkg:t", true},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.regexp);
    re2::RE2 re(c.regexp);
    ASSERT_TRUE(re.ok());
    // Without a match the text comes back unchanged with a false flag, so callers can tell that
    // from a match whose replacement equals the original.
    auto [text, matched] = stringSubstitute(c.text, re, c.tmpl);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(matched, c.matched);
  }
}

TEST(ListSubstituteTest, SubstitutesInEveryListWithoutShortening) {
  struct Case {
    std::string_view expr;
    std::string_view regexp;
    std::string_view tmpl;
    std::string_view want;
    bool changed;
  };
  // One matching element is enough to report a change: "b.h" stays while both .cc names are
  // rewritten, also inside the select. The second case keeps "//pkg:a" in full, where a
  // replacement through getLabelStringExpr could shorten it to ":a". X is not a string and is
  // passed over.
  const std::vector<Case> cases = {
      {"[\"a.cc\", \"b.h\"] + select({\"//c\": [\"c.cc\"]})", "^(.*)\\.cc$", "${1}.cpp",
       "[\"a.cpp\", \"b.h\"] + select({\"//c\": [\"c.cpp\"]})", true},
      {"[\":a\"]", "^:(.*)$", "//pkg:$1", "[\"//pkg:a\"]", true},
      {"[\":a\", X]", "^z", "y", "[\":a\", X]", false},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    syntax::Tree tree = ParseOrFail("x = " + std::string(c.expr) + "\n");
    Expr* v = valueOf(tree);
    re2::RE2 re(c.regexp);
    ASSERT_TRUE(re.ok());
    // The substitution edits the lists under v, so the same value is rendered next, also when
    // false is expected, to show that nothing moved.
    EXPECT_EQ(ListSubstitute(tree.arena(), v, re, c.tmpl), c.changed);
    EXPECT_EQ(Render(v), c.want);
  }
}

}  // namespace
}  // namespace quendel::edit
