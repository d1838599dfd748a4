// Small file-system and environment helpers: the one set of lexical path helpers (cleaning,
// joining, splitting and relating paths with "/" separators), the regular-file test, the working
// directory and environment look-ups. (The upward search for marker files is the workspace
// package's Find; whole files are read through file/file.h.) Errors are values whose text names
// the operation and the path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quendel::platform {

// Returns the text of an errno value ("No such file or directory"); safe on any thread.
std::string ErrnoText(int err);

// Returns the shortest lexically equivalent path: repeated "/" collapsed, "." elements removed,
// "dir/.." pairs removed, ".." at the root dropped; "." for an empty result.
std::string CleanPath(std::string_view path);
// Joins the non-empty elements with "/" and cleans the result ("" when all are empty).
std::string JoinPath(std::string_view a, std::string_view b);
// Returns all but the last element of path, cleaned ("." when there is no "/", "/" for "/x").
std::string DirName(std::string_view path);
// Returns the last element of path, ignoring trailing slashes ("." for "", "/" for "/").
std::string BaseName(std::string_view path);
// Returns target relative to base (both cleaned first), or nothing when it cannot be formed: one
// path is absolute and the other not, or base would have to climb out through "..".
std::optional<std::string> RelPath(std::string_view base, std::string_view target);

// Returns path made absolute against the working directory wd and cleaned, or nothing for a
// relative path when wd is empty.
std::optional<std::string> AbsolutePath(std::string_view path, std::string_view wd);
// Returns path with every symbolic link resolved (realpath), or nothing when it cannot be.
std::optional<std::string> RealPath(const std::string& path);

// One entry of a directory listing: its name and its type as the listing gives it (a d_type
// value of <dirent.h>, DT_UNKNOWN where the file system gives none).
struct DirEntry {
  std::string Name;
  unsigned char Type = 0;
  bool operator<(const DirEntry& o) const { return Name < o.Name; }
};
// Returns the entries of directory dir but "." and "..", sorted by name. Fails with
// "open DIR: reason" or "readdirent DIR: reason".
Result<std::vector<DirEntry>> ListDirectory(const std::string& dir);

// Whether path, after following symbolic links, names a regular file; failures give false.
bool IsRegularFile(std::string_view path);

// Returns the working directory.
Result<std::string> Getwd();

// Returns the environment variable's value, or nothing when it is not set (set but empty gives "").
std::optional<std::string> LookupEnv(const char* name);

}  // namespace quendel::platform
