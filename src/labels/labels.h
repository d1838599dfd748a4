// Labels name targets of the build system: an optional repository, a package path and a target
// name, written "@repo//package/path:target". This file holds the Label record and the operations
// that take label texts apart, write them back in canonical or shortest form, and compare them.
// Everything works on strings alone: nothing is checked against the file system, and every text,
// however malformed, parses to some Label.
#pragma once

#include <string>
#include <string_view>

namespace quendel::labels {

// A label taken apart. Two labels are equal when all three fields are equal, byte for byte.
struct Label {
  std::string Repository;  // without any "@"; empty for the main repository
  std::string Package;     // without the leading "//"; empty for the root package
  std::string Target;

  // Returns the canonical text: "@repo" alone when the package is empty and the target equals
  // the repository; otherwise "[@repo]//package" followed by ":target" unless the target is the
  // last element of the package.
  std::string Format() const;
  // Returns ":target" when the label is in the main repository and in package pkg; otherwise
  // Format().
  std::string FormatRelative(std::string_view pkg) const;

  friend bool operator==(const Label&, const Label&) = default;
};

// Returns the label that text denotes, read as an absolute label ("//pkg:t", "@r//pkg", "x").
Label Parse(std::string_view text);
// Returns the label that text denotes when written in package pkg: a text that begins neither
// with "@" nor with "//" names, after its leading ":" are removed, a target in pkg.
Label ParseRelative(std::string_view text, std::string_view pkg);
// Returns the shortest text for a label written in package pkg. A text that begins neither with
// "//" nor with "@" is returned unchanged.
std::string Shorten(std::string_view text, std::string_view pkg);
// Tells whether two label texts written in package pkg denote the same label.
bool Equal(std::string_view a, std::string_view b, std::string_view pkg);

// Returns the last element of a path: "." for an empty path, "/" for a path made only of "/",
// otherwise the text after the last "/" once trailing "/" are removed.
std::string_view LastElement(std::string_view path);

}  // namespace quendel::labels
