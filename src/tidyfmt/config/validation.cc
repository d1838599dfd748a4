// Validate and its single checks: input type, report format, modes, the one-file rule of -path
// and print_if_changed, custom tables, and the warning list.
#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/check.h"
#include "tables/jsonparser.h"
#include "tidyfmt/config/config.h"

namespace quendel::tidyfmt::config {
namespace {

// The names of the modes, in the order the error message lists them.
constexpr std::pair<std::string_view, Mode> kModes[] = {
    {"check", Mode::kCheck},
    {"diff", Mode::kDiff},
    {"fix", Mode::kFix},
    {"print_if_changed", Mode::kPrintIfChanged},
};

// ParseLintMode and LintModeNames both read this table, so a new row is accepted and offered for
// completion together.
constexpr std::pair<std::string_view, LintMode> kLintModes[] = {
    {"off", LintMode::kOff},
    {"warn", LintMode::kWarn},
    {"fix", LintMode::kFix},
};

// The input types, in the order the error message lists them.
constexpr std::string_view kInputTypes[] = {"build",  "tvl",  "workspace", "default",
                                            "module", "repo", "vendor",    "auto"};

// The empty format has no row because ValidateFormat accepts it before looking here. The error
// message there spells these names out itself and has to be kept in step.
constexpr std::string_view kFormats[] = {"text", "json", "sarif"};

// Serves both shapes of table above, rows that are plain names and rows that pair a name with a
// value, and keeps the order of the rows.
template <typename Table>
std::vector<std::string> namesOf(const Table& table) {
  std::vector<std::string> out;
  for (const auto& entry : table) {
    // The choice must be made at compile time: a string_view row has no member first, so an
    // ordinary if would not compile for the plain tables.
    if constexpr (std::is_convertible_v<decltype(entry), std::string_view>) {
      out.emplace_back(entry);
    } else {
      out.emplace_back(entry.first);
    }
  }
  return out;
}

// Taking the array by reference lets N be deduced, so no caller passes a length. The comparison is
// exact, letter case included.
template <size_t N>
bool contains(const std::string_view (&table)[N], std::string_view name) {
  return std::find(std::begin(table), std::end(table), name) != std::end(table);
}

}  // namespace

std::vector<std::string> ModeNames() {
  return namesOf(kModes);
}

std::vector<std::string> LintModeNames() {
  return namesOf(kLintModes);
}

std::vector<std::string> InputTypes() {
  return namesOf(kInputTypes);
}

std::vector<std::string> ReportFormats() {
  return namesOf(kFormats);
}

// Matching is exact, so "Fix" names no mode. Mode::kPipe can't come from here, since kModes has no
// row for it.
std::optional<Mode> ParseMode(std::string_view name) {
  for (const auto& [n, m] : kModes) {
    if (n == name)
      return m;
  }
  return std::nullopt;
}

std::optional<LintMode> ParseLintMode(std::string_view name) {
  for (const auto& [n, m] : kLintModes) {
    if (n == name)
      return m;
  }
  return std::nullopt;
}

// Unlike an empty format, mode or lint mode, an empty type is rejected, so InputType must be
// filled, with "auto" for instance, before Validate runs.
Status<> ValidateInputType(const std::string& inputType) {
  if (contains(kInputTypes, inputType))
    return {};
  return Error{"unrecognized input type " + inputType +
               "; valid types are build, tvl, workspace, default, module, repo, vendor, auto"};
}

// An empty format passes with any mode. A known one needs the mode text "check", so "json" with an
// empty mode fails, and an unknown one fails whatever the mode is.
Status<> ValidateFormat(const std::string& format, const std::string& mode) {
  if (format.empty())
    return {};
  if (contains(kFormats, format)) {
    // The mode is compared as given: neither the default mode nor -d counts as check.
    if (ParseMode(mode) != Mode::kCheck)
      return Error{"cannot specify --format without --mode=check"};
    return {};
  }
  return Error{"unrecognized format " + format + "; valid types are text, json, sarif"};
}

Status<> ValidateModes(std::string& mode, std::string& lintMode, bool diffMode,
                       const std::vector<std::string>& extraModes) {
  // Any mode text conflicts with -d, even "diff" itself and even one from the configuration file.
  // As mode is filled in through the reference, a second call with the same arguments and diffMode
  // still true ends in this error.
  if (diffMode) {
    if (!mode.empty())
      return Error{"cannot specify both -d and -mode flags"};
    mode = "diff";
  }
  // The default must come after the -d step; set earlier, it would make every use of -d look like
  // a conflict.
  if (mode.empty())
    mode = "fix";
  std::vector<std::string> valid;
  for (const auto& [name, m] : kModes)
    valid.emplace_back(name);
  valid.insert(valid.end(), extraModes.begin(), extraModes.end());
  if (std::find(valid.begin(), valid.end(), mode) == valid.end()) {
    std::string names;
    for (size_t i = 0; i < valid.size(); ++i)
      names += (i > 0 ? ", " : "") + valid[i];
    return Error{"unrecognized mode " + mode + "; valid modes are " + names};
  }
  if (lintMode.empty())
    lintMode = "off";
  if (std::optional<LintMode> lint = ParseLintMode(lintMode)) {
    // Mode already has its default here, so lint "fix" with no mode given passes. An extra mode
    // has no value in ParseMode and is therefore refused together with lint "fix".
    if (*lint == LintMode::kFix && ParseMode(mode) != Mode::kFix)
      return Error{"--lint=fix is only compatible with --mode=fix"};
    return {};
  }
  return Error{"unrecognized lint mode " + lintMode + "; valid modes are warn and fix"};
}

Result<std::vector<std::string>> ValidateWarnings(const std::string& warnings,
                                                  const std::vector<std::string>& all,
                                                  const std::vector<std::string>& defaults) {
  // The set supplies both the ascending order and the removal of duplicates in the returned list.
  std::set<std::string> result;
  // "default" and "all" are special only as the whole text; in "all,x" the word is an ordinary raw
  // name.
  if (warnings.empty() || warnings == "default") {
    result.insert(defaults.begin(), defaults.end());
  } else if (warnings == "all") {
    result.insert(all.begin(), all.end());
  } else {
    std::set<std::string> plus, minus, raw;
    size_t start = 0;
    while (true) {
      // For "+a,-b" the first comma is at 2, giving "+a", and start moves to 3. The next search
      // finds none, and npos as the length takes the rest, "-b".
      size_t comma = warnings.find(',', start);
      std::string entry =
          warnings.substr(start, comma == std::string::npos ? comma : comma - start);
      if (!entry.empty() && entry[0] == '+') {
        plus.insert(entry.substr(1));
      } else if (!entry.empty() && entry[0] == '-') {
        minus.insert(entry.substr(1));
      } else {
        // Nothing is trimmed, so " +a" with a leading blank is a raw name. An empty entry is raw
        // too, which makes "+a," a mixed list.
        raw.insert(entry);
      }
      if (comma == std::string::npos)
        break;
      start = comma + 1;
    }
    if (!raw.empty() && (!plus.empty() || !minus.empty())) {
      return Error{
          "warning categories with modifiers (\"+\" or \"-\") can't be mixed with raw warning "
          "categories"};
    }
    // Raw names replace the defaults, while modifiers adjust them: with defaults a and b, "c"
    // gives just c, but "+c,-a" gives b and c.
    if (!raw.empty()) {
      result = std::move(raw);
    } else {
      for (const std::string& d : defaults) {
        if (!minus.contains(d))
          result.insert(d);
      }
      result.insert(plus.begin(), plus.end());  // a name in both sets stays enabled
    }
  }
  return std::vector<std::string>(result.begin(), result.end());
}

Status<> Config::Validate(const std::vector<std::string>& files, const Categories& categories) {
  // The order decides which error is returned when several settings are wrong. All checks up to
  // the one-file rule come before the tables are touched, so a bad mode leaves the process-wide
  // tables as they were.
  if (Status<> st = ValidateInputType(InputType); !st.ok())
    return st;
  if (Status<> st = ValidateFormat(Format, Mode); !st.ok())
    return st;
  if (Status<> st = ValidateModes(Mode, Lint, DiffMode); !st.ok())
    return st;
  // Parsing has to follow ValidateModes, which has replaced empty texts by their defaults; an
  // empty text would parse to nothing.
  std::optional<config::Mode> mode = ParseMode(Mode);
  std::optional<LintMode> lint = ParseLintMode(Lint);
  // Guards the two dereferences below. No extra modes are passed above, so each accepted name
  // should have a row in kModes or kLintModes.
  if (!mode || !lint)
    Fatal("ValidateModes accepted a mode that has no name: " + Mode + ", " + Lint);
  ParsedMode = *mode;
  ParsedLint = *lint;
  // The count is of the arguments as given, before any directory expansion.
  if ((!WorkspaceRelativePath.empty() || ParsedMode == config::Mode::kPrintIfChanged) &&
      files.size() > 1) {
    return Error{"can only format one file when using -path flag or -mode=print_if_changed"};
  }
  // Replacing comes before merging, because the other order would discard what -add_tables brought
  // in. Both steps change process-wide tables, which ties Validate to start-up, before other
  // threads read them.
  if (!TablesPath.empty()) {
    Result<std::string> path = FindTablesPath(TablesPath);
    if (!path.ok()) {
      return Error{"failed to find " + TablesPath + " for -tables: " + path.error().message};
    }
    if (Status<> st = tables::ParseAndUpdateJSONDefinitions(path.value(), false); !st.ok()) {
      return Error{"failed to parse " + path.value() + " for -tables: " + st.error().message};
    }
  }
  // Merges into whatever stands now, the built-in contents or those of -tables. If this step
  // fails, the replacement above stays in effect.
  if (!AddTablesPath.empty()) {
    Result<std::string> path = FindTablesPath(AddTablesPath);
    if (!path.ok()) {
      return Error{"failed to find " + AddTablesPath + " for -add_tables: " + path.error().message};
    }
    if (Status<> st = tables::ParseAndUpdateJSONDefinitions(path.value(), true); !st.ok()) {
      return Error{"failed to parse " + path.value() + " for -add_tables: " + st.error().message};
    }
  }
  // Works on a copy, so WarningsList keeps its configured value. The joined text is judged as one
  // list: {"+a"} with Warnings "-b" gives "+a,-b", and raw names in one can't go with modifiers in
  // the other. With both empty, the text is empty and selects the defaults.
  std::vector<std::string> entries = WarningsList;
  if (!Warnings.empty())
    entries.push_back(Warnings);
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i)
    text += (i > 0 ? "," : "") + entries[i];
  Result<std::vector<std::string>> enabled =
      ValidateWarnings(text, categories.All, categories.Default);
  if (!enabled.ok())
    return enabled.error();
  LintWarnings = std::move(enabled.value());
  return {};
}

}  // namespace quendel::tidyfmt::config
