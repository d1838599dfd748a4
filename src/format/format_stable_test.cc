// The printer's round trip on inputs the fuzzers found unstable: each is formatted once to the
// expected canonical text, and that text reads again and formats to itself. Cases: the suffix
// comment of a merged load, named arguments that become trailing only once positional arguments
// move to the front, a multi-line tuple without brackets, a blank line before a comment inside
// an index, a blank line after a line break inside an index, a comment before the closing
// bracket of an index or a slice, a one-line module call whose argument prints over several
// lines, a suffix comment pending when comment lines start or at brackets holding only comments,
// use_repo names that become a run only once a star argument moves last, nested prefix
// operators, a comment line after a line continuation at the end of the file, several suffix
// comments on one node (written as comment lines), duplicates merged into such a node and a
// comment waiting after the last element of a tuple without brackets, a comment line inside
// an attribute selection that is the left operand of a binary operator, and several suffix
// comments waiting at the line break before a dot. Also
// the reader's refusal of a block that holds only a line continuation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/format.h"
#include "printer/print.h"
#include "reader/parse.h"

namespace quendel::format {

using namespace syntax;
using namespace reader;
using namespace printer;
namespace {

struct Case {
  const char* name;
  FileType type;
  std::string input;
  std::string want;
};

std::string formatAs(FileType type, const std::string& text, std::string* error) {
  auto r = ParseAs(type, "stable", text);
  if (!r.ok()) {
    *error = r.error().Message();
    return "";
  }
  return Format(r.value().get());
}

TEST(FormatStableTest, OnePassReachesTheFixedPoint) {
  const std::vector<Case> cases = {
      {"merged load keeps one suffix comment, the other goes below it", FileTypeBuild,
       "load(\":b.tvl\", \"x\")  # one\n"
       "load(\":b.tvl\", \"y\")  # two\n"
       "load(\":q.tvl\", \"z\")\n",
       "load(\":b.tvl\", \"x\", \"y\")  # one\n"
       "# two\n"
       "\n"
       "load(\":q.tvl\", \"z\")\n"},
      {"named arguments sorted after a positional one moves to the front", FileTypeBuild,
       "cc_library(\n    e = \"a\",\n    srcs = [\"//a\"],\n    data[\"//d\"],\n)\n",
       "cc_library(\n    data[\"//d\"],\n    srcs = [\"//a\"],\n    e = \"a\",\n)\n"},
      {"multi-line tuple without brackets has no trailing comma", FileTypeDefault,
       "y = x[a,  # c\n  b]\n", "y = x[\n    a,  # c\n    b\n]\n"},
      {"blank line before a comment at the end of an index", FileTypeTvl,
       "o[\n  a\n\n    # t\n]\next\n", "o[a]\n\n# t\next\n"},
      {"blank line before a comment inside an index", FileTypeDefault,
       "x[\n  a\n\n  # c\n  + b\n]\n", "x[a +\n\n  # c\n  b]\n"},
      {"comment before the closing bracket of an index or a slice", FileTypeDefault,
       "x = o[a\n  # t\n] + b\ny = o[:\n  # u\n]\n", "x = o[a] + b\n\n# t\ny = o[:]\n# u\n"},
      {"one-line module call whose argument prints over several lines", FileTypeModule,
       "tovel_dep(name = \"o\", x = f(a = 1, b = 2))\n",
       "tovel_dep(\n    name = \"o\",\n    x = f(\n        a = 1,\n        b = 2,\n    ),\n)\n"},
      {"suffix comment waiting when comment lines start", FileTypeDefault,
       "x[a + -(b  # s\n\n  # c\n  -d)]\n", ""},
      {"suffix comment at the opening of brackets holding only comments", FileTypeBuild,
       "package(x = a  # c\n  + [\n    # g\n  ])\n", "package(x = a + [\n    # c\n    # g\n])\n"},
      {"suffix comment at the opening of empty multi-line brackets", FileTypeBuild,
       "package(x = a  # c\n  + [\n\n  ])\n", "package(x = a + [\n    # c\n])\n"},
      {"suffix comment at an index bracket followed by comment lines", FileTypeDefault,
       "x[\n  # a\n  -b  # c\n  # d\n  -e\n]\n", ""},
      {"use_repo names before a star argument", FileTypeModule, "use_repo(ext, \"b\", *x, \"a\")\n",
       "use_repo(ext, \"a\", \"b\", *x)\n"},
      {"nested prefix operators", FileTypeDefault, "x = ---1\ny = not not z\n",
       "x = -(-(-1))\ny = not (not z)\n"},
      {"nested prefix operators at the depth limit", FileTypeDefault,
       "x = " + std::string(295, '-') + "1\n", ""},
      {"comment line after a line continuation at the end of an if-else", FileTypeTvl,
       "if a:\n    x = 1\nelse:\n    y \\\n# c\n", "if a:\n    x = 1\nelse:\n    y\n\n# c\n"},
      {"comment line after a line continuation at the end of a def", FileTypeDefault,
       "def f():\n    pass \\\n# c\n", "def f():\n    pass\n\n# c\n"},
      {"comment line after a line continuation of a simple statement", FileTypeTvl,
       "x = 1 \\\n# c\n", "x = 1\n# c\n"},
      {"two suffix comments on a statement followed by another", FileTypeTvl,
       "x = o[a  # one\n  :  # two\n]\ny = 1\n", "x = o[a:]  # one\n# two\n\ny = 1\n"},
      {"two suffix comments at the end of a block", FileTypeTvl,
       "if c:\n    x = o[a  # one\n      :  # two\n    ]\nz = 1\n",
       "if c:\n    x = o[a:]  # one\n    # two\n\nz = 1\n"},
      {"two suffix comments at the end of a branch before else", FileTypeTvl,
       "if c:\n    x = o[a  # one\n      :  # two\n    ]\nelse:\n    y\n",
       "if c:\n    x = o[a:]  # one\n    # two\n\nelse:\n    y\n"},
      {"merged duplicates stack suffix comments: the list is de-duplicated as a whole",
       FileTypeBuild,
       "cc_library(\n    name = \"x\",\n    srcs = [\n        \"b.cc\",  # one\n"
       "        \"a.cc\",\n        \"b.cc\",  # two\n        VAR,\n        \"a.cc\",\n    ],\n)\n",
       "cc_library(\n    name = \"x\",\n    srcs = [\n        \"a.cc\",\n"
       "        \"b.cc\",  # one\n        # two\n        VAR,\n    ],\n)\n"},
      {"merged duplicates of the last literal", FileTypeBuild,
       "cc_library(\n    name = \"x\",\n    deps = [\n        \"//b\",  # x\n"
       "        \"//b\",  # y\n        \"//a\",\n    ],\n)\n",
       "cc_library(\n    name = \"x\",\n    deps = [\n        \"//a\",\n"
       "        \"//b\",  # x\n        # y\n    ],\n)\n"},
      {"comment waiting after the last element of an index tuple", FileTypeDefault,
       "x[\n a,  #\n b + -  # c\n c\n]\n", "x[\n    a,  #\n    b + -c\n]  # c\n"},
      {"suffix comment waiting at the start of an index tuple", FileTypeDefault, "x[+#\nx,#\nx]\n",
       "x[\n#\n    +x,  #\n    x\n]\n"},
      {"suffix comments stacked inside a list element: the list is de-duplicated as a whole",
       FileTypeBuild,
       "cc_library(\n    name = \"x\",\n    deps = [\n        \":a\",\n        a + -  # one\n"
       "        -  # two\n        b,\n        \":a\",\n    ],\n)\n",
       "cc_library(\n    name = \"x\",\n    deps = [\n        \":a\",\n"
       "        a + -(-b),  # one\n        # two\n    ],\n)\n"},
      {"comment line before an index tuple", FileTypeDefault, "x[\n  # c\n  a,  # d\n  b]\n",
       "x[\n# c\n    a,  # d\n    b\n]\n"},
      // The comment line lies inside the attribute selection on its left, so it goes to the right
      // operand; the operator is then laid out as if the operand had started on a later line.
      {"comment line before the dot of a left operand", FileTypeDefault, "x = [a\n# c\n.b + d]\n",
       "x = [a\n         .b +\n     # c\n     d]\n"},
      {"comment line before the dot, with bytes that are not text", FileTypeRepo,
       "[\xff\n#\n.d+\xfe]", "[\xff\n     .d +\n #\n \xfe]\n"},
      // Only the first waiting suffix comment ends the line before a dot; the next one follows
      // the closing bracket.
      {"two suffix comments waiting at the line break before a dot in an index", FileTypeDefault,
       "x[+  # one\nq  # two\n.b]\n", "x[+q  # one\n    .b]  # two\n"},
      {"two suffix comments waiting at the line break before a dot in a call", FileTypeDefault,
       "f(+  # one\nq  # two\n.b + c)\n", "f(+q  # one\n    .b + c)  # two\n"},
      {"three suffix comments waiting at two line breaks before dots", FileTypeDefault,
       "x[+  # one\nq  # two\n.b  # three\n.c]\n",
       "x[+q  # one\n    .b  # two\n    .c]  # three\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::string once = formatAs(c.type, c.input, &error);
    ASSERT_TRUE(error.empty()) << error;
    if (!c.want.empty()) {
      EXPECT_EQ(once, c.want);
    }
    const std::string twice = formatAs(c.type, once, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(twice, once);
  }
}

// Inputs whose canonical text must read back, as the same file type, and be its own canonical
// text. Each case gives the canonical text itself.
TEST(FormatStableTest, CanonicalTextReadsBackAsItsOwnCanonicalText) {
  const std::vector<Case> cases = {
      // A number before a dot keeps its parentheses: "2.real" reads as the number "2." and a
      // name.
      // A comment that would follow an opening bracket reads back as a comment line inside it.
      {"comment after a prefix operator that opens a comprehension", FileTypeTvl,
       "o=[\n+#\na for a in a]", "o = [\n    #\n    +a\n    for a in a\n]\n"},
      // Comment lines before "else" or "elif" that follow a continued line (so that the lexer
      // kept them back instead of making them a statement of the block) end the block.
      {"comment line after a continued line before else", FileTypeTvl,
       "if a:\n    x \\\n# c\nelse:\n    f\n", "if a:\n    x\n    # c\n\nelse:\n    f\n"},
      {"comment lines after a continued line before elif", FileTypeTvl,
       "if a:\n    x \\\n# c\n# d\nelif b:\n    f\n",
       "if a:\n    x\n    # c\n    # d\n\nelif b:\n    f\n"},
      // Before the next statement, such comment lines join the comment lines that end the
      // block, and the block of comment lines starts at the first of them.
      {"comment lines after a continued line that end a block", FileTypeTvl,
       "if b:\n r\\\n#\n\n #\ny", "if b:\n    r\n\n    #\n    #\n\ny\n"},
      // A comment line (and the empty line before it) inside index brackets goes to the comment
      // block that follows, before its own lines.
      {"comment line in index brackets before a block of comment lines", FileTypeBuild,
       "\ni[1\n\n#\n]\n\n#", "i[1]\n\n#\n#\n"},
      {"number before a dot in a build file", FileTypeBuild, "x = (2).real\n", "x = (2).real\n"},
      {"number before a dot in a workspace file", FileTypeWorkspace, "x = (2).real\n",
       "x = (2).real\n"},
      {"number before a dot in a module file", FileTypeModule, "x = (2).real\n", "x = (2).real\n"},
      {"number before a dot in a repo file", FileTypeRepo, "x = (2).real\n", "x = (2).real\n"},
      {"number before a dot in a vendor file", FileTypeVendor, "x = (2).real\n", "x = (2).real\n"},
      {"doubled parentheses around a number before a dot", FileTypeBuild,
       "x = ((2)).bit_length()\n", "x = (2).bit_length()\n"},
      {"parentheses around a number elsewhere still go", FileTypeBuild, "x = (2) + f((3))\n",
       "x = 2 + f(3)\n"},
      // The two arguments of isinstance and cast are told apart by their place.
      {"isinstance with a named value first", FileTypeBuild, "isinstance(n = \"\", x)\n",
       "isinstance(\n    n = \"\",\n    x,\n)\n"},
      {"isinstance with a starred value first", FileTypeTvl, "y = isinstance(*a, t)\n",
       "y = isinstance(*a, t)\n"},
      {"cast with a starred type first", FileTypeTvl, "y = cast(t, **k)\nz = f(**k, t)\n",
       "y = cast(t, **k)\nz = f(t, **k)\n"},
      // Outside brackets a tuple without brackets stays on one line; the comments of its items
      // follow it.
      {"comment after a prefix operator in a tuple assigned", FileTypeTvl,
       "x = a, [-  # c\n    b]\n", "x = a, [-b]  # c\n"},
      {"comment after a prefix operator in a tuple statement", FileTypeTvl, "a, [-  # c\n b]\n",
       "a, [-b]  # c\n"},
      {"comments of an item and of a returned tuple", FileTypeTvl,
       "def f():\n    return a, [-  # c\n        b], c  # d\n",
       "def f():\n    return a, [-b], c  # c\n    # d\n"},
      // A suffix comment waiting since before other code on its line would read back as a
      // comment of that code: where comment lines follow, it is written as one of them.
      {"comment of an index's object waiting at a comment line inside", FileTypeTvl,
       "x[+  #\n    y, +\n    #\n    b]\n", "x[+y, +\n#\n#\nb]\n"},
      {"comment of a call waiting at a comment line inside", FileTypeTvl,
       "f(-  # c\n    y + -\n    # d\n    b)\n", "f(-y + -\n# c\n# d\nb)\n"},
      // Sorting keeps a protection comment with the literal it protects, and the mark of a
      // sorted list on the list's first literal.
      {"leave-alone comment before the first literal of a sorted run", FileTypeBuild,
       "cc_library(\n    name = \"x\",\n    deps = [\n        # keep sorted\n"
       "        # tidyfmt: leave-alone\n        \"//foo:foo\",\n        \":a\",\n    ],\n)\n",
       "cc_library(\n    name = \"x\",\n    deps = [\n        # keep sorted\n        \":a\",\n"
       "        # tidyfmt: leave-alone\n        \"//foo:foo\",\n    ],\n)\n"},
      {"do-not-sort comment on a literal of a sorted run", FileTypeTvl,
       "x = [\n    # keep sorted\n    \"b\",\n    \"a\",  # do not sort\n    # next\n    \"b\",\n]\n",
       "x = [\n    # keep sorted\n    \"b\",\n    \"a\",  # do not sort\n    # next\n    \"b\",\n]\n"},
      {"keep-sorted comment on the line of the first literal", FileTypeTvl,
       "x = [\n    \"b\",  # keep sorted\n    \"a\",\n    # next\n    \"a\",\n]\n",
       "x = [\n    \"a\",  # keep sorted\n    \"b\",\n    # next\n    \"a\",\n]\n"},
      // A list that keeps one element with a comment still prints over several lines, so the
      // line break after a "+" next to it goes.
      {"sum with a list de-duplicated to one commented element", FileTypeBuild,
       "r(srcs=[\"\",\"\"#\n]\n+x)\n", "r(srcs = [\n    \"\",  #\n] + x)\n"},
      // A comment after the last value inside index brackets at the end of the file, after a
      // blank line, follows the block below one empty line.
      {"blank line and comment at the end of an index in a block", FileTypeTvl,
       "if a:\n    x[1\n\n# c\n]\n", "if a:\n    x[1]\n\n# c\n"},
      // Joined label strings keep the comment line before the right one: the value then starts
      // on a line of its own, as an assignment broken after its "=".
      {"comment line before the right string of a joined label", FileTypeBuild,
       "r(dep=\"//\"+\n#\n\"\")\n", "r(dep =\n      #\n      \"//\")\n"},
      // Comment lines before either name of an aliased load symbol go before the symbol and
      // make the load multi-line, as for a symbol that is not aliased.
      {"comment line before the loaded name of an aliased symbol", FileTypeModule,
       "load(\"m\", \"a\", f=\n#\n\"b\")\n",
       "load(\n    \"m\",\n    \"a\",\n    #\n    f = \"b\",\n)\n"},
      {"comment line before the local name of an aliased symbol", FileTypeTvl,
       "load(\"m\", \"a\",\n# c\nf=\"b\")\n",
       "load(\n    \"m\",\n    \"a\",\n    # c\n    f = \"b\",\n)\n"},
      // A label written as a sum of three strings becomes one string in one run.
      {"label split into three strings", FileTypeBuild,
       "r(data=\"//a\"+\":b\"+\"c\")\ns(data=\"//\"+\"\"+\"\")\n",
       "r(data = \"//a:bc\")\n\ns(data = \"//\")\n"},
      // A suffix comment that follows no node is written above the first statement, whose
      // comment it then is: a keep-sorted mark there sorts the list in the same run.
      {"keep-sorted suffix comment that follows no node", FileTypeTvl,
       "[+#keep sorted\ne,\"\",\"\"]\n", "#keep sorted\n[+e, \"\"]\n"},
      // Parentheses around content with comment lines before it stay: outside them, in a tuple
      // without brackets, the comment could not be written.
      {"comment line inside parentheses of a tuple item", FileTypeRepo, "0[a\n#\n],(i)\n",
       "0[a], (\n    #\n    i\n)\n"},
      // A load symbol loaded as itself keeps the comment after its local name.
      {"comment after the local name of a symbol loaded as itself", FileTypeBuild,
       "load(\"\",y=#\n\"y\")\n", "load(\n    \"\",\n    \"y\",  #\n)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::string once = formatAs(c.type, c.input, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(once, c.want);
    const std::string twice = formatAs(c.type, once, &error);
    ASSERT_TRUE(error.empty()) << "the canonical text does not read back: " << error;
    EXPECT_EQ(twice, once);
  }
}

// A suffix comment waiting at the end of a line goes into the brackets opened there, where it
// reads back as a comment of the first element, which the rewrites consult: the canonical text
// is that of the text read back, which formatting again leaves as it is.
TEST(FormatStableTest, CommentCarriedIntoBracketsTakesEffectInOnePass) {
  const struct {
    const char* name;
    std::string input;
    std::string want;
  } cases[] = {
      {"a protection comment carried into a list sorts it",
       "Y = {\n    k  # keep sorted\n    : [\n        \"d\",\n        \"c\",\n    ],\n}\n",
       "Y = {\n    k: [\n        # keep sorted\n        \"c\",\n        \"d\",\n    ],\n}\n"},
      {"a comment carried into a list makes it one with comment lines, only de-duplicated",
       "y(deps=[+#\n\"\",\"/\",f,\"/\"])\n",
       "y(deps = [\n    #\n    +\"\",\n    \"/\",\n    f,\n])\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::string once = formatAs(FileTypeBuild, c.input, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(once, c.want);
    EXPECT_EQ(formatAs(FileTypeBuild, once, &error), once);
  }
}

// A block whose only line is a line continuation at the end of the text holds no statement: the
// end of the text opens no block, so the reader reports the missing body.
TEST(FormatStableTest, BlockOfOnlyALineContinuationIsAnError) {
  for (const char* text :
       {"def g():\n    \\", "if x:\n    \\", "def f():\n    def g():\n       \\"}) {
    SCOPED_TRACE(text);
    auto r = ParseTvl("t.tvl", text);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().Reason.find("syntax error"), std::string::npos) << r.error().Message();
  }
}

}  // namespace
}  // namespace quendel::format
