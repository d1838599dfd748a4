// UTF-8: the length of the character at the start of a text, its decoding, and the encoding of a
// scalar value. A valid sequence is the shortest encoding of a scalar value (overlong forms,
// surrogates and values above U+10FFFF are invalid); wherever a text is counted in characters,
// each byte that does not start a valid sequence counts as one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendel {

// Returns the length in bytes of the UTF-8 character at p, n bytes (at least one) being
// available: 1 for an ASCII byte, 2 to 4 for a valid sequence, and 1 when the bytes there are not
// a valid encoding.
constexpr size_t Utf8Len(const unsigned char* p, size_t n) {
  const unsigned c = p[0];
  if (c < 0xC2 || c > 0xF4 || n < 2)
    return 1;
  if (c < 0xE0)
    return (p[1] & 0xC0) == 0x80 ? 2 : 1;
  // The second byte's range excludes the overlong forms (after E0, F0), the surrogates (after ED)
  // and the values above U+10FFFF (after F4).
  unsigned lo = 0x80, hi = 0xBF;
  if (c == 0xE0) {
    lo = 0xA0;
  } else if (c == 0xED) {
    hi = 0x9F;
  } else if (c == 0xF0) {
    lo = 0x90;
  } else if (c == 0xF4) {
    hi = 0x8F;
  }
  if (p[1] < lo || p[1] > hi)
    return 1;
  if (n < 3 || (p[2] & 0xC0) != 0x80)
    return 1;
  if (c < 0xF0)
    return 3;
  if (n < 4 || (p[3] & 0xC0) != 0x80)
    return 1;
  return 4;
}

// Decodes the character at the start of s (not empty). Returns its length and sets rune, or
// returns 0, leaving rune alone, when the bytes there are not a valid encoding.
inline size_t DecodeUtf8(std::string_view s, uint32_t& rune) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned c = p[0];
  if (c < 0x80) {
    rune = c;
    return 1;
  }
  const size_t n = Utf8Len(p, s.size());
  if (n == 2)
    rune = ((c & 0x1F) << 6) | (p[1] & 0x3F);
  else if (n == 3)
    rune = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  else if (n == 4)
    rune = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  else
    return 0;
  return n;
}

// Appends the UTF-8 encoding of the scalar value r (at most U+10FFFF).
void AppendUtf8(std::string& out, uint32_t r);

}  // namespace quendel
