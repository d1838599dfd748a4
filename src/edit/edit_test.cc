// Tests of finding rules, the package declaration and exported files, and placing new rules.
#include "edit/edit.h"

#include <vector>

#include <gtest/gtest.h>

#include "edit/edit_test_util.h"
#include "reader/parse.h"

namespace quendel::edit {
namespace {

// Returns a new call kind(name = "name") in the arena.
CallExpr* newRuleCall(Arena& a, std::string_view kind, std::string_view name) {
  auto* fn = a.New<syntax::Ident>();
  fn->Name = kind;
  auto* key = a.New<syntax::Ident>();
  key->Name = "name";
  auto* value = a.New<StringExpr>();
  value->Value = name;
  auto* attr = a.New<AssignExpr>();
  attr->LHS = key;
  attr->Op = "=";
  attr->RHS = value;
  auto* call = a.New<CallExpr>();
  call->X = fn;
  call->List.push_back(a, attr);
  return call;
}

TEST(PackageDeclarationTest, FindsOrInsertsAfterTheHeader) {
  struct Case {
    std::string_view source;
    std::string_view want;  // statements afterwards
  };
  const std::vector<Case> cases = {
      // Docstring, loads and comment blocks stay above the new declaration.
      {"\"\"\"Doc.\"\"\"\n\nload(\":a.tvl\", \"a\")\nload(\":b.tvl\", \"b\")\n\n# Notes.\n\n"
       "foo(name = \"x\")\n",
       "\"\"\"Doc.\"\"\"; load(\":a.tvl\", a); load(\":b.tvl\", b); # Notes.; package(); "
       "foo(name = \"x\")"},
      {"workspace(name = \"w\")\nfoo()\n", "workspace(name = \"w\"); package(); foo()"},
      {"foo()\n", "package(); foo()"},
      // Only header statements: the declaration goes last.
      {"load(\":a.tvl\", \"a\")\n", "load(\":a.tvl\", a); package()"},
      {"", "package()"},
      // An existing declaration is returned as it is, wherever it stands.
      {"foo()\npackage(x = 1)\n", "foo(); package(x = 1)"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree tree = testutil::ParseOrFail(c.source);
    Rule r = PackageDeclaration(tree.get());
    EXPECT_EQ(r.Kind(), "package");
    EXPECT_EQ(testutil::RenderStmts(tree->Stmt), c.want);
    // Asking again finds the same call instead of adding another.
    EXPECT_EQ(PackageDeclaration(tree.get()).Call, r.Call);
    EXPECT_EQ(testutil::RenderStmts(tree->Stmt), c.want);
  }
}

TEST(PackageDeclarationTest, NewDeclarationPrintsAsEmptyCall) {
  syntax::Tree tree = testutil::ParseOrFail("foo()\n");
  PackageDeclaration(tree.get());
  EXPECT_EQ(printer::FormatString(tree.get()), "package()\n\nfoo()\n");
}

TEST(IndexOfRuleByNameTest, SelectsByNameLineAndPackage) {
  const std::string_view source =
      "load(\":a.tvl\", \"a\")\n"                                  // line 1
      "foo(name = \"x\")\n"                                        // line 2
      "y = bar(name = \"y\")\n"                                    // line 3
      "package(default_visibility = [\"//visibility:public\"])\n"  // line 4
      "baz(\n"                                                     // line 5
      "    name = \"z\",\n"                                        // line 6
      ")\n";
  struct Case {
    std::string_view name;
    int want;
  };
  const std::vector<Case> cases = {
      {"x", 1},       {"y", 2},  // a call on the right of an assignment
      {"z", 4},       {"%2", 1},
      {"%5", 4},      {"%6", -1},  // a line inside the arguments, not the callee's
      {"%1", -1},                  // a load is no rule
      {"%", -1},      {"%2x", -1},
      {"__pkg__", 3}, {"nope", -1},
  };
  ASSERT_FALSE(cases.empty());
  syntax::Tree tree = testutil::ParseOrFail(source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedRule found = IndexOfRuleByName(tree.get(), c.name);
    EXPECT_EQ(found.Index, c.want);
    ASSERT_EQ(found.Rule.has_value(), c.want >= 0);
    if (c.want >= 0) {
      Expr* stmt = tree->Stmt[static_cast<size_t>(c.want)];
      if (auto* assign = syntax::As<AssignExpr>(stmt))
        stmt = assign->RHS;
      EXPECT_EQ(found.Rule->Call, stmt);
    }
  }
}

TEST(IndexOfRuleByNameTest, FindsTheImplicitlyNamedRule) {
  syntax::Tree tree =
      testutil::ParseOrFail("load(\":a.tvl\", \"a\")\nfoo_library()\n", "p/foo/BUILD");
  EXPECT_EQ(IndexOfRuleByName(tree.get(), "foo").Index, 1);
}

TEST(FindRuleByNameTest, PkgCreatesTheDeclaration) {
  syntax::Tree tree = testutil::ParseOrFail("foo(name = \"x\")\n");
  std::optional<Rule> pkg = FindRuleByName(tree.get(), "__pkg__");
  ASSERT_TRUE(pkg.has_value());
  EXPECT_EQ(pkg->Kind(), "package");
  EXPECT_EQ(testutil::RenderStmts(tree->Stmt), "package(); foo(name = \"x\")");

  std::optional<Rule> x = FindRuleByName(tree.get(), "x");
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->Kind(), "foo");
  EXPECT_FALSE(FindRuleByName(tree.get(), "nope").has_value());
}

TEST(FindExportedFileTest, MatchesALabelInThePlainListsOfTheFirstArgument) {
  syntax::Tree tree = testutil::ParseOrFail(
      "exports_files()\n"
      "exports_files([\"a.txt\", \"b.txt\"])\n"
      "exports_files([\"c.txt\"] + [\"d.txt\"], visibility = [\"e.txt\"])\n");
  struct Case {
    std::string_view name;
    int want;  // statement index, -1 for none
  };
  const std::vector<Case> cases = {
      {"b.txt", 1}, {"d.txt", 2}, {":c.txt", 2}, {"e.txt", -1}, {"f.txt", -1},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Rule> r = FindExportedFile(tree.get(), c.name);
    ASSERT_EQ(r.has_value(), c.want >= 0);
    if (r.has_value()) {
      EXPECT_EQ(r->Call, tree->Stmt[static_cast<size_t>(c.want)]);
    }
  }
}

TEST(InsertAfterLastOfSameKindTest, PlacesTheNewCall) {
  struct Case {
    std::string_view source;
    std::string_view kind;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"foo(name = \"a\")\nbar(name = \"b\")\nfoo(name = \"c\")\nbaz()\n", "foo",
       "foo(name = \"a\"); bar(name = \"b\"); foo(name = \"c\"); foo(name = \"n\"); baz()"},
      // No call of the kind: after the last statement that is not a comment block.
      {"foo(name = \"a\")\n\n# Trailing.\n", "qux",
       "foo(name = \"a\"); qux(name = \"n\"); # Trailing."},
      {"# Only a comment.\n", "qux", "qux(name = \"n\"); # Only a comment."},
      {"", "qux", "qux(name = \"n\")"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree tree = testutil::ParseOrFail(c.source);
    const std::string before = testutil::RenderStmts(tree->Stmt);
    Slice<Expr*> out =
        InsertAfterLastOfSameKind(tree.arena(), tree->Stmt, newRuleCall(tree.arena(), c.kind, "n"));
    EXPECT_EQ(testutil::RenderStmts(out), c.want);
    EXPECT_EQ(testutil::RenderStmts(tree->Stmt), before);  // a new list; the file is untouched
  }
}

}  // namespace
}  // namespace quendel::edit
