// What the edit library's command files and their tests share: the steps of reading commands
// (splitting at unescaped separators, checking argument counts, telling commands from targets)
// and the rule a per-rule handler works on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "edit/command.h"

namespace quendel::edit {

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

// The rule of the visit, or the error "\"<command>\" needs a rule" when the visit has no rule
// (or no tree with an arena).
Result<syntax::Rule*> ruleOf(const CmdEnvironment& env, std::string_view command);

}  // namespace quendel::edit
