// Marker tables, the upward search and file-path splitting.
#include "wspace/wspace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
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

}  // namespace

const std::span<const Marker> WorkspaceMarkers(kWorkspaceMarkers);
const std::span<const Marker> PackageMarkers(kPackageMarkers);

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
        std::string name = platform::JoinPath(current, m->Name);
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
    current = platform::DirName(current);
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
  std::string d = platform::DirName(path);
  auto root = Find(d, WorkspaceMarkers, cache);
  if (!root.ok())
    return {};
  auto pkgDir = Find(d, PackageMarkers, cache);
  // A package marker above the workspace root does not count: the package is then the root.
  std::string pkg = pkgDir.ok() && pkgDir->starts_with(*root) ? *pkgDir : *root;
  std::optional<std::string> pkgRel = platform::RelPath(*root, pkg);
  std::optional<std::string> name = platform::RelPath(pkg, path);
  if (!pkgRel || !name)
    return {};
  return FilePath{.WorkspaceRoot = std::move(root.value()),
                  .Pkg = *pkgRel == "." ? "" : std::move(*pkgRel),
                  .Label = std::move(*name)};
}

Result<std::map<std::string, std::string>> FindRepoBuildFiles(std::string_view root) {
  std::string name = platform::JoinPath(root, "WORKSPACE");
  auto data = file::ReadFile(name);
  if (!data.ok())
    return data.error().ToError();
  auto tree = reader::ParseWorkspace(name, data->Data);
  if (!tree.ok())
    return Error{tree.error().Message()};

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
      out[std::string(rule.Name())] = platform::JoinPath(root, path);
    }
  }
  return out;
}

}  // namespace quendel::wspace
