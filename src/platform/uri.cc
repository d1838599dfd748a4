// URI path escaping and the file-path-to-URI conversion.
#include "platform/uri.h"

#include "base/escape.h"

namespace quendel::platform {
namespace {

bool keep(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string EscapePath(std::string_view path) {
  std::string out;
  // A lower bound only: each escaped byte grows to three characters, so the string may still
  // reallocate.
  out.reserve(path.size());
  // Iterating as unsigned char keeps bytes from 0x80 up out of the negative range, so the two
  // UTF-8 bytes C3 A9 come out as "%C3%A9".
  for (unsigned char c : path) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      AppendHex(out, c, 2, /*upper=*/true);
    }
  }
  return out;
}

std::string FilePathToURI(std::string_view path) {
  std::string escaped = EscapePath(path);
  if (!path.empty() && path[0] == '/')
    return "file://" + escaped;
  // Without a slash, find returns npos and substr takes the whole text. "a:b/c" becomes "./a:b/c",
  // while "a/b:c" stays as it is.
  std::string_view first = std::string_view(escaped).substr(0, escaped.find('/'));
  if (first.find(':') != std::string_view::npos)
    return "./" + escaped;
  return escaped;
}

}  // namespace quendel::platform
