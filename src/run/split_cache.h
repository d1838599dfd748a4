// SplitCache: wspace::SplitFilePath for the many files of a run, each directory split once. Files
// of one directory share their workspace root and package, so a file's split is its directory's
// with the file's base name appended to the directory's path within the package; the marker
// lookups behind the splits are remembered too, so each directory of the tree is looked at once.
// The directory listings of a walk (run/discover.h) can tell it where no marker is.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "wspace/wspace.h"

namespace quendel::run {

// Safe to use from several threads. Answers are not refreshed when files change.
class SplitCache {
 public:
  // Takes note of a directory listing (absolute, cleaned path and the names of all entries): a
  // marker list none of whose names is among them has no marker there, and the search need not
  // look.
  void Listed(const std::string& absDir, const std::vector<std::string>& names);

  // Returns wspace::SplitFilePath(abs) for an absolute, cleaned path.
  wspace::FilePath Split(const std::string& abs);

 private:
  struct Entry {
    wspace::FilePath Split;  // with an empty label
    std::string LabelDir;    // the directory's path within the package, "" or ending in '/'
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> dirs_;
  wspace::MarkerCache markers_;
};

}  // namespace quendel::run
