// The walk behind ExpandDirectories: sorted listings (platform::ListDirectory), taken a level of
// the tree at a time on several threads, entry types from the listing or lstat, and the name test
// of Quendel files.
#include "run/discover.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/fs.h"
#include "run/cpus.h"
#include "run/pool.h"

namespace quendel::run {
namespace {

std::string errorText(std::string_view op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + platform::ErrnoText(err);
}

// One directory of the tree as its listing found it: the entries, sorted, each with its type from
// the listing or else from lstat (DT_UNKNOWN for anything but a directory, link or regular file,
// and for an entry that vanished meanwhile); or the failure of the listing, or of the lstat of
// entry Failed, which the walk meets when it comes to that entry.
struct Listing {
  Status<> Listed;
  std::vector<platform::DirEntry> Entries;
  size_t Failed = SIZE_MAX;
  Error LstatError;
};

Listing listOne(const std::string& path) {
  Listing l;
  Result<std::vector<platform::DirEntry>> listed = platform::ListDirectory(path);
  if (!listed.ok()) {
    l.Listed = listed.error();
    return l;
  }
  l.Entries = std::move(listed.value());
  for (size_t k = 0; k < l.Entries.size(); ++k) {
    platform::DirEntry& entry = l.Entries[k];
    if (entry.Type != DT_UNKNOWN)
      continue;
    std::string child = platform::JoinPath(path, entry.Name);
    struct stat st;
    if (lstat(child.c_str(), &st) != 0) {
      // An entry that vanished between the listing and now is no longer part of the tree.
      if (errno == ENOENT)
        continue;
      l.Failed = k;
      l.LstatError = Error{errorText("lstat", child, errno)};
      break;
    }
    entry.Type = S_ISDIR(st.st_mode)   ? DT_DIR
                 : S_ISLNK(st.st_mode) ? DT_LNK
                 : S_ISREG(st.st_mode) ? DT_REG
                                       : DT_UNKNOWN;
  }
  return l;
}

// Lists every directory of the tree below root (".git" aside), a level of the tree at a time, the
// directories of a level on several threads: the listings, which wait for the file system, are
// most of a walk. Keyed by the directory's name as the walk forms it.
std::unordered_map<std::string, Listing> listTree(const std::string& root) {
  std::unordered_map<std::string, Listing> tree;
  if (platform::BaseName(root) == ".git")
    return tree;
  std::vector<std::string> level = {root};
  while (!level.empty()) {
    std::vector<Listing> got(level.size());
    std::atomic<size_t> next = 0;
    auto work = [&] {
      for (size_t i; (i = next.fetch_add(1)) < level.size();)
        got[i] = listOne(level[i]);
    };
    std::vector<std::thread> threads;
    const size_t want = std::min(Cpus(8), level.size() / 16 + 1);
    for (size_t t = 1; t < want; ++t) {
      std::optional<std::thread> started = StartThread(work);
      if (!started)
        break;
      threads.push_back(std::move(*started));
    }
    work();
    for (std::thread& t : threads)
      t.join();
    std::vector<std::string> below;
    for (size_t i = 0; i < level.size(); ++i) {
      const Listing& l = got[i];
      for (size_t k = 0; k < l.Entries.size() && k < l.Failed; ++k) {
        if (l.Entries[k].Type == DT_DIR && l.Entries[k].Name != ".git")
          below.push_back(platform::JoinPath(level[i], l.Entries[k].Name));
      }
      tree.emplace(std::move(level[i]), std::move(got[i]));
    }
    level = std::move(below);
  }
  return tree;
}

// Appends the Quendel files below dir (a directory, already known to be one) to out, walking in
// lexical order through the listings of tree. path is the directory's name as the walk forms it.
// Only a link costs a stat of its target.
Status<> walkDirectory(const std::string& path, std::unordered_map<std::string, Listing>& tree,
                       std::vector<std::string>& out, const ListingFn& onListing) {
  if (platform::BaseName(path) == ".git")
    return {};
  auto found = tree.find(path);
  Listing l = found != tree.end() ? std::move(found->second) : listOne(path);
  if (!l.Listed.ok())
    return l.Listed;
  const std::vector<platform::DirEntry>& entries = l.Entries;
  if (onListing) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& e : entries)
      names.push_back(e.Name);
    onListing(path, names);
  }
  for (size_t k = 0; k < entries.size(); ++k) {
    if (k == l.Failed)
      return l.LstatError;
    const platform::DirEntry& entry = entries[k];
    const std::string& name = entry.Name;
    const unsigned char type = entry.Type;
    if (type == DT_DIR) {
      if (name == ".git")
        continue;
      if (Status<> s = walkDirectory(platform::JoinPath(path, name), tree, out, onListing); !s.ok())
        return s;
      continue;
    }
    // Only regular files, directly or through a link, are formatted: a FIFO, socket or device
    // that happens to carry a build file's name would block the reading or make no sense as one.
    if ((type != DT_REG && type != DT_LNK) || !IsQuendelFile(name))
      continue;
    std::string child = platform::JoinPath(path, name);
    if (type == DT_LNK) {
      // A link counts only when it leads to a regular file (a dangling link does not).
      struct stat target;
      if (stat(child.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        continue;
    }
    out.push_back(std::move(child));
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
    std::unordered_map<std::string, Listing> tree = listTree(arg);
    if (Status<> s = walkDirectory(arg, tree, files, onListing); !s.ok())
      return s.error();
  }
  return files;
}

}  // namespace quendel::run
