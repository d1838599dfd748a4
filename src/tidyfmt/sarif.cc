// The SARIF 2.1.0 rendering of the run report: one run of the tool "tidyfmt" whose rules are
// registered as results first use them, lint warnings as "warning" results with a region, and
// one file-level result per file that could not be parsed ("parse-error") or needs
// reformatting ("format"). A warning that comes with a fix carries it as a SARIF fix: one
// artifact change of the file, replacing the fix's region by its text.
#include <nlohmann/json.hpp>

#include "platform/json.h"
#include "platform/uri.h"
#include "tidyfmt/report.h"

namespace quendel::tidyfmt {
namespace {

using Json = nlohmann::ordered_json;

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
  int Index(const std::string& id, std::string_view description, std::string_view helpURI) {
    for (size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] == id)
        return static_cast<int>(i);
    }
    Json rule = Json{{"id", id}};
    if (!description.empty())
      rule["shortDescription"] = message(description);
    if (!helpURI.empty())
      rule["helpUri"] = std::string(helpURI);
    ids_.push_back(id);
    rules_.push_back(std::move(rule));
    return static_cast<int>(ids_.size() - 1);
  }
  Json Rules() && { return std::move(rules_); }

 private:
  std::vector<std::string> ids_;
  Json rules_ = Json::array();
};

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
  auto add = [&](const std::string& ruleId, std::string_view description, std::string_view help,
                 const char* level, std::string_view text, const std::string& file,
                 const Json* region) -> Json& {
    int index = rules.Index(ruleId, description, help);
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
        Json region = Json::object();
        for (const auto& [key, value] :
             {std::pair{"startLine", w.Start.Line}, std::pair{"startColumn", w.Start.Column},
              std::pair{"endLine", w.End.Line}, std::pair{"endColumn", w.End.Column}}) {
          if (value != 0)
            region[key] = value;
        }
        Json& result = add(w.Category, "", w.URL, "warning", w.Message, f.Filename, &region);
        if (w.Fix)
          result["fixes"] = fixJSON(*w.Fix, f.Filename);
      } else {
        add(w.Category, "", w.URL, "warning", w.Message, f.Filename, nullptr);
      }
    }
    if (!f.Valid) {
      add("parse-error", "The file is not a valid Quendel file.", "", "error",
          "The file could not be parsed.", f.Filename, nullptr);
    } else if (!f.Formatted) {
      add("format", "The file is not formatted according to tidyfmt's rules.", "", "warning",
          "The file needs to be reformatted.", f.Filename, nullptr);
    }
  }
  Json driver = Json{{"name", "tidyfmt"},
                     {"informationUri", std::string(kInformationURI)},
                     {"rules", std::move(rules).Rules()}};
  Json run = Json{{"tool", Json{{"driver", std::move(driver)}}},
                  {"columnKind", "unicodeCodePoints"},
                  {"results", std::move(results)}};
  Json log = Json{{"$schema", std::string(kSARIFSchema)},
                  {"version", "2.1.0"},
                  {"runs", Json::array({std::move(run)})}};
  return platform::EncodeJSON(log, verbose ? 4 : -1) + "\n";
}

}  // namespace quendel::tidyfmt
