// The in-memory fake of the file-access slots: a locked map of names to contents and modes.
#include "file/fake.h"

#include <sstream>

#include <sys/stat.h>

namespace quendel::file {

// Replaces the process-wide slots with lambdas bound to this object, after copying the old set so
// that the destructor can put it back. Calls through the slots end in read, write and open, which
// share one map with the direct accessors under a single mutex. That mutex does not cover the
// slots themselves, so create and destroy a fake while no other thread uses them, and destroy
// nested fakes in reverse order.
FakeFiles::FakeFiles() : saved_(Ops()) {
  Ops().readFile = [this](const std::string& name) { return read(name); };
  // writeFile keeps its real form, which goes through the writeFileMode slot below.
  Ops().writeFile = RealOperations().writeFile;
  Ops().writeFileMode = [this](const std::string& name, std::string_view data, mode_t mode) {
    return write(name, data, mode);
  };
  Ops().writeFiles = [this](const std::vector<WriteRequest>& batch) {
    std::vector<Status<PathError>> out;
    // Each write takes the lock by itself, so a failed entry does not stop later ones, and the
    // last of duplicate names wins.
    for (const WriteRequest& r : batch)
      out.push_back(write(r.Name, r.Data, r.Mode));
    return out;
  };
  Ops().openReadFile = [this](const std::string& name) { return open(name); };
}

FakeFiles::~FakeFiles() {
  Ops() = saved_;
}

void FakeFiles::Set(const std::string& name, std::string data, mode_t perm) {
  std::lock_guard lock(mu_);
  // Bypasses the mask, the injected failures and the write count; file-type bits are dropped, so
  // 0100644 is stored as 0644.
  files_[name] = Entry{std::move(data), perm & 07777};
}

std::optional<std::string> FakeFiles::Get(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = files_.find(name);
  if (it == files_.end())
    return std::nullopt;
  return it->second.data;
}

std::optional<mode_t> FakeFiles::Perm(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = files_.find(name);
  if (it == files_.end())
    return std::nullopt;
  return it->second.perm;
}

void FakeFiles::FailWrites(const std::string& name, std::error_code code) {
  std::lock_guard lock(mu_);
  failures_[name] = code;
}

void FakeFiles::SetUmask(mode_t mask) {
  std::lock_guard lock(mu_);
  umask_ = mask & 0777;
}

int FakeFiles::Writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

Result<Contents, PathError> FakeFiles::read(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = files_.find(name);
  if (it == files_.end()) {
    // The operation is "stat" because the real read takes the status before opening.
    return PathError{"stat", name, std::make_error_code(std::errc::no_such_file_or_directory)};
  }
  Contents out;
  out.Info = FileInfo{.Mode = static_cast<mode_t>(S_IFREG | it->second.perm),
                      .Size = static_cast<int64_t>(it->second.data.size())};
  out.Data = it->second.data;
  return out;
}

Status<PathError> FakeFiles::write(const std::string& name, std::string_view data, mode_t mode) {
  std::lock_guard lock(mu_);
  // Checked before the map or the counter changes, so a failed write leaves both untouched.
  if (auto f = failures_.find(name); f != failures_.end())
    return PathError{"write", name, f->second};
  auto it = files_.find(name);
  if (it != files_.end()) {
    it->second.data.assign(data);  // an existing file keeps its permission bits
  } else {
    // With mask 022, a mode of 0777 is stored as 0755.
    files_[name] = Entry{std::string(data), mode & 07777 & ~umask_};
  }
  ++writes_;
  return {};
}

Result<std::unique_ptr<std::istream>, PathError> FakeFiles::open(const std::string& name) const {
  std::unique_lock lock(mu_);
  auto it = files_.find(name);
  if (it == files_.end())
    return PathError{"open", name, std::make_error_code(std::errc::no_such_file_or_directory)};
  // The stream holds its own copy, so later writes do not alter what it reads.
  return std::unique_ptr<std::istream>(std::make_unique<std::istringstream>(it->second.data));
}

}  // namespace quendel::file
