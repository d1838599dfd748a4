// The crash-safe batch writer of the programs that rewrite files (tidyfmt's fix mode, ruleedit's
// edits). Queued files are written a batch at a time: a batch shares its flushes to disk, and
// its size bounds the memory the queued texts hold. Each file is written crash-safely (a
// temporary file beside it replaces it by rename, keeping its owner, permission bits and
// attributes; a symbolic link is followed so that its target is replaced and the link stays),
// and a terminating signal waits for a batch to end, so that no temporary file is left behind.
// A batch may be written on a thread of its own while the caller goes on; the outcome of each
// file is reported on the caller's thread, in the order the files were queued.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "file/file.h"

namespace quendel::run {

// The symbolic-link safety rule: a file reached through a symbolic link is written only when the
// link's target lies inside the workspace of the link's own location; files outside any
// workspace, and paths that pass no link, are written as they are. wd is the working directory
// (for a relative name). Returns the refusal "not writing NAME: it resolves to TARGET, outside
// the workspace ROOT (-disable_symlink_safety allows writing it)", or nothing.
std::optional<Error> CheckSymlinkSafety(const std::string& name, const std::string& wd);

// The real paths of the files one writer checks, found with one look at each directory: the
// directories already resolved are kept, so the files of one directory, and the directories of
// one parent, share the lookups of the path they have in common. Answers as realpath does.
class RealPathCache {
 public:
  // The real path of name (relative to the working directory wd), or nothing when it does not
  // resolve.
  std::optional<std::string> RealPath(const std::string& name, const std::string& wd);

 private:
  std::optional<std::string> realDir(const std::string& abs);
  std::unordered_map<std::string, std::string> dirs_;  // absolute clean path -> real path
  std::string checkedWd_;  // the working directory last compared with the current one
  bool wdIsCurrent_ = false;
};

// The same rule, resolving the name through cache.
std::optional<Error> CheckSymlinkSafety(const std::string& name, const std::string& wd,
                                        RealPathCache& cache);

class BatchWriter {
 public:
  // Called for each written (or failed) file with the tag it was queued with.
  using DoneFn = std::function<void(size_t tag, const Status<file::PathError>& written)>;
  struct Options {
    bool Background = false;  // write each full batch on a thread of its own
    bool SymlinkSafety = true;
    std::string WorkingDir;  // for the safety rule's relative names
  };
  // A batch is written when it holds this many files or bytes.
  static constexpr size_t kBatchFiles = 256;
  static constexpr size_t kBatchBytes = size_t{32} << 20;
  // In the background, full batches wait while one is being written, so that the caller goes on
  // while the disk is busy; with more than this many waiting, Queue waits for the disk.
  static constexpr size_t kWaitingBatches = 3;

  BatchWriter(Options options, DoneFn done);
  // Writes what is queued (the files formatted whole before a failure are not lost); outcomes
  // are reported as by Flush.
  ~BatchWriter();
  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;

  // Queues the new text of a file (mode for a new file, less the file-creation mask), first
  // applying the symbolic-link rule, whose refusal is returned (nothing is queued then). readAs,
  // the status the file had when it was read, makes the write fail with "changed on disk"
  // should the file be another or changed by then. Writes the batch once it is full; outcomes
  // of earlier batches may be reported during the call.
  std::optional<Error> Queue(const std::string& name, std::string text, size_t tag,
                             std::optional<file::FileInfo> readAs = std::nullopt,
                             mode_t mode = 0666);
  // Writes everything queued and reports every outcome before it returns.
  void Flush();
  // Tells whether no file is queued or being written.
  bool Idle() const { return queued_.empty() && full_.empty() && writing_.empty(); }

 private:
  struct Queued {
    std::string Name, Text;
    size_t Tag;
    mode_t Mode;
    std::optional<file::FileInfo> ReadAs;
  };
  // Reports the batch being written once it is written (at once when wait is set, waiting for
  // it), then starts writing the oldest full batch.
  void advance(bool wait);
  // Starts writing the batch in writing_: on a thread of its own in the background, else here.
  void launch();
  // Waits for the batch being written and reports it.
  void finishBatch();
  void writeBatch();

  Options options_;
  DoneFn done_;
  RealPathCache realPaths_;
  std::vector<Queued> queued_;
  size_t queuedBytes_ = 0;
  std::deque<std::vector<Queued>> full_;  // full batches waiting to be written, oldest first
  // The batch being written, and then the status of each of its files; the caller's thread
  // touches them only once the writer thread has been joined.
  std::vector<Queued> writing_;
  std::vector<Status<file::PathError>> written_;
  std::thread thread_;
  std::atomic<bool> wrote_ = false;  // the writer thread has set written_
};

}  // namespace quendel::run
