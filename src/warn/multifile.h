// Cross-file reading for the linter: a FileReader gives the checks that look beyond the file being
// linted (the loaded extension files, the files defining called macros, the module file) parsed
// trees of other files of the same workspace. It reads through a function supplied by its creator
// and caches every path asked for, failures included, for the life of the reader: one reader
// serves one lint run on one file and is never shared between files or threads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "syntax/syntax.h"

namespace quendel::warn {

// Reads a workspace-relative path ("/" separators) whole; an error when it cannot.
using ReadFileFunc = std::function<Result<std::string>(std::string_view path)>;

struct NativeUses;

class FileReader {
 public:
  explicit FileReader(ReadFileFunc readFile) : readFile(std::move(readFile)) {}

  // Returns the parsed file at pkg + "/" + name (name alone when pkg is empty), with Pkg set to
  // pkg and Label to name; null when it cannot be read or parsed. Every path is read at most once:
  // later calls answer from the cache, also after a failure. The file lives as long as the reader.
  syntax::File* GetFile(std::string_view pkg, std::string_view name);

  // Every path asked for so far, with its tree, or an empty tree when reading or parsing failed.
  std::map<std::string, syntax::Tree, std::less<>> cache;
  // Supplied by the creator.
  ReadFileFunc readFile;

  // What the checks of the native rule family found in the file being linted: found by the
  // first of them that runs and shared by the others (warn_native.cc).
  std::shared_ptr<NativeUses> nativeUses;

 private:
  // Reads and parses path (grammar chosen by the file name) and sets the file's Path; an empty
  // tree on any failure.
  syntax::Tree retrieveFile(const std::string& path);
};

// Returns a reader with an empty cache that reads through readFile.
FileReader NewFileReader(ReadFileFunc readFile);

}  // namespace quendel::warn
