// Differ: the external diff program of diff mode. Find chooses it from the environment
// variables TIDYFMT_DIFF, TIDYFMT_MULTIDIFF and DISPLAY; Show runs it on an old and a new file,
// or, in multi-file mode, collects the pair so that one run at the end shows all pairs. The
// command is user configuration and runs through a shell, but file names reach that shell only
// as positional parameters ("$@"), never as part of the command text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace quendel::differ {

struct Differ {
  std::string Cmd;                // the diff command, a shell command text
  bool MultiDiff = false;         // the command accepts many file pairs in one run
  std::vector<std::string> Args;  // the pairs collected in multi-file mode

  // In multi-file mode appends ":", oldName and newName to Args; otherwise runs Cmd on the two
  // files. A name that begins with "-" is passed as "./name", so that it is not read as an
  // option. Fails when the program cannot be started or exits with a non-zero status.
  Status<> Show(const std::string& oldName, const std::string& newName);

  // Runs cmd with the file arguments and waits for it; the child writes to our standard output
  // and standard error. Cmd ":" runs nothing; cmd "FC" runs FC /T files...; anything else runs
  // /usr/bin/env bash -c '<cmd> "$@"' -- files... . A start failure gives
  // "tidyfmt: <cmd>: <cause>", a failed run "exit status N".
  Status<> run(const std::string& cmd, const std::vector<std::string>& files) const;
};

// What Find reads: the environment and whether standard output is a terminal.
struct FindEnvironment {
  std::function<std::optional<std::string>(const char* name)> Getenv;
  bool StdoutIsTerminal = false;
};
// The real environment of this process.
FindEnvironment ProcessEnvironment();

// Chooses the diff program from the environment; the bool tells whether environment variables
// influenced the choice.
std::pair<Differ, bool> Find(const FindEnvironment& env);
std::pair<Differ, bool> Find();

}  // namespace quendel::differ
