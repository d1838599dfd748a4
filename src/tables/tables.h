// The process-wide attribute tables: which argument names hold labels, which lists may be
// sorted, in which order a call's named arguments stand, and a few fixed tables the linter and
// the printer read. Each table starts with its built-in contents when the program starts; the
// loading operations of jsonparser.h may replace or extend the loadable ones during start-up,
// before any thread starts. Afterwards every table is only read, so no locks guard them. Do not
// read them from static initialisers of other files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quendel::tables {

// Hash for string keys that also accepts std::string_view lookups without a copy.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Name to bool; a name not in the table counts as false.
using BoolTable = std::unordered_map<std::string, bool, StringHash, std::equal_to<>>;
// Name to priority; a name not in the table has priority 0.
using IntTable = std::unordered_map<std::string, int64_t, StringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
// Symbol name to the set of load locations it may be loaded from.
using SetTable = std::unordered_map<std::string, StringSet, StringHash, std::equal_to<>>;
using StringTable = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// Argument names whose string values are labels (label normalisation).
extern BoolTable IsLabelArg;
// "kind.argument" keys whose values are never treated as labels.
extern BoolTable LabelDenylist;
// Argument names that ruleedit makes lists when it builds a new attribute value.
extern BoolTable IsListArg;
// Argument names whose string lists may be sorted.
extern BoolTable IsSortableListArg;
// "kind.argument" keys whose lists are never sorted.
extern BoolTable SortableDenylist;
// "kind.argument" keys whose lists are sorted even when the argument name is not sortable.
extern BoolTable SortableAllowlist;
// Order of named call arguments, keyed by "kind.argument" or by the argument name; lower first.
extern IntTable NamePriority;
// Whether label normalisation strips the leading "//" of labels.
extern bool StripLabelLeadingSlashes;
// Whether label normalisation shortens absolute labels of the file's own package.
extern bool ShortenAbsoluteLabelsToRelative;
// Symbol name to the load locations it may be loaded from (linter).
extern SetTable AllowedSymbolLoadLocations;
// Module name to repository name (linter); not loadable.
extern StringTable ModuleToRepoName;
// Names of the module-file override functions (statement grouping); not loadable.
extern BoolTable IsModuleOverride;

// Returns whether name is in the table with value true.
inline bool Lookup(const BoolTable& t, std::string_view name) {
  auto it = t.find(name);
  return it != t.end() && it->second;
}
// Returns the priority of name, 0 when it has none.
inline int64_t Lookup(const IntTable& t, std::string_view name) {
  auto it = t.find(name);
  return it != t.end() ? it->second : 0;
}

// Restores every table and flag to its built-in contents. For start-up code and tests; never
// call it while other threads may read the tables.
void ResetBuiltinTables();

}  // namespace quendel::tables
