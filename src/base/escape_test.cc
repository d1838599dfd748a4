/*
 * Checks AppendHex and QuoteText against tables of literal inputs, comparing the whole output each
 * time.
 */
#include "base/escape.h"

#include <gtest/gtest.h>

namespace quendel {
namespace {

TEST(EscapeTest, AppendHexWritesTheLowDigits) {
  struct Case {
    uint32_t value;
    int digits;
    bool upper;
    std::string_view want;
  };
  // With 0x12345 and 4 digits the shifts run 12, 8, 4, 0 and pick 2, 3, 4, 5, so the leading 1 is
  // dropped.
  const Case cases[] = {
      {0x0, 2, false, "00"},
      {0xab, 2, false, "ab"},
      {0xab, 2, true, "AB"},
      {0x1f, 4, false, "001f"},
      {0x12345, 4, false, "2345"},  // only the low digits
      {0x10ffff, 8, false, "0010ffff"},
      {0xdeadbeef, 8, true, "DEADBEEF"},
  };
  for (const Case& c : cases) {
    // The text already in out must survive, which shows that AppendHex appends rather than
    // overwrites.
    std::string out = "<";
    AppendHex(out, c.value, c.digits, c.upper);
    EXPECT_EQ(out, "<" + std::string(c.want)) << c.value;
  }
}

TEST(EscapeTest, QuoteTextEscapesWhatAReaderCannotSee) {
  struct Case {
    // A text holding a NUL needs an explicit length, since conversion from a plain literal stops
    // at the first NUL.
    std::string_view text;
    char quote;
    std::string_view want;
  };
  // Invalid bytes are escaped singly: in ff c3 28 neither ff nor c3 starts a valid sequence, while
  // the ASCII 28 is copied as "(".
  const Case cases[] = {
      {"", '"', R"("")"},
      {"a b", '"', R"("a b")"},
      {"say \"hi\" 'x'", '"', R"("say \"hi\" 'x'")"},
      {"say \"hi\" 'x'", '\'', R"('say "hi" \'x\'')"},
      {"a\\b", '"', R"("a\\b")"},
      {"\a\b\f\n\r\t\v", '"', R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\0\x1b\x7f", 3), '"', R"("\x00\x1b\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac", '"', "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable: as is
      {"\xff\xc3(", '"', R"("\xff\xc3(")"},                               // invalid UTF-8
      {"\xed\xa0\x80", '"', R"("\xed\xa0\x80")"},                         // a surrogate
      {"\xc2\x85", '"', R"("\u0085")"},                                   // a C1 control
      {"a\xe2\x80\xa8z", '"', R"("a\u2028z")"},                           // line separator
      {"\xef\xbb\xbf", '"', R"("\ufeff")"},                               // invisible mark
      {"\xf4\x8f\xbf\xbf", '"', R"("\U0010ffff")"},                       // a non-character
  };
  for (const Case& c : cases) {
    // PrintToString keeps control bytes readable in the trace without relying on QuoteText.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(QuoteText(c.text, c.quote), c.want);
  }
}

}  // namespace
}  // namespace quendel
