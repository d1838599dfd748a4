// The lint entry of the formatter driver: Lint hands a parsed file to the linter in report or fix
// mode, giving it a reader of the workspace's other files. The discovery of the files to format
// lives in run/discover.h, shared with the other programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/syntax.h"
#include "tidyfmt/config/config.h"
#include "warn/warn.h"

namespace quendel::tidyfmt {

// Reads the file at a workspace-relative path ("/" separators) under root whole, for the linter.
// Only a regular file (or a link to one) is read: a named pipe, a device or a directory is an
// error naming the path, as a missing file is, so that nothing waits for a writer.
Result<std::string> ReadWorkspaceFile(std::string_view root, std::string_view path);

// Lints a parsed file. LintMode::kFix applies the automatic fixes of the enabled categories to
// the tree in place and returns nothing; kWarn returns the findings, and with suggestFrom (the
// printed unfixed file) each fixable finding also carries its fix as an edit of that text;
// kOff returns nothing. Files with a workspace root get a reader of the workspace's other
// files, which takes them from shared when given (one store for a whole run). Fails, in the two
// linting modes only, when a category names no check: "unexpected warning %q".
Result<std::vector<warn::Finding>> Lint(syntax::File* f, config::LintMode lintMode,
                                        const std::vector<std::string>& categories, bool verbose,
                                        std::optional<std::string_view> suggestFrom = std::nullopt,
                                        warn::SharedFiles* shared = nullptr);

}  // namespace quendel::tidyfmt
