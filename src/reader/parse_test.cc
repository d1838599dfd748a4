/*
 * Checks the reader by parsing short texts and comparing a one-line dump of each tree, so a single
 * expected string fixes node kinds, grouping, layout hints and comment attachment together. Most
 * tests are tables handed to one helper, and because a failed parse also becomes text, accepted
 * and rejected inputs stand side by side in a table. Positions, file types and paths are compared
 * directly on the parsed file or its error. The last test feeds nesting far beyond the reader's
 * limit and requires an error instead of a tree. No state passes between tests; every parse starts
 * from its own text.
 */
#include "reader/parse.h"

#include <string>

#include <gtest/gtest.h>

#include "syntax/walk.h"
#include "testing/dump.h"

namespace quendel::reader {

using namespace syntax;
namespace {

using quendel::testing::Dump;

// Returns the dump of the parsed file, or "error: " and the error text.
std::string parseDump(std::string_view src, std::string_view name = "x/BUILD") {
  // ParseBuild reads the text as a build file whatever the name says; the name matters here
  // because it opens each error message. The tables spell out the default name, as in "error:
  // x/BUILD:1:8: ...", so changing it breaks every error row.
  auto r = ParseBuild(name, src);
  if (!r.ok())
    return "error: " + r.error().Message();
  return Dump(r->get());
}

// One table row: a source text and the exact dump or error text it must give. Both are views, so
// rows are built from string literals, which outlive the test.
struct Case {
  std::string_view src;
  std::string_view want;
};

void runCases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    // Adds the source text to a failure report, since all rows fail at the same line below. EXPECT
    // instead of ASSERT lets the remaining rows run after a mismatch.
    SCOPED_TRACE(c.src);
    EXPECT_EQ(parseDump(c.src), c.want);
  }
}

// Fixes precedence and associativity by the nesting of the dump: "a - b - c" gives Binary(Binary(a
// - b) - c), so the left pair is built first. Some groupings differ from Python's and are pinned
// as they are: "is" takes "None or y" as its right operand, "not a == b" negates only a, and a
// chain of conditionals nests to the left. A lambda body ends at a comma, so "lambda: a, b" is a
// tuple of two.
TEST(ParseTest, Expressions) {
  const Case cases[] = {
      {"", "File[]"},
      {"x = 1", "File[Assign(Ident(x) = Literal(1))]"},
      {"f(a, b = c, *d, **e)",
       "File[Call(Ident(f) [Ident(a) Assign(Ident(b) = Ident(c)) Unary(* Ident(d)) "
       "Unary(** Ident(e))])]"},
      {"a.b.c", "File[Dot(Dot(Ident(a) b) c)]"},
      {"x[1]\nx[1:2]\nx[::3]",
       "File[Index(Ident(x) Literal(1)) Slice(Ident(x) Literal(1) Literal(2) nil) "
       "Slice(Ident(x) nil nil Literal(3))]"},
      {"1.5 + .5 + 1. + 1e-3",
       "File[Binary(Binary(Binary(Literal(1.5) + Literal(.5)) + Literal(1.)) + Literal(1e-3))]"},
      {"a - b - c", "File[Binary(Binary(Ident(a) - Ident(b)) - Ident(c))]"},
      {"a < b < c", "File[Binary(Binary(Ident(a) < Ident(b)) < Ident(c))]"},
      {"x is None or y", "File[Binary(Ident(x) is Binary(Ident(None) or Ident(y)))]"},
      {"x is not y", "File[Binary(Ident(x) is not Ident(y))]"},
      {"not a == b", "File[Binary(Unary(not Ident(a)) == Ident(b))]"},
      {"-x * y", "File[Binary(Unary(- Ident(x)) * Ident(y))]"},
      {"a not in b", "File[Binary(Ident(a) not in Ident(b))]"},
      {"a if b else c if d else e",
       "File[Cond(Cond(Ident(a) Ident(b) Ident(c)) Ident(d) Ident(e))]"},
      {"a or b and c", "File[Binary(Ident(a) or Binary(Ident(b) and Ident(c)))]"},
      {"a | b ^ c & d << e + f * g",
       "File[Binary(Ident(a) | Binary(Ident(b) ^ Binary(Ident(c) & Binary(Ident(d) << "
       "Binary(Ident(e) + Binary(Ident(f) * Ident(g)))))))]"},
      {"x = lambda: a, b",
       "File[Assign(Ident(x) = BareTuple/compact[Lambda([] [Ident(a)]) Ident(b)])]"},
      {"lambda: a or b", "File[Lambda([] [Binary(Ident(a) or Ident(b))])]"},
      {"lambda x, *y, **z: x",
       "File[Lambda([Ident(x) Unary(* Ident(y)) Unary(** Ident(z))] [Ident(x)])]"},
      {"(x)", "File[Paren(Ident(x))]"},
      {"(x,)", "File[Tuple[Ident(x)]]"},
      {"()", "File[Tuple[]]"},
      {"(a, b)", "File[Tuple/compact[Ident(a) Ident(b)]]"},
      {"x, y = y, x",
       "File[Assign(BareTuple/compact[Ident(x) Ident(y)] = BareTuple/compact[Ident(y) Ident(x)])]"},
      {"{}", "File[Dict([])]"},
      {"{1: 2}", "File[Dict([KV(Literal(1) Literal(2))])]"},
      {"{1, 2}", "File[Set[Literal(1) Literal(2)]]"},
      {"[x for x in y if z]", "File[ListComp(Ident(x) [For(Ident(x) Ident(y)) If(Ident(z))])]"},
      {"{k: v for k, v in d}",
       "File[DictComp(KV(Ident(k) Ident(v)) [For(BareTuple/compact[Ident(k) Ident(v)] Ident(d))])]"},
      {"x += 1", "File[Assign(Ident(x) += Literal(1))]"},
      {"x //= 1", "File[Assign(Ident(x) //= Literal(1))]"},
      {"r'a\\b'", "File[String(\"a\\\\b\")]"},
      {"\"\"\"doc\"\"\"", "File[String3(\"doc\")]"},
      {"...", "File[Ellipsis]"},
  };
  runCases(cases);
}

// Where surplus commas are dropped and where they are errors. Call arguments accept runs of commas
// before, between and after items, but at least one item must be there, so "f(,)" fails. Lists and
// dictionaries reject a leading comma and accept repeated ones later. A load accepts extra commas
// around its module name but not between symbols, and needs at least one symbol. A "syntax error
// near" position lies just after the offending token: in "[,a]" the comma is in column 2 and the
// error says 1:3.
TEST(ParseTest, LenientCommas) {
  const Case cases[] = {
      {"f(a,,b)", "File[Call/compact(Ident(f) [Ident(a) Ident(b)])]"},
      {"f(,a)", "File[Call(Ident(f) [Ident(a)])]"},
      {"f(a,,)", "File[Call(Ident(f) [Ident(a)])]"},
      {"[a,,b]", "File[List[Ident(a) Ident(b)]]"},
      {"{k: v,, k: w}", "File[Dict([KV(Ident(k) Ident(v)) KV(Ident(k) Ident(w))])]"},
      {"[,a]", "error: x/BUILD:1:3: syntax error near ,"},
      {"{,k: v}", "error: x/BUILD:1:3: syntax error near ,"},
      {"load(, \"a\", \"b\")", "File[Load/compact(String(\"a\") Ident(b)=Ident(b))]"},
      {"load(\"a\")", "error: x/BUILD:1:10: syntax error near )"},
      {"load(\"a\", \"b\", \"c\",)",
       "File[Load/compact(String(\"a\") Ident(b)=Ident(b) Ident(c)=Ident(c))]"},
      {"load(\"a\", \"b\",, \"c\")", "error: x/BUILD:1:20: syntax error near \"c\""},
      {"load(\"a\",, \"b\")", "File[Load/compact(String(\"a\") Ident(b)=Ident(b))]"},
      {"load(\"a\", x = \"y\")", "File[Load/compact(String(\"a\") Ident(x)=Ident(y))]"},
      {"[a,]", "File[List[Ident(a)]]"},
      {"[a,,]", "File[List[Ident(a)]]"},
      {"(a,,)", "File[Tuple[Ident(a)]]"},
      {"(a,,b)", "File[Tuple/compact[Ident(a) Ident(b)]]"},
      {"f(,,a,,b,,)", "File[Call/compact(Ident(f) [Ident(a) Ident(b)])]"},
      {"f(a = 1,, b = 2,)",
       "File[Call(Ident(f) [Assign(Ident(a) = Literal(1)) Assign(Ident(b) = Literal(2))])]"},
      {"f(,)", "error: x/BUILD:1:5: syntax error near )"},
      {"[a,,,", "error: x/BUILD:2:1: syntax error near EOF"},
  };
  runCases(cases);
}

// Covers statement forms and the words that are special only in context. "type" opens an alias, at
// top level only, while "kind" in the same place is a plain name and the next name is the error.
// One semicolon may end a line, a second may not. "**" is a prefix in arguments and parameters but
// no binary operator, so "2 ** 3" fails. An unexpected character is reported at its own column,
// 1:5 for "x = $", not after it.
TEST(ParseTest, Statements) {
  const Case cases[] = {
      {"x = 1; y = 2", "File[Assign(Ident(x) = Literal(1)) Assign(Ident(y) = Literal(2))]"},
      {"x = 1;", "File[Assign(Ident(x) = Literal(1))]"},
      {"x = 1;;", "error: x/BUILD:1:8: syntax error near ;"},
      {"a = b = c", "error: x/BUILD:1:8: syntax error near ="},
      {"2 ** 3", "error: x/BUILD:1:5: syntax error near **"},
      {"x: int", "File[Typed(Ident(x) Ident(int))]"},
      {"x: int = 1", "File[Assign(Typed(Ident(x) Ident(int)) = Literal(1))]"},
      {"def f[T](a: T, *, b = 1, **kw) -> T:\n  pass",
       "File[Def(f List[Ident(T)] [Typed(Ident(a) Ident(T)) Unary(* nil) Assign(Ident(b) = "
       "Literal(1)) Unary(** Ident(kw))] -> Ident(T) [Branch(pass)])]"},
      {"type Alias[T] = dict[str, T] | None",
       "File[TypeAlias(Ident(Alias) List[Ident(T)] Binary(TypeApp/compact(Ident(dict) "
       "[Ident(str) Ident(T)]) | Ident(None)))]"},
      {"kind Alias = int", "error: x/BUILD:1:11: syntax error near Alias"},
      {"foo bar", "error: x/BUILD:1:8: syntax error near bar"},
      {"type Alias\n", "error: x/BUILD:2:1: syntax error near \n"},
      {"  x = 1", "error: x/BUILD:1:3: syntax error near indent"},
      {"def f():\n  type T = int", "error: x/BUILD:2:3: syntax error: type alias not at top level"},
      {"for x in y:\n  pass\n", "File[ForStmt(Ident(x) Ident(y) [Branch(pass)])]"},
      {"return", "File[Return(nil)]"},
      {"x = cast(int, y)",
       "File[Assign(Ident(x) = Cast/compact(Ident(cast) [Ident(int) Ident(y)]))]"},
      {"isinstance(y, list[int])",
       "File[Isinstance(Ident(isinstance) [Ident(y) TypeApp(Ident(list) [Ident(int)])])]"},
      {"load = 1", "error: x/BUILD:1:7: syntax error near ="},
      {"f(x for x in y)", "error: x/BUILD:1:8: syntax error near for"},
      {"x = $", "error: x/BUILD:1:5: unexpected input character '$'"},
      {"a; b; c", "File[Ident(a) Ident(b) Ident(c)]"},
      {"a; b;\nc", "File[Ident(a) Ident(b) Ident(c)]"},
      {";", "error: x/BUILD:1:2: syntax error near ;"},
      {"f(a)(b)[0].c", "File[Dot(Index(Call(Call(Ident(f) [Ident(a)]) [Ident(b)]) Literal(0)) c)]"},
      {"\"a\".b(\"c\")[1:]",
       "File[Slice(Call(Dot(String(\"a\") b) [String(\"c\")]) Literal(1) nil nil)]"},
      {"[a][0]", "File[Index(List[Ident(a)] Literal(0))]"},
      {"for \"a\", b.c in d: pass",
       "File[ForStmt(BareTuple/compact[String(\"a\") Dot(Ident(b) c)] Ident(d) [Branch(pass)])]"},
  };
  runCases(cases);
}

TEST(ParseTest, IfChains) {
  std::string elif = parseDump("if a:\n  x\nelif b:\n  y\nelse:\n  z\n");
  std::string elseIf = parseDump("if a:\n  x\nelse if b:\n  y\nelse:\n  z\n");
  // The first comparison fixes the shape, an inner IfStmt as the only statement of the outer else
  // branch; the second then requires "else if" to give the same dump as "elif".
  EXPECT_EQ(elif,
            "File[IfStmt(Ident(a) [Ident(x)] else [IfStmt(Ident(b) [Ident(y)] else [Ident(z)])])]");
  EXPECT_EQ(elif, elseIf);
  // The dump shows no positions, so the tree is parsed again to look at them.
  auto r = ParseBuild("x/BUILD", "if a:\n  x\nelse if b:\n  y\n");
  ASSERT_TRUE(r.ok());
  auto* outer = As<IfStmt>(r->get()->Stmt[0]);
  // As gives null for a node of another kind, so the test must stop here before outer is
  // dereferenced.
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->ElsePos.Pos, (Position{3, 1, 10}));
  EXPECT_EQ(As<IfStmt>(outer->False[0])->If, (Position{3, 1, 10}));
}

// Line breaks survive in the tree only as hints. A break next to a bracket gives "/multi", as in
// "f(\n  a)", while one between two arguments merely loses "/compact". An argument that is itself
// a call also loses "/compact"; a negated number or name does not. A break after an operator gives
// "/break", whether parentheses or a backslash allow it.
TEST(ParseTest, LayoutHints) {
  const Case cases[] = {
      {"f(a, b)", "File[Call/compact(Ident(f) [Ident(a) Ident(b)])]"},
      {"f(a,\n  b)", "File[Call(Ident(f) [Ident(a) Ident(b)])]"},
      {"f(g(a), b)", "File[Call(Ident(f) [Call(Ident(g) [Ident(a)]) Ident(b)])]"},
      {"f(\n)", "File[Call/multi(Ident(f) [])]"},
      {"f(\n  a)", "File[Call/multi(Ident(f) [Ident(a)])]"},
      {"[a\n]", "File[List/multi[Ident(a)]]"},
      {"[x\n for x in y]", "File[ListComp/multi(Ident(x) [For(Ident(x) Ident(y))])]"},
      {"x = (a +\n  b)", "File[Assign(Ident(x) = Paren(Binary/break(Ident(a) + Ident(b))))]"},
      {"x = \\\n  1", "File[Assign/break(Ident(x) = Literal(1))]"},
      {"f(-1, -x)", "File[Call/compact(Ident(f) [Unary(- Literal(1)) Unary(- Ident(x))])]"},
  };
  runCases(cases);
}

// In the dump b, a and s mark comments before, after and at the end of the line of a node. A
// comment with no statement to join becomes a CommentBlock, and so does an unindented one after a
// def body, which must not stick to the last statement inside. Inside brackets, a comment after
// the last item goes to End, and a blank line above a comment is kept as an empty entry before it.
TEST(ParseTest, CommentPlacement) {
  const Case cases[] = {
      {"x = 1  # s", "File[Assign(Ident(x) = Literal(1)){s:[\"# s\"]}]"},
      {"# a\nx = 1", "File[Assign(Ident(x) = Literal(1)){b:[\"# a\"]}]"},
      {"# a\n\nx = 1", "File[CommentBlock{a:[\"# a\"]} Assign(Ident(x) = Literal(1))]"},
      // A comment line right below a statement and right above the next one belongs before
      // the second; with a blank line after it, it stays after the first.
      {"x = 1\n# c\ny = 2",
       "File[Assign(Ident(x) = Literal(1)) Assign(Ident(y) = Literal(2)){b:[\"# c\"]}]"},
      {"x = 1\n# c\n\ny = 2",
       "File[Assign(Ident(x) = Literal(1)){a:[\"# c\"]} Assign(Ident(y) = Literal(2))]"},
      {"x = 1\n# end", "File[Assign(Ident(x) = Literal(1)){a:[\"# end\"]}]"},
      {"x = [\n  a,  # sa\n  b,  # sb\n]",
       "File[Assign(Ident(x) = List[Ident(a){s:[\"# sa\"]} Ident(b){s:[\"# sb\"]}])]"},
      {"f(\n  a,\n  # last\n)", "File[Call/multi(Ident(f) [Ident(a)] End{b:[\"# last\"]})]"},
      {"x = [\n  a,\n\n  # c\n  b,\n]",
       "File[Assign(Ident(x) = List[Ident(a) Ident(b){b:[\"\" \"# c\"]}])]"},
      {"def f():  # colon\n  pass", "File[Def(f [] Colon{s:[\"# colon\"]} [Branch(pass)])]"},
      {"def f():\n  x = 1\n# out\n",
       "File[Def(f [] [Assign(Ident(x) = Literal(1))]) CommentBlock{a:[\"# out\"]}]"},
      {"def f():\n  # first\n  x = 1\n",
       "File[Def(f [] [Assign(Ident(x) = Literal(1)){b:[\"# first\"]}])]"},
      {"if x:  # c\n  pass", "File[IfStmt(Ident(x){s:[\"# c\"]} [Branch(pass)])]"},
      {"if x:\n  pass\nelse:  # e\n  pass",
       "File[IfStmt(Ident(x) [Branch(pass)] else{s:[\"# e\"]} [Branch(pass)])]"},
  };
  runCases(cases);
}

// The type follows from the last path component, without regard to case: "pkg/Module.Tovel" is a
// module file. The .tvl ending wins over the name, so "BUILD.tvl" is not a build file, and "build"
// must be set off by a dot or stand alone, so "mybuild" stays default.
TEST(ParseTest, FileTypes) {
  struct TypeCase {
    std::string_view path;
    FileType want;
  };
  const TypeCase cases[] = {
      {"", FileTypeDefault},
      {"pkg/Module.Tovel", FileTypeModule},
      {"foo.module.tovel", FileTypeModule},
      {"MODULE.tovel.oss", FileTypeModule},
      {"REPO.tovel", FileTypeRepo},
      {"VENDOR.tovel", FileTypeVendor},
      {"rules.tvl", FileTypeTvl},
      {"BUILD.tvl", FileTypeTvl},
      {"old.pwl", FileTypeDefault},
      {"x.qdl", FileTypeDefault},
      {"mybuild", FileTypeDefault},
      {"BUILD", FileTypeBuild},
      {"a/BUILD.tovel", FileTypeBuild},
      {"build.foo.tovel", FileTypeBuild},
      {"x.build", FileTypeBuild},
      {"WORKSPACE", FileTypeWorkspace},
      {"WORKSPACE.tovel", FileTypeWorkspace},
      {"workspace.foo", FileTypeWorkspace},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFileType(c.path), c.want);
  }
  // Parse, unlike ParseBuild, takes the type from the path; the file must carry both that type and
  // the path as given.
  auto r = Parse("a/rules.tvl", "x = 1");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->get()->Type, FileTypeTvl);
  EXPECT_EQ(r->get()->Path, "a/rules.tvl");
}

// A string's end is the position after its token, for every form of string literal: one line
// or several, escapes, characters beyond ASCII and bytes that are not UTF-8.
TEST(ParseTest, StringEndPositions) {
  struct StringCase {
    std::string_view src;
    Position start, end;
  };
  // Positions are line, column and byte offset, the first two counted from 1 and the byte from 0.
  // Columns count characters: the third row's token has 5 characters in 7 bytes, so from column 5,
  // byte 4 it ends at column 10, byte 11. A byte that is not UTF-8 counts as one column. After a
  // line break inside the token, columns start again at 1.
  const StringCase cases[] = {
      {"x = \"abc\"\n", {1, 5, 4}, {1, 10, 9}},
      {"x = 'a\\'b'\n", {1, 5, 4}, {1, 11, 10}},
      {"x = \"\xc3\xa9t\xc3\xa9\"\n", {1, 5, 4}, {1, 10, 11}},
      {"x = \"\xff\xfe\"\n", {1, 5, 4}, {1, 9, 8}},
      {"x = \"\"\"a\nb\xc3\xa9\"\"\"\n", {1, 5, 4}, {2, 6, 15}},
      {"x = \"a\\\nb\"\n", {1, 5, 4}, {2, 3, 10}},
      {"x = r'\\d+'\n", {1, 5, 4}, {1, 11, 10}},
      {"x = [\n    \"\xe2\x82\xac\",\n]\n", {2, 5, 10}, {2, 8, 15}},
  };
  for (const StringCase& c : cases) {
    auto r = ParseBuild("x/BUILD", c.src);
    ASSERT_TRUE(r.ok()) << c.src;
    std::vector<const StringExpr*> strings;
    WalkWith(r->get(), [&](Expr* x, Stack) {
      if (auto* s = As<StringExpr>(x))
        strings.push_back(s);
    });
    // Must hold before strings[0] is read; it also shows that each source yields exactly one
    // string node.
    ASSERT_EQ(strings.size(), 1u) << c.src;
    EXPECT_EQ(strings[0]->Start, c.start) << c.src;
    EXPECT_EQ(strings[0]->End, c.end) << c.src;
    // Counting over the token's source text must lead to the same end, so Token has to keep its
    // prefix, quotes and escapes as written.
    EXPECT_EQ(strings[0]->End, add(strings[0]->Start, strings[0]->Token)) << c.src;
  }
}

// An empty name is shown as "<stdin>" in the message. The position has column 2 and byte 1, just
// after the one-character token.
TEST(ParseTest, ErrorTextForStandardInput) {
  auto r = ParseDefault("", ")");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Message(), "<stdin>:1:2: syntax error near )");
  EXPECT_EQ(r.error().Pos, (Position{1, 2, 1}));
}

TEST(ParseTest, DeepNestingIsAnError) {
  std::string brackets(100000, '[');
  auto r = ParseBuild("deep", brackets);
  ASSERT_FALSE(r.ok());
  // The unclosed brackets would be an error at the end of the text anyway, so the reason is
  // checked to prove that the nesting limit stopped the reading.
  EXPECT_NE(r.error().Reason.find("nesting too deep"), std::string::npos) << r.error().Message();

  std::string ifs;
  // Each "if" is indented one space more than the last and so opens a block inside it, 1500 deep
  // without a single bracket.
  for (int i = 0; i < 1500; i++)
    ifs += std::string(i, ' ') + "if x:\n";
  r = ParseBuild("deep", ifs);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().Reason.find("nesting too deep"), std::string::npos) << r.error().Message();

  // A flat operator chain is no nesting, but a prefix operator run inside its last operand is.
  std::string chain = "x = a";
  // The sum grows down its left operand, and such chains do not count toward the limit, so 5001
  // operands must parse.
  for (int i = 0; i < 5000; i++)
    chain += " + a";
  r = ParseBuild("deep", chain + "\n");
  EXPECT_TRUE(r.ok()) << r.error().Message();
  // Each minus sign nests one node inside another, so the depth of the tree passes the limit
  // though no bracket or block is open.
  r = ParseBuild("deep", chain + " + " + std::string(5000, '-') + "a\n");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().Reason.find("nesting too deep"), std::string::npos) << r.error().Message();

  std::string unary = "x = " + std::string(50000, '-') + "a";
  r = ParseBuild("deep", unary);
  ASSERT_FALSE(r.ok());

  // Nesting well inside the limit reads fine.
  std::string ok = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(ParseBuild("ok", ok).ok());
}

}  // namespace
}  // namespace quendel::reader
