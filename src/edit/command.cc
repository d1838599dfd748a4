// The command registry, the tokenising of arguments and the reading of command lists and command
// files into the work map. The registry is one constant table; each entry carries every fact the
// driver needs about a command.
#include "edit/command.h"

#include <iostream>
#include <istream>
#include <sstream>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "edit/cmd_attrs.h"
#include "edit/cmd_comments.h"
#include "edit/cmd_dicts.h"
#include "edit/cmd_loads.h"
#include "edit/cmd_print.h"
#include "edit/cmd_use_repo.h"
#include "edit/command_internal.h"
#include "edit/fix.h"
#include "file/file.h"
#include "labels/labels.h"

namespace quendel::edit {
namespace {

// format: hands the file back unchanged, so that the run formats it and writes it when its
// canonical text differs from what was read.
Result<syntax::File*> runFormat(const Options&, CmdEnvironment& env) {
  return env.File;
}

// The registry: every command with its handler, whether it runs per rule, whether it only
// prints, its argument counts and the shape of its arguments. Laid out one entry per line or
// two, which the formatter would break into one field per line.
// clang-format off
constexpr NamedCommand kCommands[] = {
    {"add", {.Fn = cmdAdd, .PerRule = true, .MinArg = 2, .MaxArg = -1,
        .Template = "<attr> <value(s)>"}},
    {"new_load", {.Fn = cmdNewLoad, .PerRule = false, .MinArg = 1, .MaxArg = -1,
        .Template = "<path> <[to=]from(s)>"}},
    {"replace_load", {.Fn = cmdReplaceLoad, .PerRule = false, .MinArg = 1, .MaxArg = -1,
        .Template = "<path> <[to=]symbol(s)>"}},
    {"substitute_load", {.Fn = cmdSubstituteLoad, .PerRule = false,
        .MinArg = 2, .MaxArg = 2, .Template = "<old_regexp> <new_template>"}},
    {"comment", {.Fn = cmdComment, .PerRule = true, .MinArg = 1, .MaxArg = 3,
        .Template = "<attr>? <value>? <comment>"}},
    {"print_comment", {.Fn = cmdPrintComment, .PerRule = true, .ReadOnly = true,
        .MinArg = 0, .MaxArg = 2, .Template = "<attr>? <value>?"}},
    {"delete", {.Fn = cmdDelete, .PerRule = true, .MinArg = 0, .MaxArg = 0,
        .Template = ""}},
    {"fix", {.Fn = cmdFix, .PerRule = true, .MinArg = 0, .MaxArg = -1,
        .Template = "<fix(es)>?"}},
    {"move", {.Fn = cmdMove, .PerRule = true, .MinArg = 3, .MaxArg = -1,
        .Template = "<old_attr> <new_attr> <value(s)>"}},
    {"new", {.Fn = cmdNew, .PerRule = false, .MinArg = 2, .MaxArg = 4,
        .Template = "<rule_kind> <rule_name> [(before|after) <relative_rule_name>]"}},
    {"print", {.Fn = cmdPrint, .PerRule = true, .ReadOnly = true, .MinArg = 0, .MaxArg = -1,
        .Template = "<attribute(s)>"}},
    {"print_all_lists", {.Fn = cmdPrintAllLists, .PerRule = true, .ReadOnly = true,
        .MinArg = 0, .MaxArg = -1, .Template = "<attribute(s)>"}},
    {"remove", {.Fn = cmdRemove, .PerRule = true, .MinArg = 1, .MaxArg = -1,
        .Template = "<attr> <value(s)>"}},
    {"remove_comment", {.Fn = cmdRemoveComment, .PerRule = true, .MinArg = 0, .MaxArg = 2,
        .Template = "<attr>? <value>?"}},
    {"remove_if_equal", {.Fn = cmdRemoveIfEqual, .PerRule = true,
        .MinArg = 2, .MaxArg = 2, .Template = "<attr> <value>"}},
    {"rename", {.Fn = cmdRename, .PerRule = true, .MinArg = 2, .MaxArg = 2,
        .Template = "<old_attr> <new_attr>"}},
    {"replace", {.Fn = cmdReplace, .PerRule = true, .MinArg = 3, .MaxArg = 3,
        .Template = "<attr> <old_value> <new_value>"}},
    {"substitute", {.Fn = cmdSubstitute, .PerRule = true, .MinArg = 3, .MaxArg = 3,
        .Template = "<attr> <old_regexp> <new_template>"}},
    {"set", {.Fn = cmdSet, .PerRule = true, .MinArg = 1, .MaxArg = -1,
        .Template = "<attr> <value(s)>"}},
    {"set_if_absent", {.Fn = cmdSetIfAbsent, .PerRule = true, .MinArg = 1, .MaxArg = -1,
        .Template = "<attr> <value(s)>"}},
    {"set_select", {.Fn = cmdSetSelect, .PerRule = true, .MinArg = 1, .MaxArg = -1,
        .Template = "<attr> <key_1> <value_1> <key_n> <value_n>"}},
    {"copy", {.Fn = cmdCopy, .PerRule = true, .MinArg = 2, .MaxArg = 2,
        .Template = "<attr> <from_rule>"}},
    {"copy_no_overwrite", {.Fn = cmdCopyNoOverwrite, .PerRule = true,
        .MinArg = 2, .MaxArg = 2, .Template = "<attr> <from_rule>"}},
    {"dict_add", {.Fn = cmdDictAdd, .PerRule = true, .MinArg = 2, .MaxArg = -1,
        .Template = "<attr> <(key:value)(s)>"}},
    {"dict_set", {.Fn = cmdDictSet, .PerRule = true, .MinArg = 2, .MaxArg = -1,
        .Template = "<attr> <(key:value)(s)>"}},
    {"dict_remove", {.Fn = cmdDictRemove, .PerRule = true, .MinArg = 2, .MaxArg = -1,
        .Template = "<attr> <key(s)>"}},
    {"dict_replace_if_equal", {.Fn = cmdDictReplaceIfEqual, .PerRule = true,
        .MinArg = 4, .MaxArg = 4, .Template = "<attr> <key> <old_value> <new_value>"}},
    {"dict_list_add", {.Fn = cmdDictListAdd, .PerRule = true, .MinArg = 3, .MaxArg = -1,
        .Template = "<attr> <key> <value(s)>"}},
    {"use_repo_add", {.Fn = cmdUseRepoAdd, .PerRule = false, .MinArg = 2, .MaxArg = -1,
        .Template = "([dev] <extension .tvl file> <extension name>|<use_extension variable name>) "
                    "<repo(s)>"}},
    {"use_repo_remove", {.Fn = cmdUseRepoRemove, .PerRule = false,
        .MinArg = 2, .MaxArg = -1,
        .Template = "([dev] <extension .tvl file> <extension name>|<use_extension variable name>) "
                    "<repo(s)>"}},
    {"format", {.Fn = runFormat, .PerRule = false, .MinArg = 0, .MaxArg = 0,
        .Template = ""}},
};
// clang-format on

CommandError readError(std::string_view reason) {
  return {CommandErrorKind::CommandFileRead,
          "error while reading commands file: " + std::string(reason)};
}

}  // namespace

Result<syntax::Rule*> ruleOf(const CmdEnvironment& env, std::string_view command) {
  if (env.File == nullptr || env.File->arena == nullptr || env.Rule == nullptr ||
      env.Rule->Call == nullptr)
    return Error{"\"" + std::string(command) + "\" needs a rule"};
  return env.Rule;
}

std::span<const NamedCommand> CommandRegistry() {
  return kCommands;
}

const CommandInfo* FindCommand(std::string_view name) {
  for (const NamedCommand& c : kCommands) {
    if (c.Name == name)
      return &c.Info;
  }
  return nullptr;
}

std::vector<std::string> SplitOnSpaces(std::string_view text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\n') {
      ++i;
      continue;
    }
    // A token runs until an unescaped space or newline. A backslash before a space or newline
    // joins that character to the token and is dropped; any other backslash is an ordinary
    // character, so "a\" ends in a backslash and "a\\ b" keeps one backslash before the space.
    std::string token;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n') {
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\n')) {
        token += text[i + 1];
        i += 2;
      } else {
        token += text[i];
        ++i;
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::vector<std::string> splitOnNonEscaped(std::string_view text, char separator, int limit) {
  std::vector<std::string> pieces;
  size_t pieceStart = 0;
  // A match is a character other than a backslash followed by the separator. Matches do not
  // overlap: the character before a separator must lie in the text not yet cut.
  for (size_t i = 1; i < text.size(); ++i) {
    if (limit >= 1 && pieces.size() + 1 >= static_cast<size_t>(limit))
      break;
    if (text[i] != separator || i - 1 < pieceStart || text[i - 1] == '\\')
      continue;
    pieces.emplace_back(text.substr(pieceStart, i - pieceStart));
    pieceStart = i + 1;
  }
  pieces.emplace_back(text.substr(pieceStart));
  return pieces;
}

void removeEscapes(std::vector<std::string>& pieces, char separator) {
  for (std::string& piece : pieces) {
    std::string out;
    out.reserve(piece.size());
    for (size_t i = 0; i < piece.size(); ++i) {
      if (piece[i] == '\\' && i + 1 < piece.size() && piece[i + 1] == separator)
        continue;  // the separator itself is copied next
      out += piece[i];
    }
    piece = std::move(out);
  }
}

Status<CommandError> checkCommandUsage(std::string_view name, const CommandInfo& info, int count) {
  if (count < info.MinArg) {
    return CommandError{CommandErrorKind::ArgumentCount,
                        "Too few arguments for command '" + std::string(name) +
                            "', expected at least " + std::to_string(info.MinArg) + "."};
  }
  if (info.MaxArg != -1 && count > info.MaxArg) {
    return CommandError{CommandErrorKind::ArgumentCount,
                        "Too many arguments for command '" + std::string(name) +
                            "', expected at most " + std::to_string(info.MaxArg) + "."};
  }
  return {};
}

Result<ParsedCommands, CommandError> parseCommands(std::span<const std::string> arguments) {
  ParsedCommands parsed;
  for (const std::string& argument : arguments) {
    std::vector<std::string> tokens = SplitOnSpaces(argument);
    if (tokens.empty())
      return CommandError{CommandErrorKind::EmptyCommandList, "empty command list"};
    if (const CommandInfo* info = FindCommand(tokens[0])) {
      Status<CommandError> usage =
          checkCommandUsage(tokens[0], *info, static_cast<int>(tokens.size()) - 1);
      if (!usage.ok())
        return std::move(usage).error();
      parsed.commands.push_back(std::move(tokens));
    } else {
      parsed.targets.push_back(argument);
    }
  }
  return parsed;
}

Error commandError(std::span<const Command> commands, std::string_view target, const Error& error) {
  std::string list = "[";
  for (size_t i = 0; i < commands.size(); ++i) {
    if (i > 0)
      list += ' ';
    list += "{[";
    for (size_t j = 0; j < commands[i].size(); ++j) {
      if (j > 0)
        list += ' ';
      list += commands[i][j];
    }
    list += "]}";
  }
  list += ']';
  return Error{"error while executing commands " + list + " on target " + std::string(target) +
               ": " + error.Message()};
}

Status<CommandError> appendCommands(WorkMap& work, std::span<const std::string> arguments,
                                    const TargetResolver& resolve, bool* editing) {
  Result<ParsedCommands, CommandError> parsed = parseCommands(arguments);
  if (!parsed.ok())
    return std::move(parsed).error();
  if (editing != nullptr) {
    for (const Command& command : parsed->commands) {
      const CommandInfo* info = FindCommand(command.front());
      if (info != nullptr && !info->ReadOnly)
        *editing = true;
    }
  }
  auto commands = std::make_shared<const std::vector<Command>>(std::move(parsed->commands));
  for (std::string target : parsed->targets) {
    // "pkg/BUILD" names the package declaration of that build file.
    for (std::string_view name : kBuildFileCandidates) {
      if (target.size() > name.size() && target.ends_with(name) &&
          target[target.size() - name.size() - 1] == '/') {
        target.resize(target.size() - name.size() - 1);
        target += ":__pkg__";
      }
    }
    std::vector<std::string> keys;
    if (labels::Parse(target).Package == "-")
      keys.push_back("-");
    else
      keys = resolve(target);
    for (std::string& key : keys)
      work[std::move(key)].push_back({target, commands});
  }
  return {};
}

Status<CommandError> appendCommandsFromReader(std::istream& reader, WorkMap& work,
                                              std::span<const std::string> targets,
                                              const TargetResolver& resolve, bool* editing) {
  std::string line;
  while (std::getline(reader, line)) {
    std::string_view trimmed = TrimAsciiSpace(line);
    if (trimmed.empty() || trimmed.front() == '#')
      continue;
    std::vector<std::string> pieces = splitOnNonEscaped(trimmed, '|', -1);
    removeEscapes(pieces, '|');
    if (pieces.size() >= 2 && pieces[1] == "*") {
      // "commands|*" applies the line's commands to the targets of the command line.
      pieces.resize(1);
      pieces.insert(pieces.end(), targets.begin(), targets.end());
    }
    Status<CommandError> appended = appendCommands(work, pieces, resolve, editing);
    if (!appended.ok())
      return appended;
  }
  if (reader.bad())
    return readError(std::make_error_code(std::errc::io_error).message());
  return {};
}

Status<CommandError> appendCommandsFromFiles(const Options& options, WorkMap& work,
                                             std::span<const std::string> targets,
                                             const TargetResolver& resolve, bool* editing) {
  for (const std::string& name : options.CommandsFiles) {
    if (name == "-") {
      std::istream& in = options.InReader != nullptr ? *options.InReader : std::cin;
      Status<CommandError> appended = appendCommandsFromReader(in, work, targets, resolve, editing);
      if (!appended.ok())
        return appended;
      continue;
    }
    Result<file::Contents, file::PathError> contents = file::ReadFile(name);
    if (!contents.ok()) {
      const file::PathError& err = contents.error();
      // Failing to find or open the file is reported like a file that does not exist; a
      // failure while reading it (a directory, an I/O error) names the reason.
      if (err.Op == "stat" || err.Op == "open")
        return CommandError{CommandErrorKind::CommandFileOpen, "Could not open " + name};
      return readError(err.Message());
    }
    std::istringstream in(std::move(contents->Data));
    Status<CommandError> appended = appendCommandsFromReader(in, work, targets, resolve, editing);
    if (!appended.ok())
      return appended;
  }
  return {};
}

}  // namespace quendel::edit
