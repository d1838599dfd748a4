// Config: tidyfmt's settings from three layers, the built-in defaults, the optional JSON
// configuration file ".tidyfmt.json" and the command-line flags, the flags winning over the
// file. This file holds the record, its flags (registered in a fixed order with fixed help
// texts, defaults taken from the record's current values so that a parser made after the file
// was loaded keeps the file's values), the file's lookup, loading and writing, and the
// validation that fills in defaults and rejects bad combinations (validation.cc).
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/flags.h"

namespace quendel::tidyfmt::config {

// The configuration file's name, looked for from the working directory upwards.
inline constexpr std::string_view kConfigFileName = ".tidyfmt.json";

// The processing modes, named by -mode ("check", "diff", "fix", "print_if_changed").
enum class Mode {
  kCheck,
  kDiff,
  kFix,
  kPrintIfChanged,
  // Fix mode on standard input, which writes the new text to standard output; no flag names it.
  kPipe,
};

// The lint modes, named by -lint ("off", "warn", "fix").
enum class LintMode { kOff, kWarn, kFix };

// Returns the mode a -mode value names, or nothing for any other text ("" included).
std::optional<Mode> ParseMode(std::string_view name);
// Returns the lint mode a -lint value names, or nothing for any other text ("" included).
std::optional<LintMode> ParseLintMode(std::string_view name);

// A list of strings usable as a repeatable flag: each occurrence appends its value verbatim (no
// splitting at commas, no trimming).
struct ArrayFlags {
  std::vector<std::string> Entries;
  // The entries joined with ",".
  std::string String() const;
  bool operator==(const ArrayFlags&) const = default;
};

// The warning categories that ValidateWarnings starts from (the linter's catalogue).
struct Categories {
  std::vector<std::string> All;
  std::vector<std::string> Default;
};

struct Config {
  std::string InputType;  // "type": how input files are parsed
  std::string Format;     // "format": "", "text", "json" or "sarif"
  std::string Mode;       // "mode": check, diff, fix, print_if_changed; "" is fix after Validate
  bool DiffMode = false;  // "diffMode": alias for mode diff
  std::string Lint;       // "lint": off, warn, fix; "" is off after Validate
  std::string Warnings;   // "warnings": the warning list
  std::vector<std::string> WarningsList;         // "warningsList": entries joined ahead of Warnings
  bool Recursive = false;                        // "recursive"
  bool Verbose = false;                          // "verbose"
  std::string DiffCommand;                       // "diffCommand"
  bool MultiDiff = false;                        // "multiDiff"
  std::string TablesPath;                        // "tables"
  std::string AddTablesPath;                     // "addTables"
  std::string WorkspaceRelativePath;             // "path"
  ArrayFlags DisableRewrites;                    // "tidyfmt_disable"
  ArrayFlags AllowSort;                          // "allowsort"
  bool DisableSymlinkSafety = false;             // "disable_symlink_safety"
  bool Help = false;                             // not in the file
  bool Version = false;                          // not in the file
  std::string ConfigPath;                        // not in the file: a path, "example" or "off"
  std::vector<std::string> LintWarnings;         // not in the file: computed by Validate, sorted
  config::Mode ParsedMode = config::Mode::kFix;  // not in the file: Mode, parsed by Validate
  LintMode ParsedLint = LintMode::kOff;          // not in the file: Lint, parsed by Validate

  // Returns a flag parser named name whose flags write into this record (which must outlive
  // it). Resets Help, Version and ConfigPath first; every other flag's default is the field's
  // current value.
  std::unique_ptr<platform::FlagSet> FlagSet(std::string name);

  // Reads ConfigPath (relative to the working directory) through file::ReadFile and loads it as
  // LoadReader does; fails with "open <path>: <reason>" when the file cannot be opened.
  Status<> LoadFile();
  // Decodes one JSON object from the whole input into this record. Keys match exactly or else
  // without regard to letter case; unknown keys are ignored, absent keys leave fields as they
  // are, arrays replace list fields. Fails with "reading config: %v" or the decoder's message.
  Status<> LoadReader(std::istream& in);
  // Decodes a configuration text, as LoadReader does after reading.
  Status<> LoadString(std::string_view text);

  // The record as JSON indented by two blanks, keys in file order, empty values left out.
  std::string String() const;

  // Checks the settings against the positional arguments, fills in defaults, loads custom
  // tables and computes LintWarnings, ParsedMode and ParsedLint; returns the first error
  // (validation.cc).
  Status<> Validate(const std::vector<std::string>& files, const Categories& categories);
};

// Returns the configuration file to load: $TIDYFMT_CONFIG when set (even empty), else the
// nearest ".tidyfmt.json" regular file from startDir (the working directory when empty)
// upwards, else "".
std::string FindConfigPath(std::string_view startDir = "");

// Returns the tables file for -tables / -add_tables: path itself when it names a regular file,
// else the nearest directory from the working directory upwards holding path, joined with it;
// else the search error.
Result<std::string> FindTablesPath(const std::string& path);

// The names that -mode, -lint, -type and -format accept, in the order the messages list them.
std::vector<std::string> ModeNames();
std::vector<std::string> LintModeNames();
std::vector<std::string> InputTypes();
std::vector<std::string> ReportFormats();

// The single checks of Validate.
Status<> ValidateInputType(const std::string& inputType);
Status<> ValidateFormat(const std::string& format, const std::string& mode);
// Fills in mode ("diff" with -d, "fix" when empty) and lint mode ("off" when empty) and checks
// them; extraModes are accepted besides the four built-in modes.
Status<> ValidateModes(std::string& mode, std::string& lintMode, bool diffMode,
                       const std::vector<std::string>& extraModes = {});
// Returns the enabled categories for a warning text, sorted ascending without duplicates.
Result<std::vector<std::string>> ValidateWarnings(const std::string& warnings,
                                                  const std::vector<std::string>& all,
                                                  const std::vector<std::string>& defaults);

}  // namespace quendel::tidyfmt::config
