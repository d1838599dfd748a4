// Workspace discovery: the marker files that make a directory a workspace root or a package, the
// upward search for them, the split of a file path into workspace root, package and name within
// the package, and the lookup of the build files that the workspace file assigns to external
// repositories. Status queries follow symbolic links; file contents are read through the
// replaceable operations of file/file.h, paths are taken apart with the helpers of platform/fs.h.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"
#include "file/file.h"

namespace quendel::wspace {

// A marker: a file name and the test that the file's status must pass.
struct Marker {
  std::string_view Name;
  bool (*Test)(const file::FileInfo& info);
};

// ".buckconfig", "MODULE.tovel", "REPO.tovel", "WORKSPACE", "WORKSPACE.tovel" (regular files) and
// "pants" (a regular file its owner may execute).
extern const std::span<const Marker> WorkspaceMarkers;
// "BUILD" and "BUILD.tovel" (regular files).
extern const std::span<const Marker> PackageMarkers;

// Returns the nearest directory, starting at dir and going up, that holds a file passing one of
// the markers. Fails with "does not exist" when the search reaches "", "/" or "." (the file-system
// root is never a result), or with the first status error other than "does not exist".
Result<std::string, file::PathError> Find(std::string_view dir, std::span<const Marker> markers);

// Remembers, for each directory looked at and each marker list, whether the directory holds a
// marker, so that searches from many files of one tree look at every directory once. A run
// over a workspace keeps one; results are not refreshed when files change. Safe to share
// between threads.
class MarkerCache {
 public:
  // Returns the remembered answer for dir and the marker list, if any.
  std::optional<bool> Get(std::span<const Marker> markers, const std::string& dir);
  void Put(std::span<const Marker> markers, const std::string& dir, bool found);
  // Takes note of a listing of dir (sorted names of all its entries): where none of the markers'
  // names is listed, dir holds no marker, and later searches need not look. Where one is, the
  // search still looks at it, as the marker's test needs the file's status.
  void NoteListing(std::span<const Marker> markers, const std::string& dir,
                   const std::vector<std::string>& names);

 private:
  std::mutex mu_;
  // Keyed by the marker list's first element, then by directory.
  std::unordered_map<const Marker*, std::unordered_map<std::string, bool>> known_;
};

// Find with the answers of earlier searches taken from cache, and new ones stored there.
Result<std::string, file::PathError> Find(std::string_view dir, std::span<const Marker> markers,
                                          MarkerCache* cache);

// Returns the workspace root above dir (the working directory when dir is empty) and the path of
// dir relative to that root ("" when dir is the root); both empty when no root is found or the
// working directory cannot be read.
std::pair<std::string, std::string> FindWorkspaceRoot(std::string_view dir);

// A file path taken apart; all three are empty when no workspace root is found.
struct FilePath {
  std::string WorkspaceRoot;
  std::string Pkg;    // the package directory relative to the root, "/"-separated, "" for the root
  std::string Label;  // the file's path relative to its package directory, "/"-separated
};
// Splits a file path into its workspace root, package and path within the package. A package
// marker above the root is ignored: the package is then the root.
FilePath SplitFilePath(std::string_view path);
// SplitFilePath with the marker lookups remembered in cache.
FilePath SplitFilePath(std::string_view path, MarkerCache* cache);

// Reads root/WORKSPACE and returns, for each git_repository, new_local_repository,
// new_git_repository and new_http_archive rule with a non-empty string "build_file", the rule's
// name mapped to that file (":" turned into "/", joined to root). Fails on a read or parse error.
Result<std::map<std::string, std::string>> FindRepoBuildFiles(std::string_view root);

}  // namespace quendel::wspace
