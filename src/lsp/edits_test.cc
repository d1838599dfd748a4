/*
 * Checks line diffs by applying them: hunks from LineDiff must rebuild the new text both directly
 * through ApplyHunks and as protocol edits, which a small helper here resolves and applies as a
 * client would. Further tests feed hunks to the filters and check which ones survive or how they
 * are split.
 */
#include "lsp/edits.h"

#include <string>

#include <gtest/gtest.h>

namespace quendel::lsp {
namespace {

// Applies protocol text edits (UTF-16 positions) to text, last first.
std::string applyEdits(const std::string& text, const Json& edits) {
  LineIndex index(text);
  std::vector<std::tuple<size_t, size_t, std::string>> spans;
  for (const Json& e : edits) {
    size_t from = index.ToByte({e["range"]["start"]["line"], e["range"]["start"]["character"]},
                               Encoding::kUTF16);
    size_t to =
        index.ToByte({e["range"]["end"]["line"], e["range"]["end"]["character"]}, Encoding::kUTF16);
    spans.emplace_back(from, to, e["newText"].get<std::string>());
  }
  std::string out = text;
  // The spans are offsets into the original text and come in ascending order, so going backwards
  // keeps the earlier ones valid while lengths change.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it)
    out.replace(std::get<0>(*it), std::get<1>(*it) - std::get<0>(*it), std::get<2>(*it));
  return out;
}

TEST(EditsTest, LineDiffEditsTurnOneTextIntoTheOther) {
  struct Case {
    std::string name;
    std::string a;
    std::string b;
    // Neighbouring changed lines with no common line between them form one hunk, so CRLF to LF
    // over two lines counts 1.
    size_t hunks;
  };
  const Case cases[] = {
      {"equal", "a\nb\n", "a\nb\n", 0},
      {"one line changed", "a\nb\nc\n", "a\nB\nc\n", 1},
      {"two separate changes", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\nE\n", 2},
      {"insertion", "a\nc\n", "a\nb\nc\n", 1},
      {"deletion", "a\nb\nc\n", "a\nc\n", 1},
      {"final line break added", "a\nb", "a\nb\n", 1},
      {"from empty", "", "a\n", 1},
      {"to empty", "a\n", "", 1},
      {"CRLF to LF", "a\r\nb\r\n", "a\nb\n", 1},
      {"non-ASCII", "\xc3\xa9\n\xf0\x9f\x98\x80 x\n", "\xc3\xa9\n\xf0\x9f\x98\x80 y\n", 1},
  };
  ASSERT_FALSE(std::size(cases) == 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Hunk> hunks = LineDiff(c.a, c.b);
    EXPECT_EQ(hunks.size(), c.hunks);
    EXPECT_EQ(ApplyHunks(c.a, c.b, hunks), c.b);
    LineIndex index(c.a);
    EXPECT_EQ(applyEdits(c.a, TextEdits(c.a, index, c.b, hunks, Encoding::kUTF16)), c.b);
  }
}

TEST(EditsTest, LargeTextsAreDiffedInPieces) {
  // Large enough that the diff cuts it at lines that occur once on each side; repeated lines
  // ("}") and changes around them must still come out right.
  std::string a, b;
  // Side a has 6000 lines and b 5874, about 35 million pairs, far above the 4194304 that are
  // diffed directly.
  for (int i = 0; i < 6000; ++i) {
    std::string line = "line " + std::to_string(i) + "\n";
    a += line;
    if (i % 11 == 0)
      continue;  // deleted
    b += i % 7 == 0 ? "changed " + line : line;
    if (i % 13 == 0)
      b += "}\n";  // inserted, many times over
  }
  std::vector<Hunk> hunks = LineDiff(a, b);
  EXPECT_EQ(ApplyHunks(a, b, hunks), b);
  // Of the old lines, 546 are deleted and 780 changed, so 1326 must be covered; one replacement of
  // everything would count 6000. Pure insertions add nothing.
  size_t changedOld = 0;
  for (const Hunk& h : hunks)
    changedOld += h.OldTo - h.OldFrom;
  EXPECT_LT(changedOld, 2000u);  // small edits, not one replacement of everything
  LineIndex index(a);
  EXPECT_EQ(applyEdits(a, TextEdits(a, index, b, hunks, Encoding::kUTF16)), b);
}

TEST(EditsTest, WithoutSharedKeepsOnlyTheOwnChanges) {
  const std::string buffer = "x=1\nkeep\ny  =  2\n";
  const std::string layout = "x = 1\nkeep\ny = 2\n";  // formatting alone
  const std::string fixed = "x = 1\nkeep\ny = 3\n";   // formatting and a fix on the last line
  std::vector<Hunk> own =
      WithoutShared(buffer, fixed, LineDiff(buffer, fixed), layout, LineDiff(buffer, layout));
  EXPECT_EQ(ApplyHunks(buffer, fixed, own), "x=1\nkeep\ny = 3\n");
}

TEST(EditsTest, SplitEvenSplitsLineForLineReplacements) {
  // The first hunk becomes three; the second puts two lines in place of one, so it stays whole as
  // split[3].
  const std::vector<Hunk> hunks = {{0, 3, 0, 3}, {5, 6, 5, 7}};
  std::vector<Hunk> split = SplitEven(hunks);
  ASSERT_EQ(split.size(), 4u);
  EXPECT_EQ(split[1].OldFrom, 1u);
  EXPECT_EQ(split[1].NewTo, 2u);
  EXPECT_EQ(split[3].OldTo, 6u);
  EXPECT_EQ(split[3].NewTo, 7u);
}

TEST(EditsTest, TouchingSelectsByOldLines) {
  const std::vector<Hunk> hunks = {{0, 1, 0, 1}, {3, 3, 3, 4}, {6, 8, 7, 7}};
  auto starts = [](const std::vector<Hunk>& hs) {
    std::vector<size_t> out;
    for (const Hunk& h : hs)
      out.push_back(h.OldFrom);
    return out;
  };
  EXPECT_EQ(starts(Touching(hunks, 0, 0)), (std::vector<size_t>{0}));
  EXPECT_EQ(starts(Touching(hunks, 2, 2)), (std::vector<size_t>{3}));  // insertion after line 2
  EXPECT_EQ(starts(Touching(hunks, 4, 5)), (std::vector<size_t>{}));
  EXPECT_EQ(starts(Touching(hunks, 7, 9)), (std::vector<size_t>{6}));
}

}  // namespace
}  // namespace quendel::lsp
