// The ruleedit program as functions: the run that reads every command and target into the work
// map, hands each build file to a pool of workers, and collects their results on the calling
// thread; the per-file edit (read, parse, apply the commands to the selected rules, clean,
// format, write or print); and the exit status. main.cc only supplies the arguments and the
// outputs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "edit/command.h"
#include "edit/edit.h"
#include "edit/output.h"
#include "file/file.h"
#include "run/output.h"
#include "syntax/syntax.h"

namespace quendel::ruleedit {

// The exit statuses of ruleedit.
enum class ExitCode : int {
  kSuccess = 0,
  kSetup = 1,      // usage or set-up failure: a command, command file or target was unusable
  kFailed = 2,     // at least one file or command failed (also flag errors)
  kUnchanged = 3,  // nothing changed although an editing command was given
};

// The outcome of editing one build file: the name it was read under (or its key when it could
// not be read), its errors, whether it was changed, and the records its print commands filled.
struct rewriteResult {
  std::string file;
  std::vector<Error> errs;
  bool modified = false;
  std::vector<edit::Record> records;
  // Within a run, the new text of a changed file, which the run writes (modified is then set by
  // the run once it is written).
  std::optional<std::string> toWrite;
  // The status of the file when it was read, so that it is not written over should it change
  // meanwhile.
  std::optional<file::FileInfo> readAs;
  // Within a run that writes records as files complete, the records encoded by the worker (then
  // records is empty), or the failure to encode them.
  std::string encodedRecords;
  std::optional<Error> encodeError;
};

// The program's options: the edit library's, and what only the program's start-up uses.
struct Options {
  edit::Options Edit;
  bool Version = false;
  std::string Tables;     // replaces the built-in attribute tables
  std::string AddTables;  // merged into them
  bool ShortenLabels = true;
  bool DeleteWithComments = true;
};

// Runs ruleedit with the command-line arguments after the program name, writing to io: the flags
// into Options, -version, the tables files and the process-wide switches, then Ruleedit. main.cc
// runs it under the top-level guard (run/guard.h), after installing the signal policy.
ExitCode Main(const std::vector<std::string>& args, run::Console& io);

// Runs everything: reads the commands and targets of arguments (and of options.CommandsFiles),
// edits every build file they concern, writes messages and records to io, and returns the
// status. A worker's failure (out of memory) is thrown here once the files edited before it are
// written.
ExitCode Ruleedit(const edit::Options& options, std::span<const std::string> arguments,
                  run::Console& io);

// Returns the file that serves a build-file key: the key itself when it names an existing
// regular file; otherwise, for a key ending in "/<build-file name>", the first
// build-file name present in that directory, else the key unchanged. "-" and "" stay as they are.
std::string ServeKey(const std::string& key);

// Edits one build file with its targets' commands and returns the result. Nothing is written
// when a command fails (without options.KeepGoing) or when the new bytes equal the old ones.
// Within a run the new text is handed back in toWrite instead of being written.
rewriteResult rewrite(const edit::Options& options, const edit::commandsForFile& job);

// Applies one target's commands to the selected rules of file. Records that received fields are
// appended to records; with options.KeepGoing, failures are appended to errs and the run goes
// on, else the first failure is returned. Returns the new current tree when any handler returned
// one, else null.
Result<syntax::File*> executeCommandsInFile(const edit::Options& options, syntax::File* file,
                                            std::string_view target,
                                            std::span<const edit::Command> commands,
                                            std::vector<edit::Record>& records,
                                            const edit::VarMap& vars, std::span<syntax::Rule> rules,
                                            std::string_view pkg, std::vector<Error>& errs);

// Drops the empty package() declarations (and, in a module file, the use_repo calls left without
// repositories), then returns the formatted text of the file: built in, formatted twice with a
// parse in between so that the text is stable, or by the program options.Tidyfmt.
Result<std::string> cleanAndTidify(const edit::Options& options, syntax::File* file);

// Maps the name of every top-level assignment to an identifier (typed or not) to that
// assignment; a later assignment replaces an earlier one.
edit::VarMap getGlobalVariables(std::span<syntax::Expr* const> statements);

}  // namespace quendel::ruleedit
