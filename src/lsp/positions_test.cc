#include "lsp/positions.h"

#include <string>

#include <gtest/gtest.h>

namespace quendel::lsp {
namespace {

// "é" is two bytes and one unit in UTF-16; "😀" four bytes and two UTF-16 units (a surrogate
// pair); "\t" one byte and one unit.
constexpr std::string_view kText =
    "a\xc3\xa9"
    "b\r\n"                  // line 0: a é b, CRLF
    "\t\xf0\x9f\x98\x80x\n"  // line 1: tab, emoji, x
    "y\rz\xff!";             // line 2: y, lone CR; line 3: z, an invalid byte, !

TEST(PositionsTest, ConvertsBothWays) {
  struct Case {
    size_t byte;
    LspPosition utf16;
    LspPosition utf8;
  };
  const Case cases[] = {
      {0, {0, 0}, {0, 0}},  {1, {0, 1}, {0, 1}},  {3, {0, 2}, {0, 3}},  {4, {0, 3}, {0, 4}},
      {6, {1, 0}, {1, 0}},  {7, {1, 1}, {1, 1}},  {11, {1, 3}, {1, 5}}, {12, {1, 4}, {1, 6}},
      {13, {2, 0}, {2, 0}}, {15, {3, 0}, {3, 0}}, {16, {3, 1}, {3, 1}}, {17, {3, 2}, {3, 2}},
      {18, {3, 3}, {3, 3}},
  };
  ASSERT_FALSE(std::size(cases) == 0);
  LineIndex index(kText);
  EXPECT_EQ(index.LineCount(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(index.ToPosition(c.byte, Encoding::kUTF16), c.utf16);
    EXPECT_EQ(index.ToPosition(c.byte, Encoding::kUTF8), c.utf8);
    EXPECT_EQ(index.ToByte(c.utf16, Encoding::kUTF16), c.byte);
    EXPECT_EQ(index.ToByte(c.utf8, Encoding::kUTF8), c.byte);
  }
}

TEST(PositionsTest, ClampsPositionsOutsideTheText) {
  struct Case {
    LspPosition pos;
    Encoding enc;
    size_t want;
  };
  const Case cases[] = {
      {{0, 99}, Encoding::kUTF16, 4},  // past the line's end: before its CRLF
      {{1, 2}, Encoding::kUTF16, 7},   // inside the surrogate pair: the emoji's start
      {{1, 3}, Encoding::kUTF8, 7},    // inside the emoji's bytes: its start
      {{9, 0}, Encoding::kUTF16, kText.size()},
      {{-1, 0}, Encoding::kUTF16, 0},
  };
  LineIndex index(kText);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pos.Line) + ":" + std::to_string(c.pos.Character));
    EXPECT_EQ(index.ToByte(c.pos, c.enc), c.want);
  }
  // Offsets inside a terminator or a character belong to its start.
  EXPECT_EQ(index.ToPosition(5, Encoding::kUTF16), (LspPosition{0, 3}));
  EXPECT_EQ(index.ToPosition(9, Encoding::kUTF16), (LspPosition{1, 1}));
  EXPECT_EQ(index.ToPosition(1000, Encoding::kUTF16), (LspPosition{3, 3}));
}

TEST(PositionsTest, RejectsMalformedUTF8AsSingleUnits) {
  // Overlong "/", an encoded surrogate, a truncated sequence: each byte counts as one unit.
  const std::string_view texts[] = {"\xc0\xaf", "\xed\xa0\x80", "\xe2\x82"};
  for (std::string_view t : texts) {
    LineIndex index(t);
    SCOPED_TRACE(t.size());
    EXPECT_EQ(index.ToPosition(t.size(), Encoding::kUTF16).Character,
              static_cast<int64_t>(t.size()));
  }
}

TEST(PositionsTest, EmptyText) {
  LineIndex index("");
  EXPECT_EQ(index.LineCount(), 1u);
  EXPECT_EQ(index.ToByte({3, 3}, Encoding::kUTF16), 0u);
  EXPECT_EQ(index.ToPosition(0, Encoding::kUTF16), (LspPosition{0, 0}));
}

}  // namespace
}  // namespace quendel::lsp
