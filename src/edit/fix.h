// The batch editor's cleanup fixes: named edits that act on one rule (rule fixes) or on a whole
// file (file fixes), and the handler of the "fix" command that runs them. The load cleanup
// ("unusedLoads") removes what the load analysis (loads/loads.h) finds.
#pragma once

#include <set>
#include <span>
#include <string>

#include "edit/command.h"

namespace quendel::edit {

// Returns a genrule's command text with every run of label characters that names one of the
// labels (as written, or with ":" in front) wrapped as "$(location <label>)", except the first
// such run after "location" or "locations" and every run inside a make variable "$(...)"
// ("$(execpath :tool)" names its label already). The text is returned unchanged when nothing
// was wrapped.
std::string explicitHeuristicLabels(std::string_view text,
                                    const std::set<std::string, std::less<>>& labels);

// Runs the selected rule fixes on rule; with no names every rule fix runs, otherwise those
// named (unknown names are ignored). Fixes run in table order. Returns whether any changed.
bool FixRule(syntax::File* file, std::string_view pkg, syntax::Rule& rule,
             std::span<const std::string> names);

// Runs FixRule on every rule of the file in file order, then the selected file fixes in table
// order. Returns whether anything changed.
bool FixFile(syntax::File* file, std::string_view pkg, std::span<const std::string> names);

// The "fix" handler: the package declaration (kind "package") gets FixFile, any other rule
// FixRule. Returns the file when anything changed, else null; it never fails.
Result<syntax::File*> cmdFix(const Options& options, CmdEnvironment& env);

}  // namespace quendel::edit
