// The text and JSON renderings of the run report, and the choice between the three forms.
#include "tidyfmt/report.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/json.h"

namespace quendel::tidyfmt {
namespace {

using Json = nlohmann::ordered_json;

// A braced list of pairs whose first items are strings becomes a JSON object, and the ordered type
// writes the keys in the order given here.
Json positionJSON(const Position& p) {
  return Json{{"line", p.Line}, {"column", p.Column}};
}

}  // namespace

Position PositionAt(std::string_view text, int offset) {
  // Negative offsets are raised to 0 before the cast; cast first, -1 would become a huge number
  // and be clamped to the end of the text instead.
  const size_t end = std::min(text.size(), static_cast<size_t>(std::max(offset, 0)));
  Position p{.Line = 1, .Column = 1};
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      p.Line++;
      p.Column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      p.Column++;  // a UTF-8 continuation byte adds no character
    }
  }
  return p;
}

Positions::Positions(std::string_view text) : text_(text) {
  // The leading 0 gives even an empty text one line, and At relies on it to find a start at or
  // before any offset. The starts are added in ascending order, as its binary search needs.
  lineStarts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n')
      lineStarts_.push_back(i + 1);
  }
}

Position Positions::At(int offset) const {
  const size_t end = std::min(text_.size(), static_cast<size_t>(std::max(offset, 0)));
  // The last line starting at or before end.
  const size_t line =
      static_cast<size_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), end) -
                          lineStarts_.begin()) -
      1;
  Position p = PositionAt(text_.substr(lineStarts_[line], end - lineStarts_[line]),
                          static_cast<int>(end - lineStarts_[line]));
  p.Line = static_cast<int>(line) + 1;
  return p;
}

Diagnostics NewDiagnostics(std::vector<FileDiagnostics> files) {
  Diagnostics d;
  for (const FileDiagnostics& f : files) {
    // Findings rendered early exist only in WarningText, so both forms are checked. Valid is not
    // consulted: a file that failed to parse counts through Formatted.
    if (!f.Formatted || !f.Warnings.empty() || !f.WarningText.empty())
      d.Success = false;
  }
  d.Files = std::move(files);
  return d;
}

std::string Diagnostics::Format(std::string_view format, bool verbose) const {
  if (format.empty() || format == "text")
    return FormatText(*this);
  if (format == "json")
    return FormatJSON(*this, verbose);
  if (format == "sarif")
    return FormatSARIF(*this, verbose);
  return "";
}

void AppendWarningText(std::string& out, std::string_view filename, int line,
                       std::string_view category, std::string_view message, bool actionable,
                       std::string_view url) {
  // Room for any 32-bit line number, at most 11 characters with a sign. to_chars adds no
  // terminating zero, so the length comes from n.ptr.
  char digits[16];
  const std::to_chars_result n = std::to_chars(digits, digits + sizeof digits, line);
  const std::string_view number(digits, static_cast<size_t>(n.ptr - digits));
  // Actionable findings show their link in parentheses, the others in brackets.
  const std::string_view open = actionable ? " (" : " [";
  const std::string_view close = actionable ? ")\n" : "]\n";
  const size_t at = out.size();
  // The 9 is the fixed punctuation: five characters from ":", ": " and ": ", two from open and two
  // from close. The pieces are copied through a raw pointer with no bounds check, so a change to
  // the layout must change this sum too.
  out.resize(at + filename.size() + number.size() + category.size() + message.size() + url.size() +
             9);
  // Taken after the resize, which may move the buffer. For the same reason none of the views
  // passed in may point into out.
  char* p = out.data() + at;
  auto put = [&p](std::string_view piece) {
    std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  };
  put(filename);
  *p++ = ':';
  put(number);
  *p++ = ':';
  *p++ = ' ';
  put(category);
  *p++ = ':';
  *p++ = ' ';
  put(message);
  put(open);
  put(url);
  put(close);
}

void AppendFileText(std::string& out, const FileDiagnostics& f) {
  out += f.WarningText;
  for (const Warning& w : f.Warnings)
    AppendWarningText(out, f.Filename, w.Start.Line, w.Category, w.Message, w.Actionable, w.URL);
  if (!f.Formatted)
    out.append(f.Filename).append(" # reformat\n");
}

std::string FormatFileText(const FileDiagnostics& f) {
  std::string out;
  AppendFileText(out, f);
  return out;
}

std::string FormatText(const Diagnostics& d) {
  std::string out;
  for (const FileDiagnostics& f : d.Files)
    AppendFileText(out, f);
  return out;
}

std::string FormatJSON(const Diagnostics& d, bool verbose) {
  Json files = Json::array();
  for (const FileDiagnostics& f : d.Files) {
    // Made an array explicitly, because a default Json is null and a file without findings would
    // then show null instead of [].
    Json warnings = Json::array();
    for (const Warning& w : f.Warnings) {
      Json warning = Json{{"start", positionJSON(w.Start)},
                          {"end", positionJSON(w.End)},
                          {"category", w.Category},
                          {"actionable", w.Actionable},
                          {"autoFixable", w.AutoFixable},
                          {"message", w.Message},
                          {"url", w.URL}};
      // The key is left out when there is no fix. Its start and end are byte offsets, unlike the
      // finding's own start and end, which are line and column objects.
      if (w.Fix) {
        warning["replacement"] = Json{{"description", w.Fix->Description},
                                      {"start", w.Fix->Start},
                                      {"end", w.Fix->End},
                                      {"content", w.Fix->Content}};
      }
      warnings.push_back(std::move(warning));
    }
    files.push_back(Json{{"filename", f.Filename},
                         {"formatted", f.Formatted},
                         {"valid", f.Valid},
                         {"warnings", std::move(warnings)}});
  }
  Json doc = Json{{"success", d.Success}, {"files", std::move(files)}};
  return platform::EncodeJSON(doc, verbose ? 4 : -1) + "\n";
}

}  // namespace quendel::tidyfmt
