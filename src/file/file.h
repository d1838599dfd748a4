// The small file-access layer of the programs: reading a whole file with its status, writing a
// whole file, and opening a file to read it as a stream. The operations sit in process-wide
// replaceable slots, initialised to the real implementations below; tests put an in-memory fake
// there (file/fake.h). Slots are set before any thread starts and only read afterwards.
//
// A write replaces a file whole: the new bytes go to a temporary file in the same directory,
// which is flushed to disk and then renamed over the original. The replacement keeps the
// original's owner, group, extended attributes (access control lists among them) and permission
// bits, and a symbolic link is followed so that its target is replaced and the link stays. A
// failure at any point leaves the original intact and names the file.
//
// When a replacement cannot keep what the original has, the new text, complete in memory, is
// written into the existing file instead and flushed: when the owner, group or an attribute
// cannot be given to a new file, the file has other hard links (they must see the new text), the
// directory refuses new names, or the temporary file's name would be too long for it. Such a
// rewrite never cuts the file short before the new text is in place: the part past the old end
// is written first, then the old bytes are overwritten, then the file is shortened; when a step
// fails (a full disk, a file-size limit), the old bytes are put back.
//
// A write may name the status the file had when it was read. The file is then written only while
// it is still that file, unchanged (same device and inode, size, modification and change time);
// otherwise the write fails with "<file>: changed on disk while it was being edited; not
// written", so that an edit made meanwhile by another program or run is never lost silently.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/types.h>

#include "base/result.h"

namespace quendel::file {

// A failed file operation: what was done, on which path, and the system's reason.
struct PathError {
  std::string Op;  // "stat", "open", "read", "write", ...
  std::string Path;
  std::error_code Code;
  // Returns "op path: reason".
  std::string Message() const;
  // Tells whether the reason is that the file does not exist.
  bool IsNotExist() const;
  quendel::Error ToError() const { return {Message()}; }
  // Tells whether the write was refused because the file changed after it was read; Message()
  // is then "path: changed on disk while it was being edited; not written".
  bool IsChanged() const;
};

// The reason of a write refused because the file is no longer the one that was read.
std::error_code ChangedOnDisk();

// The status of a file, taken after following symbolic links.
struct FileInfo {
  mode_t Mode = 0;  // type and permission bits, as st_mode
  int64_t Size = 0;
  // Which file, and which version of it: the device and inode, and the modification and change
  // times in nanoseconds (all zero when unknown, as for a file of the in-memory fake).
  dev_t Dev = 0;
  ino_t Ino = 0;
  int64_t MtimeNs = 0;
  int64_t CtimeNs = 0;
  bool IsRegular() const;
  bool IsDir() const;
  mode_t Perm() const { return Mode & 07777; }
  // Tells whether both statuses are of one file in one version: same device, inode, size,
  // modification time and change time.
  bool SameVersion(const FileInfo& o) const;
};

// A file read whole.
struct Contents {
  FileInfo Info;
  std::string Data;
};

using ReadFileFn = std::function<Result<Contents, PathError>(const std::string& name)>;
using WriteFileFn =
    std::function<Status<PathError>(const std::string& name, std::string_view data)>;
using WriteFileModeFn =
    std::function<Status<PathError>(const std::string& name, std::string_view data, mode_t mode)>;
// One file of a batch write.
struct WriteRequest {
  std::string Name;
  std::string_view Data;
  mode_t Mode = 0666;  // for a new file, less the file-creation mask
  // The status the file had when it was read (ReadFile's); when set, the file is written only
  // while it is still that file, unchanged.
  std::optional<FileInfo> ReadAs = std::nullopt;
};
using WriteFilesFn =
    std::function<std::vector<Status<PathError>>(const std::vector<WriteRequest>& batch)>;
using OpenReadFileFn =
    std::function<Result<std::unique_ptr<std::istream>, PathError>(const std::string& name)>;

// The process-wide operation slots.
struct Operations {
  // Returns the file's status and its content; the status's identity and times are those of
  // the file that was read. A name that leads to no file fails with the status's error as is.
  ReadFileFn readFile;
  // Writes the whole content through the writeFileMode slot with the permission bits 0644.
  WriteFileFn writeFile;
  // Writes the whole content: an existing file keeps its permission bits; a new file gets mode
  // less the process's file-creation mask.
  WriteFileModeFn writeFileMode;
  // Writes several files as writeFileMode does each, in order, with one status per file; the
  // flushes to disk are shared by the batch.
  WriteFilesFn writeFiles;
  // Opens a file for reading as a stream. Fails with an "open" error naming the file; the caller
  // decides what a missing command file means.
  OpenReadFileFn openReadFile;
};

// Returns the slots, initialised on first use to RealOperations().
Operations& Ops();
// Returns the real implementations (writeFile calls whatever the writeFileMode slot holds).
Operations RealOperations();

// Calls through the slots.
inline Result<Contents, PathError> ReadFile(const std::string& name) {
  return Ops().readFile(name);
}
inline Status<PathError> WriteFile(const std::string& name, std::string_view data) {
  return Ops().writeFile(name, data);
}
inline Status<PathError> WriteFileMode(const std::string& name, std::string_view data,
                                       mode_t mode) {
  return Ops().writeFileMode(name, data, mode);
}
inline std::vector<Status<PathError>> WriteFiles(const std::vector<WriteRequest>& batch) {
  return Ops().writeFiles(batch);
}
inline Result<std::unique_ptr<std::istream>, PathError> OpenReadFile(const std::string& name) {
  return Ops().openReadFile(name);
}

// Reads everything from an open descriptor until its end. A regular file is read into storage of
// its size, without copies; other descriptors (pipes, terminals) grow as they deliver. sizeHint,
// when not negative, is the size the caller already knows the file to have.
Result<std::string, std::error_code> ReadAll(int fd, int64_t sizeHint = -1);

// The real operations, usable directly.
Result<Contents, PathError> RealReadFile(const std::string& name);
// Crash-safe write as described at the top of this file. An existing file that the process may
// not write is refused with a permission error, as an in-place rewrite would be.
Status<PathError> RealWriteFileMode(const std::string& name, std::string_view data, mode_t mode);
// Crash-safe writes of a batch: every new content is written to its temporary file, then all are
// flushed (one sync per file system when there are several), then each replaces its original,
// and the replacements are made durable. Different files are written on several threads at once;
// the writes of one file, whatever names reach it, keep the batch's order. A failure fails only
// the file it touches (a failed sync of a file system, every file of the batch on it) and leaves
// that original intact.
std::vector<Status<PathError>> RealWriteFiles(const std::vector<WriteRequest>& batch);
Result<std::unique_ptr<std::istream>, PathError> RealOpenReadFile(const std::string& name);

}  // namespace quendel::file
