// The batch editor's command language: the options of a run, what a command handler receives
// and returns, the registry of every command with its argument counts, the tokenising of one
// argument and the errors met while reading commands.
//
// A user gives commands and targets as command-line arguments or in command files. An argument
// whose first token names a registered command is a command; any other argument is a target,
// and every command of an argument list is applied to every target of that list. Reading
// arguments and command files gives the work map of build files that the program's driver runs;
// what each command does lives with its handler.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "edit/edit.h"

namespace zavivore::ruleedit {
class Output_Record;  // the output record that print commands fill (api_proto/api.proto)
}

namespace quendel::edit {

// The options of one run, read-only once the run starts.
struct Options {
  bool Stdout = false;                     // print edited files instead of writing them
  std::string Tidyfmt;                     // external formatter program; empty: built-in formatting
  int Parallelism = 0;                     // when above 0, the number of processor threads at once
  int NumIO = 200;                         // number of worker tasks; at least 1
  std::vector<std::string> CommandsFiles;  // command files, "-" for the input reader
  bool KeepGoing = false;                  // go on after a failed command or target
  std::vector<std::string> FilterRuleTypes;  // rule kinds to edit; empty: all
  bool PreferEOLComments = true;      // a new comment goes at the end of the line when it can
  std::string RootDir;                // where the workspace search starts; empty: working directory
  bool Quiet = false;                 // no "fixed" messages
  bool EditVariables = false;         // list additions go to the defining variable
  bool IsPrintingProto = false;       // records as binary protocol buffer
  bool IsPrintingJSON = false;        // records as JSON
  std::ostream* OutWriter = nullptr;  // records and printed files; standard output when unset
  std::ostream* ErrWriter = nullptr;  // messages; standard error when unset
  std::istream* InReader = nullptr;   // what "-" reads; standard input when unset
  bool RespectTovelignore = true;     // honour ".tovelignore" while discovering files
  bool DisableSymlinkSafety = false;  // write through links that leave the workspace
};

// What a handler receives for one visit: the tree being edited, the selected rule (null for a
// command that is not per rule), the top-level variables (empty unless variables are edited),
// the target's package relative to the workspace root, the command's tokens after its name, and
// the record that print commands fill.
struct CmdEnvironment {
  syntax::File* File = nullptr;
  syntax::Rule* Rule = nullptr;
  const VarMap* Vars = nullptr;
  std::string_view Pkg;
  std::span<const std::string> Args;
  zavivore::ruleedit::Output_Record* output = nullptr;
};

// A command handler. Returns the new tree when the command replaced the file, null when it
// changed the tree in place or left it alone, or an error.
using CommandFn = Result<syntax::File*> (*)(const Options& options, CmdEnvironment& env);

// One registry entry. MinArg and MaxArg bound the number of arguments after the command name;
// MaxArg -1 means no upper bound. A PerRule handler runs once for every selected rule, any other
// once per file and target with no rule. ReadOnly commands only print: a run that changed
// nothing succeeds when it gave no other command. Template shows the argument shape.
struct CommandInfo {
  CommandFn Fn = nullptr;
  bool PerRule = false;
  bool ReadOnly = false;
  int MinArg = 0;
  int MaxArg = 0;
  std::string_view Template;
};

struct NamedCommand {
  std::string_view Name;
  CommandInfo Info;
};

// Returns every registered command, in registry order.
std::span<const NamedCommand> CommandRegistry();
// Returns the entry of a command, or null when no command has that name.
const CommandInfo* FindCommand(std::string_view name);

// One parsed command: token 0 is the command name, the others its arguments.
using Command = std::vector<std::string>;

// Returns the tokens of one argument. Unescaped spaces and newlines separate tokens and are
// dropped; a backslash before a space or a newline makes that character part of the token and
// is removed. No other escape exists: other backslashes and all quotes stay as typed.
std::vector<std::string> SplitOnSpaces(std::string_view text);

// What went wrong while reading commands. Each kind tells the program how to report it; all of
// them end a run before any build file is read.
enum class CommandErrorKind {
  // An argument without tokens: "empty command list".
  EmptyCommandList,
  // A command with too few or too many arguments; the message is the whole line to print.
  ArgumentCount,
  // A command file that cannot be opened: "Could not open <name>", the whole line to print.
  CommandFileOpen,
  // A command file that cannot be read: "error while reading commands file: <reason>".
  CommandFileRead,
};

struct CommandError {
  CommandErrorKind Kind;
  std::string message;
  const std::string& Message() const { return message; }
};

// Reading commands into work.

// The names a build file may have, in order of preference.
inline constexpr std::string_view kBuildFileCandidates[] = {"BUILD.tovel", "BUILD", "BUCK"};

// Returns the build-file keys that a target concerns (target resolution, bound by the driver to
// the run's root directory and ignore setting). An empty key stands for a target without a
// build file.
using TargetResolver = std::function<std::vector<std::string>(std::string_view target)>;

// A target as given (after the build-file suffix rewriting of appendCommands) with every command
// that goes with it. Targets of one argument list share one command list.
struct commandsForTarget {
  std::string target;
  std::shared_ptr<const std::vector<Command>> commands;
};

// The work map: a build-file key ("-" for the input reader) to its targets, in the order they
// were added.
using WorkMap = std::map<std::string, std::vector<commandsForTarget>, std::less<>>;

// One job of the driver: a file key with its targets.
struct commandsForFile {
  std::string file;
  std::vector<commandsForTarget> commands;
};

// Returns "error while executing commands [<commands>] on target <target>: <error>", each
// command written "{[<tokens separated by spaces>]}" and the commands separated by spaces.
Error commandError(std::span<const Command> commands, std::string_view target, const Error& error);

// Parses one argument list and appends (target, all its commands) to the list of every build
// file each target resolves to. A target ending in "/" and a build-file name is rewritten to
// "<package>:__pkg__"; a target whose label package is "-" goes to the key "-" without
// resolution. Returns the error of parseCommands unchanged, leaving the map as it was. When
// editing is given, it is set once an editing (not read-only) command is read, whether or not
// its targets found any build file.
Status<CommandError> appendCommands(WorkMap& work, std::span<const std::string> arguments,
                                    const TargetResolver& resolve, bool* editing = nullptr);

// Reads one command file line by line. Each line is trimmed of white space; empty lines and
// lines starting with "#" are skipped; the rest is split at unescaped "|" (the escapes then
// removed) into an argument list for appendCommands. When the second piece is exactly "*", the
// argument list is the first piece followed by targets, and later pieces are ignored.
Status<CommandError> appendCommandsFromReader(std::istream& reader, WorkMap& work,
                                              std::span<const std::string> targets,
                                              const TargetResolver& resolve,
                                              bool* editing = nullptr);

// Reads every file of options.CommandsFiles in order: "-" from options.InReader (standard input
// when unset), any other name through the file-access layer. Stops at the first error.
Status<CommandError> appendCommandsFromFiles(const Options& options, WorkMap& work,
                                             std::span<const std::string> targets,
                                             const TargetResolver& resolve,
                                             bool* editing = nullptr);

}  // namespace quendel::edit
