// Golden-file helpers: list the NAME.in files of a test-data directory, read files, compare a
// produced text with NAME.golden (rewriting it when UPDATE_GOLDEN=1 is set, for intended changes
// only), and the one runner of the formatter's goldens, whose cases take their file type from the
// name of the directory holding them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "syntax/syntax.h"

namespace quendel::testing {

// Returns the content of a file; fails the current test when it cannot be read.
std::string ReadFileOrDie(const std::string& path);
// Returns whether the file exists.
bool FileExists(const std::string& path);
// Returns the paths, without the ".in" suffix and sorted, of every NAME.in below dir.
std::vector<std::string> GoldenCases(const std::string& dir);
// Compares got with the content of path; with UPDATE_GOLDEN=1 rewrites path instead.
void ExpectGolden(const std::string& path, const std::string& got);

// A golden case of the formatter: Path is NAME without suffix, Type the file type that the
// directory holding it names ("build", "tvl", "module", "workspace"; any other the default type).
struct FormatCase {
  std::string Path;
  syntax::FileType Type = syntax::FileTypeDefault;
};
// Returns the cases of GoldenCases(dir) with their file types.
std::vector<FormatCase> FormatCases(const std::string& dir);
// Runs every case below dir: format(case, NAME.in's text) must give NAME.golden, and the golden
// text, being canonical, must format to itself. Fails the test when dir holds no case.
void RunFormatGoldens(
    const std::string& dir,
    const std::function<std::string(const FormatCase& c, const std::string& text)>& format);

}  // namespace quendel::testing
