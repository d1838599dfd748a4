// Cross-file reading for the linter: a FileReader gives the checks that look beyond the file being
// linted (the loaded extension files, the files defining called macros, the module file) parsed
// trees of other files of the same workspace. It reads through a function supplied by its creator
// and caches every path asked for, failures included, for the life of the reader: one reader
// serves one lint run on one file and is never shared between files or threads.
//
// Many files of a workspace load the same few extension files. A program that lints many files
// can give their readers one SharedFiles: a file is then read and parsed once for the whole run
// instead of once per linted file. The checks only read the trees of other files, so one tree
// serves all of them, on any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "syntax/syntax.h"

namespace quendel::warn {

// Reads a workspace-relative path ("/" separators) whole; an error when it cannot.
using ReadFileFunc = std::function<Result<std::string>(std::string_view path)>;

// Parsed files kept for a whole run and shared by its readers and threads. The files a reader
// was given stay valid as long as the reader, even when the store lets them go: a store that has
// reached its size limit starts again empty rather than grow without end over a large workspace.
class SharedFiles {
 public:
  // limitBytes bounds the trees kept (their arenas' sizes).
  explicit SharedFiles(size_t limitBytes = kDefaultLimitBytes) : limit_(limitBytes) {}

  // The tree stored under key; when there is none, make's tree (built outside the lock; an empty
  // tree stands for a file that cannot be read or parsed) is stored first. When two threads make
  // the same key at once, the first tree stored is kept. Never null.
  std::shared_ptr<const syntax::Tree> Get(const std::string& key,
                                          const std::function<syntax::Tree()>& make);

  static constexpr size_t kDefaultLimitBytes = size_t{64} << 20;

 private:
  const size_t limit_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<const syntax::Tree>, std::less<>> files_;
  size_t bytes_ = 0;  // the arena sizes of the stored trees
};

class FileReader {
 public:
  explicit FileReader(ReadFileFunc readFile) : readFile(std::move(readFile)) {}

  // Takes the files this reader has not asked for yet from shared, under the given scope (the
  // workspace the read function reads from), reading and parsing only those shared has not seen.
  void Share(SharedFiles* shared, std::string scope) {
    shared_ = shared;
    scope_ = std::move(scope);
  }

  // Returns the parsed file at pkg + "/" + name (name alone when pkg is empty), with Pkg set to
  // pkg and Label to name; null when it cannot be read or parsed. Every path is read at most once:
  // later calls answer from the cache, also after a failure. The file lives as long as the reader.
  syntax::File* GetFile(std::string_view pkg, std::string_view name);

  // Every path asked for so far, with its file, or null when reading or parsing failed.
  std::map<std::string, syntax::File*, std::less<>> cache;
  // Supplied by the creator.
  ReadFileFunc readFile;

 private:
  // Reads and parses path (grammar chosen by the file name) and sets the file's Path; an empty
  // tree on any failure.
  syntax::Tree retrieveFile(const std::string& path);

  std::vector<std::shared_ptr<const syntax::Tree>> held_;  // the trees of the files in cache
  SharedFiles* shared_ = nullptr;
  std::string scope_;
};

// Returns a reader with an empty cache that reads through readFile.
FileReader NewFileReader(ReadFileFunc readFile);

}  // namespace quendel::warn
