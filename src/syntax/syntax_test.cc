#include "syntax/syntax.h"

#include <vector>

#include <gtest/gtest.h>

#include "reader/parse.h"

namespace quendel::syntax {
namespace {

TEST(PositionTest, AddAdvancesOverText) {
  struct Case {
    std::string_view text;
    Position want;
  };
  // Expected values count from the start {3, 5, 40} used below. The nonzero column shows whether a
  // line break resets it: "a\n\n" must give column 1, while "ab" without a break would give 7.
  const Case cases[] = {
      {"ab\ncd", {.Line = 4, .LineRune = 3, .Byte = 45}},
      {"\xc3\xa9", {.Line = 3, .LineRune = 6, .Byte = 42}},  // one two-byte character
      {"\xff"
       "a",
       {.Line = 3, .LineRune = 7, .Byte = 42}},  // an invalid byte is one character
      {"a\n\n", {.Line = 5, .LineRune = 1, .Byte = 43}},
      {"", {.Line = 3, .LineRune = 5, .Byte = 40}},
      // Long texts, where a line break or a multibyte character may sit anywhere in a word of
      // eight bytes.
      {"abcdefghijklmnopq", {.Line = 3, .LineRune = 22, .Byte = 57}},
      {"abcdefg\nhijklmnopq", {.Line = 4, .LineRune = 11, .Byte = 58}},
      {"abcdefghijklmnop\n", {.Line = 4, .LineRune = 1, .Byte = 57}},
      {"abc\xc3\xa9"
       "defghijkl",
       {.Line = 3, .LineRune = 18, .Byte = 54}},
      {"\n\nabcdefghijk\xe2\x82\xac", {.Line = 5, .LineRune = 13, .Byte = 56}},
  };
  for (const Case& c : cases) {
    // Names the text in a failure message, since all the cases share one expectation.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(add({.Line = 3, .LineRune = 5, .Byte = 40}, c.text), c.want);
  }
}

// Positions advance over text as the lexer counts columns: a byte that does not start a valid
// UTF-8 sequence (overlong forms, surrogates and values above U+10FFFF included) is one character.
TEST(PositionTest, AddCountsEveryByteOfAnInvalidSequence) {
  struct Case {
    std::string_view text;
    int32_t want;  // LineRune after the text, from column 1
  };
  const Case cases[] = {
      {"\xe2\x82\xac", 2},      // one character
      {"\xc0\x80", 3},          // overlong
      {"\xe0\x80\x80", 4},      // overlong
      {"\xed\xa0\x80", 4},      // a surrogate
      {"\xf4\x90\x80\x80", 5},  // above U+10FFFF
      {"\xe2\x82", 3},          // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(add({.Line = 1, .LineRune = 1, .Byte = 0}, c.text).LineRune, c.want);
  }
}

TEST(SpanTest, EmptyAndNonEmptyFile) {
  Tree t = NewTree();
  EXPECT_EQ(Span(t.get()).Start, (Position{1, 1, 0}));
  EXPECT_EQ(Span(t.get()).End, (Position{1, 1, 0}));
  auto* id = t.arena().New<Ident>();
  id->NamePos = {2, 1, 5};
  id->Name = "abc";
  // The statement begins at {2, 1, 5}, and its three letters move the end to {2, 4, 8}. The start
  // of the file is nevertheless expected to be zero.
  t->Stmt.push_back(t.arena(), id);
  EXPECT_EQ(Span(t.get()).Start, Position{});
  EXPECT_EQ(Span(t.get()).End, (Position{2, 4, 8}));
}

TEST(SpanTest, SpecialEnds) {
  Tree t = NewTree();
  Arena& a = t.arena();
  auto* ret = a.New<ReturnStmt>();
  ret->Return = {1, 5, 4};
  EXPECT_EQ(Span(ret).End, (Position{1, 11, 10}));

  auto* star = a.New<UnaryExpr>();
  star->OpStart = {1, 3, 2};
  star->Op = "*";
  EXPECT_EQ(Span(star).Start, Span(star).End);

  // An if statement with an else branch ends where its else branch ends, even when that
  // branch ends with a comment block (which ends where it starts).
  auto* ifs = a.New<IfStmt>();
  ifs->If = {1, 1, 0};
  auto* x = a.New<Ident>();
  x->NamePos = {2, 5, 10};
  x->Name = "x";
  // The true branch ends at {2, 6, 11}, so the expectation below fails if SpanEnd picks the wrong
  // branch.
  ifs->True.push_back(a, x);
  auto* cb = a.New<CommentBlock>();
  cb->Start = {4, 5, 30};
  ifs->False.push_back(a, cb);
  EXPECT_EQ(Span(ifs).End, (Position{4, 5, 30}));
}

TEST(FileTest, Paths) {
  Tree t = NewTree();
  EXPECT_EQ(t->DisplayPath(), "<stdin>");
  t->Label = "BUILD";
  EXPECT_EQ(t->CanonicalPath(), "//BUILD");
  // Setting Pkg adds the package and a second slash; Path plays no part in the canonical form.
  t->Pkg = "a/b";
  EXPECT_EQ(t->CanonicalPath(), "//a/b/BUILD");
  t->Path = "a/b/BUILD";
  EXPECT_EQ(t->DisplayPath(), "a/b/BUILD");
}

TEST(CopyTest, ShallowCopySharesChildren) {
  Tree t = NewTree();
  Arena& a = t.arena();
  auto* call = a.New<CallExpr>();
  auto* arg = a.New<Ident>();
  call->List.push_back(a, arg);
  auto* c = As<CallExpr>(Copy(a, call));
  ASSERT_NE(c, nullptr);
  c->ForceCompact = true;
  EXPECT_FALSE(call->ForceCompact);
  ASSERT_EQ(c->List.size(), 1u);
  EXPECT_EQ(c->List[0], arg);
  // Growing the copy must leave the original at one element.
  c->List.push_back(a, a.New<Ident>());
  EXPECT_EQ(call->List.size(), 1u);
  // Both lists now have a second element. If they still shared storage, this later push would
  // overwrite the slot the copy had filled.
  call->List.push_back(a, a.New<Ident>());
  EXPECT_NE(call->List[1], c->List[1]);
}

TEST(AccessorTest, FailureMessagesNameTheKind) {
  Tree t = NewTree();
  Arena& a = t.arena();
  auto* typed = a.New<TypedIdent>();
  // A StringExpr is a non-null node of the wrong kind, so the message has to name it rather than
  // "<nil>".
  typed->Ident = a.New<StringExpr>();
  auto r = typed->GetIdent();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message,
            "expected *build.Ident for variable of typed identifier, got *build.StringExpr");
  auto* alias = a.New<TypeAliasStmt>();
  alias->Name = a.New<LiteralExpr>();
  auto r2 = alias->GetIdent();
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(r2.error().message,
            "expected *build.Ident for variable of a type alias, got *build.LiteralExpr");

  auto* assign = a.New<AssignExpr>();
  auto* id = a.New<Ident>();
  // The same typed node now holds a real Ident, so LHSIdent has to look through the TypedIdent to
  // find it.
  typed->Ident = id;
  assign->LHS = typed;
  EXPECT_EQ(assign->LHSIdent(), id);
  assign->LHS = a.New<DotExpr>();
  EXPECT_EQ(assign->LHSIdent(), nullptr);
}

TEST(ContainsCommentsTest, FindsTextInAnyCommentListIgnoringCase) {
  struct Case {
    std::string_view source;
    std::string_view text;
    bool want;
  };
  const std::vector<Case> cases = {
      {"# keep @Unused\nx = 1\n", "@unused", true},  // Before, capitals in the comment
      {"x = 1  # @unused\n", "@UNUSED", true},       // Suffix, capitals in the text
      {"x = 1  # nothing here\n", "@unused", false},
      {"x = 1\n", "@unused", false},            // no comments at all
      {"x = 1  # @unuse\n", "@unused", false},  // a prefix of the text is not enough
  };
  for (const Case& c : cases) {
    auto tree = reader::ParseDefault("f.tvl", c.source);
    ASSERT_TRUE(tree.ok()) << c.source;
    ASSERT_FALSE(tree.value()->Stmt.empty());
    EXPECT_EQ(ContainsComments(tree.value()->Stmt[0], c.text), c.want) << c.source;
  }
}

TEST(ContainsCommentsTest, ReadsAfterCommentsAndToleratesNull) {
  Tree tree = NewTree();
  Arena& a = tree.arena();
  auto* id = a.New<Ident>();
  id->Name = "x";
  EXPECT_FALSE(ContainsComments(id, "@unused"));
  id->Comments.Mut(a).After.push_back(a, Comment{{3, 1, 20}, "# Marked @UNUSED here"});
  EXPECT_TRUE(ContainsComments(id, "@unused"));
  EXPECT_FALSE(ContainsComments(nullptr, "@unused"));
}

TEST(IsCallOfTest, NamesTheCalleeIdentifierOnly) {
  struct Case {
    std::string_view source;
    bool want;
  };
  const Case cases[] = {
      {"glob([\"a\"])\n", true},
      {"x.glob()\n", false},  // a method call
      {"globs()\n", false},
      {"glob\n", false},  // not a call
  };
  for (const Case& c : cases) {
    auto tree = reader::ParseDefault("f.tvl", c.source);
    ASSERT_TRUE(tree.ok()) << c.source;
    EXPECT_EQ(IsCallOf(tree.value()->Stmt[0], "glob"), c.want) << c.source;
  }
  EXPECT_FALSE(IsCallOf(nullptr, "glob"));
}

}  // namespace
}  // namespace quendel::syntax
