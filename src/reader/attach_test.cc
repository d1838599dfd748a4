#include "reader/attach.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/parse.h"
#include "testing/dump.h"

namespace quendel::reader {

using namespace syntax;
namespace {

// Reads src with its markers removed, then attaches a line comment at each '@' and a suffix
// comment at each '$', named "#1", "#2", ... in source order, and returns the dump of the tree or
// "error: " and the error text. Attachment reads only the byte offsets of the comments. With
// byStatement it is given the notes of the traversal: where the file's statements lie in its
// node lists, to pass over those that cannot take the next comment, and the places of the
// indexes, slices and if statements.
std::string attachDump(std::string_view marked, bool byStatement) {
  std::string src;
  std::vector<std::pair<char, int32_t>> marks;
  for (char c : marked) {
    if (c == '@' || c == '$') {
      marks.emplace_back(c, static_cast<int32_t>(src.size()));
    } else {
      src += c;
    }
  }
  auto r = ParseBuild("x/BUILD", src);
  if (!r.ok())
    return "error: " + r.error().Message();
  File* f = r->get();
  std::vector<Comment> line, suffix;
  for (size_t i = 0; i < marks.size(); i++) {
    Comment c{{.Byte = marks[i].second}, r->arena().Str("#" + std::to_string(i + 1))};
    (marks[i].first == '@' ? line : suffix).push_back(c);
  }
  std::vector<Expr*> pre, post;
  NodeNotes notes;
  size_t open = 0;  // the nodes entered and not yet left
  Expr* unknown = traverseInAttachOrder(
      f,
      [&](Expr* n, size_t depth) {
        if (depth == 1)
          notes.stmts.push_back({static_cast<uint32_t>(pre.size()), 0});
        if (n->kind == Kind::IndexExpr || n->kind == Kind::SliceExpr || n->kind == Kind::IfStmt)
          notes.marked.push_back(static_cast<uint32_t>(pre.size()));
        pre.push_back(n);
        open++;
        return true;
      },
      [&](Expr* n) {
        if (--open == 1)
          notes.stmts.back().post = static_cast<uint32_t>(post.size());
        post.push_back(n);
      });
  if (unknown != nullptr)
    return "error: unknown kind " + TypeName(unknown->kind);
  attachComments(f, r->arena(), line, suffix, pre, post, byStatement ? &notes : nullptr);
  return testing::Dump(f);
}

TEST(AttachTest, PlacesEachCommentOnItsNode) {
  struct Case {
    std::string_view marked;
    std::string_view want;
  };
  const Case cases[] = {
      // A suffix comment goes to the outermost node that ends before it.
      {"x = f(a)$\n", R"(File[Assign(Ident(x) = Call(Ident(f) [Ident(a)])){s:["#1"]}])"},
      // Compound statements are passed over for the last statement of their block.
      {"if x:\n  y = 1$\n", R"(File[IfStmt(Ident(x) [Assign(Ident(y) = Literal(1)){s:["#1"]}])])"},
      // Suffix comments on one node keep their order.
      {"x = 1$$\n", R"(File[Assign(Ident(x) = Literal(1)){s:["#1" "#2"]}])"},
      // With no node ending before it, a suffix comment goes before the file.
      {"$x = 1\n", R"(File[Assign(Ident(x) = Literal(1))]{b:["#1"]})"},
      // A line comment goes to the next node, here inside brackets.
      {"f(\n  a,\n  @b,\n)\n", R"(File[Call(Ident(f) [Ident(a) Ident(b){b:["#1"]}])])"},
      // After the last item of a call it goes to the closing bracket's own node.
      {"f(\n  a,\n  @\n)\n", R"(File[Call/multi(Ident(f) [Ident(a)] End{b:["#1"]})])"},
      // An index has no node at its closing bracket: a comment after the last expression inside
      // goes, like any line comment, to the next node, here none, so after the file.
      {"x[\n  @a\n  @\n]\n", R"(File[Index(Ident(x) Ident(a){b:["#1"]})]{a:["#2"]})"},
      {"x[y[\n  a\n  @\n]]\n", R"(File[Index(Ident(x) Index(Ident(y) Ident(a)))]{a:["#1"]})"},
      // The next node is the next statement.
      {"x[\n  a\n  @\n]\ny\n", R"(File[Index(Ident(x) Ident(a)) Ident(y){b:["#1"]}])"},
      // The next node lies inside the brackets of the call around the index.
      {"f(o[\n  a\n  @\n], b)\n",
       R"(File[Call(Ident(f) [Index(Ident(o) Ident(a)) Ident(b){b:["#1"]}])])"},
      // The next node stands outside every bracket of its statement, where no comment line can
      // be written: the comment goes on to the next statement.
      {"x = o[\n  a\n  @\n] + b\ny\n",
       R"(File[Assign(Ident(x) = Binary(Index(Ident(o) Ident(a)) + Ident(b))) Ident(y){b:["#1"]}])"},
      // An empty slice has no expression inside: the comment goes after the file.
      {"x[:\n  @\n]\n", R"(File[Slice(Ident(x) nil nil nil)]{a:["#1"]})"},
      // With no node after it, a line comment goes after the file.
      {"x = 1\n@\n", R"(File[Assign(Ident(x) = Literal(1))]{a:["#1"]})"},
      // The links of a chain start where its left end starts: the outermost one takes it.
      {"f(\n  a,\n  @b.c[d] + e,\n)\n",
       R"(File[Call(Ident(f) [Ident(a) Binary(Index(Dot(Ident(b) c) Ident(d)) + Ident(e)){b:["#1"]}])])"},
      // Statements before a comment line, or after a suffix comment, take none of it.
      {"a = 1\nb = [2]$\nc = f(\n  3,\n  @4,\n)\nd = 5$\ne = 6\n",
       R"(File[Assign(Ident(a) = Literal(1)) Assign(Ident(b) = List[Literal(2)]){s:["#1"]} )"
       R"(Assign(Ident(c) = Call(Ident(f) [Literal(3) Literal(4){b:["#2"]}])) )"
       R"(Assign(Ident(d) = Literal(5)){s:["#3"]} Assign(Ident(e) = Literal(6))])"},
      {"a = 1\n@b = 2\nc = 3$\n",
       R"(File[Assign(Ident(a) = Literal(1)) )"
       R"(Assign(Ident(b) = Literal(2)){b:["#1"]} Assign(Ident(c) = Literal(3)){s:["#2"]}])"},
      // Past a chain's left spine the next node that starts after the comment takes it.
      {"f(\n  a.b(\n    @c,\n  ),\n)\n",
       R"(File[Call/multi(Ident(f) [Call/multi(Dot(Ident(a) b) [Ident(c){b:["#1"]}])])])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked);
    EXPECT_EQ(attachDump(c.marked, false), c.want);
    EXPECT_EQ(attachDump(c.marked, true), c.want);
  }
}

// endByte gives the byte of SpanEnd for every node of every kind the reader builds.
TEST(AttachTest, EndByteIsSpanEndByte) {
  const std::string_view sources[] = {
      "x = f(a, *b, **c)[1:2:3].d\n",
      "y = {\"k\": [v for v in w if v], \"e\": ...}\n",
      "z = (1, -x, not y, a if b else c, lambda p, q: p + q)\n",
      "load(\":m.tvl\", \"s\", t = \"u\")\n",
      "def g(a: int, *, b = 2) -> list[int]:\n    return\n\ndef h():\n    pass\n",
      "for i, j in k:\n    if i:\n        break\n    elif j:\n        continue\n    else:\n"
      "        return i\n",
      "s = '''two\nlines'''\nt = {1, 2}\nu = a, b\nv = ()\nw = x[:]\n",
      "type T[X] = dict[str, X]\n# a comment block\n",
  };
  for (std::string_view src : sources) {
    SCOPED_TRACE(src);
    auto r = ParseTvl("x/m.tvl", src);
    ASSERT_TRUE(r.ok()) << r.error().Message();
    size_t nodes = 0;
    traverseInAttachOrder(
        r->get(),
        [&](Expr* n, size_t) {
          EXPECT_EQ(endByte(n), SpanEnd(n).Byte) << TypeName(n->kind);
          nodes++;
          return true;
        },
        [](Expr*) {});
    EXPECT_GT(nodes, 1u);
  }
}

}  // namespace
}  // namespace quendel::reader
