// Golden-file helpers: list the NAME.in files of a test-data directory, read files, and compare
// a produced text with NAME.golden (rewriting it when UPDATE_GOLDEN=1 is set, for intended
// changes only).
#pragma once

#include <string>
#include <vector>

namespace quendel::testing {

// Returns the content of a file; fails the current test when it cannot be read.
std::string ReadFileOrDie(const std::string& path);
// Returns whether the file exists.
bool FileExists(const std::string& path);
// Returns the paths, without the ".in" suffix and sorted, of every NAME.in below dir.
std::vector<std::string> GoldenCases(const std::string& dir);
// Compares got with the content of path; with UPDATE_GOLDEN=1 rewrites path instead.
void ExpectGolden(const std::string& path, const std::string& got);

}  // namespace quendel::testing
