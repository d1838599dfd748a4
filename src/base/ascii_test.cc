#include "base/ascii.h"

#include <vector>

#include <gtest/gtest.h>

namespace quendel {
namespace {

TEST(AsciiTest, LowerMapsOnlyAsciiLetters) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"BUILD.Tovel", "build.tovel"},
      {"@AZ[`az{", "@az[`az{"},                    // the neighbours of A-Z and a-z stay
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // "Été": UTF-8 bytes stay as they are
      {"KEEP sorted 09_", "keep sorted 09_"},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AsciiLower(c.in), c.want);
  }
}

TEST(AsciiTest, CompareEqualsAndContainsIgnoreCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    int compare;    // sign of CompareIgnoreAsciiCase(a, b)
    bool contains;  // ContainsLowered(a, b)
  };
  const Case cases[] = {
      {"", "", 0, true},           {"Keep Sorted", "keep sorted", 0, true},
      {"abc", "ABD", -1, false},   {"ab", "abc", -1, false},
      {"abc", "ab", 1, true},      {"# Do NOT sort", "not", -1, true},
      {"_a", "A", -1, false},       // '_' sorts after 'A' but before 'a'; the comparison uses 'a'
      {"\xC3\xA9", "e", 1, false},  // a byte of 128 or more sorts after every ASCII byte
      {"Foo", "FOO", 0, false},     // the searched text must be given in lower case
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    int got = CompareIgnoreAsciiCase(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.compare);
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.compare == 0);
    EXPECT_EQ(ContainsLowered(c.a, c.b), c.contains);
  }
}

}  // namespace
TEST(AsciiTest, TrimAndSplitAtWhiteSpace) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
    std::vector<std::string_view> words;
  };
  const Case cases[] = {
      {"", "", {}},
      {" \t\n", "", {}},
      {"a", "a", {"a"}},
      {"  //a:b\n//c (cfg)\r\n", "//a:b\n//c (cfg)", {"//a:b", "//c", "(cfg)"}},
      {"x\vy\fz", "x\vy\fz", {"x", "y", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimAsciiSpace(c.text), c.trimmed);
    EXPECT_EQ(SplitAsciiWords(c.text), c.words);
  }
}

}  // namespace quendel
