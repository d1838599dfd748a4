// The load commands: they add symbols to the file's load statements, move symbols between
// modules, and rewrite the modules that load statements name. Each runs once per file and
// target, with no rule, and returns the file so that the run formats and writes it.
//
// An argument after the module is "to=from", binding the local name to (the text before the
// first "=") to the loaded symbol from (the rest), or a plain name that is both. The module is
// taken exactly as typed.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "edit/command.h"

namespace quendel::edit {

// Returns the loaded names (from) and the local names (to) of the arguments, in order.
std::pair<std::vector<std::string>, std::vector<std::string>> splitLoadArgs(
    std::span<const std::string> args);

// "new_load <module> <[to=]from>...": adds the symbols to the last load of the module (those
// whose local names it does not bind yet), or as a new one-line load after the file's header.
Result<syntax::File*> cmdNewLoad(const Options& options, CmdEnvironment& env);
// "replace_load <module> <[to=]symbol>...": removes every binding of the local names from all
// loads (dropping loads left empty), then adds the symbols as new_load does.
Result<syntax::File*> cmdReplaceLoad(const Options& options, CmdEnvironment& env);
// "substitute_load <regexp> <template>": replaces the first match of the regular expression in
// the module of every top-level load by the expanded template ("$1", "${name}"). Fails when the
// regular expression does not compile.
Result<syntax::File*> cmdSubstituteLoad(const Options& options, CmdEnvironment& env);

}  // namespace quendel::edit
