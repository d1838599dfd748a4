// TempFile: the temporary files that diff mode writes during a run (the new text of each file,
// and for standard input the old text too). Every file is removed at the end of the run by
// Clean, and, should a run end any other way, by the destructor; a file whose write fails
// midway is removed at once, so no temporary file outlives the run. Each file is also recorded
// for removal on a terminating signal (run/signals.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quendel::tidyfmt {

class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Writes data to a new file "tidyfmt-tmp-XXXXXX" in the temporary directory ($TMPDIR, else
  // /tmp), records it and returns its name. Fails with "creating temporary file: %v" or
  // "writing temporary file: %v" (the partial file is then removed), or with the close error.
  Result<std::string> WriteTemp(std::string_view data);

  // Removes the recorded files in the order written; at the first failure stops and returns it,
  // keeping the files not yet removed on the list. On success the list is empty.
  Status<> Clean();

  const std::vector<std::string>& Files() const { return files_; }

 private:
  std::vector<std::string> files_;
  std::vector<int> slots_;  // each file's slot in the signal cleanup registry (run/signals.h)
};

}  // namespace quendel::tidyfmt
