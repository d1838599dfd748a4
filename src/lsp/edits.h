// Small edits between two texts: a line diff whose hunks become protocol text edits, so that a
// client applying them keeps its marks and cursor on the lines that did not change. Hunks can be
// filtered: by the old lines they touch (range formatting), or by leaving out those that another
// diff of the same old text shares (a fix without the layout changes it does not touch).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/positions.h"
#include "lsp/protocol.h"

namespace quendel::lsp {

// Old lines [OldFrom, OldTo) become new lines [NewFrom, NewTo) (zero-based, lines split after
// each "\n").
struct Hunk {
  size_t OldFrom = 0;
  size_t OldTo = 0;
  size_t NewFrom = 0;
  size_t NewTo = 0;
};

// The lines of a text, each with its "\n"; the last without one when the text does not end in it.
std::vector<std::string_view> SplitLines(std::string_view text);

// The hunks of a line diff turning a into b, in order; none when they are equal.
std::vector<Hunk> LineDiff(std::string_view a, std::string_view b);

// The hunks of diff(a, b) that diff(a, c) does not also make: same old lines, same new text.
std::vector<Hunk> WithoutShared(std::string_view a, std::string_view b, const std::vector<Hunk>& ab,
                                std::string_view c, const std::vector<Hunk>& ac);

// The hunks that touch old lines [from, to]: overlap them, or insert next to them.
std::vector<Hunk> Touching(const std::vector<Hunk>& hunks, size_t from, size_t to);

// The hunks with every hunk that replaces as many lines as it removes split into one hunk per
// line, so that a selection by lines can take some of them.
std::vector<Hunk> SplitEven(const std::vector<Hunk>& hunks);

// The protocol TextEdit list applying the hunks to a (whose index is given) to give b's lines.
Json TextEdits(std::string_view a, const LineIndex& index, std::string_view b,
               const std::vector<Hunk>& hunks, Encoding enc);

// Applies the hunks to a, giving the text the edits make.
std::string ApplyHunks(std::string_view a, std::string_view b, const std::vector<Hunk>& hunks);

}  // namespace quendel::lsp
