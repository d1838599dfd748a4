// The tidyfmt program as a function: start-up (flags, configuration file, validation, the
// process-wide rewrite switches, the diff program), the run over standard input or the named
// files (read on reader threads, formatted on a pool of threads when there is more than one core,
// written out on the calling thread in argument order), the report and the exit code.
// main.cc only supplies the arguments and the outputs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/output.h"

namespace quendel::tidyfmt {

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

// Runs tidyfmt with the command-line arguments after the program name, writing to io, and
// returns the exit code. main.cc runs it under the top-level guard (run/guard.h), after
// installing the signal policy (run/signals.h).
ExitCode Main(const std::vector<std::string>& args, run::Console& io);

}  // namespace quendel::tidyfmt
