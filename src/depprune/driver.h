// The unused-dependency driver. In the aspect mode it queries the build tool for the Java-family
// targets, builds them with the aspect of the temporary repository (temp_repo.h) injected, asks
// for the output directories, reads each target's params file and dependency report
// (inputs.h) and prints, for each direct dependency the compiler did not use, the ruleedit
// commands that remove it (or move it to the runtime dependencies). In the extra-action mode it
// reads one extra-action record and writes the unused dependencies of its jar to a file. It
// edits no source file.
#pragma once

#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "depprune/inputs.h"
#include "run/output.h"

namespace quendel::depprune {

// The exit codes of a run.
enum class ExitCode {
  kSuccess = 0,  // the run ended, whatever it found
  kFatal = 1,    // a fatal error was logged
  kUsage = 2,    // a usage error, or the query found no targets
};

// The program's options, as the flags fill them.
struct Options {
  bool Version = false;
  bool Cquery = false;
  std::string BuildTool = "tovel";
  std::string ExtraActionFile;
  std::string OutputFile;
  std::vector<std::string> ExtraBuildFlags;  // split at "," and trimmed
  bool DisableSymlinkSafety = false;         // accepted; depprune writes no source file
};

// Returns word as one shell word: unchanged when it holds only characters that no shell treats
// specially (letters, digits and "@%+=:,./_-"), else in single quotes with each "'" written
// "'\''".
std::string ShellWord(std::string_view word);

// The printed commands, each a line ending in "\n" with the target as its last word. A
// dependency or target that holds shell-special characters is quoted so that the line can be
// pasted into a shell. The dependency of the exports query is the absolute label, as the build
// tool reads it at the workspace root; the others may keep the form written in the rule.
std::string MoveToRuntimeCommand(std::string_view dep, std::string_view target);
std::string AddExportsCommand(std::string_view buildTool, std::string_view dep,
                              std::string_view target);
std::string RemoveCommand(std::string_view dep, std::string_view target);

// Where a target's build file is: for a target in the main repository, the build file found
// from the working directory's workspace; for one in another repository, the first of the
// build-file names present in <outputBase>/external/<repository>/<package>, or BUILD there.
struct TargetFile {
  std::string BuildFile;
  std::string Repository;
  std::string Package;
  std::string Rule;
};
TargetFile LocateTarget(std::string_view label, std::string_view outputBase);

// Prints to out the commands for the unused dependencies of the target label, located at t:
// for every string element of the lists of the rule's "deps" (plain lists, lists of "+" and of
// select branches) that denotes an unused label in the target's package and repository, the
// "move deps runtime_deps" command when a suffix comment of the element mentions "runtime" (in
// any case), else the "add deps" and "remove deps" commands. Failures to read the build file or
// find the rule or its deps are logged. Returns whether a command was printed.
bool PrintCommands(std::ostream& out, const LogFn& log, std::string_view buildTool,
                   std::string_view label, const TargetFile& t,
                   const std::set<std::string>& unused);

// Runs depprune with the command-line arguments after the program name, writing to io: the
// flags into Options, -version, then the extra-action mode when -extra_action_file is given,
// else the aspect mode over the target arguments. Log lines carry the local date and time.
// main.cc runs it under the top-level guard (run/guard.h), after installing the signal policy.
ExitCode Main(const std::vector<std::string>& args, run::Console& io);

// The runs. Log lines go to log, commands to io.Out, plain messages to io.Err. The aspect mode
// returns kUsage when the query found no targets (the caller then prints the usage).
ExitCode RunAspectMode(const Options& options, const std::vector<std::string>& targets,
                       run::Console& io, const LogFn& log);
ExitCode RunExtraActionMode(const Options& options, const LogFn& log);

}  // namespace quendel::depprune
