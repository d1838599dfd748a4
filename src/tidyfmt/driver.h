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

// The exit codes of tidyfmt. A run over several files ends with the last failing file's code.
enum class ExitCode : int {
  kSuccess = 0,
  kSyntaxError = 1,  // syntax errors in input
  kUsage = 2,        // invoked incorrectly, or the multi-file diff program failed
  kRunTime = 3,      // file I/O problems or internal bugs
  kCheckFailed = 4,  // check mode failed, lint warnings found, or the diff program failed
};

// Runs tidyfmt with the command-line arguments after the program name and returns the exit
// code.
ExitCode Main(const std::vector<std::string>& args, const BuildStamp& stamp);

}  // namespace quendel::tidyfmt
