#include "run/batch_writer.h"

#include <new>
#include <system_error>

#include <sys/stat.h>

#include "platform/fs.h"
#include "run/signals.h"
#include "wspace/wspace.h"

namespace quendel::run {
namespace {

// The rule, given the file's real path (target) and its absolute path.
std::optional<Error> checkTarget(const std::string& name, const std::optional<std::string>& abs,
                                 const std::optional<std::string>& target) {
  if (!abs)
    return std::nullopt;
  // A path that resolves to itself passes no link, so the file lies in the workspace of its
  // own location, and that workspace need not be looked for.
  if (!target || *target == *abs)
    return std::nullopt;
  std::string root = wspace::FindWorkspaceRoot(platform::DirName(*abs)).first;
  std::optional<std::string> realRoot = root.empty() ? std::nullopt : platform::RealPath(root);
  if (!realRoot || *realRoot == "/" || *target == *realRoot || target->starts_with(*realRoot + "/"))
    return std::nullopt;
  return Error{"not writing " + name + ": it resolves to " + *target + ", outside the workspace " +
               root + " (-disable_symlink_safety allows writing it)"};
}

// Tells whether a component of path is "..", which the lexical clean of an absolute path
// resolves differently from the file system when a link comes before it.
bool hasDotDot(std::string_view path) {
  for (size_t i = 0; i < path.size();) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos)
      end = path.size();
    if (path.substr(i, end - i) == "..")
      return true;
    i = end + 1;
  }
  return false;
}

// Joins a real directory and a name in it.
std::string under(const std::string& dir, std::string_view base) {
  return dir == "/" ? "/" + std::string(base) : dir + "/" + std::string(base);
}

}  // namespace

std::optional<Error> CheckSymlinkSafety(const std::string& name, const std::string& wd) {
  std::optional<std::string> abs = platform::AbsolutePath(name, wd);
  if (!abs)
    return std::nullopt;
  return checkTarget(name, abs, platform::RealPath(name));
}

std::optional<Error> CheckSymlinkSafety(const std::string& name, const std::string& wd,
                                        RealPathCache& cache) {
  std::optional<std::string> abs = platform::AbsolutePath(name, wd);
  if (!abs)
    return std::nullopt;
  return checkTarget(name, abs, cache.RealPath(name, wd));
}

std::optional<std::string> RealPathCache::RealPath(const std::string& name, const std::string& wd) {
  // The cache works on absolute paths without "..": a relative name is taken from wd only when
  // wd is the current directory, which realpath starts from.
  bool usable = !name.empty() && !hasDotDot(name);
  if (usable && !name.starts_with('/')) {
    if (wd != checkedWd_) {
      struct stat a, b;
      checkedWd_ = wd;
      wdIsCurrent_ = wd.starts_with('/') && !hasDotDot(wd) && ::stat(wd.c_str(), &a) == 0 &&
                     ::stat(".", &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    usable = wdIsCurrent_;
  }
  std::optional<std::string> abs = usable ? platform::AbsolutePath(name, wd) : std::nullopt;
  if (!abs || *abs == "/")
    return platform::RealPath(name);
  std::optional<std::string> dir = realDir(platform::DirName(*abs));
  if (!dir)
    return std::nullopt;  // a directory of the path is missing or not a directory
  struct stat st;
  if (::lstat(abs->c_str(), &st) != 0)
    return std::nullopt;
  if (S_ISLNK(st.st_mode))
    return platform::RealPath(name);
  return under(*dir, platform::BaseName(*abs));
}

std::optional<std::string> RealPathCache::realDir(const std::string& abs) {
  if (abs == "/")
    return abs;
  if (auto it = dirs_.find(abs); it != dirs_.end())
    return it->second;
  std::optional<std::string> parent = realDir(platform::DirName(abs));
  if (!parent)
    return std::nullopt;
  struct stat st;
  if (::lstat(abs.c_str(), &st) != 0)
    return std::nullopt;
  std::optional<std::string> real;
  if (S_ISLNK(st.st_mode))
    real = platform::RealPath(abs);
  else if (S_ISDIR(st.st_mode))
    real = under(*parent, platform::BaseName(abs));
  if (real)
    dirs_.emplace(abs, *real);
  return real;
}

BatchWriter::BatchWriter(Options options, DoneFn done)
    : options_(std::move(options)), done_(std::move(done)) {}

BatchWriter::~BatchWriter() {
  try {
    Flush();
  } catch (...) {
    // Reporting failed the way the run did (out of memory): the files still waiting are written
    // all the same, unreported.
    if (thread_.joinable())
      thread_.join();
    try {
      if (!queued_.empty())
        full_.push_back(std::move(queued_));
      for (std::vector<Queued>& batch : full_) {
        writing_ = std::move(batch);
        writeBatch();
      }
    } catch (...) {
    }
  }
}

std::optional<Error> BatchWriter::Queue(const std::string& name, std::string text, size_t tag,
                                        std::optional<file::FileInfo> readAs, mode_t mode) {
  if (options_.SymlinkSafety) {
    if (std::optional<Error> refused = CheckSymlinkSafety(name, options_.WorkingDir, realPaths_))
      return refused;
  }
  queuedBytes_ += text.size();
  queued_.push_back(
      {.Name = name, .Text = std::move(text), .Tag = tag, .Mode = mode, .ReadAs = readAs});
  if (queued_.size() >= kBatchFiles || queuedBytes_ >= kBatchBytes) {
    if (!options_.Background) {
      Flush();
    } else {
      full_.push_back(std::move(queued_));
      queued_.clear();
      queuedBytes_ = 0;
      advance(full_.size() > kWaitingBatches);
    }
  } else if (!full_.empty()) {
    advance(false);
  }
  return std::nullopt;
}

void BatchWriter::Flush() {
  if (!queued_.empty()) {
    full_.push_back(std::move(queued_));
    queued_.clear();
    queuedBytes_ = 0;
  }
  while (!full_.empty())
    advance(true);
  finishBatch();
}

void BatchWriter::advance(bool wait) {
  if (thread_.joinable() && !wait && !wrote_.load(std::memory_order_acquire))
    return;
  finishBatch();
  if (full_.empty())
    return;
  writing_ = std::move(full_.front());
  full_.pop_front();
  launch();
}

void BatchWriter::writeBatch() {
  // The batch keeps a temporary file beside each target until its rename: a terminating signal
  // waits for the batch to end, so that none is left behind.
  SignalDeferral hold;
  try {
    std::vector<file::WriteRequest> batch;
    batch.reserve(writing_.size());
    for (const Queued& w : writing_)
      batch.push_back({.Name = w.Name, .Data = w.Text, .Mode = w.Mode, .ReadAs = w.ReadAs});
    written_ = file::WriteFiles(batch);
  } catch (const std::bad_alloc&) {
    written_.clear();
    for (const Queued& w : writing_) {
      written_.push_back(
          file::PathError{.Op = "write",
                          .Path = w.Name,
                          .Code = std::make_error_code(std::errc::not_enough_memory)});
    }
  }
  wrote_.store(true, std::memory_order_release);
}

void BatchWriter::launch() {
  wrote_.store(false, std::memory_order_relaxed);
  if (options_.Background) {
    // The disk's waits of one batch overlap the caller's next work; without a thread the batch
    // is written here.
    try {
      thread_ = std::thread([this] { writeBatch(); });
      return;
    } catch (const std::system_error&) {
    }
  }
  writeBatch();
}

void BatchWriter::finishBatch() {
  if (thread_.joinable())
    thread_.join();
  std::vector<Queued> done = std::move(writing_);
  std::vector<Status<file::PathError>> written = std::move(written_);
  writing_.clear();
  written_.clear();
  for (size_t i = 0; i < done.size(); ++i)
    done_(done[i].Tag, written[i]);
}

}  // namespace quendel::run
