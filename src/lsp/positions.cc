// Conversion between protocol positions and byte offsets.
#include "lsp/positions.h"

#include <algorithm>

namespace quendel::lsp {

size_t DecodeOne(std::string_view s, size_t i, Encoding enc, int& units) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte alone fixes the length. Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up
  // match no pattern, get 0 and count as invalid.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  bool valid = len != 0 && i + len <= s.size();
  for (size_t k = 1; valid && k < len; ++k)
    valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  if (valid && len > 1) {
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    uint32_t cp = c & (0xFF >> (len + 1));
    // Each continuation byte adds six bits: 0xC3 0xA9 starts from 3 and becomes 3 * 64 + 0x29 =
    // 0xE9.
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // Indexed by length, the smallest code point that needs that many bytes. 0xC0 0xAF decodes to
    // 0x2F, below 0x80, so it is refused as overlong.
    const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  }
  // Stepping one byte keeps the callers' loops moving and lets a valid character right after a bad
  // byte still be recognised.
  if (!valid) {
    units = 1;
    return 1;
  }
  units = enc == Encoding::kUTF8 ? static_cast<int>(len) : (len == 4 ? 2 : 1);
  return len;
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      starts_.push_back(i + 1);
    } else if (text[i] == '\r') {
      // Skipping the "\n" of a CRLF makes the pair end one line, not two.
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      starts_.push_back(i + 1);
    }
  }
}

size_t LineIndex::LineContentEnd(size_t line) const {
  if (line >= starts_.size())
    return text_.size();
  size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
  if (end > starts_[line] && text_[end - 1] == '\n')
    --end;
  if (end > starts_[line] && text_[end - 1] == '\r')
    --end;
  return end;
}

size_t LineIndex::ToByte(LspPosition pos, Encoding enc) const {
  if (pos.Line < 0)
    return 0;
  if (static_cast<uint64_t>(pos.Line) >= starts_.size())
    return text_.size();
  size_t line = static_cast<size_t>(pos.Line);
  size_t i = starts_[line];
  const size_t end = LineContentEnd(line);
  int64_t left = std::max<int64_t>(pos.Character, 0);
  while (i < end && left > 0) {
    int units = 0;
    size_t len = DecodeOne(text_, i, enc, units);
    if (units > left)
      break;  // inside this character: its start
    left -= units;
    i += len;
  }
  return i;
}

LspPosition LineIndex::ToPosition(size_t byte, Encoding enc) const {
  byte = std::min(byte, text_.size());
  size_t line = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), byte) -
                                    starts_.begin()) -
                1;
  const size_t end = std::min(byte, LineContentEnd(line));
  int64_t character = 0;
  size_t i = starts_[line];
  while (i < end) {
    int units = 0;
    size_t len = DecodeOne(text_, i, enc, units);
    if (i + len > end)
      break;  // the offset lies inside this character
    character += units;
    i += len;
  }
  return {static_cast<int64_t>(line), character};
}

}  // namespace quendel::lsp
