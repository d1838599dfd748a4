// Reading documents, linting them and their diagnostics.
#include <algorithm>

#include "file/file.h"
#include "lsp/features.h"
#include "platform/fs.h"
#include "reader/parse.h"
#include "rewrite/rewrite.h"
#include "tables/jsonparser.h"

namespace quendel::lsp {
namespace {

// The switches in force. They are process-wide and changed only when a document with other
// settings is read, on the one thread that reads documents; compared by value, as the settings
// records are replaced when the configuration is read again.
struct Applied {
  std::vector<std::string> DisableRewrites, AllowSort;
  std::string TablesPath, AddTablesPath;
  bool operator==(const Applied&) const = default;
};
std::optional<Applied> applied;

void applySettings(const Settings& s) {
  Applied want{s.DisableRewrites, s.AllowSort, s.TablesPath, s.AddTablesPath};
  if (applied == want)
    return;
  rewrite::SetDisableRewrites(s.DisableRewrites);
  rewrite::SetAllowSort(s.AllowSort);
  // Tables files change the tables for every later file; a failure leaves them as they were.
  if (!s.TablesPath.empty())
    (void)tables::ParseAndUpdateJSONDefinitions(s.TablesPath, false);
  if (!s.AddTablesPath.empty())
    (void)tables::ParseAndUpdateJSONDefinitions(s.AddTablesPath, true);
  applied = std::move(want);
}

}  // namespace

std::string ErrorText(const reader::ParseError& e) {
  return e.Message();
}

Parsed ParseDocument(Context& ctx, const Document& doc) {
  Parsed p;
  p.Config = &ctx.Spaces.SettingsFor(doc.Path);
  applySettings(*p.Config);
  const std::string& name = doc.Path.empty() ? doc.URI : doc.Path;
  Result<syntax::Tree, reader::ParseError> parsed = reader::ParseAs(doc.Type, name, doc.Text);
  if (!parsed.ok()) {
    p.Error = std::move(parsed.error());
    return p;
  }
  p.Tree = std::move(parsed.value());
  if (!doc.Path.empty()) {
    wspace::FilePath fp = ctx.Spaces.Locate(doc.Path);
    syntax::File* f = p.Tree.get();
    f->WorkspaceRoot = p.Tree.arena().Str(fp.WorkspaceRoot);
    f->Pkg = p.Tree.arena().Str(fp.Pkg);
    f->Label = p.Tree.arena().Str(fp.Label);
  }
  return p;
}

Result<std::vector<warn::Finding>> Lint(Context& ctx, const Parsed& p, warn::LintMode mode,
                                        std::optional<std::string_view> printed) {
  syntax::File* f = p.Tree.get();
  std::optional<warn::FileReader> reader;
  if (!f->WorkspaceRoot.empty()) {
    std::string root(f->WorkspaceRoot);
    DocumentStore* docs = &ctx.Docs;
    reader.emplace(warn::NewFileReader([root, docs](std::string_view rel) -> Result<std::string> {
      std::string path = platform::JoinPath(root, rel);
      if (const Document* open = docs->ByPath(path))
        return open->Text;
      Result<file::Contents, file::PathError> c = file::ReadFile(path);
      if (!c.ok())
        return c.error().ToError();
      return std::move(c.value().Data);
    }));
  }
  return warn::FileWarnings(f, p.Config->Categories, printed, mode, reader ? &*reader : nullptr);
}

Json Diagnostics(Context& ctx, const Document& doc) {
  Json list = Json::array();
  const LineIndex& index = doc.Index();
  Parsed p = ParseDocument(ctx, doc);
  if (p.Error) {
    // The reader reports a syntax error at the end of the token it was read near, which the
    // range then covers; for any other error it is the character at the position, or an empty
    // range at a line's end or the end of the text.
    size_t at =
        std::min<size_t>(static_cast<size_t>(std::max(p.Error->Pos.Byte, 0)), doc.Text.size());
    size_t end = at;
    constexpr std::string_view kNear = "syntax error near ";
    std::string_view reason = p.Error->Reason;
    std::string_view token =
        reason.starts_with(kNear) ? reason.substr(kNear.size()) : std::string_view();
    if (!token.empty() && token.size() <= at &&
        std::string_view(doc.Text).substr(at - token.size(), token.size()) == token) {
      at -= token.size();
    } else if (at < doc.Text.size() && doc.Text[at] != '\n' && doc.Text[at] != '\r') {
      int units = 0;
      end = at + DecodeOne(doc.Text, at, ctx.Enc, units);
    }
    list.push_back(Json{{"range", WriteRange(index, at, end, ctx.Enc)},
                        {"severity", 1},
                        {"source", "tidyfmt"},
                        {"message", p.Error->Reason}});
  } else {
    Result<std::vector<warn::Finding>> findings = Lint(ctx, p, warn::LintModeReport, std::nullopt);
    if (findings.ok()) {
      for (const warn::Finding& w : findings.value()) {
        size_t start = static_cast<size_t>(std::max(w.Start.Byte, 0));
        size_t end = w.End.IsZero() ? start : static_cast<size_t>(std::max(w.End.Byte, 0));
        std::string url = w.URL.empty() ? warn::docURL(w.Category) : w.URL;
        list.push_back(Json{{"range", WriteRange(index, start, std::max(start, end), ctx.Enc)},
                            {"severity", 2},
                            {"code", w.Category},
                            {"codeDescription", Json{{"href", url}}},
                            {"source", "tidyfmt"},
                            {"message", w.Message}});
      }
    } else {
      list.push_back(Json{{"range", WriteRange(index, 0, 0, ctx.Enc)},
                          {"severity", 1},
                          {"source", "tidyfmt"},
                          {"message", findings.error().Message()}});
    }
  }
  return Json{{"uri", doc.URI}, {"version", doc.Version}, {"diagnostics", std::move(list)}};
}

}  // namespace quendel::lsp
