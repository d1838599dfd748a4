// The real file operations and the process-wide slots that hold them. Writes follow the
// crash-safe scheme described in file.h: temporary file beside the target, fsync, rename.
#include "file/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quendel::file {
namespace {

// Symbolic links followed at most this many times, as the kernel does before ELOOP.
constexpr int kMaxLinkHops = 40;

// Threads that prepare and rename the files of a batch. Freeing the blocks of a replaced file
// waits for the disk (a discard, on some file systems), and a few such waits overlap well; more
// threads than this only contend for the same directory and allocation locks.
constexpr size_t kWriteThreads = 16;

std::error_code lastError() {
  return std::error_code(errno, std::generic_category());
}

PathError pathError(std::string_view op, const std::string& path) {
  return PathError{std::string(op), path, lastError()};
}

// Returns the directory part of path with its trailing "/" ("" for a bare name).
std::string_view dirPrefix(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Follows symbolic links from name to the path that finally names a file or names nothing yet.
// Sets *st (and *exists) from the final path's status. Fails with the status error, or ELOOP.
Result<std::string, PathError> resolveLinks(const std::string& name, struct stat* st,
                                            bool* exists) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    if (::lstat(path.c_str(), st) != 0) {
      if (errno == ENOENT) {
        // A new file, or the target of a dangling link: it is created there.
        *exists = false;
        return path;
      }
      return pathError("stat", name);
    }
    if (!S_ISLNK(st->st_mode)) {
      *exists = true;
      return path;
    }
    if (hops >= kMaxLinkHops)
      return PathError{"stat", name,
                       std::make_error_code(std::errc::too_many_symbolic_link_levels)};
    std::string link(static_cast<size_t>(st->st_size > 0 ? st->st_size : 256) + 1, '\0');
    ssize_t n;
    while (true) {
      n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0)
        return pathError("readlink", name);
      if (static_cast<size_t>(n) < link.size())
        break;
      link.resize(link.size() * 2);  // the link changed size since lstat
    }
    link.resize(static_cast<size_t>(n));
    path = link.starts_with('/') ? link : std::string(dirPrefix(path)) + link;
  }
}

// Writes all of data to fd, retrying short writes and interruptions.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Returns a name for a temporary file beside path that is unlikely to be taken.
std::string tempName(std::string_view path) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  size_t slash = path.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp%d.%llx.%llu", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(counter.fetch_add(1)));
  return std::string(dir) + "." + std::string(base) + suffix;
}

// Writes data into a file that is not a regular file (a pipe, a device): there is no content to
// keep, and it cannot be replaced by a rename.
Status<PathError> writeDevice(const std::string& name, const std::string& path,
                              std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    return pathError("open", name);
  if (!writeAll(fd, data)) {
    PathError err = pathError("write", name);
    ::close(fd);
    return err;
  }
  if (::close(fd) != 0)
    return pathError("close", name);
  return {};
}

int64_t nanos(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileInfo infoOf(const struct stat& st) {
  return FileInfo{.Mode = st.st_mode,
                  .Size = static_cast<int64_t>(st.st_size),
                  .Dev = st.st_dev,
                  .Ino = st.st_ino,
                  .MtimeNs = nanos(st.st_mtim),
                  .CtimeNs = nanos(st.st_ctim)};
}

// Tells whether st is still the version of the file that was read (true when nothing was read).
bool unchanged(const struct stat& st, const std::optional<FileInfo>& readAs) {
  return !readAs || infoOf(st).SameVersion(*readAs);
}

PathError changedError(const std::string& name) {
  return PathError{"write", name, ChangedOnDisk()};
}

// Writes all of data to fd at offset, retrying short writes and interruptions.
bool pwriteAll(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

// Rewrites a regular file through its own inode, for a file whose replacement could not keep what
// it has. The file is never shorter than its new text before that text is in place: the bytes
// past the old end are written first (a full disk or a file-size limit fails there, and the file
// is cut back to its old length, every old byte still in place), then the old bytes are
// overwritten, which takes no new space, then the file is shortened to the new length. When a
// later step fails all the same, the old bytes are put back.
Status<PathError> rewriteInPlace(const std::string& name, const std::string& path,
                                 std::string_view data, const std::optional<FileInfo>& readAs) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return pathError("open", name);
  auto fail = [&](PathError err) {
    ::close(fd);
    return err;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return fail(pathError("stat", name));
  if (!unchanged(st, readAs))
    return fail(changedError(name));
  Result<std::string, std::error_code> read = ReadAll(fd, static_cast<int64_t>(st.st_size));
  if (!read.ok())
    return fail(PathError{"read", name, read.error()});
  const std::string& old = read.value();
  const size_t common = std::min(old.size(), data.size());
  auto restore = [&](PathError err) {
    if (!pwriteAll(fd, old, 0) || ::ftruncate(fd, static_cast<off_t>(old.size())) != 0 ||
        ::fsync(fd) != 0) {
      err.Op += " (the old text could not be put back)";
    }
    return fail(err);
  };
  if (data.size() > old.size() &&
      !pwriteAll(fd, data.substr(old.size()), static_cast<off_t>(old.size()))) {
    PathError err = pathError("write", name);
    // Only bytes past the old end were written: cutting them off leaves the old text.
    if (::ftruncate(fd, static_cast<off_t>(old.size())) != 0)
      return restore(err);
    return fail(err);
  }
  if (!pwriteAll(fd, data.substr(0, common), 0))
    return restore(pathError("write", name));
  if (data.size() < old.size() && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0)
    return restore(pathError("truncate", name));
  if (::fsync(fd) != 0)
    return restore(pathError("sync", name));
  if (::close(fd) != 0)
    return pathError("close", name);
  return {};
}

// Returns the extended attributes of a file (by path) or of an open file (by fd) as a sorted
// list of names and values; a file system without them gives an empty list.
std::optional<std::vector<std::pair<std::string, std::string>>> listXattrs(const char* path,
                                                                           int fd) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string names;
  for (int attempt = 0;; ++attempt) {
    ssize_t n = path ? ::listxattr(path, nullptr, 0) : ::flistxattr(fd, nullptr, 0);
    if (n < 0)
      return errno == ENOTSUP ? std::make_optional(out) : std::nullopt;
    if (n == 0)
      return out;  // most files have none: no second call
    names.resize(static_cast<size_t>(n));
    n = path ? ::listxattr(path, names.data(), names.size())
             : ::flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<size_t>(n));
      break;
    }
    if (errno != ERANGE || attempt > 3)  // ERANGE: the list grew since its size was taken
      return std::nullopt;
  }
  for (size_t pos = 0; pos < names.size();) {
    std::string key(names.c_str() + pos);
    pos += key.size() + 1;
    std::string value;
    for (int attempt = 0;; ++attempt) {
      ssize_t n = path ? ::getxattr(path, key.c_str(), nullptr, 0)
                       : ::fgetxattr(fd, key.c_str(), nullptr, 0);
      if (n < 0)
        return std::nullopt;
      value.resize(static_cast<size_t>(n));
      n = path ? ::getxattr(path, key.c_str(), value.data(), value.size())
               : ::fgetxattr(fd, key.c_str(), value.data(), value.size());
      if (n >= 0) {
        value.resize(static_cast<size_t>(n));
        break;
      }
      if (errno != ERANGE || attempt > 3)
        return std::nullopt;
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Gives the temporary file fd exactly the extended attributes of the file at path (access
// control lists among them), removing those it got from its directory. Returns false when that
// cannot be done.
bool copyXattrs(const std::string& path, int fd) {
  auto want = listXattrs(path.c_str(), -1);
  auto have = listXattrs(nullptr, fd);
  if (!want || !have)
    return false;
  if (*want == *have)
    return true;
  for (const auto& [key, value] : *have) {
    auto it = std::lower_bound(want->begin(), want->end(), std::make_pair(key, std::string()));
    if ((it == want->end() || it->first != key) && ::fremovexattr(fd, key.c_str()) != 0)
      return false;
  }
  for (const auto& kv : *want) {
    if (std::binary_search(have->begin(), have->end(), kv))
      continue;  // already there, as a security label given at creation is
    if (::fsetxattr(fd, kv.first.c_str(), kv.second.data(), kv.second.size(), 0) != 0)
      return false;
  }
  return true;
}

// Gives the temporary file fd the owner, group, extended attributes and permission bits of the
// existing file st (at path). The owner and the group are set separately, as a process may be
// allowed to keep one and not the other. Returns false when any of them cannot be kept.
bool keepAttributes(int fd, const std::string& path, const struct stat& st) {
  struct stat got;
  if (::fstat(fd, &got) != 0)
    return false;
  if (got.st_uid != st.st_uid && ::fchown(fd, st.st_uid, static_cast<gid_t>(-1)) != 0)
    return false;
  if (got.st_gid != st.st_gid && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
    return false;
  if (!copyXattrs(path, fd))
    return false;
  // Last: a change of owner may clear set-id bits, and an access list sets the group bits.
  return ::fchmod(fd, st.st_mode & 07777) == 0;
}

// Returns the longest file name the directory of path accepts. An existing file's answer is
// kept for its file system (dev), which gives one answer for all its directories.
size_t nameMax(const std::string& path, const struct stat* st) {
  static std::mutex mu;
  static std::vector<std::pair<dev_t, size_t>> known;
  if (st) {
    std::lock_guard<std::mutex> lock(mu);
    for (const auto& [dev, max] : known) {
      if (dev == st->st_dev)
        return max;
    }
  }
  std::string dir(dirPrefix(path));
  long n = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  const size_t max = n > 0 ? static_cast<size_t>(n) : NAME_MAX;
  if (st && n > 0) {
    std::lock_guard<std::mutex> lock(mu);
    known.emplace_back(st->st_dev, max);
  }
  return max;
}

}  // namespace

std::string PathError::Message() const {
  if (IsChanged())
    return Path + ": " + Code.message();
  return Op + " " + Path + ": " + Code.message();
}

bool PathError::IsNotExist() const {
  return Code == std::errc::no_such_file_or_directory;
}

bool PathError::IsChanged() const {
  return Code == ChangedOnDisk();
}

std::error_code ChangedOnDisk() {
  struct Category : std::error_category {
    const char* name() const noexcept override { return "file"; }
    std::string message(int) const override {
      return "changed on disk while it was being edited; not written";
    }
  };
  static const Category category;
  return std::error_code(1, category);
}

bool FileInfo::SameVersion(const FileInfo& o) const {
  return Dev == o.Dev && Ino == o.Ino && Size == o.Size && MtimeNs == o.MtimeNs &&
         CtimeNs == o.CtimeNs;
}

bool FileInfo::IsRegular() const {
  return S_ISREG(Mode);
}
bool FileInfo::IsDir() const {
  return S_ISDIR(Mode);
}

Result<std::string, std::error_code> ReadAll(int fd, int64_t sizeHint) {
  std::string data;
  if (sizeHint < 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      sizeHint = st.st_size;
  }
  // One byte more than the size, so that the read that finds the end needs no growth.
  const size_t want = sizeHint > 0 ? static_cast<size_t>(sizeHint) + 1 : size_t{64} << 10;
  size_t len = 0;
  data.resize(want);
  while (true) {
    if (len == data.size())
      data.resize(data.size() * 2);
    ssize_t n = ::read(fd, data.data() + len, data.size() - len);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return std::error_code(errno, std::generic_category());
    }
    if (n == 0)
      break;
    len += static_cast<size_t>(n);
  }
  data.resize(len);
  return data;
}

Result<Contents, PathError> RealReadFile(const std::string& name) {
  struct stat st;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A name that does not lead to a file is reported as its status's failure, one that does
    // as the open's.
    const int openErrno = errno;
    if (::stat(name.c_str(), &st) != 0)
      return pathError("stat", name);
    errno = openErrno;
    return pathError("open", name);
  }
  // The version that is read is the open file's.
  if (::fstat(fd, &st) != 0) {
    PathError err = pathError("stat", name);
    ::close(fd);
    return err;
  }
  Contents out;
  out.Info = infoOf(st);
  Result<std::string, std::error_code> data =
      ReadAll(fd, S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1);
  ::close(fd);
  if (!data.ok())
    return PathError{"read", name, data.error()};
  out.Data = std::move(data.value());
  return out;
}

namespace {

// A write of a batch whose new content sits, complete but not yet flushed, in a temporary file
// (or, for a new file whose temporary name would be too long, under its own name).
struct Pending {
  size_t index = 0;  // in the batch
  std::string path, tmp;
  int fd = -1;
  dev_t dev = 0;
  std::optional<FileInfo> readAs;
  bool replaced = false;
};

// Starts one write: resolves links, then either finishes it (an error, or a write into the
// existing file) and returns its status, or leaves a Pending with the new content written.
std::optional<Status<PathError>> prepare(const WriteRequest& req, Pending* out) {
  const std::string& name = req.Name;
  const std::string_view data = req.Data;
  const mode_t mode = req.Mode;
  struct stat st;
  bool exists = false;
  Result<std::string, PathError> resolved = resolveLinks(name, &st, &exists);
  if (!resolved.ok())
    return resolved.error();
  const std::string& path = resolved.value();
  // A file that was read and has since been removed or changed is not written over.
  if (req.ReadAs && (!exists || !unchanged(st, req.ReadAs)))
    return changedError(name);

  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      return PathError{"open", name, std::make_error_code(std::errc::is_a_directory)};
    }
    if (!S_ISREG(st.st_mode))
      return writeDevice(name, path, data);
    // An in-place rewrite would be refused for a file we may not write; so is the replacement.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      return pathError("open", name);
    }
    // A replacement would part the file from its other names, which must see the new text.
    if (st.st_nlink > 1)
      return rewriteInPlace(name, path, data, req.ReadAs);
  }

  std::string tmp = tempName(path);
  if (tmp.size() - dirPrefix(tmp).size() > nameMax(path, exists ? &st : nullptr)) {
    if (exists)
      return rewriteInPlace(name, path, data, req.ReadAs);
    // A new file has nothing to keep: it is written under its own name.
    tmp.clear();
  }
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    if (tmp.empty()) {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
      if (fd < 0)
        return pathError("create", name);
      break;
    }
    if (attempt > 0)
      tmp = tempName(path);
    // A new file gets mode less the creation mask, which open applies; an existing file's
    // attributes are copied below.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                exists ? static_cast<mode_t>(0600) : (mode & 07777));
    if (fd < 0 && errno != EEXIST) {
      // A directory we may not add names to still lets us rewrite a file we may write.
      if (exists && (errno == EACCES || errno == EPERM || errno == EROFS))
        return rewriteInPlace(name, path, data, req.ReadAs);
      return pathError("create temporary file for", name);
    }
  }
  if (fd < 0)
    return pathError("create temporary file for", name);

  auto fail = [&](std::string_view op) {
    PathError err = pathError(op, name);
    if (fd >= 0)
      ::close(fd);
    ::unlink(tmp.empty() ? path.c_str() : tmp.c_str());
    return err;
  };
  if (exists && !keepAttributes(fd, path, st)) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return rewriteInPlace(name, path, data, req.ReadAs);
  }
  if (!writeAll(fd, data))
    return fail("write");
  struct stat tst;
  if (::fstat(fd, &tst) != 0)
    return fail("stat");
  out->path = path;
  out->tmp = tmp;
  out->fd = fd;
  out->dev = tst.st_dev;
  out->readAs = req.ReadAs;
  return std::nullopt;
}

// Puts the temporary file tmp in the place of path, which was checked a moment ago to be the
// version read. Where the file system can exchange two names at once, the names are exchanged
// and the file that comes out is checked again: when another program replaced the file in the
// instant between check and exchange, its file is put back and nothing is lost. Elsewhere tmp is
// renamed over path. Calls done with 0 on success, -1 when the file had changed (tmp is then
// removed), or the errno of a failed rename.
void replaceChecked(const std::string& tmp, const std::string& path, const FileInfo& readAs,
                    const std::function<void(int)>& done) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      done(errno);
      return;
    }
    done(::rename(tmp.c_str(), path.c_str()) == 0 ? 0 : errno);
    return;
  }
  // The exchange changed the change time of both files; the rest still tells the version.
  struct stat out;
  if (::lstat(tmp.c_str(), &out) == 0) {
    FileInfo got = infoOf(out);
    got.CtimeNs = readAs.CtimeNs;
    if (got.SameVersion(readAs)) {
      ::unlink(tmp.c_str());
      done(0);
      return;
    }
  }
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(tmp.c_str());  // the new text, not written
  }
  // Should even the exchange back fail, the other program's file stays under the temporary
  // name rather than being removed.
  done(-1);
}

// Returns the indices of batch grouped by the file each one writes (its inode when it exists,
// else its path), each group in batch order, the groups in the order of their first index.
std::vector<std::vector<size_t>> groupByTarget(const std::vector<WriteRequest>& batch) {
  std::vector<std::vector<size_t>> groups;
  std::map<std::pair<dev_t, ino_t>, size_t> byInode;
  std::map<std::string, size_t> byPath;
  for (size_t i = 0; i < batch.size(); ++i) {
    struct stat st;
    bool exists = false;
    Result<std::string, PathError> path = resolveLinks(batch[i].Name, &st, &exists);
    // A name that cannot be resolved fails in prepare; it is grouped by the name as given.
    std::string key = path.ok() ? std::move(path.value()) : batch[i].Name;
    size_t& group = exists
                        ? byInode.try_emplace({st.st_dev, st.st_ino}, groups.size()).first->second
                        : byPath.try_emplace(std::move(key), groups.size()).first->second;
    if (group == groups.size())
      groups.emplace_back();
    groups[group].push_back(i);
  }
  return groups;
}

// Calls fn with every index of groups: the indices of a group one after another in their order,
// different groups on up to kWriteThreads threads at once. Returns when all calls have returned.
void forEachGroup(const std::vector<std::vector<size_t>>& groups,
                  const std::function<void(size_t)>& fn) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t g; (g = next.fetch_add(1)) < groups.size();) {
      for (size_t i : groups[g])
        fn(i);
    }
  };
  std::vector<std::thread> threads;
  const size_t helpers = std::min(groups.size(), kWriteThreads) - (groups.empty() ? 0 : 1);
  threads.reserve(helpers);
  for (size_t k = 0; k < helpers; ++k) {
    // A thread the system refuses (a process or memory limit) leaves its share to the others.
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : threads)
    t.join();
}

// Opens the directory of path, or returns -1.
int openDir(const std::string& path) {
  std::string dir(dirPrefix(path));
  return ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::vector<Status<PathError>> RealWriteFiles(const std::vector<WriteRequest>& batch) {
  std::vector<Status<PathError>> out(batch.size());
  std::vector<std::vector<size_t>> groups = groupByTarget(batch);
  // A file named twice in a batch, both times as the same version was read (an argument given
  // twice, or two names of one file), is written once: a later request with the same new text
  // shares the first one's outcome, and one with other text is an edit of a version that the
  // first one replaced.
  std::vector<std::optional<size_t>> twinOf(batch.size());
  for (const std::vector<size_t>& group : groups) {
    for (size_t k = 1; k < group.size(); ++k) {
      const WriteRequest& r = batch[group[k]];
      for (size_t j = 0; j < k && r.ReadAs; ++j) {
        const WriteRequest& first = batch[group[j]];
        if (first.ReadAs && !twinOf[group[j]] && first.ReadAs->SameVersion(*r.ReadAs)) {
          twinOf[group[k]] = group[j];
          break;
        }
      }
    }
  }
  std::vector<Pending> pending(batch.size());
  forEachGroup(groups, [&](size_t i) {
    pending[i].index = i;
    if (twinOf[i])
      return;
    if (auto done = prepare(batch[i], &pending[i]))
      out[i] = std::move(*done);
  });
  auto failWith = [&](Pending& p, std::string_view op, std::error_code code) {
    out[p.index] = PathError{std::string(op), batch[p.index].Name, code};
    if (p.fd >= 0)
      ::close(p.fd);
    p.fd = -1;
    ::unlink(p.tmp.empty() ? p.path.c_str() : p.tmp.c_str());
  };
  auto fail = [&](Pending& p, std::string_view op, int err) {
    failWith(p, op, std::error_code(err, std::generic_category()));
  };

  // The new contents reach the disk before any of them replaces an original. One file is
  // flushed alone; several are flushed by one sync of each file system they lie on, which costs
  // about what one file's flush does. syncfs reports a write-back failure of any file on the
  // file system since the temporary file was opened, so such a failure fails them all.
  const bool whole =
      std::count_if(pending.begin(), pending.end(), [](const Pending& p) { return p.fd >= 0; }) > 1;
  std::vector<dev_t> synced;
  for (size_t i = 0; i < pending.size(); ++i) {
    Pending& p = pending[i];
    if (p.fd < 0)
      continue;  // finished in prepare, or failed with the sync of its file system
    if (!whole) {
      if (::fsync(p.fd) != 0)
        fail(p, "sync", errno);
      continue;
    }
    if (std::find(synced.begin(), synced.end(), p.dev) != synced.end())
      continue;
    synced.push_back(p.dev);
    if (::syncfs(p.fd) == 0)
      continue;
    int err = errno;
    for (size_t j = i; j < pending.size(); ++j) {
      if (pending[j].fd >= 0 && pending[j].dev == p.dev)
        fail(pending[j], "sync", err);
    }
  }
  // The renames of one target run in the batch's order; different targets are renamed in
  // parallel, as each rename that frees an original waits for the disk.
  forEachGroup(groups, [&](size_t i) {
    Pending& p = pending[i];
    if (p.fd < 0)
      return;
    int closed = ::close(p.fd);
    p.fd = -1;
    if (closed != 0) {
      fail(p, "close", errno);
      return;
    }
    if (p.tmp.empty()) {
      p.replaced = true;  // a new file, written under its own name
      return;
    }
    if (!p.readAs) {
      if (::rename(p.tmp.c_str(), p.path.c_str()) != 0) {
        fail(p, "rename", errno);
        return;
      }
      p.replaced = true;  // its name is made durable below
      return;
    }
    // The file that was read must still be there, unchanged, when it is replaced.
    struct stat now;
    if (::lstat(p.path.c_str(), &now) != 0 || !unchanged(now, p.readAs)) {
      failWith(p, "write", ChangedOnDisk());
      return;
    }
    replaceChecked(p.tmp, p.path, *p.readAs, [&](int err) {
      if (err == 0)
        p.replaced = true;
      else if (err < 0)
        out[p.index] = changedError(batch[p.index].Name);  // tmp is gone already
      else
        fail(p, "rename", err);
    });
  });
  for (size_t i = 0; i < batch.size(); ++i) {
    if (!twinOf[i])
      continue;
    const size_t first = *twinOf[i];
    if (!out[first].ok())
      out[i] = PathError{out[first].error().Op, batch[i].Name, out[first].error().Code};
    else if (batch[i].Data != batch[first].Data)
      out[i] = changedError(batch[i].Name);
  }

  // Make the renames durable: the directory of one file, or each file system of several once. A
  // failure here no longer endangers either version.
  synced.clear();
  for (const Pending& p : pending) {
    if (!p.replaced || std::find(synced.begin(), synced.end(), p.dev) != synced.end())
      continue;
    synced.push_back(p.dev);
    int dfd = openDir(p.path);
    if (dfd >= 0) {
      whole ? ::syncfs(dfd) : ::fsync(dfd);
      ::close(dfd);
    }
  }
  return out;
}

Status<PathError> RealWriteFileMode(const std::string& name, std::string_view data, mode_t mode) {
  std::vector<Status<PathError>> st = RealWriteFiles({{.Name = name, .Data = data, .Mode = mode}});
  return std::move(st.front());
}

Result<std::unique_ptr<std::istream>, PathError> RealOpenReadFile(const std::string& name) {
  errno = 0;
  auto in = std::make_unique<std::ifstream>(name, std::ios::binary);
  if (!in->is_open()) {
    // The stream keeps no reason; the failed open(2) behind it left one in errno.
    if (errno == 0)
      return PathError{"open", name, std::make_error_code(std::errc::io_error)};
    return pathError("open", name);
  }
  return std::unique_ptr<std::istream>(std::move(in));
}

Operations RealOperations() {
  return Operations{
      .readFile = RealReadFile,
      .writeFile = [](const std::string& name,
                      std::string_view data) { return Ops().writeFileMode(name, data, 0644); },
      .writeFileMode = RealWriteFileMode,
      .writeFiles = RealWriteFiles,
      .openReadFile = RealOpenReadFile,
  };
}

Operations& Ops() {
  static Operations ops = RealOperations();
  return ops;
}

}  // namespace quendel::file
