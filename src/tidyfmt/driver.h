// The tidyfmt program as a function: start-up (flags, configuration file, validation, the
// process-wide rewrite switches, the diff program), the run over standard input or the named
// files (read on reader threads, formatted on a pool of threads when there is more than one core,
// written out on the calling thread in argument order), the report and the exit code.
// tidyfmt.cc's main only supplies the arguments and the build stamp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendel::tidyfmt {

// The version and source revision stamped into the program when it was built.
struct BuildStamp {
  std::string_view Version = "redacted";
  std::string_view Revision = "redacted";
};

// Returns the number of reader threads for a list of files: the count divided by 10, rounded
// up, at most 100 (0 for no files).
size_t ReaderCount(size_t files);

// Runs tidyfmt with the command-line arguments after the program name and returns the exit
// code: 0 success, 1 syntax errors, 2 usage errors, 3 run-time errors, 4 check mode failed,
// lint warnings found or the diff program reported differences.
int Main(const std::vector<std::string>& args, const BuildStamp& stamp);

}  // namespace quendel::tidyfmt
