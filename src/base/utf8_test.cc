#include "base/utf8.h"

#include <gtest/gtest.h>

namespace quendel {
namespace {

TEST(Utf8Test, LengthAndDecodingOfValidAndInvalidSequences) {
  struct Case {
    std::string_view bytes;
    size_t len;     // Utf8Len
    uint32_t rune;  // DecodeUtf8, when valid
  };
  const Case cases[] = {
      {"a", 1, 'a'},
      {"\x7f", 1, 0x7f},
      {"\xc2\x80", 2, 0x80},  // the smallest two-byte character
      {"\xc3\xa9!", 2, 0xe9},
      {"\xdf\xbf", 2, 0x7ff},
      {"\xe0\xa0\x80", 3, 0x800},
      {"\xe2\x82\xac", 3, 0x20ac},
      {"\xed\x9f\xbf", 3, 0xd7ff},  // just below the surrogates
      {"\xee\x80\x80", 3, 0xe000},  // just above them
      {"\xef\xbf\xbf", 3, 0xffff},
      {"\xf0\x90\x80\x80", 4, 0x10000},
      {"\xf4\x8f\xbf\xbf", 4, 0x10ffff},
      // Invalid: each counts as one byte and does not decode.
      {"\x80", 1, 0},              // a continuation byte alone
      {"\xc0\x80", 1, 0},          // overlong two-byte form
      {"\xc1\xbf", 1, 0},          // overlong two-byte form
      {"\xe0\x80\x80", 1, 0},      // overlong three-byte form
      {"\xed\xa0\x80", 1, 0},      // a surrogate
      {"\xf0\x80\x80\x80", 1, 0},  // overlong four-byte form
      {"\xf4\x90\x80\x80", 1, 0},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 1, 0},
      {"\xff", 1, 0},
      {"\xc3", 1, 0},          // cut short
      {"\xe2\x82", 1, 0},      // cut short
      {"\xf0\x90\x80", 1, 0},  // cut short
      {"\xc3(", 1, 0},         // not followed by a continuation byte
      {"\xe2\x82(", 1, 0},
      {"\xf0\x90\x80(", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(Utf8Len(p, c.bytes.size()), c.len);
    uint32_t rune = 0xdead;
    const size_t n = DecodeUtf8(c.bytes, rune);
    const bool valid = c.len > 1 || static_cast<unsigned char>(c.bytes[0]) < 0x80;
    EXPECT_EQ(n, valid ? c.len : 0);
    EXPECT_EQ(rune, valid ? c.rune : 0xdead);
  }
}

TEST(Utf8Test, EncodingDecodesBack) {
  for (uint32_t r : {0x0u, 0x41u, 0x7fu, 0x80u, 0x7ffu, 0x800u, 0xd7ffu, 0xe000u, 0xfffdu, 0xffffu,
                     0x10000u, 0x10ffffu}) {
    SCOPED_TRACE(r);
    std::string out = "x";
    AppendUtf8(out, r);
    const std::string_view bytes = std::string_view(out).substr(1);
    uint32_t back = 0;
    ASSERT_EQ(DecodeUtf8(bytes, back), bytes.size());
    EXPECT_EQ(back, r);
  }
  std::string euro;
  AppendUtf8(euro, 0x20ac);
  EXPECT_EQ(euro, "\xe2\x82\xac");
}

}  // namespace
}  // namespace quendel
