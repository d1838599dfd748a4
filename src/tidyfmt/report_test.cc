/*
 * Builds run reports by hand and compares their text, JSON and SARIF renderings with complete
 * expected output, then checks how byte offsets turn into lines and columns. The helpers below
 * make the warning and file records, NewDiagnostics gathers them and settles Success, and Format
 * picks the rendering by name, with a flag that chooses indented output for JSON and SARIF. JSON
 * is compared as raw text where escapes and spacing matter, and parsed again where only part of
 * the document is of interest. The tests share no state, so each can run alone.
 */
#include "tidyfmt/report.h"

#include <gtest/gtest.h>

#include "platform/json.h"
#include "run/version.h"

namespace quendel::tidyfmt {
namespace {

Warning warning(std::string category, int line, bool actionable, std::string message) {
  Warning w;
  w.Start = {line, 3};
  w.End = {line, 9};
  w.Category = std::move(category);
  w.Actionable = actionable;
  w.AutoFixable = !actionable;
  w.Message = std::move(message);
  // Reads w.Category because the parameter was moved from above.
  w.URL = "https://d/#" + w.Category;
  return w;
}

// The two flags are independent, so a caller must pass false for both to get a file that failed to
// parse as the tests use it. Syntax stays unset; a test that needs a syntax error assigns it
// afterwards.
FileDiagnostics file(std::string name, bool formatted, bool valid, std::vector<Warning> ws = {}) {
  FileDiagnostics f;
  f.Filename = std::move(name);
  f.Formatted = formatted;
  f.Valid = valid;
  f.Warnings = std::move(ws);
  return f;
}

// A clean, formatted file whose findings were rendered to text already.
FileDiagnostics rendered(std::string name, std::string text) {
  // Warnings stays empty here, so WarningText alone tells that the file has findings.
  FileDiagnostics f = file(std::move(name), true, true);
  f.WarningText = std::move(text);
  return f;
}

// Success holds for a run without files and is lost through one bad file among good ones. The last
// row has no warning records at all, so it passes only if WarningText is taken into account as
// well.
TEST(DiagnosticsTest, SuccessNeedsEveryFileFormattedAndClean) {
  struct Case {
    std::string name;
    std::vector<FileDiagnostics> files;
    bool want;
  };
  const Case cases[] = {
      {"no files", {}, true},
      {"clean", {file("a", true, true), file("b", true, true)}, true},
      {"reformat", {file("a", true, true), file("b", false, true)}, false},
      {"parse error", {file("a", false, false)}, false},
      {"warning", {file("a", true, true, {warning("x", 1, true, "m")})}, false},
      {"rendered warning", {file("a", true, true), rendered("a", "a:1: x: m (u)\n")}, false},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since every row fails at the same source line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewDiagnostics(c.files).Success, c.want);
  }
}

TEST(DiagnosticsTest, TextForm) {
  Diagnostics d = NewDiagnostics({
      file("a/BUILD", true, true,
           {warning("load", 4, true, "Loaded symbol {x} is unused."),
            warning("name-conventions", 0, false, "bad name")}),
      file("b.tvl", false, true),
      file("<stdin>", false, false),
      file("c", true, true),
  });
  const std::string want =
      "a/BUILD:4: load: Loaded symbol {x} is unused. (https://d/#load)\n"
      "a/BUILD:0: name-conventions: bad name [https://d/#name-conventions]\n"
      "b.tvl # reformat\n"
      "<stdin> # reformat\n";
  EXPECT_EQ(d.Format("", false), want);
  // An empty format name means text, and the flag makes no difference to this form.
  EXPECT_EQ(d.Format("text", true), want);
  EXPECT_EQ(NewDiagnostics({file("c", true, true)}).Format("text", false), "");
  // An unknown name gives an empty string instead of falling back to text. A clean report in text
  // form is empty too, so the result alone does not tell the two apart.
  EXPECT_EQ(d.Format("xml", false), "");
}

// Findings rendered where the file was linted come first, then those still held as records, then
// the reformat line; a file's parts keep the order of the files.
TEST(DiagnosticsTest, TextFormWithRenderedFindings) {
  // This file has all three parts at once, rendered text, a record and a pending reformat, so that
  // their order within one file can be seen.
  FileDiagnostics a = rendered("a/BUILD", "a/BUILD:7: load: first (https://d/#load)\n");
  a.Formatted = false;
  a.Warnings = {warning("name-conventions", 2, false, "second")};
  std::string text;
  // AppendWarningText has to produce the same line layout as a warning record does, with braces
  // left as they are.
  AppendWarningText(text, "b", 12345, "cat", "msg {x}", true, "https://d/#cat");
  // An empty message still keeps the separators around it, hence the two spaces before "[u]" in
  // the expected text.
  AppendWarningText(text, "b", 0, "other", "", false, "u");
  Diagnostics d = NewDiagnostics({std::move(a), rendered("b", text), file("c", false, true)});
  const std::string want =
      "a/BUILD:7: load: first (https://d/#load)\n"
      "a/BUILD:2: name-conventions: second [https://d/#name-conventions]\n"
      "a/BUILD # reformat\n"
      "b:12345: cat: msg {x} (https://d/#cat)\n"
      "b:0: other:  [u]\n"
      "c # reformat\n";
  EXPECT_EQ(d.Format("text", false), want);
  std::string parts;
  // The per-file texts joined in order must equal the whole report, which therefore has no header,
  // footer or separator of its own.
  for (const FileDiagnostics& f : d.Files)
    parts += FormatFileText(f);
  EXPECT_EQ(parts, want);
  EXPECT_FALSE(d.Success);
}

// Compares raw text, because parsing would hide the escapes, the spacing and the final newline. A
// warning without a fix has no "replacement" key, and a file without warnings still has an empty
// list.
TEST(DiagnosticsTest, JSONFormCompactAndIndented) {
  EXPECT_EQ(NewDiagnostics({}).Format("json", false), "{\"success\":true,\"files\":[]}\n");
  Diagnostics d = NewDiagnostics({file("<stdin>", true, true, {warning("a&b", 2, true, "m {x}")}),
                                  file("d/BUILD", false, true)});
  EXPECT_EQ(d.Format("json", false),
            R"({"success":false,"files":[{"filename":"\u003cstdin\u003e","formatted":true,)"
            R"("valid":true,"warnings":[{"start":{"line":2,"column":3},"end":{"line":2,)"
            R"("column":9},"category":"a\u0026b","actionable":true,"autoFixable":false,)"
            R"("message":"m {x}","url":"https://d/#a\u0026b"}]},{"filename":"d/BUILD",)"
            R"("formatted":false,"valid":true,"warnings":[]}]})"
            "\n");
  // Indentation is four spaces a level, and an empty list stays closed on one line.
  EXPECT_EQ(NewDiagnostics({file("d/BUILD", false, true)}).Format("json", true),
            "{\n"
            "    \"success\": false,\n"
            "    \"files\": [\n"
            "        {\n"
            "            \"filename\": \"d/BUILD\",\n"
            "            \"formatted\": false,\n"
            "            \"valid\": true,\n"
            "            \"warnings\": []\n"
            "        }\n"
            "    ]\n"
            "}\n");
}

// Covers the three kinds of result together with three kinds of file name: an absolute path with a
// space, a relative path, and a name whose angle brackets must be percent-encoded. Rules are
// numbered by first use, so "load" is 0 for all three of its warnings, "format" is 1 and
// "parse-error" is 2.
TEST(DiagnosticsTest, SARIFLog) {
  Diagnostics d = NewDiagnostics({
      file("/w/my dir/BUILD", true, true,
           {warning("load", 4, true, "Loaded {x}"), warning("load", 0, true, "again")}),
      file("pkg/b.tvl", false, true, {warning("load", 7, true, "third")}),
      file("<stdin>", false, false),
  });
  std::string got = d.Format("sarif", false);
  // Must stop the test here, since back() on an empty string is undefined.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), '\n');
  Result<nlohmann::ordered_json> log = platform::ParseJSON(got);
  ASSERT_TRUE(log.ok()) << log.error().message;
  const std::string url = std::string(kInformationURI);
  const std::string version = std::string(run::Version());
  // The help text is taken from the output so that its wording is not repeated here; only one
  // phrase of it is checked. Index 2 is "parse-error", the third rule to be used.
  const std::string help = log.value()["runs"][0]["tool"]["driver"]["rules"][2]["help"]["text"];
  EXPECT_NE(help.find("syntax error"), std::string::npos) << help;
  nlohmann::ordered_json want = nlohmann::ordered_json::parse(R"({
    "$schema": ")" + std::string(kSARIFSchema) + R"(",
    "version": "2.1.0",
    "runs": [{
      "tool": {"driver": {"name": "tidyfmt", "version": ")" + version +
                                                              R"(", "semanticVersion": ")" +
                                                              version +
                                                              R"(", "informationUri": ")" + url +
                                                              R"(",
        "rules": [
          {"id": "load", "helpUri": "https://d/#load"},
          {"id": "format", "shortDescription": {"text": "The file is not formatted according to tidyfmt's rules."}},
          {"id": "parse-error", "shortDescription": {"text": "The file is not a valid Quendel file."},
           "help": {"text": ")" + help + R"("}}
        ]}},
      "columnKind": "unicodeCodePoints",
      "results": [
        {"ruleId": "load", "ruleIndex": 0, "level": "warning", "message": {"text": "Loaded {{x}}"},
         "locations": [{"physicalLocation": {"artifactLocation": {"uri": "file:///w/my%20dir/BUILD"},
           "region": {"startLine": 4, "startColumn": 3, "endLine": 4, "endColumn": 9}}}]},
        {"ruleId": "load", "ruleIndex": 0, "level": "warning", "message": {"text": "again"},
         "locations": [{"physicalLocation": {"artifactLocation": {"uri": "file:///w/my%20dir/BUILD"}}}]},
        {"ruleId": "load", "ruleIndex": 0, "level": "warning", "message": {"text": "third"},
         "locations": [{"physicalLocation": {"artifactLocation": {"uri": "pkg/b.tvl"},
           "region": {"startLine": 7, "startColumn": 3, "endLine": 7, "endColumn": 9}}}]},
        {"ruleId": "format", "ruleIndex": 1, "level": "warning", "message": {"text": "The file needs to be reformatted."},
         "locations": [{"physicalLocation": {"artifactLocation": {"uri": "pkg/b.tvl"}}}]},
        {"ruleId": "parse-error", "ruleIndex": 2, "level": "error", "message": {"text": "The file could not be parsed."},
         "locations": [{"physicalLocation": {"artifactLocation": {"uri": "%3Cstdin%3E"}}}]}
      ]
    }]
  })");
  EXPECT_EQ(log.value(), want);
  // Keys stand in the order written above: the compact text equals the reference's encoding.
  EXPECT_EQ(got, platform::EncodeJSON(want) + "\n");
}

// A syntax error's result carries the error's message and its place; a file that could not be
// read (no syntax error) or whose error has no known line keeps the general message and has no
// region.
TEST(DiagnosticsTest, SARIFParseErrorResult) {
  struct Case {
    std::string name;
    std::optional<SyntaxError> syntax;
    std::string wantMessage;
    std::optional<std::string> wantRegion;
  };
  const Case cases[] = {
      {"syntax error", SyntaxError{.Message = "syntax error near {", .Start = {3, 7}},
       "syntax error near {{", R"({"startLine": 3, "startColumn": 7})"},
      {"column unknown", SyntaxError{.Message = "m", .Start = {2, 0}}, "m", R"({"startLine": 2})"},
      {"line unknown", SyntaxError{.Message = "m", .Start = {0, 0}}, "m", std::nullopt},
      {"not read", std::nullopt, "The file could not be parsed.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileDiagnostics f = file("pkg/BUILD", false, false);
    f.Syntax = c.syntax;
    Result<nlohmann::ordered_json> log =
        platform::ParseJSON(NewDiagnostics({f}).Format("sarif", false));
    ASSERT_TRUE(log.ok());
    const auto& results = log.value()["runs"][0]["results"];
    // The file is marked unformatted as well as invalid, yet only the parse error is reported:
    // FormatSARIF looks at Formatted only when the file is valid. The size is asserted because
    // indexing a const array past its end is undefined.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["ruleId"], "parse-error");
    EXPECT_EQ(results[0]["level"], "error");
    EXPECT_EQ(results[0]["message"]["text"], c.wantMessage);
    const auto& physical = results[0]["locations"][0]["physicalLocation"];
    if (c.wantRegion) {
      EXPECT_EQ(physical["region"], nlohmann::ordered_json::parse(*c.wantRegion));
    } else {
      // Asks with contains, since operator[] on a const object requires the key to exist.
      EXPECT_FALSE(physical.contains("region")) << physical;
    }
  }
}

// Without files both "results" and "rules" must still be present as empty arrays, not null. The
// second half checks that unknown places and an empty URL are left out instead of being written as
// 0 or "".
TEST(DiagnosticsTest, SARIFEmptyRunAndZeroColumns) {
  Result<nlohmann::ordered_json> empty =
      platform::ParseJSON(NewDiagnostics({}).Format("sarif", true));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value()["runs"][0]["results"], nlohmann::ordered_json::array());
  EXPECT_EQ(empty.value()["runs"][0]["tool"]["driver"]["rules"], nlohmann::ordered_json::array());

  Warning w = warning("x", 3, true, "m");
  // Only the start line remains known. Each zero is dropped separately, so {3, 0} to {0, 0} leaves
  // just "startLine": 3.
  w.Start.Column = 0;
  w.End = {0, 0};
  // Without a URL the rule gets no "helpUri", and since lint warnings pass no description either,
  // its id is all that is left.
  w.URL = "";
  std::string got = NewDiagnostics({file("a", true, true, {w})}).Format("sarif", true);
  // Searched in the raw text, because parsing discards the indentation.
  EXPECT_NE(got.find("\n    \"$schema\""), std::string::npos);  // indented by four
  Result<nlohmann::ordered_json> log = platform::ParseJSON(got);
  ASSERT_TRUE(log.ok());
  const auto& result = log.value()["runs"][0]["results"][0];
  EXPECT_EQ(result["locations"][0]["physicalLocation"]["region"],
            nlohmann::ordered_json::parse(R"({"startLine": 3})"));
  EXPECT_EQ(log.value()["runs"][0]["tool"]["driver"]["rules"][0],
            nlohmann::ordered_json::parse(R"({"id": "x"})"));
}

// Offsets count bytes from 0, while lines and columns count from 1 and columns count characters.
// In the row with multi-byte text, the six bytes before offset 6 hold three characters of two, one
// and three bytes, so the column is 4.
TEST(DiagnosticsTest, PositionAtCountsLinesAndCharacters) {
  struct Case {
    std::string_view text;
    int offset;
    Position want;
  };
  const Case cases[] = {
      {"", 0, {1, 1}},
      {"ab\ncd", 0, {1, 1}},
      {"ab\ncd", 2, {1, 3}},                   // the line end itself
      {"ab\ncd", 3, {2, 1}},                   // just after it
      {"ab\ncd\n", 6, {3, 1}},                 // the end of a text that ends a line
      {"\xc3\xa9t\xe2\x82\xac x", 6, {1, 4}},  // two- and three-byte characters count once
      {"ab", 9, {1, 3}},                       // clamped to the end
      {"ab", -1, {1, 1}},                      // and to the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.offset));
    Position got = PositionAt(c.text, c.offset);
    EXPECT_EQ(got.Line, c.want.Line);
    EXPECT_EQ(got.Column, c.want.Column);
    // Positions must give the same answer as PositionAt for each row, including the clamped
    // offsets.
    Position indexed = Positions(c.text).At(c.offset);
    EXPECT_EQ(indexed.Line, c.want.Line);
    EXPECT_EQ(indexed.Column, c.want.Column);
  }
}

// The text mixes an empty line, leading spaces, multi-byte characters and a last line without a
// line end. Its 15 bytes are probed from -1 to 16, which also reaches offsets inside a character;
// there the test demands agreement only and does not fix a value.
TEST(DiagnosticsTest, PositionsAgreeWithPositionAtEverywhere) {
  const std::string text = "a\xc3\xa9\n\n  b\n\xe2\x82\xac\ncd";
  const Positions positions(text);
  // The cast keeps the comparison signed. Against an unsigned size, -1 would become a huge number
  // and the loop would never run.
  for (int offset = -1; offset <= static_cast<int>(text.size()) + 1; ++offset) {
    Position want = PositionAt(text, offset);
    Position got = positions.At(offset);
    EXPECT_EQ(got.Line, want.Line) << offset;
    EXPECT_EQ(got.Column, want.Column) << offset;
  }
}

// The two forms describe one fix differently: JSON gives the byte offsets Start and End, SARIF the
// line and column places From and To.
TEST(DiagnosticsTest, FixesInJSONAndSARIF) {
  Warning fixed = warning("list-append", 2, true, "Use {append}");
  // The fix covers columns 5 to 11 and the warning columns 3 to 9, so using the wrong range would
  // show. Both ways of giving the fix's range span six bytes: 16 - 10 and 11 - 5.
  fixed.Fix = Fix{.Description = "Use {append}",
                  .Start = 10,
                  .End = 16,
                  .From = {2, 5},
                  .To = {2, 11},
                  .Content = "x.append(y)"};
  Diagnostics d =
      NewDiagnostics({file("BUILD", true, true, {fixed, warning("load", 3, true, "no fix")})});

  // The literals need the "json" delimiter because the content ends in a parenthesis followed by a
  // quote, which would close a plain raw string. Braces in the description stay single here.
  const auto wantReplacement = nlohmann::ordered_json::parse(R"json(
      {"description": "Use {append}", "start": 10, "end": 16, "content": "x.append(y)"})json");
  // SARIF doubles the braces in the description, which is a message, but inserts the content
  // unchanged.
  const auto wantFixes = nlohmann::ordered_json::parse(R"json([{
      "description": {"text": "Use {{append}}"},
      "artifactChanges": [{
        "artifactLocation": {"uri": "BUILD"},
        "replacements": [{
          "deletedRegion": {"startLine": 2, "startColumn": 5, "endLine": 2, "endColumn": 11},
          "insertedContent": {"text": "x.append(y)"}}]}]}])json");

  Result<nlohmann::ordered_json> json = platform::ParseJSON(d.Format("json", false));
  ASSERT_TRUE(json.ok());
  const auto& warnings = json.value()["files"][0]["warnings"];
  EXPECT_EQ(warnings[0]["replacement"], wantReplacement);
  // The second warning has no fix, so the key must be absent, not null or empty.
  EXPECT_FALSE(warnings[1].contains("replacement"));

  Result<nlohmann::ordered_json> sarif = platform::ParseJSON(d.Format("sarif", false));
  ASSERT_TRUE(sarif.ok());
  const auto& results = sarif.value()["runs"][0]["results"];
  EXPECT_EQ(results[0]["fixes"], wantFixes);
  EXPECT_FALSE(results[1].contains("fixes"));
}

}  // namespace
}  // namespace quendel::tidyfmt
