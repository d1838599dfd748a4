// The lint entry: the linter gets the workspace's other files through the replaceable file
// operations.
#include "tidyfmt/lint.h"

#include <optional>
#include <string_view>

#include "file/file.h"
#include "platform/fs.h"

namespace quendel::tidyfmt {

Result<std::vector<warn::Finding>> Lint(syntax::File* f, config::LintMode lintMode,
                                        const std::vector<std::string>& categories, bool verbose,
                                        std::optional<std::string_view> suggestFrom,
                                        warn::SharedFiles* shared) {
  if (lintMode == config::LintMode::kOff)
    return std::vector<warn::Finding>();
  std::optional<warn::FileReader> reader;
  if (!f->WorkspaceRoot.empty()) {
    std::string root(f->WorkspaceRoot);
    reader.emplace(warn::NewFileReader([root](std::string_view path) -> Result<std::string> {
      Result<file::Contents, file::PathError> c = file::ReadFile(platform::JoinPath(root, path));
      if (!c.ok())
        return c.error().ToError();
      return std::move(c.value().Data);
    }));
    if (shared != nullptr)
      reader->Share(shared, root);
  }
  warn::FileReader* r = reader ? &*reader : nullptr;
  if (lintMode == config::LintMode::kFix) {
    if (Status<> st = warn::FixWarnings(f, categories, verbose, r); !st.ok())
      return std::move(st).error();
    return std::vector<warn::Finding>();
  }
  return warn::FileWarnings(f, categories, suggestFrom,
                            suggestFrom ? warn::LintModeSuggest : warn::LintModeReport, r);
}

}  // namespace quendel::tidyfmt
