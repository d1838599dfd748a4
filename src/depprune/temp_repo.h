// The temporary repository that depprune injects into the build: a fresh directory in TMPDIR
// holding empty "MODULE.tovel", "WORKSPACE" and "BUILD" files and the aspect file
// "depprune.tvl", which writes each Java-family compilation's argument list into a params file.
// The directory is removed on every way out of the run: the normal end, a fatal error (the
// owner's destructor) and a terminating signal (it is recorded with the signal policy,
// run/signals.h).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace quendel::depprune {

// The aspect file's name in the repository, and the aspect's text.
inline constexpr std::string_view kAspectFile = "depprune.tvl";
extern const std::string_view kAspectText;

// Owns the temporary repository of a run.
class TempRepo {
 public:
  TempRepo() = default;
  // Removes the repository.
  ~TempRepo();
  TempRepo(const TempRepo&) = delete;
  TempRepo& operator=(const TempRepo&) = delete;

  // Creates the repository in tmpDir ("/tmp" when empty) with a unique name that begins with
  // "depprune", files readable and writable by all less the file-creation mask. Fails with the
  // operation and path that failed; nothing is left behind then.
  Status<> Create(std::string_view tmpDir);
  // Returns the repository's path (empty before Create).
  const std::string& Path() const { return path_; }
  // Removes the directory with everything in it; later calls do nothing.
  void Remove();

 private:
  std::string path_;
  int slot_ = -1;  // in the signal policy's registry
};

}  // namespace quendel::depprune
