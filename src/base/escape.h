// Escapes for showing a text to a reader: the one table of hex digits and the quoted form of a
// text in which every character a reader could not see, and every byte that is not valid UTF-8,
// is written as an escape. Error messages and printed records quote texts this way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quendel {

// The hex digits, lower case.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// Returns the value of a hex digit (either case), or -1 for any other character.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Appends the low `digits` hex digits of value, most significant first, in lower case or, when
// upper, in upper case.
void AppendHex(std::string& out, uint32_t value, int digits, bool upper = false);

// Returns text between two quote characters (quote is '"' or '\''): the quote character and the
// backslash escaped with a backslash, the control characters \a \b \f \n \r \t \v as such, other
// control characters and DEL as \xNN, bytes that are not valid UTF-8 as \xNN, and the characters
// a reader cannot see (C1 controls, separators other than the ASCII space, invisible formatting
// marks, non-characters) as \uNNNN or \UNNNNNNNN. Everything else is copied as it is.
std::string QuoteText(std::string_view text, char quote = '"');

}  // namespace quendel
