// Tests of string literals: decoding with every escape and error message, encoding, the round
// trip from value to literal and back, and the printer's choice of written form.
#include "syntax/quote.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quendel::syntax {
namespace {

using namespace std::string_literals;

// Failures surface as a message first: the error is compared before the value, so a row that stops
// decoding shows why instead of just an empty string. The rows are complete literals, with prefix
// and quotes, because the decoder strips those itself.
TEST(UnquoteTest, Values) {
  struct Case {
    std::string text;
    // Held as std::string so that a value with a zero byte, written with the s suffix, keeps its
    // full length; built from a plain char pointer it would end at that byte.
    std::string value;
    bool triple;
  };
  // An octal escape takes up to three digits and stops at the first non-octal one. In "\1012\08",
  // \101 is 65, the letter A, and 2 is plain text; \0 stops before 8, which gives a zero byte and
  // then 8. An unknown escape keeps its backslash and the one byte after it, so for \é the second
  // byte of the letter is copied as ordinary text.
  const Case cases[] = {
      {R"("abc")", "abc", false},
      {R"('abc')", "abc", false},
      {R"("")", "", false},
      {R"("""""")", "", true},
      {R"('''a'b''')", "a'b", true},
      {R"("""a")", "\"\"a", false},  // too short for triple quotes at both ends
      {R"(r"a\b")", R"(a\b)", false},
      {R"(r'''a\n''')", R"(a\n)", true},
      {R"(r"\x4")", R"(\x4)", false},
      {R"("a\nb")", "a\nb", false},
      {R"("\a\b\f\n\r\t\v\\\'\"")", "\a\b\f\n\r\t\v\\'\"", false},
      {"\"a\\\nb\"", "ab", false},
      {R"("\101\0\7")", "A\0\7"s, false},
      {R"("\1012\08")",
       "A2\0"
       "8"s,
       false},
      {R"("\377")", "\xff", false},
      {R"("\x41\x4a\xFF")", "AJ\xff", false},
      {R"("\u00e9\u20AC")", "\xc3\xa9\xe2\x82\xac", false},
      {R"("\U0001F600\U0010ffff")", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", false},
      {R"("a\d\ \é")", "a\\d\\ \\\xc3\xa9", false},
      {"\"\xc3\xa9\"", "\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UnquoteResult r = Unquote(c.text);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.triple, c.triple);
  }
}

TEST(UnquoteTest, Errors) {
  struct Case {
    std::string text;
    std::string error;
    std::string value;  // kept only with invalid quotes
    // Set even when decoding fails, because the quotes are examined before the escapes in the
    // body.
    bool triple;
  };
  const Case cases[] = {
      {"", "string literal too short", "", false},
      {"\"", "string literal too short", "", false},
      {"r\"", "string literal too short", "", false},
      {R"('abc")", "string literal has invalid quotes", "abc", false},
      {"xabcx", "string literal has invalid quotes", "abc", false},
      {R"("a\nb')", "string literal has invalid quotes", "a\nb", false},
      {R"("\")", R"(truncated escape sequence \)", "", false},
      {R"("\400")", R"(invalid escape sequence \400)", "", false},
      {R"("a\777b")", R"(invalid escape sequence \777)", "", false},
      {R"("\x4")", R"(truncated escape sequence \x4)", "", false},
      {R"("""\x4""")", R"(truncated escape sequence \x4)", "", true},
      {R"("\xg1")", R"(invalid escape sequence \xg1)", "", false},
      {R"("\x+1")", R"(invalid escape sequence \x+1)", "", false},
      {R"("\u12")", R"(truncated escape sequence \u12)", "", false},
      {R"("\u12zzab")", R"(invalid escape sequence \u12zz)", "", false},
      {R"("\ud800")", R"(invalid dangling surrogate \ud800)", "", false},
      {R"("\uDFFF")", R"(invalid dangling surrogate \uDFFF)", "", false},
      {R"("\U0000d800")", R"(invalid dangling surrogate \U0000d800)", "", false},
      {R"("\U0011")", R"(truncated escape sequence \U0011)", "", false},
      {R"("\Uzzzzzzzz")", R"(invalid escape sequence \Uzzzzzzzz)", "", false},
      {R"("\U00110000x")", R"(Unicode value out of range \U00110000)", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UnquoteResult r = Unquote(c.text);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.triple, c.triple);
  }
}

TEST(UnquoteTest, ViewPointsIntoTextWithoutEscapes) {
  std::string buf, error;
  // Starts as true so that the check below proves the call resets the flag for a single-quoted
  // literal.
  bool triple = true;
  std::string text = R"("plain")";
  std::string_view v = UnquoteView(text, buf, triple, error);
  EXPECT_EQ(v, "plain");
  // Comparing addresses, not contents, shows that nothing was copied; the offset of one skips the
  // opening quote.
  EXPECT_EQ(v.data(), text.data() + 1);
  EXPECT_FALSE(triple);
  std::string escaped = R"('''a\tb''')";
  v = UnquoteView(escaped, buf, triple, error);
  EXPECT_EQ(v, "a\tb");
  // A decoded value lives in buf, so this view holds only until buf is next changed or reused by
  // another call.
  EXPECT_EQ(v.data(), buf.data());
  EXPECT_TRUE(triple);
  EXPECT_EQ(error, "");
}

TEST(QuoteTest, Encoding) {
  struct Case {
    std::string value;
    bool triple;
    std::string want;
  };
  // Bytes outside 32 to 127 without a short escape become three octal digits: 0xC3 is 195 = 3 * 64
  // + 0 * 8 + 3, hence \303. In triple quotes, one or two quotes stay bare only if another
  // character follows them. For three quotes and x, the first is escaped and the other two pass;
  // in a"" both are escaped, since they would run into the closing delimiter.
  const Case cases[] = {
      {"abc", false, R"("abc")"},
      {"", false, R"("")"},
      {"", true, R"("""""")"},
      {"\xc3\xa9", false, R"("\303\251")"},
      {"'", false, R"("'")"},
      {"\\", false, R"("\\")"},
      {"\a\b\t\n\v\f\r\"", false, R"("\a\b\t\n\v\f\r\"")"},
      {"\x7f~ ", false, "\"\x7f~ \""},
      {"\0\x1b"s, false, R"("\000\033")"},
      {"a\nb", true, "\"\"\"a\nb\"\"\""},
      {"a\tb", true, R"("""a\tb""")"},
      {"a\"", true, R"("""a\"""")"},
      {"\"\"a", true, R"("""""a""")"},
      {"a\"b", true, R"("""a"b""")"},
      {"\"\"\"", true, R"("""\"\"\"""")"},
      {"a\"\"", true, R"("""a\"\"""")"},
      {"\"\"\"x", true, R"("""\"""x""")"},
      {"a\"b", false, R"("a\"b")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(quote(c.value, c.triple), c.want);
  }
}

// Decoding an encoded value gives the value back, for every byte and quote arrangement.
TEST(QuoteTest, RoundTrip) {
  std::vector<std::string> values = {"",    "\"",        "\"\"", "\"\"\"", "\"\"\"\"", "a\"",
                                     "\"a", "\"\"a\"\"", "'''",  "\\",     "\\\"",     "\n\"\"\n"};
  for (int b = 0; b < 256; b++) {
    values.push_back(std::string(1, static_cast<char>(b)));
    std::string v = "x";
    // Doubling the byte tests it next to itself as well as next to a quote; when the byte is a
    // quote, the value ends in three of them, the hardest case for the closing delimiter.
    v.append(2, static_cast<char>(b));
    v += '"';
    values.push_back(v);
  }
  // A fixed seed makes the pseudo-random values the same on every run, so a failure can be
  // repeated. The unsigned type matters: the multiplication below relies on wrapping around.
  uint32_t seed = 7;
  // Three of the twelve characters are double quotes, which makes runs of quotes, alone or beside
  // backslashes and newlines, frequent.
  const char alphabet[] = "\"\"\"'\\\nab\x01\xff\xc3\xa9";
  for (int i = 0; i < 3000; i++) {
    std::string v;
    // Lengths cycle from 0 to 16, so the empty value and short ones come up again and again.
    for (int j = 0; j < i % 17; j++) {
      seed = seed * 1103515245 + 12345;
      // The upper bits are used because the low bits of such a generator repeat after very short
      // periods. Subtracting one from the size leaves out the terminating zero.
      v += alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
    }
    values.push_back(v);
  }
  for (const std::string& v : values) {
    for (bool triple : {false, true}) {
      SCOPED_TRACE(v);
      std::string q = quote(v, triple);
      UnquoteResult r = Unquote(q);
      EXPECT_EQ(r.error, "") << q;
      EXPECT_EQ(r.value, v) << q;
      EXPECT_EQ(r.triple, triple) << q;
      // Only a triple-quoted literal may span lines; in the other form a newline must be written
      // as \n.
      if (!triple) {
        EXPECT_EQ(q.find('\n'), std::string::npos);
      }
    }
  }
}

TEST(StringTextTest, ChoiceOfWrittenForm) {
  struct Case {
    std::string_view name;
    std::string_view token;
    std::string_view value;
    bool triple;
    std::string_view want;
  };
  // A token is kept only if it decodes without error to the same value and triple flag and its
  // form is acceptable. "a\d" does match its value, yet \d is not an escape the printer keeps, so
  // the value is encoded anew as "a\\d". An empty token fails to decode as too short, which sends
  // the value straight to encoding.
  const Case cases[] = {
      {"single quotes become double", "'abc'", "abc", false, "\"abc\""},
      {"single quotes kept when the value has a double quote", "'a\"b'", "a\"b", false, "'a\"b'"},
      {"raw single quotes become double", "r'a\\b'", "a\\b", false, "r\"a\\b\""},
      {"raw triple single quotes become double", "r'''a\\b'''", "a\\b", true, "r\"\"\"a\\b\"\"\""},
      {"raw single quotes kept with a double quote", "r'a\"b'", "a\"b", false, "r'a\"b'"},
      {"raw double quotes kept", "r\"a\\d\"", "a\\d", false, "r\"a\\d\""},
      {"unknown escape is rewritten", "\"a\\d\"", "a\\d", false, "\"a\\\\d\""},
      {"known escape is kept", "\"a\\n\"", "a\n", false, "\"a\\n\""},
      {"escapes the printer keeps",
       "\"\\x41\\101\\u00e9\\U0001F600\\a\\b\\f\\r\\t\\v\\\\\\'\\\"\\\n\"",
       "AA\xc3\xa9\xf0\x9f\x98\x80\a\b\f\r\t\v\\'\"", false,
       "\"\\x41\\101\\u00e9\\U0001F600\\a\\b\\f\\r\\t\\v\\\\\\'\\\"\\\n\""},
      {"an escaped backslash before a letter is kept", "\"a\\\\d\"", "a\\d", false, "\"a\\\\d\""},
      {"single-quoted hex escape becomes double-quoted", "'\\x41'", "A", false, "\"A\""},
      {"single quotes with escaped double quote kept", "'a\\\"b'", "a\"b", false, "'a\\\"b'"},
      {"triple quotes kept", "\"\"\"a\nb\"\"\"", "a\nb", true, "\"\"\"a\nb\"\"\""},
      {"stale token", "\"old\"", "new", false, "\"new\""},
      {"no token", "", "x", false, "\"x\""},
      {"triple flag differs", "\"x\"", "x", true, "\"\"\"x\"\"\""},
      {"undecodable token", "\"\\400\"", "\x01", false, "\"\\001\""},
      {"accented letter in a new value", "", "\xc3\xa9", false, "\"\\303\\251\""},
      {"printable ASCII in a new value", "", "it's ~ \x7f", false, "\"it's ~ \x7f\""},
      {"empty new value", "", "", false, "\"\""},
      {"double quote in a new value", "", "a\"b", false, "\"a\\\"b\""},
      {"backslash in a new value", "", "a\\b", false, "\"a\\\\b\""},
      {"tab in a new value", "", "a\tb", false, "\"a\\tb\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Token and value are set by hand, independently of each other, which allows pairs that
    // disagree, such as the stale token.
    StringExpr s;
    s.Token = c.token;
    s.Value = c.value;
    s.TripleQuote = c.triple;
    std::string out = "<";
    AppendStringText(out, &s);
    EXPECT_EQ(std::string_view(out).substr(0, 1), "<");  // appends, keeps what was there
    EXPECT_EQ(std::string_view(out).substr(1), c.want);
  }
}

// A token is read escape by escape: the second backslash of an escaped backslash is part of that
// escape, so the character after it is plain text, not the start of another escape.
TEST(StringTextTest, EscapedBackslashStartsNoEscape) {
  struct Case {
    std::string_view name;
    std::string_view token;
    std::string_view value;
    bool triple;
    std::string_view want;
  };
  const Case cases[] = {
      {"single-quoted regular expression with a double quote kept", R"('"\\d+"')", R"("\d+")",
       false, R"('"\\d+"')"},
      {"triple single quotes with an escaped bar kept", R"('''say "x" \\| y''')", R"(say "x" \| y)",
       true, R"('''say "x" \\| y''')"},
      {"triple quotes with an escaped bar kept", R"("""a\\|b\x41""")", R"(a\|bA)", true,
       R"("""a\\|b\x41""")"},
      {"triple quotes with two escaped backslashes before a letter kept", R"("""\\\\w\'s""")",
       R"(\\w's)", true, R"("""\\\\w\'s""")"},
      {"escaped backslash before an escape kept", R"('"\\\n')", "\"\\\n", false, R"('"\\\n')"},
      {"unknown escape after an escaped backslash rewritten", R"("\\\d")", R"(\\d)", false,
       R"("\\\\d")"},
      {"single quotes with an unknown escape after an escaped backslash rewritten", R"('"\\\d')",
       R"("\\d)", false, R"("\"\\\\d")"},
      {"triple single quotes with an unknown escape rewritten", R"('''"x" \d''')", R"("x" \d)",
       true, R"(""""x" \\d""")"},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringExpr s;
    s.Token = c.token;
    s.Value = c.value;
    s.TripleQuote = c.triple;
    // Without this, a mistyped row could pass for the wrong reason: a token that differs from its
    // value is encoded anew whatever its escapes are. The assertion ends the whole test, so later
    // rows do not run.
    ASSERT_EQ(Unquote(c.token).value, c.value);  // the token is current
    std::string out;
    AppendStringText(out, &s);
    EXPECT_EQ(out, c.want);
    // Checks the meaning apart from the spelling, so a wrong expected text in the table cannot
    // hide a changed value.
    EXPECT_EQ(Unquote(out).value, c.value);
  }
}

}  // namespace
}  // namespace quendel::syntax
