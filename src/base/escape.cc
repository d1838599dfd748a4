// The hex digits and the quoted form of a text.
#include "base/escape.h"

#include "base/utf8.h"

namespace quendel {
namespace {

// Whether a non-ASCII character is shown as an escape: the C1 control characters, the space and
// line separators other than the ASCII space, the invisible formatting marks and the
// non-characters, none of which a reader could see in a printed line.
bool isNonPrintableRune(uint32_t r) {
  return (r >= 0x80 && r <= 0xa0) || r == 0xad || r == 0x1680 || (r >= 0x2000 && r <= 0x200f) ||
         (r >= 0x2028 && r <= 0x202f) || (r >= 0x205f && r <= 0x206f) || r == 0x3000 ||
         r == 0xfeff || (r >= 0xfff9 && r <= 0xfffb) || (r & 0xfffe) == 0xfffe ||
         (r >= 0xfdd0 && r <= 0xfdef);
}

}  // namespace

void AppendHex(std::string& out, uint32_t value, int digits, bool upper) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    char d = kHexDigits[(value >> shift) & 0xf];
    out += upper && d >= 'a' ? static_cast<char>(d - 'a' + 'A') : d;
  }
}

std::string QuoteText(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      if (c == static_cast<unsigned char>(quote) || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
        continue;
      }
      switch (c) {
        case '\a':
          out += "\\a";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\v':
          out += "\\v";
          continue;
        default:
          break;
      }
      if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        AppendHex(out, c, 2);
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    uint32_t rune = 0;
    const size_t n = DecodeUtf8(text.substr(i), rune);
    if (n == 0) {
      out += "\\x";
      AppendHex(out, c, 2);
      ++i;
      continue;
    }
    if (!isNonPrintableRune(rune)) {
      out.append(text.substr(i, n));
    } else if (rune <= 0xffff) {
      out += "\\u";
      AppendHex(out, rune, 4);
    } else {
      out += "\\U";
      AppendHex(out, rune, 8);
    }
    i += n;
  }
  out += quote;
  return out;
}

}  // namespace quendel
