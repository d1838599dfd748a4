// The lint entry: the linter gets the workspace's other files through the replaceable file
// operations.
#include "tidyfmt/lint.h"

#include <optional>
#include <string_view>

#include <sys/stat.h>

#include "file/file.h"
#include "platform/fs.h"

namespace quendel::tidyfmt {

Result<std::string> ReadWorkspaceFile(std::string_view root, std::string_view path) {
  const std::string name = platform::JoinPath(root, path);
  // Opening a named pipe would wait for a writer: only regular files are read.
  struct stat st;
  // stat follows links, so a link is judged by what it points to. When stat itself fails, as for a
  // missing file, the test is skipped and ReadFile below supplies the error.
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Error{"read " + name + ": not a regular file"};
  Result<file::Contents, file::PathError> c = file::ReadFile(name);
  if (!c.ok())
    return c.error().ToError();
  return std::move(c.value().Data);
}

Result<std::vector<warn::Finding>> Lint(syntax::File* f, config::LintMode lintMode,
                                        const std::vector<std::string>& categories, bool verbose,
                                        std::optional<std::string_view> suggestFrom,
                                        warn::SharedFiles* shared) {
  // Returns before the category names are looked at, so an unknown name gives an error only in the
  // two linting modes.
  if (lintMode == config::LintMode::kOff)
    return std::vector<warn::Finding>();
  std::optional<warn::FileReader> reader;
  if (!f->WorkspaceRoot.empty()) {
    // The callback holds its own copy of the root and does not depend on this local string.
    std::string root(f->WorkspaceRoot);
    reader.emplace(warn::NewFileReader(
        [root](std::string_view path) { return ReadWorkspaceFile(root, path); }));
    if (shared != nullptr)
      reader->Share(shared, root);
  }
  // Stays null for a file without a workspace root. Otherwise it points into the local optional,
  // so it must not be used after Lint returns.
  warn::FileReader* r = reader ? &*reader : nullptr;
  if (lintMode == config::LintMode::kFix) {
    if (Status<> st = warn::FixWarnings(f, categories, verbose, r); !st.ok())
      return std::move(st).error();
    return std::vector<warn::Finding>();
  }
  // The presence of suggestFrom, not its content, picks the suggest mode; fix mode above never
  // uses it.
  return warn::FileWarnings(f, categories, suggestFrom,
                            suggestFrom ? warn::LintModeSuggest : warn::LintModeReport, r);
}

}  // namespace quendel::tidyfmt
