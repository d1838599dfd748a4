// Percent-encoding of file paths into URIs, for reports that name files by URI: an absolute path
// becomes a "file" URI with an empty host (file:///w/a/BUILD), any other path a relative URI
// reference. Bytes outside the unreserved set and the path's allowed delimiters are written as
// %XX with upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace quendel::platform {

// Escapes a URI path: letters, digits, "-", "_", ".", "~" and the delimiters "$&+,/:;=@" stay,
// every other byte becomes %XX.
std::string EscapePath(std::string_view path);

// Returns the URI of a file path: "file://" + the escaped path when it begins with "/", else the
// escaped path as a relative reference, with "./" in front when its first segment holds a ":"
// (which would otherwise read as a scheme).
std::string FilePathToURI(std::string_view path);

}  // namespace quendel::platform
