// Tests of the printer: layouts of trees built by code (no positions, no hints), which only code
// can produce: precedence parentheses, elif chains with comments, load symbols, internal failures.
#include "printer/print.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "reader/parse.h"
#include "testing/golden.h"
#include "testing/tree_builder.h"

namespace quendel::printer {

using namespace syntax;
using namespace reader;
namespace {

// Small builders for trees made by code: every position is zero.
using Builder = quendel::testing::TreeBuilder;

TEST(PrintTest, FormatStringOfNullIsEmpty) {
  EXPECT_EQ(FormatString(nullptr), "");
}

// The cases fix when a child gets parentheses: when its operator binds looser than its parent's,
// and on the right also when both bind equally. So a - (b - c) keeps its parentheses, since
// dropping them would regroup it as (a - b) - c, while (a - b) - c prints as a - b - c. A unary
// operator under another one is parenthesized too. "is" has precedence 0, so it needs parentheses
// as an assigned value but not as a call argument, which seq prints at kPrecLow.
TEST(PrintTest, PrecedenceParentheses) {
  Builder b;
  struct Case {
    Expr* e;
    std::string want;
  };
  const Case cases[] = {
      {b.bin(b.bin(b.id("a"), "+", b.id("b")), "*", b.id("c")), "(a + b) * c"},
      {b.bin(b.id("a"), "-", b.bin(b.id("b"), "-", b.id("c"))), "a - (b - c)"},
      {b.bin(b.bin(b.id("a"), "-", b.id("b")), "-", b.id("c")), "a - b - c"},
      {b.bin(b.id("a"), "or", b.bin(b.id("b"), "and", b.id("c"))), "a or b and c"},
      {b.bin(b.bin(b.id("a"), "or", b.id("b")), "and", b.id("c")), "(a or b) and c"},
      {b.un("-", b.bin(b.id("a"), "+", b.id("b"))), "-(a + b)"},
      {b.un("-", b.un("-", b.id("x"))), "-(-x)"},
      {b.un("not", b.un("not", b.id("x"))), "not (not x)"},
      {b.assign(b.id("x"), b.bin(b.id("a"), "is", b.id("b"))), "x = (a is b)"},
      {b.call("f", {b.bin(b.id("a"), "is", b.id("b"))}), "f(a is b)"},
      {b.bin(b.id("a"), "|", b.bin(b.id("b"), "<<", b.id("c"))), "a | b << c"},
      {b.bin(b.bin(b.id("a"), "|", b.id("b")), "&", b.id("c")), "(a | b) & c"},
      {b.bin(b.id("a"), "not in", b.bin(b.id("b"), "//", b.id("c"))), "a not in b // c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatString(c.e), c.want);
}

// A larger number binds tighter, and operators on one level share a number, which is what makes
// the equal-precedence rule above work. "is" and "is not" give 0, below "or" at 4, so they rank
// under every other operator listed here.
TEST(PrintTest, OperatorPrecedenceTable) {
  struct Case {
    std::string_view op;
    int want;
  };
  const Case cases[] = {{"or", 4}, {"and", 5}, {"in", 6},  {"not in", 6}, {"<", 6},     {">", 6},
                        {"==", 6}, {"!=", 6},  {"<=", 6},  {">=", 6},     {"|", 7},     {"^", 8},
                        {"&", 9},  {"<<", 10}, {">>", 10}, {"+", 11},     {"-", 11},    {"*", 12},
                        {"/", 12}, {"//", 12}, {"%", 12},  {"is", 0},     {"is not", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(OpPrecedence(c.op), c.want) << c.op;
}

TEST(PrintTest, CodeBuiltSequencesAtTopLevelOfBuildFile) {
  Builder b;
  // The count rule at level 0 of a declarative file decides here: useCompactMode wants fewer than
  // two items for one line, so two arguments are split unless ForceCompact is set.
  CallExpr* two = b.call("foo", {b.id("a"), b.id("b")});
  EXPECT_EQ(FormatString(two), "foo(\n    a,\n    b,\n)");
  two->ForceCompact = true;
  EXPECT_EQ(FormatString(two), "foo(a, b)");
  // One argument passes the count < 2 test and stays on one line; ForceMultiLine is checked first
  // and overrides that.
  CallExpr* one = b.call("foo", {b.id("a")});
  EXPECT_EQ(FormatString(one), "foo(a)");
  one->ForceMultiLine = true;
  EXPECT_EQ(FormatString(one), "foo(\n    a,\n)");
  // A last *args argument takes no trailing comma.
  CallExpr* star = b.call("foo", {b.id("a"), b.un("*", b.id("args"))});
  EXPECT_EQ(FormatString(star), "foo(\n    a,\n    *args\n)");
}

TEST(PrintTest, CodeBuiltSequencesInExtensionFile) {
  Builder b;
  // This file type avoids the declarative count rule, under which three items would be split.
  // useCompactMode then compares source lines, and as every line is zero it ends with known still
  // false and follows the hint alone.
  b.tree()->Type = FileTypeTvl;
  ListExpr* l = b.listExpr({b.id("a"), b.id("b"), b.id("c")});
  b.tree()->Stmt.push_back(b.a(), b.assign(b.id("x"), l));
  // Without any known line a sequence is compact unless its multi-line hint is set.
  EXPECT_EQ(FormatString(b.tree().get()), "x = [a, b, c]\n");
  l->ForceMultiLine = true;
  EXPECT_EQ(FormatString(b.tree().get()), "x = [\n    a,\n    b,\n    c,\n]\n");
}

// An if that is the sole statement of the else branch prints as elif, a form with no place for a
// comment of its own. One tree is changed step by step, so the Before list is cleared ahead of the
// last step to show that the comment on the else is enough by itself to keep the nested form.
TEST(PrintTest, ElifWithCommentsBecomesNestedIf) {
  Builder b;
  b.tree()->Type = FileTypeTvl;
  auto* inner = b.a().New<IfStmt>();
  inner->Cond = b.id("b");
  inner->True.push_back(b.a(), b.id("y"));
  auto* outer = b.a().New<IfStmt>();
  outer->Cond = b.id("a");
  outer->True.push_back(b.a(), b.id("x"));
  outer->False.push_back(b.a(), inner);
  b.tree()->Stmt.push_back(b.a(), outer);
  EXPECT_EQ(FormatString(b.tree().get()), "if a:\n    x\nelif b:\n    y\n");

  // The comment has to stand on a line directly above the inner if, which is possible only inside
  // an else block.
  inner->Comments.Mut(b.a()).Before.push_back(b.a(), b.comment("# about b"));
  EXPECT_EQ(FormatString(b.tree().get()),
            "if a:\n    x\nelse:\n    # about b\n    if b:\n        y\n");

  // A comment after "else:" also keeps the nested form and follows the colon.
  inner->Comments.Mut(b.a()).Before.clear();
  outer->ElsePos.Comments.Mut(b.a()).Suffix.push_back(b.a(), b.comment("# other"));
  EXPECT_EQ(FormatString(b.tree().get()), "if a:\n    x\nelse:  # other\n    if b:\n        y\n");
}

TEST(PrintTest, LoadSymbols) {
  Builder b;
  auto* l = b.a().New<LoadStmt>();
  l->Module = b.str("//m:defs.tvl");
  // From and To are parallel lists. The same identifier in both gives the short form "a"; local
  // name b with loaded name c gives b = "c".
  Ident* a = b.id("a");
  l->From.push_back(b.a(), a);
  l->To.push_back(b.a(), a);
  l->From.push_back(b.a(), b.id("c"));
  l->To.push_back(b.a(), b.id("b"));
  l->ForceCompact = true;
  EXPECT_EQ(FormatString(l), "load(\"//m:defs.tvl\", \"a\", b = \"c\")");
  // In Load mode the item count and the hints decide whatever the file type is, so clearing
  // ForceCompact is enough to put each argument on its own line.
  l->ForceCompact = false;
  EXPECT_EQ(FormatString(l), "load(\n    \"//m:defs.tvl\",\n    \"a\",\n    b = \"c\",\n)");
}

// Suffix comments wait until the line ends. The first follows the code after two spaces, with its
// surrounding blanks trimmed; the second cannot share that line and gets its own.
TEST(PrintTest, SuffixCommentsFlushAtLineEnd) {
  Builder b;
  Expr* x = b.assign(b.id("x"), b.id("y"));
  x->Comments.Mut(b.a()).Suffix.push_back(b.a(), b.comment("  # one  "));
  x->Comments.Mut(b.a()).Suffix.push_back(b.a(), b.comment("# two"));
  b.tree()->Stmt.push_back(b.a(), x);
  EXPECT_EQ(FormatString(b.tree().get()), "x = y  # one\n# two\n");
}

// The callee's comment is still waiting when the bracket opens, and written right there it would
// swallow the arguments. seq breaks the line first and writes margin_ - 2 = 2 spaces; the two that
// precede a suffix comment bring it to the items' indent of 4.
TEST(PrintTest, PendingCommentsMoveInsideBrackets) {
  Builder b;
  CallExpr* c = b.call("foo", {b.id("a"), b.id("b")});
  c->X->Comments.Mut(b.a()).Suffix.push_back(b.a(), b.comment("# c"));
  EXPECT_EQ(FormatString(c), "foo(\n    # c\n    a,\n    b,\n)");
}

// seq does not raise depth_ for a tuple without brackets, so the break that LineBreak asks for
// after the plus needs a backslash to stay one statement.
TEST(PrintTest, BareTupleKeepsContinuationOutsideBrackets) {
  Builder b;
  BinaryExpr* sum = b.bin(b.id("a"), "+", b.id("b"));
  sum->LineBreak = true;
  auto* t = b.a().New<TupleExpr>();
  t->NoBrackets = true;
  t->ForceCompact = true;
  t->List = Slice<Expr*>::From(b.a(), {sum, b.id("c")});
  EXPECT_EQ(FormatString(b.assign(b.id("x"), t)), "x = a + \\\n    b, c");
}

// Both colons must appear although To is null and no colon position is set; with a single one, k
// would read back as the end of the slice instead of its step.
TEST(PrintTest, SliceStepWithoutColonPosition) {
  Builder b;
  auto* s = b.a().New<SliceExpr>();
  s->X = b.id("x");
  s->From = b.id("i");
  s->Step = b.id("k");
  EXPECT_EQ(FormatString(s), "x[i::k]");
}

TEST(PrintTest, IsMultiLine) {
  Builder b;
  Ident* x = b.id("x");
  x->NamePos = {2, 1, 4};
  EXPECT_FALSE(IsMultiLine(x));
  ListExpr* l = b.listExpr({x});
  l->Start = {1, 5, 4};
  l->End.Pos = {3, 1, 12};
  EXPECT_TRUE(IsMultiLine(l));
  EXPECT_FALSE(IsMultiLine(b.id("y")));  // unknown span end
}

// Each list holds one item, so no level breaks the line and the result is exactly the brackets
// around x. Printing has to cope with 1000 nested levels.
TEST(PrintTest, DeepNestingPrints) {
  Builder b;
  Expr* e = b.id("x");
  const int kDepth = 1000;
  for (int i = 0; i < kDepth; ++i)
    e = b.listExpr({e});
  std::string s = FormatString(e);
  EXPECT_EQ(s, std::string(kDepth, '[') + "x" + std::string(kDepth, ']'));
}

// EXPECT_DEATH runs the statement in a child process and matches its error output against a
// regular expression, hence the escaped asterisks. The second case passes a bare identifier where
// the type parameters must be a list.
TEST(PrintDeathTest, UnknownKindsStopTheProcess) {
  Builder b;
  auto* fn = b.a().New<Function>();
  EXPECT_DEATH(FormatString(fn), "printer: unexpected type \\*build.Function");
  auto* d = b.a().New<DefStmt>();
  d->Name = "f";
  d->TypeParams = b.id("T");
  EXPECT_DEATH(FormatString(d), "printer: expected ListExpr for type params, got \\*build.Ident");
}

}  // namespace
}  // namespace quendel::printer
