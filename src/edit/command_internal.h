// Reading commands into work: the steps that turn command-line arguments and command files into
// the work map of build files that the editing driver hands to its workers. Shared by the
// command language (command.cc) and the driver in this directory.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "edit/command.h"

namespace quendel::edit {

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

// Commands and targets of one argument list, each in input order.
struct ParsedCommands {
  std::vector<Command> commands;
  std::vector<std::string> targets;
};

// Splits text at every separator (":" or "|") that directly follows a character other than a
// backslash, left to right without overlap, into at most limit pieces (limit below 1: no limit).
// The separators that split are removed; a separator at the start never splits, and of two
// adjacent separators only the first does ("a||b" gives "a" and "|b").
std::vector<std::string> splitOnNonEscaped(std::string_view text, char separator, int limit);

// Replaces, in every piece, each backslash directly followed by separator with the separator.
void removeEscapes(std::vector<std::string>& pieces, char separator);

// Returns an ArgumentCount error when count lies outside [info.MinArg, info.MaxArg]:
// "Too few arguments for command '<name>', expected at least <MinArg>." or
// "Too many arguments for command '<name>', expected at most <MaxArg>.".
Status<CommandError> checkCommandUsage(std::string_view name, const CommandInfo& info, int count);

// Tokenises every argument; an argument whose token 0 is a registered command (with an accepted
// argument count) is a command, any other is a target, kept untokenised. Fails with
// "empty command list" on an argument without tokens, or with the argument-count error.
Result<ParsedCommands, CommandError> parseCommands(std::span<const std::string> arguments);

// Returns "error while executing commands [<commands>] on target <target>: <error>", each
// command written "{[<tokens separated by spaces>]}" and the commands separated by spaces.
Error commandError(std::span<const Command> commands, std::string_view target, const Error& error);

// Parses one argument list and appends (target, all its commands) to the list of every build
// file each target resolves to. A target ending in "/" and a build-file name is rewritten to
// "<package>:__pkg__"; a target whose label package is "-" goes to the key "-" without
// resolution. Returns the error of parseCommands unchanged, leaving the map as it was.
Status<CommandError> appendCommands(WorkMap& work, std::span<const std::string> arguments,
                                    const TargetResolver& resolve);

// Reads one command file line by line. Each line is trimmed of white space; empty lines and
// lines starting with "#" are skipped; the rest is split at unescaped "|" (the escapes then
// removed) into an argument list for appendCommands. When the second piece is exactly "*", the
// argument list is the first piece followed by targets, and later pieces are ignored.
Status<CommandError> appendCommandsFromReader(std::istream& reader, WorkMap& work,
                                              std::span<const std::string> targets,
                                              const TargetResolver& resolve);

// Reads every file of options.CommandsFiles in order: "-" from options.InReader (standard input
// when unset), any other name through the file-access layer. Stops at the first error.
Status<CommandError> appendCommandsFromFiles(const Options& options, WorkMap& work,
                                             std::span<const std::string> targets,
                                             const TargetResolver& resolve);

}  // namespace quendel::edit
