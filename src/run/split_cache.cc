// The per-directory splits of SplitCache, kept under a lock; the splitting itself runs outside
// it, so two threads may split one new directory at once and agree on the answer.
#include "run/split_cache.h"

#include <string_view>

namespace quendel::run {

void SplitCache::Listed(const std::string& absDir, const std::vector<std::string>& names) {
  markers_.NoteListing(wspace::WorkspaceMarkers, absDir, names);
  markers_.NoteListing(wspace::PackageMarkers, absDir, names);
}

wspace::FilePath SplitCache::Split(const std::string& abs) {
  const size_t slash = abs.rfind('/');
  if (slash == std::string::npos)
    return wspace::SplitFilePath(abs, &markers_);
  std::string dir = abs.substr(0, slash);
  std::string_view base = std::string_view(abs).substr(slash + 1);
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto it = dirs_.find(dir); it != dirs_.end()) {
      wspace::FilePath fp = it->second.Split;
      if (!fp.WorkspaceRoot.empty())
        fp.Label = it->second.LabelDir + std::string(base);
      return fp;
    }
  }
  wspace::FilePath fp = wspace::SplitFilePath(abs, &markers_);
  // A label that does not end in the base name cannot be taken apart into directory and name:
  // such a directory is not remembered.
  if (!fp.WorkspaceRoot.empty() && !std::string_view(fp.Label).ends_with(base))
    return fp;
  Entry e{.Split = fp, .LabelDir = {}};
  if (!fp.WorkspaceRoot.empty()) {
    e.LabelDir = fp.Label.substr(0, fp.Label.size() - base.size());
    e.Split.Label.clear();
  }
  std::lock_guard<std::mutex> lock(mu_);
  dirs_.emplace(std::move(dir), std::move(e));
  return fp;
}

}  // namespace quendel::run
