// File discovery for the programs that run over many files: the test that tells Quendel file
// names from others, and the expansion of the arguments into the files to process, where a
// directory argument stands for the Quendel files below it. A caller may watch the directory
// listings of the walk (SplitCache uses them to spare marker lookups).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quendel::run {

// Tells whether a base name is a Quendel file name: the extensions ".tvl", ".pwl", ".qdl",
// ".BUILD" and ".tovel"; the names "BUILD", "WORKSPACE" and "WORKSPACE.tvlmod"; and, with the
// extension ".oss", names beginning "BUILD." or "WORKSPACE.". Case matters.
bool IsQuendelFile(std::string_view base);

// Called with each directory the expansion lists, as the walk names it, and the names of all
// its entries in lexical order.
using ListingFn =
    std::function<void(const std::string& dir, const std::vector<std::string>& names)>;

// Returns the files to process for the positional arguments: a non-directory argument as given
// (a pipe or FIFO too), a directory walked recursively in lexical order (".git" skipped, symbolic
// links to directories not followed) for its Quendel files that are regular files or symbolic
// links to regular files. Fails with the first status or walk error ("stat PATH:
// reason", "open DIR: reason"). onListing, when set, sees every directory listed.
Result<std::vector<std::string>> ExpandDirectories(const std::vector<std::string>& args,
                                                   const ListingFn& onListing = nullptr);

}  // namespace quendel::run
