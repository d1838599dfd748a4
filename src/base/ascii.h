// ASCII white space and letter case: trimming a text, lowering a character or a text, and comparing
// or searching texts without regard to letter case. Only A-Z are upper-case letters here; every
// other byte, those of UTF-8 sequences included, stays as it is whatever the process's locale.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quendel {

// Returns c with A-Z mapped to a-z.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Returns s with A-Z mapped to a-z.
inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = AsciiLower(c);
  return out;
}

// Compares a and b byte by byte after AsciiLower, bytes taken as unsigned: negative when a sorts
// first, zero when they are equal ignoring case, positive when b sorts first.
constexpr int CompareIgnoreAsciiCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y)
      return x < y ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Tells whether a and b are equal ignoring ASCII letter case.
constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareIgnoreAsciiCase(a, b) == 0;
}

// Tells whether AsciiLower(s) contains lowerText (which the caller gives in lower case), without
// building the lowered copy of s.
constexpr bool ContainsLowered(std::string_view s, std::string_view lowerText) {
  if (lowerText.size() > s.size())
    return false;
  for (size_t i = 0; i + lowerText.size() <= s.size(); ++i) {
    size_t j = 0;
    while (j < lowerText.size() && AsciiLower(s[i + j]) == lowerText[j])
      ++j;
    if (j == lowerText.size())
      return true;
  }
  return false;
}

// Returns s without the ASCII white space (space, \t, \n, \v, \f, \r) at its ends.
constexpr std::string_view TrimAsciiSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos)
    return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Returns the words of s: its pieces between runs of ASCII white space, as views into s.
inline std::vector<std::string_view> SplitAsciiWords(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::vector<std::string_view> words;
  for (;;) {
    const size_t start = s.find_first_not_of(kSpace);
    if (start == std::string_view::npos)
      return words;
    s.remove_prefix(start);
    const size_t end = std::min(s.find_first_of(kSpace), s.size());
    words.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
}

}  // namespace quendel
