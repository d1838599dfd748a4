// The lexical path helpers, the regular-file test and the environment look-ups, on plain POSIX
// calls.
#include "platform/fs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendel::platform {

std::string ErrnoText(int err) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be in buf.
  return std::string(strerror_r(err, buf, sizeof buf));
}

namespace {

// Returns the non-empty elements of path.
std::vector<std::string_view> elements(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view e = path.substr(0, slash);
    if (!e.empty())
      out.push_back(e);
    if (slash == std::string_view::npos)
      break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Tells whether CleanPath would return path unchanged for a reason that is quick to see: no
// empty, "." or ".." element, and no separator at the end (the root itself aside). Most paths a
// run meets are clean, and then need no copy of their elements.
bool isClean(std::string_view path) {
  if (path.empty())
    return false;
  if (path == "/")
    return true;
  size_t start = path.front() == '/' ? 1 : 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string_view e =
        path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (e.empty() || e == "." || e == "..")
      return false;
    if (slash == std::string_view::npos)
      return true;
    start = slash + 1;
  }
}

}  // namespace

std::string CleanPath(std::string_view path) {
  if (isClean(path))
    return std::string(path);
  if (path.empty())
    return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  for (std::string_view e : elements(path)) {
    if (e == ".")
      continue;
    if (e == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(e);  // a relative path may climb above its start; a rooted one may not
      }
      continue;
    }
    parts.push_back(e);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0)
      out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty())
    return "";
  if (a.empty())
    return CleanPath(b);
  if (b.empty())
    return CleanPath(a);
  std::string s(a);
  s += '/';
  s += b;
  return CleanPath(s);
}

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  if (isClean(path))
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
  return CleanPath(path.substr(0, slash + 1));
}

std::string BaseName(std::string_view path) {
  if (path.empty())
    return ".";
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  if (path == "/")
    return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> RelPath(std::string_view base, std::string_view target) {
  // The common case, a clean target below a clean base, needs no element lists.
  if (isClean(base) && isClean(target)) {
    if (base == target)
      return ".";
    if (base != "." && target.starts_with(base) &&
        (base == "/" || (target.size() > base.size() && target[base.size()] == '/')))
      return std::string(target.substr(base == "/" ? 1 : base.size() + 1));
  }
  std::string b = CleanPath(base), t = CleanPath(target);
  if (b == t)
    return ".";
  if (b.starts_with('/') != t.starts_with('/'))
    return std::nullopt;
  std::vector<std::string_view> be = b == "." ? std::vector<std::string_view>{} : elements(b);
  std::vector<std::string_view> te = t == "." ? std::vector<std::string_view>{} : elements(t);
  size_t common = 0;
  while (common < be.size() && common < te.size() && be[common] == te[common])
    ++common;
  // Climbing out of base through a ".." of its own would need to know the directory's name.
  if (common < be.size() && be[common] == "..")
    return std::nullopt;
  std::string out;
  for (size_t i = common; i < be.size(); ++i)
    out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < te.size(); ++i) {
    if (!out.empty())
      out += '/';
    out += te[i];
  }
  return out.empty() ? "." : out;
}

std::optional<std::string> AbsolutePath(std::string_view path, std::string_view wd) {
  if (path.starts_with('/'))
    return CleanPath(path);
  if (wd.empty())
    return std::nullopt;
  return JoinPath(wd, path);
}

std::optional<std::string> RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr)
    return std::nullopt;
  return std::string(buf);
}

Result<std::vector<DirEntry>> ListDirectory(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr)
    return Error{"open " + dir + ": " + ErrnoText(errno)};
  std::vector<DirEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr)
      break;
    std::string_view name = e->d_name;
    if (name == "." || name == "..")
      continue;
    entries.push_back({.Name = std::string(name), .Type = e->d_type});
  }
  const int readErr = errno;
  ::closedir(d);
  if (readErr != 0)
    return Error{"readdirent " + dir + ": " + ErrnoText(readErr)};
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool IsRegularFile(std::string_view path) {
  struct stat st;
  return stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<std::string> Getwd() {
  if (const char* pwd = std::getenv("PWD"); pwd != nullptr && pwd[0] == '/') {
    // $PWD names the working directory through the links the user came by, when it is current.
    struct stat a, b;
    if (stat(pwd, &a) == 0 && stat(".", &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
      return std::string(pwd);
    }
  }
  std::string buf(4096, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE)
      return Error{"getwd: " + ErrnoText(errno)};
    buf.resize(buf.size() * 2);
  }
  buf.resize(strlen(buf.c_str()));
  return buf;
}

std::optional<std::string> LookupEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr)
    return std::nullopt;
  return std::string(v);
}

}  // namespace quendel::platform
