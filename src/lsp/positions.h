// Positions as the protocol counts them: a zero-based line and a zero-based offset in that line,
// counted in the code units of the negotiated encoding (UTF-16 by default, UTF-8 when both sides
// agree). Lines end at "\n", "\r\n" or "\r". LineIndex converts between such positions and byte
// offsets of one text; the tree's positions are byte offsets, so every range the server sends or
// reads goes through here.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quendel::lsp {

enum class Encoding { kUTF16, kUTF8 };

// A protocol position.
struct LspPosition {
  int64_t Line = 0;
  int64_t Character = 0;
  friend bool operator==(const LspPosition&, const LspPosition&) = default;
};

// The line starts of one text, which it refers to (the text must outlive the index and stay
// unchanged).
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  // Returns the byte offset of a position. A line past the last is the end of the text; a
  // character past the line's end is the line's end (before its terminator); a character inside
  // a multi-unit character (half of a surrogate pair) is that character's start. An invalid UTF-8
  // byte counts as one unit, as its replacement character does in either encoding.
  size_t ToByte(LspPosition pos, Encoding enc) const;
  // Returns the position of a byte offset (clamped to the text's size). An offset inside a line
  // terminator or inside a multi-byte character counts as that terminator's or character's
  // start.
  LspPosition ToPosition(size_t byte, Encoding enc) const;

  size_t LineCount() const { return starts_.size(); }
  // The byte offset where line starts; the text's size for a line past the last.
  size_t LineStart(size_t line) const {
    return line < starts_.size() ? starts_[line] : text_.size();
  }
  // The byte offset just past line's content, before its terminator.
  size_t LineContentEnd(size_t line) const;

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

// Returns the length in bytes of the UTF-8 sequence starting at s[i] (1 for an invalid byte or a
// truncated sequence) and sets units to its length in code units of enc.
size_t DecodeOne(std::string_view s, size_t i, Encoding enc, int& units);

}  // namespace quendel::lsp
