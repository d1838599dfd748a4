// The per-run report of tidyfmt: for each file whether it was formatted, whether it could be
// parsed, and its lint warnings, rendered at the end of a run as a text listing, a JSON document
// or a SARIF 2.1.0 log for code-scanning tools. The records are plain values filled by the
// driver; a linter finding becomes a Warning here (positions in lines and characters, the
// category's documentation link), so this file knows nothing of the linter's own types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendel::tidyfmt {

// A place in a file: line from 1, column counted in characters from 1.
struct Position {
  int Line = 0;
  int Column = 0;
};

// The place of byte offset in text (clamped to the text): its line and its column in characters.
Position PositionAt(std::string_view text, int offset);

// PositionAt for many offsets of one text: the line starts are found once, and each place costs
// the length of its line only. The text must outlive this.
class Positions {
 public:
  explicit Positions(std::string_view text);
  Position At(int offset) const;

 private:
  std::string_view text_;
  std::vector<size_t> lineStarts_;  // the offset of every line's first byte
};

// A fix offered with a finding: the bytes [Start, End) of the file become Content. From and To
// are the same two places as lines and columns, for the SARIF form. Offered only when the offsets
// hold for the file as it stands after the run.
struct Fix {
  std::string Description;
  int Start = 0;
  int End = 0;
  Position From;
  Position To;
  std::string Content;
};

// One lint finding as reported.
struct Warning {
  Position Start;
  Position End;
  std::string Category;  // the warning category name
  bool Actionable = false;
  bool AutoFixable = false;
  std::string Message;
  std::string URL;  // link to the category's documentation
  std::optional<tidyfmt::Fix> Fix;
};

// Why a file could not be parsed: the syntax error's message, without the file name, and where
// it was found.
struct SyntaxError {
  std::string Message;
  Position Start;
};

// The result for one file. Formatted is false only when check mode found that the file needs
// reformatting or it could not be parsed; Valid is false when it could not be parsed.
struct FileDiagnostics {
  std::string Filename;  // as given, the -path name, or "<stdin>"
  bool Formatted = true;
  bool Valid = true;
  std::vector<Warning> Warnings;
  // Set when the file could not be parsed (not when it could not be read); only the SARIF form
  // shows it.
  std::optional<tidyfmt::SyntaxError> Syntax;
  // The text form of findings rendered already, where the file was linted, for a run whose
  // report is the text form: it comes before those of Warnings.
  std::string WarningText;
};

// The whole run. Success: every file formatted and without warnings.
struct Diagnostics {
  bool Success = true;
  std::vector<FileDiagnostics> Files;

  // Renders the report: "" and "text" give the text form, "json" the JSON form, "sarif" the
  // SARIF form (both JSON forms compact, or indented by four blanks with verbose, then a line
  // end); any other format gives "".
  std::string Format(std::string_view format, bool verbose) const;
};

// Returns the diagnostics of the given files, Success computed from them.
Diagnostics NewDiagnostics(std::vector<FileDiagnostics> files);

// The renderings one by one.
std::string FormatText(const Diagnostics& d);
// The text form of one file's part of the report; FormatText is these parts in file order.
std::string FormatFileText(const FileDiagnostics& f);
// Appends FormatFileText(f) to out.
void AppendFileText(std::string& out, const FileDiagnostics& f);
// Appends the text form of one finding of the file named filename, starting on line.
void AppendWarningText(std::string& out, std::string_view filename, int line,
                       std::string_view category, std::string_view message, bool actionable,
                       std::string_view url);
std::string FormatJSON(const Diagnostics& d, bool verbose);
std::string FormatSARIF(const Diagnostics& d, bool verbose);

// The address in the SARIF log's "informationUri" and the schema location in its "$schema".
inline constexpr std::string_view kInformationURI = "https://quendel.dev/tidyfmt";
inline constexpr std::string_view kSARIFSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

}  // namespace quendel::tidyfmt
