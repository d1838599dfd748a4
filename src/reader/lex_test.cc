// Tests of the lexer: token streams with texts and positions for each kind of token, layout
// (newline, indent, unindent) and comment handling, every failure message with its position, and
// termination on arbitrary bytes.
#include "reader/lex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "syntax/quote.h"

namespace quendel::reader {

using namespace syntax;
namespace {

// Rewrites line breaks alone, so that a row stays on one line. A backslash passes through
// unchanged: a string token holding a backslash and a line break shows two backslashes and an n. A
// real line break and a written backslash-n therefore give the same row; StringValues compares raw
// bytes and can tell them apart.
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The column counts characters, not bytes, and the byte offset is left out, so tests built on rows
// do not check Position.Byte. CommentTokenText and PositionsAgreeWithTokenTexts do.
std::string posText(Position p) {
  return std::to_string(p.Line) + ":" + std::to_string(p.LineRune);
}

// Lexes text plus the final newline the reader appends; returns one row per token,
// "KIND text line:col", or the rows read so far and then "error: " and the error text.
std::vector<std::string> lexRows(std::string_view input, bool appendNewline = true) {
  // Token texts are views into this copy, so it must live as long as the lexer. The rows own their
  // characters and can be returned after it is gone.
  std::string text(input);
  if (appendNewline)
    text += '\n';
  Arena arena;
  Lexer lx("", text, arena);
  std::vector<std::string> rows;
  // The bound turns a lexer that never reaches the end into a "no end" row, which matches no
  // expected list, instead of a test that hangs.
  for (int i = 0; i < 10000; i++) {
    Token tok;
    int k = lx.Lex(&tok);
    // A failed lexer repeats its failure on each later call, so reading on would only add the same
    // row again. The file name given above is empty, which is why these rows say "<stdin>".
    if (k == kError) {
      rows.push_back("error: " + lx.error().Message());
      return rows;
    }
    // Indent, unindent and EOF have no source text of their own; their rows show the word the
    // lexer puts there, as in "_INDENT indent 2:5".
    rows.push_back(TokName(k) + " " + escape(tok.text) + " " + posText(tok.pos));
    if (k == kEOF)
      return rows;
  }
  rows.push_back("no end");
  return rows;
}

using Rows = std::vector<std::string>;

// The input is a view with a length, so a case can hold a NUL byte when it states its size, as
// "NUL byte" in Failures does.
struct Case {
  std::string_view name;
  std::string_view input;
  Rows want;
};

// Lexes each input with the final newline added. An input that lexes to the end thus has a newline
// row and then EOF at column 1 of the next line, even the empty one: "NL \\n 1:1", "_EOF EOF 2:1".
// EXPECT_EQ lets the remaining cases run after a mismatch, and the trace names the case that
// failed.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lexRows(c.input), c.want);
  }
}

TEST(LexerTest, SimpleStatements) {
  runCases({
      {"assignment",
       "x = 1",
       {"_IDENT x 1:1", "'=' = 1:3", "_INT 1 1:5", "NL \\n 1:6", "_EOF EOF 2:1"}},
      {"empty", "", {"NL \\n 1:1", "_EOF EOF 2:1"}},
      {"call over lines",
       "f(\n  a,\n  b)",
       {"_IDENT f 1:1", "'(' ( 1:2", "_IDENT a 2:3", "',' , 2:4", "_IDENT b 3:3", "')' ) 3:4",
        "NL \\n 3:5", "_EOF EOF 4:1"}},
      {"list over lines has no newline tokens until the bracket closes",
       "x = [\n    1,\n]",
       {"_IDENT x 1:1", "'=' = 1:3", "'[' [ 1:5", "_INT 1 2:5", "',' , 2:6", "']' ] 3:1",
        "NL \\n 3:2", "_EOF EOF 4:1"}},
      {"carriage return is blank",
       "x = 1\r",
       {"_IDENT x 1:1", "'=' = 1:3", "_INT 1 1:5", "NL \\n 1:7", "_EOF EOF 2:1"}},
      {"line continuation",
       "x = 1 + \\\n    2",
       {"_IDENT x 1:1", "'=' = 1:3", "_INT 1 1:5", "'+' + 1:7", "_INT 2 2:5", "NL \\n 2:6",
        "_EOF EOF 3:1"}},
      {"blank lines are newline tokens",
       "a\n\nb",
       {"_IDENT a 1:1", "NL \\n 1:2", "NL \\n 2:1", "_IDENT b 3:1", "NL \\n 3:2", "_EOF EOF 4:1"}},
  });
}

// The lexer keeps a stack of open indentation widths, starting with 0, and each call pushes or
// pops at most one. In "open blocks close at the end" the stack is 0, 2, 4, so two calls return an
// unindent at 4:1 before EOF. In "unindent between two open levels" the stack is 0, 8 and the line
// has 4 spaces: popping 8 leaves 0, which is less than 4, so the line fits no level. That failure
// is placed at the last newline read, not at the line itself.
TEST(LexerTest, Indentation) {
  // Width counts spaces and column counts characters, so the two differ after a tab. In "long runs
  // of blanks" y follows 18 spaces, a tab and 3 spaces: width 21, column 23. z follows 21 spaces,
  // column 22, and so stays in the same block. Runs longer than sixteen also reach the block-wise
  // space scan where SSE2 is available. Comment lines leave the stack alone, because a "#" resets
  // the measured width and is returned before the levels are compared.
  runCases({
      {"block",
       "def f():\n    x\ny",
       {"_DEF def 1:1", "_IDENT f 1:5", "'(' ( 1:6", "')' ) 1:7", "':' : 1:8", "NL \\n 1:9",
        "_INDENT indent 2:5", "_IDENT x 2:5", "NL \\n 2:6", "_UNINDENT unindent 3:1",
        "_IDENT y 3:1", "NL \\n 3:2", "_EOF EOF 4:1"}},
      {"open blocks close at the end",
       "if a:\n  if b:\n    c",
       {"_IF if 1:1", "_IDENT a 1:4", "':' : 1:5", "NL \\n 1:6", "_INDENT indent 2:3", "_IF if 2:3",
        "_IDENT b 2:6", "':' : 2:7", "NL \\n 2:8", "_INDENT indent 3:5", "_IDENT c 3:5",
        "NL \\n 3:6", "_UNINDENT unindent 4:1", "_UNINDENT unindent 4:1", "_EOF EOF 4:1"}},
      {"tab only gives indentation 0",
       "if x:\n\ty",
       {"_IF if 1:1", "_IDENT x 1:4", "':' : 1:5", "NL \\n 1:6", "_IDENT y 2:2", "NL \\n 2:3",
        "_EOF EOF 3:1"}},
      {"tabs and spaces count only the spaces",
       "if x:\n \t y",
       {"_IF if 1:1", "_IDENT x 1:4", "':' : 1:5", "NL \\n 1:6", "_INDENT indent 2:4",
        "_IDENT y 2:4", "NL \\n 2:5", "_UNINDENT unindent 3:1", "_EOF EOF 3:1"}},
      {"long runs of blanks",
       "if x:\n                  \t   y\n                     z",
       {"_IF if 1:1", "_IDENT x 1:4", "':' : 1:5", "NL \\n 1:6", "_INDENT indent 2:23",
        "_IDENT y 2:23", "NL \\n 2:24", "_IDENT z 3:22", "NL \\n 3:23", "_UNINDENT unindent 4:1",
        "_EOF EOF 4:1"}},
      {"long indentation inside brackets",
       "[a,\n                    b]",
       {"'[' [ 1:1", "_IDENT a 1:2", "',' , 1:3", "_IDENT b 2:21", "']' ] 2:22", "NL \\n 2:23",
        "_EOF EOF 3:1"}},
      {"comment lines at any column inside a block",
       "def f():\n    x\n# a\n        # b\n    y",
       {"_DEF def 1:1", "_IDENT f 1:5", "'(' ( 1:6", "')' ) 1:7", "':' : 1:8", "NL \\n 1:9",
        "_INDENT indent 2:5", "_IDENT x 2:5", "NL \\n 2:6", "_COMMENT # a 3:1", "NL \\n 3:4",
        "_COMMENT # b 4:9", "NL \\n 4:12", "_IDENT y 5:5", "NL \\n 5:6", "_UNINDENT unindent 6:1",
        "_EOF EOF 6:1"}},
      {"unindent between two open levels",
       "if a:\n        b\n    c",
       {"_IF if 1:1", "_IDENT a 1:4", "':' : 1:5", "NL \\n 1:6", "_INDENT indent 2:9",
        "_IDENT b 2:9", "NL \\n 2:10", "error: <stdin>:2:10: unexpected indentation"}},
      {"unindent between levels after a blank line",
       "if a:\n        b\n\n    c",
       {"_IF if 1:1", "_IDENT a 1:4", "':' : 1:5", "NL \\n 1:6", "_INDENT indent 2:9",
        "_IDENT b 2:9", "NL \\n 2:10", "NL \\n 3:1", "error: <stdin>:3:1: unexpected indentation"}},
      {"indentation inside brackets is blank space",
       "f(\n      a)",
       {"_IDENT f 1:1", "'(' ( 1:2", "_IDENT a 2:7", "')' ) 2:8", "NL \\n 2:9", "_EOF EOF 3:1"}},
  });
}

// Operators take the longest match, with two exceptions: "**" and "~" are returned before a
// following "=" is looked at, so "**=" and "~=" give two tokens each. In "single characters" the
// "<=>" splits into "<=" at column 11 and ">" at column 13. An ellipsis needs all three dots; two
// dots stay separate tokens.
TEST(LexerTest, Operators) {
  runCases({
      {"star star then equals",
       "a **= b",
       {"_IDENT a 1:1", "_STAR_STAR ** 1:3", "'=' = 1:5", "_IDENT b 1:7", "NL \\n 1:8",
        "_EOF EOF 2:1"}},
      {"augmented",
       "+= -= *= /= //= %= &= |= ^= <<= >>=",
       {"_AUGM += 1:1", "_AUGM -= 1:4", "_AUGM *= 1:7", "_AUGM /= 1:10", "_AUGM //= 1:13",
        "_AUGM %= 1:17", "_AUGM &= 1:20", "_AUGM |= 1:23", "_AUGM ^= 1:26", "_AUGM <<= 1:29",
        "_AUGM >>= 1:33", "NL \\n 1:36", "_EOF EOF 2:1"}},
      {"comparisons and shifts",
       "== != <= >= << >> // ** -> ...",
       {"_EQ == 1:1", "_NE != 1:4", "_LE <= 1:7", "_GE >= 1:10", "_BIT_LSH << 1:13",
        "_BIT_RSH >> 1:16", "_INT_DIV // 1:19", "_STAR_STAR ** 1:22", "_ARROW -> 1:25",
        "_ELLIPSIS ... 1:28", "NL \\n 1:31", "_EOF EOF 2:1"}},
      {"single characters",
       "%()*+,-./:<=>[]{}|&^~;!",
       {"'%' % 1:1",  "'(' ( 1:2",  "')' ) 1:3",  "'*' * 1:4",  "'+' + 1:5",   "',' , 1:6",
        "'-' - 1:7",  "'.' . 1:8",  "'/' / 1:9",  "':' : 1:10", "_LE <= 1:11", "'>' > 1:13",
        "'[' [ 1:14", "']' ] 1:15", "'{' { 1:16", "'}' } 1:17", "'|' | 1:18",  "'&' & 1:19",
        "'^' ^ 1:20", "'~' ~ 1:21", "';' ; 1:22", "'!' ! 1:23", "NL \\n 1:24", "_EOF EOF 2:1"}},
      {"tilde takes no equals", "~=", {"'~' ~ 1:1", "'=' = 1:2", "NL \\n 1:3", "_EOF EOF 2:1"}},
      {"two dots",
       "a..b",
       {"_IDENT a 1:1", "'.' . 1:2", "'.' . 1:3", "_IDENT b 1:4", "NL \\n 1:5", "_EOF EOF 2:1"}},
  });
}

// A sign joins a word only when the word starts with a digit and the byte just before the sign is
// "e" or "E". In "1e+-2" the plus follows "e" and is taken; the minus follows "+" and is not,
// leaving "1e+", "-" and "2". In "e-1" the word starts with a letter, so it ends at the sign. The
// lexer does not check that a number is well formed.
TEST(LexerTest, WordsAndNumbers) {
  // Keywords must match in length and case, which makes "loads", "_if" and "If" identifiers. A
  // valid UTF-8 character takes one column whatever its length: the four-byte one at 1:18 is
  // followed by a space and then w at 1:20. The invalid three-byte sequences take three columns
  // each. The euro literal is split before the 1 because a hex escape would otherwise swallow that
  // digit.
  runCases({
      {"exponents",
       "1e-5 1E+5 1-5 1.5 0x1F",
       {"_INT 1e-5 1:1", "_INT 1E+5 1:6", "_INT 1 1:11", "'-' - 1:12", "_INT 5 1:13", "_INT 1 1:15",
        "'.' . 1:16", "_INT 5 1:17", "_INT 0x1F 1:19", "NL \\n 1:23", "_EOF EOF 2:1"}},
      {"sign only after an exponent of a number",
       "e-1 1e+-2",
       {"_IDENT e 1:1", "'-' - 1:2", "_INT 1 1:3", "_INT 1e+ 1:5", "'-' - 1:8", "_INT 2 1:9",
        "NL \\n 1:10", "_EOF EOF 2:1"}},
      {"keywords",
       "and cast def elif else for if in is isinstance lambda load not or return",
       {"_AND and 1:1", "_CAST cast 1:5", "_DEF def 1:10", "_ELIF elif 1:14", "_ELSE else 1:19",
        "_FOR for 1:24", "_IF if 1:28", "_IN in 1:31", "_IS is 1:34", "_ISINSTANCE isinstance 1:37",
        "_LAMBDA lambda 1:48", "_LOAD load 1:55", "_NOT not 1:60", "_OR or 1:64",
        "_RETURN return 1:67", "NL \\n 1:73", "_EOF EOF 2:1"}},
      {"statement words and near-keywords",
       "pass break continue loads _if If",
       {"_PASS pass 1:1", "_BREAK break 1:6", "_CONTINUE continue 1:12", "_IDENT loads 1:21",
        "_IDENT _if 1:27", "_IDENT If 1:31", "NL \\n 1:33", "_EOF EOF 2:1"}},
      {"non-ASCII characters are word characters and one column each",
       "caf\xc3\xa9 = \xe2\x82\xac"
       "1",
       {"_IDENT caf\xc3\xa9 1:1", "'=' = 1:6", "_IDENT \xe2\x82\xac\x31 1:8", "NL \\n 1:10",
        "_EOF EOF 2:1"}},
      {"invalid bytes count one column each",
       "\xff\xfe x \xe0\x80\x80 y \xed\xa0\x80 z \xf0\x9f\x98\x80 w",
       {"_IDENT \xff\xfe 1:1", "_IDENT x 1:4", "_IDENT \xe0\x80\x80 1:6", "_IDENT y 1:10",
        "_IDENT \xed\xa0\x80 1:12", "_IDENT z 1:16", "_IDENT \xf0\x9f\x98\x80 1:18",
        "_IDENT w 1:20", "NL \\n 1:21", "_EOF EOF 2:1"}},
  });
}

// Rows show a literal as written, with prefix and quotes. In "escaped quote before the closing
// triple" the quote after the backslash is skipped, so three more are needed and the token is nine
// bytes long. Were it counted, the string would end one quote early and leave a stray one behind.
TEST(LexerTest, Strings) {
  runCases({
      {"raw prefix stays in the text; b is an identifier",
       "r\"a\\b\" b\"x\"",
       {"_STRING r\"a\\b\" 1:1", "_IDENT b 1:8", "_STRING \"x\" 1:9", "NL \\n 1:12",
        "_EOF EOF 2:1"}},
      {"escaped quotes",
       "'a\\'b' \"\\\"\"",
       {"_STRING 'a\\'b' 1:1", "_STRING \"\\\"\" 1:8", "NL \\n 1:12", "_EOF EOF 2:1"}},
      {"triple quotes over lines",
       "x = \"\"\"a\nb\"\"\"\ny",
       {"_IDENT x 1:1", "'=' = 1:3", "_STRING \"\"\"a\\nb\"\"\" 1:5", "NL \\n 2:5", "_IDENT y 3:1",
        "NL \\n 3:2", "_EOF EOF 4:1"}},
      {"escaped quote before the closing triple",
       "'''a\\''''",
       {"_STRING '''a\\'''' 1:1", "NL \\n 1:10", "_EOF EOF 2:1"}},
      {"empty strings",
       "\"\" '''''' r''",
       {"_STRING \"\" 1:1", "_STRING '''''' 1:4", "_STRING r'' 1:11", "NL \\n 1:14",
        "_EOF EOF 2:1"}},
      {"escaped newline inside a single-quoted string",
       "\"a\\\nb\" c",
       {"_STRING \"a\\\\nb\" 1:1", "_IDENT c 2:4", "NL \\n 2:5", "_EOF EOF 3:1"}},
      {"non-ASCII inside a string",
       "\"\xc3\xa9\" x",
       {"_STRING \"\xc3\xa9\" 1:1", "_IDENT x 1:5", "NL \\n 1:6", "_EOF EOF 2:1"}},
      {"non-ASCII in a long string",
       "\"0123456789abcdef\xc3\xa9\" x",
       {"_STRING \"0123456789abcdef\xc3\xa9\" 1:1", "_IDENT x 1:21", "NL \\n 1:22",
        "_EOF EOF 2:1"}},
      {"escaped newline in a long string",
       "\"0123456789abcdefghij\\\nb\" c",
       {"_STRING \"0123456789abcdefghij\\\\nb\" 1:1", "_IDENT c 2:4", "NL \\n 2:5",
        "_EOF EOF 3:1"}},
      {"r alone is an identifier",
       "r x",
       {"_IDENT r 1:1", "_IDENT x 1:3", "NL \\n 1:4", "_EOF EOF 2:1"}},
  });
}

TEST(LexerTest, StringValues) {
  // The decoded value and the triple flag do not appear in rows, so these cases look at the token
  // directly.
  struct ValueCase {
    std::string_view input;
    std::string_view value;
    bool triple;
  };
  const ValueCase cases[] = {
      {"\"abc\"", "abc", false},
      {"'a\\nb'", "a\nb", false},
      {"r'a\\nb'", "a\\nb", false},
      {"\"\"\"x\n\"y\\\"\"\"\"", "x\n\"y\"", true},
      {"'\\x41\\101\\u00e9'", "AA\xc3\xa9", false},
      {"\"a\\d\"", "a\\d", false},
      {"''''''", "", true},
      {"\"0123456789abcdefghij\\\"k\"", "0123456789abcdefghij\"k", false},
      {"'0123456789abcdef\"ghijklmnopqrstuv'", "0123456789abcdef\"ghijklmnopqrstuv", false},
      {"r'0123456789abcdefgh\\'ij'", "0123456789abcdefgh\\'ij", false},
      {"\"0123456789abcdefghijklmnopqrstuvwxyz\"", "0123456789abcdefghijklmnopqrstuvwxyz", false},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.input);
    std::string text = std::string(c.input) + "\n";
    Arena arena;
    Lexer lx("f", text, arena);
    Token tok;
    // The value and the flag are set for strings alone, so the checks below mean nothing for
    // another kind; the assertion stops the test there.
    ASSERT_EQ(lx.Lex(&tok), kString);
    EXPECT_EQ(tok.text, c.input);
    EXPECT_EQ(tok.str, c.value);
    EXPECT_EQ(tok.triple, c.triple);
  }
}

// A literal without escapes costs no arena memory: its value starts one byte into the source, just
// after the opening quote. The second literal has five bytes between its quotes and decodes to
// four, and the arena must have grown by exactly those four.
TEST(LexerTest, StringValuesPointIntoSourceUnlessDecoded) {
  std::string text = "\"plain\" \"esc\\n\"\n";
  Arena arena;
  Lexer lx("", text, arena);
  Token a, b;
  ASSERT_EQ(lx.Lex(&a), kString);
  EXPECT_EQ(a.str.data(), text.data() + 1);
  // This has to be checked before the second string is read, since that one allocates.
  EXPECT_EQ(arena.BytesUsed(), 0u);
  ASSERT_EQ(lx.Lex(&b), kString);
  EXPECT_EQ(b.str, "esc\n");
  EXPECT_EQ(arena.BytesUsed(), 4u);
}

// The position depends on the failure. A line break inside a one-line string is reported at the
// break (1:9), a string that runs out of text at its start (1:5), and a bad escape just after the
// closing quote, because decoding begins once the whole literal is scanned (1:11, or 2:10 for the
// surrogate). In "EOF after an escaped newline" the backslash consumes the added newline, so the
// text ends before any unescaped break. Form feed and vertical tab are not blanks between tokens
// and fail like "$".
TEST(LexerTest, Failures) {
  runCases({
      {"dollar",
       "x = $",
       {"_IDENT x 1:1", "'=' = 1:3", "error: <stdin>:1:5: unexpected input character '$'"}},
      {"question mark and at", "?", {"error: <stdin>:1:1: unexpected input character '?'"}},
      {"backquote", "`", {"error: <stdin>:1:1: unexpected input character '`'"}},
      {"lone backslash",
       "a \\ b",
       {"_IDENT a 1:1", "error: <stdin>:1:3: unexpected input character '\\\\'"}},
      {"NUL byte",
       std::string_view("x\0", 2),
       {"_IDENT x 1:1", "error: <stdin>:1:2: unexpected input character '\\x00'"}},
      {"delete", "\x7f", {"error: <stdin>:1:1: unexpected input character '\\x7f'"}},
      {"form feed", "\f", {"error: <stdin>:1:1: unexpected input character '\\f'"}},
      {"vertical tab", "\v", {"error: <stdin>:1:1: unexpected input character '\\v'"}},
      {"newline in string",
       "x = \"abc",
       {"_IDENT x 1:1", "'=' = 1:3", "error: <stdin>:1:9: unexpected newline in string"}},
      {"newline in a long string",
       "x = \"0123456789abcdefghij",
       {"_IDENT x 1:1", "'=' = 1:3", "error: <stdin>:1:26: unexpected newline in string"}},
      {"EOF in triple-quoted string",
       "x = \"\"\"abc\n",
       {"_IDENT x 1:1", "'=' = 1:3", "error: <stdin>:1:5: unexpected EOF in string"}},
      {"EOF after an escaped newline",
       "  \"abc\\",
       {"_INDENT indent 1:3", "error: <stdin>:1:3: unexpected EOF in string"}},
      {"EOF after a backslash in triple quotes",
       "'''\\",
       {"error: <stdin>:1:1: unexpected EOF in string"}},
      {"decoder error after the string",
       "x = \"\\400\"",
       {"_IDENT x 1:1", "'=' = 1:3", "error: <stdin>:1:11: invalid escape sequence \\400"}},
      {"truncated hex escape",
       "\"\\x4\" y",
       {"error: <stdin>:1:6: truncated escape sequence \\x4"}},
      {"surrogate", "'''\n\\ud800'''", {"error: <stdin>:2:10: invalid dangling surrogate \\ud800"}},
  });
}

// Without the final newline the lexer's look-ahead meets the end of the text directly: a last "\",
// "r", ".." or "1e+" has nothing after it. A backslash there continues no line and is an
// unexpected character. An unclosed string now fails with EOF instead of a newline. The open block
// in "if a:" is closed at 2:4, where the text stops, since no new line was begun.
TEST(LexerTest, TextWithoutFinalNewline) {
  struct RawCase {
    std::string_view input;
    Rows want;
  };
  const RawCase cases[] = {
      {"", {"_EOF EOF 1:1"}},
      {"x", {"_IDENT x 1:1", "_EOF EOF 1:2"}},
      {"if a:\n  b",
       {"_IF if 1:1", "_IDENT a 1:4", "':' : 1:5", "NL \\n 1:6", "_INDENT indent 2:3",
        "_IDENT b 2:3", "_UNINDENT unindent 2:4", "_EOF EOF 2:4"}},
      {"\"abc", {"error: <stdin>:1:1: unexpected EOF in string"}},
      {"\"abc\\", {"error: <stdin>:1:1: unexpected EOF in string"}},
      {"\"0123456789abcdefghijklmnop", {"error: <stdin>:1:1: unexpected EOF in string"}},
      {"# c", {"_COMMENT # c 1:1", "_EOF EOF 1:4"}},
      {"a\\", {"_IDENT a 1:1", "error: <stdin>:1:2: unexpected input character '\\\\'"}},
      {"r", {"_IDENT r 1:1", "_EOF EOF 1:2"}},
      {"..", {"'.' . 1:1", "'.' . 1:2", "_EOF EOF 1:3"}},
      {"1e", {"_INT 1e 1:1", "_EOF EOF 1:3"}},
      {"1e+", {"_INT 1e+ 1:1", "_EOF EOF 1:4"}},
      {"*", {"'*' * 1:1", "_EOF EOF 1:2"}},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(lexRows(c.input, false), c.want);
  }
}

// Each comment must turn up in exactly one place: as a token when it stands alone on a line
// outside brackets, else in one of the two lists.
struct CommentCase {
  std::string_view name;
  std::string_view input;
  std::vector<std::string> tokens;  // kinds only
  std::vector<std::string> line;    // "line:col text" rows, "" text for a blank-line marker
  std::vector<std::string> suffix;
};

// A blank-line marker has an empty text and the position of the comment it precedes, so its row
// ends in a space, as in "4:5 ".
std::vector<std::string> commentRows(const std::vector<Comment>& cs) {
  std::vector<std::string> rows;
  for (const Comment& c : cs)
    rows.push_back(posText(c.Start) + " " + std::string(c.Token));
  return rows;
}

// A comment is a suffix when something other than blanks precedes it on its line and that text
// does not end in an opening bracket. The line is the one the read position is on: after a string
// that spans lines it starts inside the string, and after a continuation it starts fresh, which
// makes "# c" at 2:5 a line comment.
TEST(LexerTest, Comments) {
  // A marker needs more than one newline since the last token or comment. In "blank-line count
  // restarts after a comment" two newlines precede "# a" and give a marker, one precedes "# b" and
  // gives none, and three precede "# c" and give a single marker.
  const CommentCase cases[] = {
      {"suffix comment after code",
       "x = 1  # c",
       {"_IDENT", "'='", "_INT", "NL", "_EOF"},
       {},
       {"1:8 # c"}},
      {"comment after an opening bracket is a line comment",
       "x = [  # c\n    1,\n]",
       {"_IDENT", "'='", "'['", "_INT", "','", "']'", "NL", "_EOF"},
       {"1:8 # c"},
       {}},
      {"comment on the line after an opening bracket",
       "x = [\n    # c\n    1,\n]",
       {"_IDENT", "'='", "'['", "_INT", "','", "']'", "NL", "_EOF"},
       {"2:5 # c"},
       {}},
      {"comment after an item inside brackets is a suffix comment",
       "f(\n    a,  # c\n)",
       {"_IDENT", "'('", "_IDENT", "','", "')'", "NL", "_EOF"},
       {},
       {"2:9 # c"}},
      {"blank line before a comment inside brackets",
       "x = [\n    1,\n\n    # c\n    2,\n]",
       {"_IDENT", "'='", "'['", "_INT", "','", "_INT", "','", "']'", "NL", "_EOF"},
       {"4:5 ", "4:5 # c"},
       {}},
      {"blank-line count restarts after a comment",
       "f(\n\n    # a\n    # b\n\n\n    # c\n)",
       {"_IDENT", "'('", "')'", "NL", "_EOF"},
       {"3:5 ", "3:5 # a", "4:5 # b", "7:5 ", "7:5 # c"},
       {}},
      {"top-level comments are tokens",
       "# a\n\n  # b",
       {"_COMMENT", "NL", "NL", "_COMMENT", "NL", "_EOF"},
       {},
       {}},
      {"comment after a closing bracket is a suffix",
       "f(\n)  # c",
       {"_IDENT", "'('", "')'", "NL", "_EOF"},
       {},
       {"2:4 # c"}},
      {"comment keeps a carriage return", "# c\r", {"_COMMENT", "NL", "_EOF"}, {}, {}},
      {"comment after a string that spans lines is a suffix comment",
       "f(\n    \"\"\"a\nb\"\"\",  # c\n)",
       {"_IDENT", "'('", "_STRING", "','", "')'", "NL", "_EOF"},
       {},
       {"3:8 # c"}},
      {"comment alone on a continued line is a line comment",
       "f(a, \\\n    # c\n  1)",
       {"_IDENT", "'('", "_IDENT", "','", "_INT", "')'", "NL", "_EOF"},
       {"2:5 # c"},
       {}},
  };
  for (const CommentCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = std::string(c.input) + "\n";
    Arena arena;
    Lexer lx("", text, arena);
    std::vector<std::string> kinds;
    int k = kEOF;
    do {
      Token tok;
      k = lx.Lex(&tok);
      kinds.push_back(TokName(k));
      if (k == kComment) {
        EXPECT_EQ(tok.text.substr(0, 1), "#");
        // For a comment the last token is this word instead of its text, so a syntax error there
        // reads "near comment".
        EXPECT_EQ(lx.lastToken(), "comment");
      }
    } while (k != kEOF && k != kError);
    EXPECT_EQ(kinds, c.tokens);
    // Both lists are compared after the loop, when all comments have been collected. Their texts
    // are views into the local text, which is still alive here.
    EXPECT_EQ(commentRows(lx.lineComments()), c.line);
    EXPECT_EQ(commentRows(lx.suffixComments()), c.suffix);
  }
}

// The comment runs up to the line break and so keeps the carriage return. The two spaces before it
// yield no indent token: the comment is the first token returned, at column 3 and byte 2.
TEST(LexerTest, CommentTokenText) {
  std::string text = "  # c\r\n";
  Arena arena;
  Lexer lx("", text, arena);
  Token tok;
  ASSERT_EQ(lx.Lex(&tok), kComment);
  EXPECT_EQ(tok.text, "# c\r");
  EXPECT_EQ(tok.pos, (Position{1, 3, 2}));
}

// Lexes text, then reports msg through Error after `tokens` tokens.
std::string errorAfter(std::string_view input, int tokens, std::string_view msg) {
  // No newline is added here; the inputs bring their own.
  std::string text(input);
  Arena arena;
  Lexer lx("BUILD", text, arena);
  // Layout and newline tokens count too: five tokens of "if a:\n  b\n" end with the indent.
  for (int i = 0; i < tokens; i++) {
    Token tok;
    lx.Lex(&tok);
  }
  // Error reports the read position, which is the end of the last token and not its start: after
  // the ")" at 1:5 the failure stands at 1:6.
  lx.Error(msg);
  return lx.error().Message();
}

TEST(LexerTest, ErrorNearLastToken) {
  struct ErrCase {
    std::string_view input;
    int tokens;
    std::string_view msg;
    std::string_view want;
  };
  // The "near" part is added when the message is exactly "syntax error" and some token has been
  // read, hence the cases with no tokens and with another message. A newline token goes into the
  // message as a raw line break.
  const ErrCase cases[] = {
      {"x = )\n", 3, "syntax error", "BUILD:1:6: syntax error near )"},
      {"x =\n", 3, "syntax error", "BUILD:2:1: syntax error near \n"},
      {"x\n", 3, "syntax error", "BUILD:2:1: syntax error near EOF"},
      {"if a:\n  b\n", 5, "syntax error", "BUILD:2:3: syntax error near indent"},
      {"x = \"s\"\n", 3, "syntax error", "BUILD:1:8: syntax error near \"s\""},
      {"x\n", 0, "syntax error", "BUILD:1:1: syntax error"},
      {"x = )\n", 3, "other message", "BUILD:1:6: other message"},
  };
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(errorAfter(c.input, c.tokens, c.msg), c.want);
  }
}

TEST(LexerTest, ErrorAtAndFirstFailureWins) {
  std::string text = "x $\n";
  Arena arena;
  Lexer lx("", text, arena);
  Token tok;
  ASSERT_EQ(lx.Lex(&tok), kIdent);
  EXPECT_FALSE(lx.failed());
  ASSERT_EQ(lx.Lex(&tok), kError);
  ASSERT_TRUE(lx.failed());
  // Both reports must be dropped, as the grammar may still complain about the error token after
  // the lexer has failed.
  lx.Error("syntax error");
  lx.ErrorAt({5, 5, 5}, "later");
  EXPECT_EQ(lx.error().Message(), "<stdin>:1:3: unexpected input character '$'");
  EXPECT_EQ(lx.Lex(&tok), kError);  // stays failed

  // The failure belongs to the lexer and not to the text or the arena, so a second lexer over both
  // starts unfailed.
  Lexer other("a/BUILD", text, arena);
  ASSERT_EQ(other.Lex(&tok), kIdent);
  // ErrorAt stores the position as given, even one beyond this four-byte text, while "near" still
  // names the last token read.
  other.ErrorAt({3, 4, 9}, "syntax error");
  EXPECT_EQ(other.error().Message(), "a/BUILD:3:4: syntax error near x");
  EXPECT_EQ(other.error().Pos, (Position{3, 4, 9}));
  EXPECT_EQ(other.error().Reason, "syntax error near x");
  EXPECT_EQ(other.error().Filename, "a/BUILD");
}

// Every ordinary token's position advanced over its text gives the position after it, and
// positions only grow. Holds for valid UTF-8 text.
TEST(LexerTest, PositionsAgreeWithTokenTexts) {
  // The sample mixes what moves columns and lines in different ways: a string over several lines,
  // characters above ASCII, a suffix comment, an indented block and newlines inside brackets.
  std::string text =
      "load(\"//a:b.tvl\", \"c\")\n\ndef f(x, *args, **kw) -> str:\n    \"\"\"Doc.\n\n    "
      "caf\xc3\xa9\"\"\"\n    return [y for y in x if y]  # done\n\ncc_library(\n    name = "
      "'l\xc3\xa9',\n    srcs = glob([\"*.cc\"]) + select({\":a\": [\"b\"]}),\n)\n";
  Arena arena;
  Lexer lx("", text, arena);
  Position last{1, 1, 0};
  for (;;) {
    Token tok;
    int k = lx.Lex(&tok);
    // The message is evaluated only when the assertion fails, so error() is not read while no
    // failure is recorded.
    ASSERT_NE(k, kError) << lx.error().Message();
    if (k == kEOF)
      break;
    // The text of these tokens is a word that is not in the source, so the checks below cannot
    // hold for them.
    if (k == kIndent || k == kUnindent)
      continue;
    SCOPED_TRACE(std::string(tok.text));
    EXPECT_GE(tok.pos.Byte, last.Byte);
    EXPECT_EQ(text.substr(tok.pos.Byte, tok.text.size()), tok.text);
    // Lex stops right at the end of a token and leaves the blanks after it to the next call, so
    // the read position must equal the token's start advanced over its text.
    EXPECT_EQ(add(tok.pos, tok.text), lx.pos());
    // Keeping the end of the token rather than its start makes the next check reject overlapping
    // tokens as well.
    last = lx.pos();
  }
  // Blanks, comments and newlines inside brackets are not returned as tokens here; comparing with
  // the whole text checks that they were counted too.
  EXPECT_EQ(lx.pos(), add({1, 1, 0}, text));
}

// Any bytes end in _EOF or a failure, with or without a final newline.
TEST(LexerTest, ArbitraryBytesTerminate) {
  std::vector<std::string> inputs;
  // Each byte value is tried alone, between a word and a quote, and inside an open triple-quoted
  // string. The counter is an int because an 8-bit one would never reach 256.
  for (int b = 0; b < 256; b++) {
    inputs.push_back(std::string(1, static_cast<char>(b)));
    const char ch = static_cast<char>(b);
    inputs.push_back(std::string{'x', ch, '\''});
    inputs.push_back(std::string{'\'', '\'', '\'', ch});
  }
  // A fixed seed gives the same 2000 strings on each run, so a failure can be repeated. The
  // unsigned arithmetic wraps, which is well defined.
  uint32_t seed = 12345;
  static const char kAlpha[] = "\0\n \t\\\"'r#([{)]}:=*+-/<>!.e1\xc3\xa9\xff";
  // The length is passed because the alphabet begins with a NUL byte: built from the pointer alone
  // it would be empty. Subtracting 1 drops the terminator.
  const std::string alphabet(kAlpha, sizeof(kAlpha) - 1);
  for (int i = 0; i < 2000; i++) {
    std::string s;
    for (int j = 0; j < 24; j++) {
      seed = seed * 1103515245 + 12345;
      // The upper bits are used because the low bits of such a generator repeat after short
      // periods.
      s += alphabet[(seed >> 16) % alphabet.size()];
    }
    inputs.push_back(s);
  }
  for (const std::string& in : inputs) {
    for (bool nl : {false, true}) {
      std::string text = nl ? in + "\n" : in;
      Arena arena;
      Lexer lx("", text, arena);
      int k = 0;
      size_t steps = 0;
      do {
        Token tok;
        k = lx.Lex(&tok);
        if (k != kError) {
          ASSERT_LE(tok.pos.Byte, static_cast<int32_t>(text.size()));
        }
        // Unindent and EOF consume no bytes, so there can be more calls than bytes, and the limit
        // leaves room for that: a one-byte text may take up to 11 calls. A lexer stuck in place
        // fails here instead of looping forever.
        ASSERT_LT(++steps, 4 * text.size() + 8) << "no progress";
      } while (k != kEOF && k != kError);
      if (k == kError) {
        EXPECT_FALSE(lx.error().Reason.empty());
      }
      EXPECT_LE(lx.pos().Byte, static_cast<int32_t>(text.size()));
    }
  }
}

// Covers the separate ways a name is found: named kinds from first to last, a character kind put
// in quotes, and the newline and end kinds, which have names of their own.
TEST(LexerTest, TokNames) {
  EXPECT_EQ(TokName(kIdent), "_IDENT");
  EXPECT_EQ(TokName('('), "'('");
  EXPECT_EQ(TokName('\n'), "NL");
  EXPECT_EQ(TokName(kEOF), "_EOF");
  EXPECT_EQ(TokName(kContinue), "_CONTINUE");
}

// The byte offset does not appear in the message. The extra parentheses keep the commas inside the
// braces from splitting the macro's arguments.
TEST(ParseErrorTest, Text) {
  EXPECT_EQ((ParseError{"m", "", {2, 3, 9}}).Message(), "<stdin>:2:3: m");
  EXPECT_EQ((ParseError{"m", "pkg/BUILD", {1, 1, 0}}).Message(), "pkg/BUILD:1:1: m");
}

}  // namespace
}  // namespace quendel::reader
