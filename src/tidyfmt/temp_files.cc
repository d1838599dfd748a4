// Temporary files on mkstemp, with removal on every path out.
#include "tidyfmt/temp_files.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "platform/fs.h"
#include "run/signals.h"

namespace quendel::tidyfmt {
namespace {

std::string tempDir() {
  std::optional<std::string> dir = platform::LookupEnv("TMPDIR");
  return dir && !dir->empty() ? *dir : "/tmp";
}

}  // namespace

TempFile::~TempFile() {
  // The run may end on an error before Clean; the files go anyway.
  for (const std::string& f : files_)
    unlink(f.c_str());
  for (int slot : slots_)
    run::UnregisterTemp(slot);
}

Result<std::string> TempFile::WriteTemp(std::string_view data) {
  std::string name = platform::JoinPath(tempDir(), "tidyfmt-tmp-XXXXXX");
  int fd = -1;
  int slot = -1;
  {
    // A signal between creating the file and recording it would leave the file behind.
    run::SignalDeferral hold;
    fd = mkstemp(name.data());
    if (fd < 0)
      return Error{"creating temporary file: " + platform::ErrnoText(errno)};
    slot = run::RegisterTemp(name.c_str());
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      close(fd);
      unlink(name.c_str());  // a half-written file is of no use and must not be left behind
      run::UnregisterTemp(slot);
      return Error{"writing temporary file: write " + name + ": " + platform::ErrnoText(err)};
    }
    done += static_cast<size_t>(n);
  }
  files_.push_back(name);
  slots_.push_back(slot);
  if (close(fd) != 0)
    return Error{"close " + name + ": " + platform::ErrnoText(errno)};
  return name;
}

Status<> TempFile::Clean() {
  size_t removed = 0;
  for (; removed < files_.size(); ++removed) {
    if (unlink(files_[removed].c_str()) != 0 && errno != ENOENT) {
      int err = errno;
      files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(removed));
      for (size_t i = 0; i < removed; ++i)
        run::UnregisterTemp(slots_[i]);
      slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(removed));
      return Error{"remove " + files_.front() + ": " + platform::ErrnoText(err)};
    }
  }
  files_.clear();
  for (int slot : slots_)
    run::UnregisterTemp(slot);
  slots_.clear();
  return {};
}

}  // namespace quendel::tidyfmt
