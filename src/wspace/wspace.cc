// Marker tables, the upward search, file-path splitting and the lexical path helpers.
#include "wspace/wspace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "reader/parse.h"
#include "syntax/rule.h"

namespace quendel::wspace {
namespace {

bool isRegular(const file::FileInfo& info) {
  return info.IsRegular();
}
bool isOwnerExecutable(const file::FileInfo& info) {
  return info.IsRegular() && (info.Mode & S_IXUSR) != 0;
}

const Marker kWorkspaceMarkers[] = {
    {".buckconfig", isRegular}, {"MODULE.tovel", isRegular},    {"REPO.tovel", isRegular},
    {"WORKSPACE", isRegular},   {"WORKSPACE.tovel", isRegular}, {"pants", isOwnerExecutable},
};
const Marker kPackageMarkers[] = {
    {"BUILD", isRegular},
    {"BUILD.tovel", isRegular},
};

// The search never looks at these: the file-system root, the working directory named as ".",
// nothing, or a drive root such as "C:\".
bool isSearchEnd(std::string_view dir) {
  if (dir.empty() || dir == "/" || dir == ".")
    return true;
  return dir.size() == 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' &&
         dir[2] == '\\';
}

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

}  // namespace

const std::span<const Marker> WorkspaceMarkers(kWorkspaceMarkers);
const std::span<const Marker> PackageMarkers(kPackageMarkers);

namespace {

// Tells whether CleanPath would return path unchanged for a reason that is quick to see: no
// empty, "." or ".." element, and no separator at the end (the root itself aside).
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
  std::vector<std::string_view> out;
  for (std::string_view e : elements(path)) {
    if (e == ".")
      continue;
    if (e == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(e);  // a relative path may climb above its start; a rooted one may not
      }
      continue;
    }
    out.push_back(e);
  }
  std::string s = rooted ? "/" : "";
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0)
      s += '/';
    s += out[i];
  }
  return s.empty() ? "." : s;
}

std::string DirPath(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos && isClean(path))
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
  return CleanPath(slash == std::string_view::npos ? std::string_view()
                                                   : path.substr(0, slash + 1));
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

std::optional<std::string> RelPath(std::string_view base, std::string_view target) {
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

std::optional<bool> MarkerCache::Get(std::span<const Marker> markers, const std::string& dir) {
  std::lock_guard<std::mutex> lock(mu_);
  auto list = known_.find(markers.data());
  if (list == known_.end())
    return std::nullopt;
  auto it = list->second.find(dir);
  if (it == list->second.end())
    return std::nullopt;
  return it->second;
}

void MarkerCache::Put(std::span<const Marker> markers, const std::string& dir, bool found) {
  std::lock_guard<std::mutex> lock(mu_);
  known_[markers.data()].insert_or_assign(dir, found);
}

void MarkerCache::NoteListing(std::span<const Marker> markers, const std::string& dir,
                              const std::vector<std::string>& names) {
  for (const Marker& m : markers) {
    if (std::binary_search(names.begin(), names.end(), m.Name))
      return;
  }
  Put(markers, dir, false);
}

Result<std::string, file::PathError> Find(std::string_view dir, std::span<const Marker> markers) {
  return Find(dir, markers, nullptr);
}

Result<std::string, file::PathError> Find(std::string_view dir, std::span<const Marker> markers,
                                          MarkerCache* cache) {
  std::vector<const Marker*> sorted;
  for (const Marker& m : markers)
    sorted.push_back(&m);
  std::sort(sorted.begin(), sorted.end(),
            [](const Marker* a, const Marker* b) { return a->Name < b->Name; });

  std::string current(dir);
  while (!isSearchEnd(current)) {
    std::optional<bool> known = cache != nullptr ? cache->Get(markers, current) : std::nullopt;
    if (known) {
      if (*known)
        return current;
    } else {
      bool found = false;
      for (const Marker* m : sorted) {
        std::string name = JoinPath(current, m->Name);
        struct stat st;
        if (::stat(name.c_str(), &st) == 0) {
          if (m->Test(
                  file::FileInfo{.Mode = st.st_mode, .Size = static_cast<int64_t>(st.st_size)})) {
            found = true;
            break;
          }
        } else if (errno != ENOENT) {
          // Not remembered: the next search reports it again.
          return file::PathError{"stat", name, std::error_code(errno, std::generic_category())};
        }
      }
      if (cache != nullptr)
        cache->Put(markers, current, found);
      if (found)
        return current;
    }
    current = DirPath(current);
  }
  return file::PathError{"find", std::string(dir),
                         std::make_error_code(std::errc::no_such_file_or_directory)};
}

std::pair<std::string, std::string> FindWorkspaceRoot(std::string_view dir) {
  std::string start(dir);
  if (start.empty()) {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE)
        return {};
      buf.resize(buf.size() * 2);
    }
    start = buf.data();
  }
  auto root = Find(start, WorkspaceMarkers);
  if (!root.ok())
    return {};
  if (root.value() == start)
    return {root.value(), ""};
  // The root is start or one of its ancestors; past it and one separator lies the relative part.
  // An uncleaned start ("ws//a/") may make the root shorter than its spelling in start.
  std::string rel = start.size() > root->size() + 1 ? start.substr(root->size() + 1) : "";
  return {root.value(), rel};
}

FilePath SplitFilePath(std::string_view path) {
  return SplitFilePath(path, nullptr);
}

FilePath SplitFilePath(std::string_view path, MarkerCache* cache) {
  std::string d = DirPath(path);
  auto root = Find(d, WorkspaceMarkers, cache);
  if (!root.ok())
    return {};
  auto pkgDir = Find(d, PackageMarkers, cache);
  // A package marker above the workspace root does not count: the package is then the root.
  std::string pkg = pkgDir.ok() && pkgDir->starts_with(*root) ? *pkgDir : *root;
  std::optional<std::string> pkgRel = RelPath(*root, pkg);
  std::optional<std::string> name = RelPath(pkg, path);
  if (!pkgRel || !name)
    return {};
  return FilePath{.WorkspaceRoot = std::move(root.value()),
                  .Pkg = *pkgRel == "." ? "" : std::move(*pkgRel),
                  .Label = std::move(*name)};
}

Result<std::map<std::string, std::string>> FindRepoBuildFiles(std::string_view root) {
  std::string name = JoinPath(root, "WORKSPACE");
  auto data = file::ReadFile(name);
  if (!data.ok())
    return data.error().ToError();
  auto tree = reader::ParseWorkspace(name, data->Data);
  if (!tree.ok())
    return Error{tree.error().Error()};

  std::map<std::string, std::string> out;
  // The kinds are taken in this order, so a later kind's rule replaces an earlier one's entry of
  // the same name, as a later rule of the same kind does.
  for (std::string_view kind :
       {"git_repository", "new_local_repository", "new_git_repository", "new_http_archive"}) {
    for (const syntax::Rule& rule : syntax::Rules(tree.value().get(), kind)) {
      const auto* buildFile = syntax::As<syntax::StringExpr>(rule.Attr("build_file"));
      if (buildFile == nullptr || buildFile->Value.empty())
        continue;
      // "//third_party:foo.BUILD" names root/third_party/foo.BUILD.
      std::string path(buildFile->Value);
      std::replace(path.begin(), path.end(), ':', '/');
      out[std::string(rule.Name())] = JoinPath(root, path);
    }
  }
  return out;
}

bool IsRegularFile(std::string_view path) {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace quendel::wspace
