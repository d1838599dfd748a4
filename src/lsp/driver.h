// The quendel-lsp program as a function: a session of the language server over standard input
// and output. Messages are read on a reader thread into a queue and handled in order on the
// calling thread, which also publishes diagnostics when the queue is idle and their time has
// come, and watches the client's process. Main parses the flags into Options and makes the one
// call of Run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/output.h"

namespace quendel::lsp {

struct Options {
  bool Version = false;    // print the version and end
  int64_t DebounceMs = 0;  // how long after a change its diagnostics are computed
  int64_t WatchMs = 1000;  // how often the client's process is looked for
};

// The exit codes of quendel-lsp.
enum class ExitCode : int {
  kSuccess = 0,  // exit after shutdown
  kFailure = 1,  // exit without shutdown, the input ended, the client went away
  kUsage = 2,    // invoked incorrectly
};

// Parses the command-line arguments (after the program name) into Options and runs the session;
// a flag error is reported on io.Err with the usage and gives kUsage.
ExitCode Main(const std::vector<std::string>& args, run::Console& io);

// Runs one session (or answers -version) and returns the exit code. Protocol messages go to
// io.Out, each flushed whole; the log goes to io.Err.
ExitCode Run(const Options& options, run::Console& io);

}  // namespace quendel::lsp
