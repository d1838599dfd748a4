// JSON tables files: the Definitions record a file decodes into, and the start-up operations that
// replace the process-wide tables with a file's contents or merge a file's contents into them.
// A file is one JSON object whose keys are the field names of Definitions (matched ignoring
// letter case; unknown keys are ignored).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "tables/tables.h"

namespace quendel::tables {

// The loadable tables as a tables file gives them; every table starts empty, both flags false.
struct Definitions {
  BoolTable IsLabelArg;
  BoolTable LabelDenylist;
  BoolTable IsListArg;
  BoolTable IsSortableListArg;
  BoolTable SortableDenylist;
  BoolTable SortableAllowlist;
  IntTable NamePriority;
  bool StripLabelLeadingSlashes = false;
  bool ShortenAbsoluteLabelsToRelative = false;
  std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>>
      AllowedSymbolLoadLocations;
};

// Decodes JSON text into a fresh Definitions; fails with the JSON syntax or type error.
Result<Definitions> DecodeJSONDefinitions(std::string_view text);

// Reads the file at path and decodes it; fails with the read error or the JSON error.
Result<Definitions> ParseJSONDefinitions(const std::string& path);

// Parses the file at path and, without merge, replaces all ten loadable tables with its contents
// (a table it omits becomes empty, a flag it omits false); with merge, calls MergeTables. On error
// nothing is changed. Start-up only.
Status<> ParseAndUpdateJSONDefinitions(const std::string& path, bool merge);

// Replaces the ten loadable process-wide tables with the contents of d. Start-up only.
void ReplaceTables(const Definitions& d);

// Merges d into the process-wide tables: map entries overwrite existing keys (false turns a true
// off), a flag is set when d's flag is true and otherwise kept, each symbol of
// AllowedSymbolLoadLocations gets d's set. Start-up only.
void MergeTables(const Definitions& d);

}  // namespace quendel::tables
