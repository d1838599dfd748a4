// Input discovery and the lint entry of the formatter driver: the test that tells Quendel file
// names from others, the expansion of directory arguments (flag -r) into the Quendel files below
// them, and Lint, which hands a parsed file to the linter in report or fix mode.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "syntax/syntax.h"
#include "warn/warn.h"

namespace quendel::tidyfmt::utils {

// Tells whether a base name is a Quendel file name: the extensions ".tvl", ".pwl", ".qdl",
// ".BUILD" and ".tovel"; the names "BUILD", "WORKSPACE" and "WORKSPACE.tvlmod"; and, with the
// extension ".oss", names beginning "BUILD." or "WORKSPACE.". Case matters.
bool isQuendelFile(std::string_view base);

// Called with each directory the expansion lists, as the walk names it, and the names of all
// its entries.
using ListingFn =
    std::function<void(const std::string& dir, const std::vector<std::string>& names)>;

// Returns the files to process for the positional arguments: a non-directory argument as given,
// a directory walked recursively in lexical order (".git" skipped, symbolic links to directories
// not followed) for its Quendel files. Fails with the first status or walk error. onListing, when
// set, sees every directory listed.
Result<std::vector<std::string>> ExpandDirectories(const std::vector<std::string>& args,
                                                   const ListingFn& onListing = nullptr);

// Lints a parsed file. Lint mode "fix" applies the automatic fixes of the enabled categories to
// the tree in place and returns nothing; "warn" returns the findings; any other mode returns
// nothing. Files with a workspace root get a reader of the workspace's other files. Fails, in the
// two linting modes only, when a category names no check: "unexpected warning %q".
Result<std::vector<warn::Finding>> Lint(syntax::File* f, std::string_view lintMode,
                                        const std::vector<std::string>& categories, bool verbose);

}  // namespace quendel::tidyfmt::utils
