// The walk behind ExpandDirectories: sorted listings (platform::ListDirectory), entry types from
// the listing or lstat, and the name test of Quendel files.
#include "run/discover.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/fs.h"

namespace quendel::run {
namespace {

std::string errorText(std::string_view op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + platform::ErrnoText(err);
}

// Appends the Quendel files below dir (a directory, already known to be one) to out, walking in
// lexical order. path is the directory's name as the walk forms it. The type of an entry comes
// from the listing where the file system gives it, else from lstat; only a link costs a stat of
// its target.
Status<> walkDirectory(const std::string& path, std::vector<std::string>& out,
                       const ListingFn& onListing) {
  if (platform::BaseName(path) == ".git")
    return {};
  Result<std::vector<platform::DirEntry>> listed = platform::ListDirectory(path);
  if (!listed.ok())
    return listed.error();
  const std::vector<platform::DirEntry>& entries = listed.value();
  if (onListing) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& e : entries)
      names.push_back(e.Name);
    onListing(path, names);
  }
  for (const platform::DirEntry& entry : entries) {
    const std::string& name = entry.Name;
    std::string child = platform::JoinPath(path, name);
    unsigned char type = entry.Type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (lstat(child.c_str(), &st) != 0) {
        // An entry that vanished between the listing and now is no longer part of the tree.
        if (errno == ENOENT)
          continue;
        return Error{errorText("lstat", child, errno)};
      }
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISLNK(st.st_mode) ? DT_LNK
             : S_ISREG(st.st_mode) ? DT_REG
                                   : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (name == ".git")
        continue;
      if (Status<> s = walkDirectory(child, out, onListing); !s.ok())
        return s;
      continue;
    }
    // Only regular files, directly or through a link, are formatted: a FIFO, socket or device
    // that happens to carry a build file's name would block the reading or make no sense as one.
    if ((type != DT_REG && type != DT_LNK) || !IsQuendelFile(name))
      continue;
    if (type == DT_LNK) {
      // A link counts only when it leads to a regular file (a dangling link does not).
      struct stat target;
      if (stat(child.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        continue;
    }
    out.push_back(child);
  }
  return {};
}

}  // namespace

bool IsQuendelFile(std::string_view base) {
  size_t dot = base.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : base.substr(dot);
  if (ext == ".tvl" || ext == ".pwl" || ext == ".qdl" || ext == ".BUILD" || ext == ".tovel") {
    return true;
  }
  if (ext != ".oss")
    return base == "BUILD" || base == "WORKSPACE" || base == "WORKSPACE.tvlmod";
  return base.starts_with("BUILD.") || base.starts_with("WORKSPACE.");
}

Result<std::vector<std::string>> ExpandDirectories(const std::vector<std::string>& args,
                                                   const ListingFn& onListing) {
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    struct stat st;
    if (stat(arg.c_str(), &st) != 0)
      return Error{errorText("stat", arg, errno)};
    if (!S_ISDIR(st.st_mode)) {
      files.push_back(arg);
      continue;
    }
    if (Status<> s = walkDirectory(arg, files, onListing); !s.ok())
      return s.error();
  }
  return files;
}

}  // namespace quendel::run
