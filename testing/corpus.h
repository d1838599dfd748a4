// Deterministic generated Quendel text for the micro-benchmarks: realistic package build files
// (loads, rule calls with name/srcs/deps lists of labels, comments, select, glob, one-line calls,
// strings with escapes) and extension-file definitions, the same bytes on every run.
#pragma once

#include <cstddef>
#include <string>

namespace quendel::testing {

// Returns generated build-file text of at least minBytes bytes.
std::string GenerateBuildText(size_t minBytes);

}  // namespace quendel::testing
