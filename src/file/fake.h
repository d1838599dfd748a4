// An in-memory stand-in for the file-access slots, for unit tests of code that reads and writes
// files through file/file.h. While a FakeFiles object lives, the slots serve its map of names to
// contents; its destructor puts the previous operations back. Names are used exactly as given.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <sys/types.h>

#include "file/file.h"

namespace quendel::file {

class FakeFiles {
 public:
  // Installs the fake into the slots.
  FakeFiles();
  // Restores the operations that were in the slots before.
  ~FakeFiles();
  FakeFiles(const FakeFiles&) = delete;
  FakeFiles& operator=(const FakeFiles&) = delete;

  // Creates or replaces a file with the given content and permission bits.
  void Set(const std::string& name, std::string data, mode_t perm = 0644);
  // Returns the content of a file, or nothing when it does not exist.
  std::optional<std::string> Get(const std::string& name) const;
  // Returns the permission bits of a file, or nothing when it does not exist.
  std::optional<mode_t> Perm(const std::string& name) const;
  // Makes every later write of name fail with code, leaving the file as it was (a full disk).
  void FailWrites(const std::string& name, std::error_code code);
  // Sets the file-creation mask applied to the mode of new files (022 at first).
  void SetUmask(mode_t mask);
  // Returns the number of successful writes so far.
  int Writes() const;

 private:
  struct Entry {
    std::string data;
    mode_t perm = 0644;
  };
  Result<Contents, PathError> read(const std::string& name) const;
  Status<PathError> write(const std::string& name, std::string_view data, mode_t mode);
  Result<std::unique_ptr<std::istream>, PathError> open(const std::string& name) const;

  mutable std::mutex mu_;  // the slots may be called from several worker threads
  std::map<std::string, Entry> files_;
  std::map<std::string, std::error_code> failures_;
  mode_t umask_ = 022;
  int writes_ = 0;
  Operations saved_;
};

}  // namespace quendel::file
