// The SARIF 2.1.0 rendering of the run report: one run of the tool "tidyfmt" whose rules are
// registered as results first use them, lint warnings as "warning" results with a region, and
// one file-level result per file that could not be parsed ("parse-error", with the syntax
// error's message and position when there was one) or needs reformatting ("format"). The driver
// names the release of the tool, so that a dashboard can tell which release reported what. A
// warning that comes with a fix carries it as a SARIF fix: one artifact change of the file,
// replacing the fix's region by its text.
#include <nlohmann/json.hpp>

#include "platform/json.h"
#include "platform/uri.h"
#include "run/version.h"
#include "tidyfmt/report.h"

namespace quendel::tidyfmt {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kParseErrorHelp =
    "tidyfmt reads the file as Quendel and stops at the first syntax error. Correct the file at "
    "the position given (an unclosed bracket or string, a missing comma or colon, a statement "
    "indented wrongly are the usual causes) and run tidyfmt again.";

// SARIF reads "{" and "}" in message texts as placeholders, so literal braces are doubled.
std::string escapeBraces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '{' || c == '}')
      out += c;
  }
  return out;
}

Json message(std::string_view text) {
  return Json{{"text", escapeBraces(text)}};
}

class RuleRegistry {
 public:
  // Returns the index of the rule with this id, appending it on first use; a later use's
  // description and link are ignored.
  int Index(const std::string& id, std::string_view description, std::string_view helpURI,
            std::string_view help = "") {
    for (size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] == id)
        return static_cast<int>(i);
    }
    Json rule = Json{{"id", id}};
    if (!description.empty())
      rule["shortDescription"] = message(description);
    if (!helpURI.empty())
      rule["helpUri"] = std::string(helpURI);
    if (!help.empty())
      rule["help"] = message(help);
    ids_.push_back(id);
    rules_.push_back(std::move(rule));
    return static_cast<int>(ids_.size() - 1);
  }
  Json Rules() && { return std::move(rules_); }

 private:
  std::vector<std::string> ids_;
  Json rules_ = Json::array();
};

// Returns the region of the places, leaving out every line or column that is 0 (unknown).
Json region(std::initializer_list<std::pair<const char*, int>> places) {
  Json r = Json::object();
  for (const auto& [key, value] : places) {
    if (value != 0)
      r[key] = value;
  }
  return r;
}

// Whether a version is a semantic version (numbers "x.y.z", an optional "-" or "+" suffix), as
// "semanticVersion" must be; an unstamped build's "redacted" is not.
bool isSemanticVersion(std::string_view v) {
  int parts = 0;
  size_t i = 0;
  while (parts < 3) {
    const size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
      ++i;
    if (i == start)
      return false;
    ++parts;
    if (parts < 3) {
      if (i >= v.size() || v[i] != '.')
        return false;
      ++i;
    }
  }
  return i == v.size() || v[i] == '-' || v[i] == '+';
}

Json artifactLocation(const std::string& filename) {
  return Json{{"uri", platform::FilePathToURI(filename)}};
}

Json location(const std::string& filename, const Json* region) {
  Json physical = Json{{"artifactLocation", artifactLocation(filename)}};
  if (region != nullptr)
    physical["region"] = *region;
  return Json::array({Json{{"physicalLocation", std::move(physical)}}});
}

Json fixJSON(const Fix& fix, const std::string& filename) {
  Json deleted = Json{{"startLine", fix.From.Line},
                      {"startColumn", fix.From.Column},
                      {"endLine", fix.To.Line},
                      {"endColumn", fix.To.Column}};
  Json replacement =
      Json{{"deletedRegion", std::move(deleted)}, {"insertedContent", Json{{"text", fix.Content}}}};
  Json change = Json{{"artifactLocation", artifactLocation(filename)},
                     {"replacements", Json::array({std::move(replacement)})}};
  return Json::array({Json{{"description", message(fix.Description)},
                           {"artifactChanges", Json::array({std::move(change)})}}});
}

}  // namespace

std::string FormatSARIF(const Diagnostics& d, bool verbose) {
  RuleRegistry rules;
  Json results = Json::array();
  auto add = [&](const std::string& ruleId, std::string_view description, std::string_view helpURI,
                 const char* level, std::string_view text, const std::string& file,
                 const Json* region, std::string_view help = "") -> Json& {
    int index = rules.Index(ruleId, description, helpURI, help);
    results.push_back(Json{{"ruleId", ruleId},
                           {"ruleIndex", index},
                           {"level", level},
                           {"message", message(text)},
                           {"locations", location(file, region)}});
    return results.back();
  };
  for (const FileDiagnostics& f : d.Files) {
    for (const Warning& w : f.Warnings) {
      if (w.Start.Line > 0) {
        const Json where = region({{"startLine", w.Start.Line},
                                   {"startColumn", w.Start.Column},
                                   {"endLine", w.End.Line},
                                   {"endColumn", w.End.Column}});
        Json& result = add(w.Category, "", w.URL, "warning", w.Message, f.Filename, &where);
        if (w.Fix)
          result["fixes"] = fixJSON(*w.Fix, f.Filename);
      } else {
        add(w.Category, "", w.URL, "warning", w.Message, f.Filename, nullptr);
      }
    }
    if (!f.Valid) {
      // A syntax error points at its place; a file that could not be read has none.
      const bool placed = f.Syntax && f.Syntax->Start.Line > 0;
      const Json where = placed ? region({{"startLine", f.Syntax->Start.Line},
                                          {"startColumn", f.Syntax->Start.Column}})
                                : Json();
      add("parse-error", "The file is not a valid Quendel file.", "", "error",
          f.Syntax && !f.Syntax->Message.empty() ? std::string_view(f.Syntax->Message)
                                                 : "The file could not be parsed.",
          f.Filename, placed ? &where : nullptr, kParseErrorHelp);
    } else if (!f.Formatted) {
      add("format", "The file is not formatted according to tidyfmt's rules.", "", "warning",
          "The file needs to be reformatted.", f.Filename, nullptr);
    }
  }
  Json driver = Json{{"name", "tidyfmt"}, {"version", std::string(run::Version())}};
  if (isSemanticVersion(run::Version()))
    driver["semanticVersion"] = std::string(run::Version());
  driver["informationUri"] = std::string(kInformationURI);
  driver["rules"] = std::move(rules).Rules();
  Json run = Json{{"tool", Json{{"driver", std::move(driver)}}},
                  {"columnKind", "unicodeCodePoints"},
                  {"results", std::move(results)}};
  Json log = Json{{"$schema", std::string(kSARIFSchema)},
                  {"version", "2.1.0"},
                  {"runs", Json::array({std::move(run)})}};
  return platform::EncodeJSON(log, verbose ? 4 : -1) + "\n";
}

}  // namespace quendel::tidyfmt
