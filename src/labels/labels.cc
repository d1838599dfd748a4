// Label parsing and formatting. The rules are byte-level: "@" prefixes, the first "/" after a
// repository, the first ":", a leading "//", and the last element of a package path.
#include "labels/labels.h"

#include <algorithm>

namespace quendel::labels {

std::string_view LastElement(std::string_view path) {
  if (path.empty())
    return ".";
  size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos)
    return "/";
  path = path.substr(0, end + 1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Label Parse(std::string_view text) {
  Label l;
  std::string rest;  // the text still to read, once a repository has been taken off
  std::string_view s = text;
  if (s.starts_with('@')) {
    // Every leading "@" goes, so "@@repo//x" names repository "repo".
    s.remove_prefix(std::min(s.find_first_not_of('@'), s.size()));
    size_t slash = s.find('/');
    if (slash == std::string_view::npos) {
      // "@foo" is repository foo with target foo.
      l.Repository = std::string(s);
      l.Target = std::string(s);
      return l;
    }
    l.Repository = std::string(s.substr(0, slash));
    // "@foo//bar:baz" continues as "//bar:baz": the first "/" is kept.
    rest = std::string(s.substr(slash));
    s = rest;
  }

  size_t colon = s.find(':');
  std::string_view pkgPart = colon == std::string_view::npos ? s : s.substr(0, colon);
  if (pkgPart.starts_with("//"))
    pkgPart.remove_prefix(2);

  if (colon != std::string_view::npos && colon + 1 < s.size()) {
    l.Package = std::string(pkgPart);
    l.Target = std::string(s.substr(colon + 1));
  } else if (s.starts_with("//")) {
    // No target written ("//foo/bar" or "//foo/bar:"): the package's last element names it.
    l.Package = std::string(pkgPart);
    l.Target = std::string(LastElement(pkgPart));
  } else {
    // Neither a usable ":" nor "//": the whole text is a target in the root package.
    l.Target = std::string(s);
  }
  return l;
}

Label ParseRelative(std::string_view text, std::string_view pkg) {
  if (text.starts_with('@') || text.starts_with("//"))
    return Parse(text);
  text.remove_prefix(std::min(text.find_first_not_of(':'), text.size()));
  return Label{.Repository = "", .Package = std::string(pkg), .Target = std::string(text)};
}

std::string Label::Format() const {
  std::string out;
  out.reserve(Repository.size() + Package.size() + Target.size() + 4);
  if (!Repository.empty()) {
    out += '@';
    out += Repository;
  }
  // "@foo" for repository foo with target foo; the all-empty label gives the empty text.
  if (Package.empty() && Target == Repository)
    return out;
  out += "//";
  out += Package;
  // "//foo/bar:bar" is written "//foo/bar"; "//:foo" keeps its target because the last element
  // of the empty package is ".".
  if (Target != LastElement(Package)) {
    out += ':';
    out += Target;
  }
  return out;
}

std::string Label::FormatRelative(std::string_view pkg) const {
  if (Repository.empty() && Package == pkg)
    return ":" + Target;
  return Format();
}

std::string Shorten(std::string_view text, std::string_view pkg) {
  if (!text.starts_with("//") && !text.starts_with('@'))
    return std::string(text);
  return Parse(text).FormatRelative(pkg);
}

bool Equal(std::string_view a, std::string_view b, std::string_view pkg) {
  return ParseRelative(a, pkg) == ParseRelative(b, pkg);
}

}  // namespace quendel::labels
