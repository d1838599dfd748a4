// Process execution: start a program with an argument vector (never a shell command text built
// from file names), optionally feed it standard input, capture or inherit its standard output
// and standard error, and wait for its exit status. Programs are found on PATH when their name
// has no "/". Built on posix_spawn with close-on-exec pipes, so concurrent calls from several
// threads do not leak descriptors into each other's children.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "base/result.h"

namespace quendel::platform {

struct ProcessOptions {
  // Text written to the child's standard input, which is then closed. Without it the child
  // inherits this process's standard input.
  std::optional<std::string> Stdin;
  bool CaptureStdout = true;  // else the child writes to this process's standard output
  bool CaptureStderr = true;  // else the child writes to this process's standard error
  std::string Dir;            // working directory of the child; empty: this process's
  // The child's environment as "NAME=value" entries; without it the child inherits ours.
  std::optional<std::vector<std::string>> Env;
  // Called with the child's process id once it started, and once it has been waited for (a
  // caller that must end its children on a signal records them here).
  std::function<void(pid_t)> Started;
  std::function<void(pid_t)> Ended;
};

struct ProcessResult {
  int ExitCode = 0;    // the exit status, or -1 when the child was ended by a signal
  int Signal = 0;      // the signal that ended the child, else 0
  std::string Stdout;  // captured output (empty when not captured)
  std::string Stderr;
  bool Success() const { return ExitCode == 0 && Signal == 0; }
  // "exit status N" or "signal: N" for a failed run; empty on success.
  std::string StatusText() const;
};

// Runs argv[0] with the arguments argv[1..] and waits for it. An error means the program could
// not be started (its text names the cause, e.g. "No such file or directory") or waiting
// failed; a program that ran and failed is a result with a non-zero exit code.
Result<ProcessResult> RunProcess(const std::vector<std::string>& argv,
                                 const ProcessOptions& options = {});

}  // namespace quendel::platform
