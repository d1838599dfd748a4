// Code actions: a quick fix for each fixable finding, a suppression comment for each finding, the
// fix of everything, and the load rewrites. Each edit is a set of line edits: a fix on a buffer
// that is not in canonical layout brings along the layout of the lines it changes, and of no
// others.
#include <algorithm>

#include "format/format.h"
#include "lsp/edits.h"
#include "lsp/features.h"
#include "printer/print.h"
#include "rewrite/rewrite.h"
#include "syntax/walk.h"

namespace quendel::lsp {
namespace {

// Kinds are hierarchical, with dots between the levels. A client that asks for "source" gets both
// source kinds below, so renaming a kind changes which requests select it.
constexpr std::string_view kQuickFix = "quickfix";
constexpr std::string_view kFixAll = "source.fixAll.tidyfmt";
constexpr std::string_view kOrganizeImports = "source.organizeImports";

// The actions, as named in an action's data for resolving it later.
constexpr std::string_view kActFix = "fix";
constexpr std::string_view kActDisable = "disable";
// This action and the next concern the whole document, so their data holds no category or
// position, unlike that of a fix or a suppression.
constexpr std::string_view kActFixAll = "fixAll";
constexpr std::string_view kActOrganize = "organizeImports";

// The rewrites that merge, sort and de-duplicate loads.
const std::vector<std::string>& loadRewrites() {
  static const std::vector<std::string> kNames = {"loadTop", "sameOriginLoad", "sortLoadStatements",
                                                  "loadsort"};
  return kNames;
}

// The result is an object whose "changes" has the document's URI as its one key. This form carries
// no document version, so nothing in the edit itself ties it to the text it was computed from.
Json workspaceEdit(const Document& doc, Json edits) {
  return Json{{"changes", Json{{doc.URI, std::move(edits)}}}};
}

// The edits turning the buffer into target, leaving out the changes that the printed unfixed
// file (printed) makes as well: those are layout the action does not touch.
Json editsTowards(Context& ctx, const Document& doc, const std::string& target,
                  const std::string& printed) {
  std::vector<Hunk> toTarget = LineDiff(doc.Text, target);
  std::vector<Hunk> layout = LineDiff(doc.Text, printed);
  std::vector<Hunk> kept = WithoutShared(doc.Text, target, toTarget, printed, layout);
  return TextEdits(doc.Text, doc.Index(), target, kept, ctx.Enc);
}

// A negative offset becomes 0, since converting it directly to size_t would give a huge index.
size_t byteOf(const syntax::Position& p) {
  return static_cast<size_t>(std::max(p.Byte, 0));
}

// The first line (one-based) of a statement, its comments above included, and its last.
std::pair<int, int> stmtLines(const syntax::Expr* stmt) {
  syntax::PosRange span = syntax::Span(stmt);
  int first = span.Start.Line, last = span.End.Line;
  for (const syntax::Comment& c : stmt->Comments.Before())
    first = std::min(first, c.Start.Line);
  for (const syntax::Comment& c : stmt->Comments.After())
    last = std::max(last, c.Start.Line);
  return {first, last};
}

// The edit that puts a suppression comment for category above the innermost statement holding
// the finding's first line.
Json disableEdit(Context& ctx, const Document& doc, const Parsed& p, const warn::Finding& w) {
  syntax::Expr* best = nullptr;
  std::vector<syntax::Expr*> stack;
  syntax::walkStatements(p.Tree.get(), stack, [&](syntax::Expr* x, syntax::Stack) {
    // The file itself is no candidate. If no statement holds the line, best stays null and the
    // comment goes to the top of the buffer without indentation.
    if (x->kind == syntax::Kind::File)
      return syntax::WalkControl::kContinue;
    auto [first, last] = stmtLines(x);
    // Nested statements lie within the lines of their parent, so there is no point in looking
    // inside one that misses the finding.
    if (w.Start.Line < first || w.Start.Line > last)
      return syntax::WalkControl::kStopTraversal;
    best = x;  // later statements visited are nested inside this one
    return syntax::WalkControl::kContinue;
  });
  size_t at = 0;
  std::string indent;
  if (best != nullptr) {
    syntax::Position start = syntax::SpanStart(best);
    const LineIndex& index = doc.Index();
    // Only the line of the converted position is used, so the encoding passed here has no effect
    // on the result.
    size_t line = static_cast<size_t>(index.ToPosition(byteOf(start), Encoding::kUTF8).Line);
    at = index.LineStart(line);
    // The indentation is copied from the buffer up to the statement or the first other character,
    // tabs included, so the comment lines up with the statement. The bound also keeps the loop
    // inside the buffer.
    size_t stop = std::min(byteOf(start), doc.Text.size());
    for (size_t i = at; i < stop && (doc.Text[i] == ' ' || doc.Text[i] == '\t'); ++i)
      indent.push_back(doc.Text[i]);
  }
  // Start and end are equal, so this inserts and replaces nothing. The newline at the end pushes
  // the statement down one line, leaving the comment directly above it.
  Json edit = {{"range", WriteRange(doc.Index(), at, at, ctx.Enc)},
               {"newText", indent + "# tidyfmt: disable=" + w.Category + "\n"}};
  return Json::array({edit});
}

Json diagnosticOf(Context& ctx, const Document& doc, const warn::Finding& w) {
  size_t start = byteOf(w.Start);
  // A finding without an end gets an empty range at its start, and an end before the start is
  // raised to it, so the range is never reversed.
  size_t end = w.End.IsZero() ? start : std::max(start, byteOf(w.End));
  // Severity 2 is Warning in the Language Server Protocol.
  return Json{{"range", WriteRange(doc.Index(), start, end, ctx.Enc)},
              {"severity", 2},
              {"code", w.Category},
              {"codeDescription", {{"href", w.URL.empty() ? warn::docURL(w.Category) : w.URL}}},
              {"source", "tidyfmt"},
              {"message", w.Message}};
}

// The fixed and formatted buffer.
Result<std::string> fixAllText(Context& ctx, const Document& doc) {
  Parsed p = ParseDocument(ctx, doc);
  if (p.Error)
    return Error{ErrorText(*p.Error)};
  // The returned findings are checked for an error but not read. What reaches the output is what
  // linting in fix mode changes in the tree, so formatting has to come after it.
  Result<std::vector<warn::Finding>> r = Lint(ctx, p, warn::LintModeFix, std::nullopt);
  if (!r.ok())
    return r.error();
  return format::Format(p.Tree.get());
}

// The edits of the load rewrites.
Result<Json> organizeEdits(Context& ctx, const Document& doc) {
  Parsed p = ParseDocument(ctx, doc);
  if (p.Error)
    return Error{ErrorText(*p.Error)};
  // Must be printed before the rewrite, which changes this same tree. Printed afterwards, it would
  // equal the target, and the moved loads would be taken for mere layout and dropped.
  const std::string printed = printer::FormatString(p.Tree.get());
  rewrite::Rewriter r = rewrite::CurrentRewriter();
  // Replaces the set in this local rewriter, so that organizing loads brings in no other
  // configured rewrites.
  r.RewriteSet = loadRewrites();
  r.Rewrite(p.Tree.get());
  return editsTowards(ctx, doc, printer::FormatString(p.Tree.get()), printed);
}

bool hasLoads(const Parsed& p) {
  return std::any_of(p.Tree->Stmt.begin(), p.Tree->Stmt.end(),
                     [](const syntax::Expr* s) { return syntax::Is<syntax::LoadStmt>(s); });
}

// The requested range in whole lines, both ends included; the character positions are ignored.
struct Lines {
  int64_t First = 0;  // zero-based
  int64_t Last = 0;
};

// The finding's fix applied to the printed unfixed file.
std::string withFix(const std::string& printed, const warn::Replacement& r) {
  // The offsets count bytes of the printed text, not of the buffer. They are clamped so that
  // replace neither throws nor gets a wrapped length: in a text of 10 bytes, 8 to 20 becomes 8 to
  // 10, and 8 to 3 becomes an insertion at 8.
  std::string out = printed;
  size_t start = std::min(static_cast<size_t>(std::max(r.Start, 0)), out.size());
  size_t end = std::min(std::max(static_cast<size_t>(std::max(r.End, 0)), start), out.size());
  out.replace(start, end - start, r.Content);
  return out;
}

// Finds the finding an action's data names, in a fresh lint of the document.
struct Relinted {
  Parsed P;
  std::string Printed;
  std::vector<warn::Finding> Findings;
};

// Both the offering and the resolving of actions go through here with the same lint mode, so a
// finding offered for some text can be found again by its category and start. The printed text is
// made first because the lint receives it.
Result<Relinted> relint(Context& ctx, const Document& doc) {
  Relinted out;
  out.P = ParseDocument(ctx, doc);
  if (out.P.Error)
    return Error{ErrorText(*out.P.Error)};
  out.Printed = printer::FormatString(out.P.Tree.get());
  Result<std::vector<warn::Finding>> r = Lint(ctx, out.P, warn::LintModeSuggest, out.Printed);
  if (!r.ok())
    return r.error();
  out.Findings = std::move(r.value());
  return out;
}

}  // namespace

// With ctx.ResolveActions each action carries data from which ResolveCodeAction computes the edit
// later, which spares two line diffs per fix here. Otherwise the edit is computed at once, and a
// whole-document action whose edit fails is left out without an error.
Json CodeActions(Context& ctx, const Document& doc, const Json& params) {
  Json actions = Json::array();
  const Json* only = Path(params, {"context", "only"});
  auto wants = [&](std::string_view kind) {
    // A missing filter admits every kind, while an empty array admits none, because the loop then
    // finds no match.
    if (only == nullptr || !only->is_array())
      return true;
    for (const Json& o : *only) {
      if (!o.is_string())
        continue;
      std::string k = o.get<std::string>();
      // A requested kind matches itself and the kinds below it. "source" selects
      // "source.organizeImports" because a dot follows the prefix; "source.org" does not.
      if (kind == k ||
          (kind.size() > k.size() && kind.substr(0, k.size()) == k && kind[k.size()] == '.'))
        return true;
    }
    return false;
  };
  const Json* range = Member(params, "range");
  std::optional<LspPosition> from = range ? ReadPosition(Member(*range, "start")) : std::nullopt;
  std::optional<LspPosition> to = range ? ReadPosition(Member(*range, "end")) : std::nullopt;
  Lines lines{from ? from->Line : 0, to ? to->Line : from ? from->Line : INT64_MAX};

  Result<Relinted> lint = relint(ctx, doc);
  if (!lint.ok())
    return actions;  // a buffer that does not parse has only its syntax error
  Relinted& l = lint.value();
  // The version lets resolving refuse an action made for older text. The category and start byte
  // identify the finding, which is looked up again rather than sent along.
  auto data = [&](std::string_view act, const warn::Finding* w) {
    Json d = {{"uri", doc.URI}, {"version", doc.Version}, {"action", std::string(act)}};
    if (w != nullptr) {
      d["category"] = w->Category;
      d["at"] = w->Start.Byte;
    }
    return d;
  };
  if (wants(kQuickFix)) {
    for (const warn::Finding& w : l.Findings) {
      // Findings count lines from one and the request from zero. A finding without an end covers
      // its first line.
      int64_t first = w.Start.Line - 1;
      int64_t last = std::max<int64_t>(w.End.IsZero() ? first : w.End.Line - 1, first);
      if (last < lines.First || first > lines.Last)
        continue;
      Json diag = Json::array({diagnosticOf(ctx, doc, w)});
      if (w.Replacement) {
        Json a = {{"title", "Fix: " + w.Message},
                  {"kind", kQuickFix},
                  {"diagnostics", diag},
                  {"isPreferred", true}};
        if (ctx.ResolveActions)
          a["data"] = data(kActFix, &w);
        else
          a["edit"] = workspaceEdit(
              doc, editsTowards(ctx, doc, withFix(l.Printed, *w.Replacement), l.Printed));
        actions.push_back(std::move(a));
      }
      // Suppression is offered for findings without a replacement too, and comes after the fix
      // when there is one.
      Json a = {{"title", "Disable " + w.Category + " for this statement"},
                {"kind", kQuickFix},
                {"diagnostics", diag}};
      if (ctx.ResolveActions)
        a["data"] = data(kActDisable, &w);
      else
        a["edit"] = workspaceEdit(doc, disableEdit(ctx, doc, l.P, w));
      actions.push_back(std::move(a));
    }
  }
  // Neither the requested lines nor the number of findings matters here, since formatting alone
  // may change the buffer.
  if (wants(kFixAll)) {
    Json a = {{"title", "Fix all tidyfmt findings and format"}, {"kind", kFixAll}};
    if (ctx.ResolveActions) {
      a["data"] = data(kActFixAll, nullptr);
      actions.push_back(std::move(a));
    } else if (Result<std::string> text = fixAllText(ctx, doc); text.ok()) {
      // The plain diff is used instead of editsTowards because here the layout changes are part of
      // the action.
      a["edit"] = workspaceEdit(doc, TextEdits(doc.Text, doc.Index(), text.value(),
                                               LineDiff(doc.Text, text.value()), ctx.Enc));
      actions.push_back(std::move(a));
    }
  }
  if (wants(kOrganizeImports) && hasLoads(l.P)) {
    Json a = {{"title", "Organize loads"}, {"kind", kOrganizeImports}};
    if (ctx.ResolveActions) {
      a["data"] = data(kActOrganize, nullptr);
      actions.push_back(std::move(a));
    } else if (Result<Json> edits = organizeEdits(ctx, doc); edits.ok()) {
      a["edit"] = workspaceEdit(doc, std::move(edits.value()));
      actions.push_back(std::move(a));
    }
  }
  return actions;
}

Result<Json> ResolveCodeAction(Context& ctx, const Json& action) {
  const Json* d = Member(action, "data");
  if (d == nullptr)
    return action;  // nothing to resolve
  std::optional<std::string> uri = StringMember(*d, "uri");
  std::optional<std::string> act = StringMember(*d, "action");
  Document* doc = uri ? ctx.Docs.Get(*uri) : nullptr;
  if (doc == nullptr || !act)
    return Error{"the action's document is not open"};
  // The start byte in the data is meaningful only for the text it was taken from, so any other
  // version is refused before the findings are searched.
  if (IntMember(*d, "version") != doc->Version)
    return Error{"the document has changed since the action was offered"};
  // The client's action is returned with its other members intact; the edit takes the place of the
  // data.
  Json out = action;
  out.erase("data");
  if (*act == kActFixAll) {
    Result<std::string> text = fixAllText(ctx, *doc);
    if (!text.ok())
      return text.error();
    out["edit"] = workspaceEdit(*doc, TextEdits(doc->Text, doc->Index(), text.value(),
                                                LineDiff(doc->Text, text.value()), ctx.Enc));
    return out;
  }
  if (*act == kActOrganize) {
    Result<Json> edits = organizeEdits(ctx, *doc);
    if (!edits.ok())
      return edits.error();
    out["edit"] = workspaceEdit(*doc, std::move(edits.value()));
    return out;
  }
  std::optional<std::string> category = StringMember(*d, "category");
  std::optional<int64_t> at = IntMember(*d, "at");
  Result<Relinted> lint = relint(ctx, *doc);
  if (!lint.ok())
    return lint.error();
  for (const warn::Finding& w : lint->Findings) {
    // Data without a category or position matches no finding, because an empty optional differs
    // from every value.
    if (w.Category != category || w.Start.Byte != at)
      continue;
    if (*act == kActDisable) {
      out["edit"] = workspaceEdit(*doc, disableEdit(ctx, *doc, lint->P, w));
      return out;
    }
    // A matching finding without a replacement does not end the search, as a later one with the
    // same category and start may have one. If none does, the error below is returned.
    if (*act == kActFix && w.Replacement) {
      out["edit"] = workspaceEdit(
          *doc, editsTowards(ctx, *doc, withFix(lint->Printed, *w.Replacement), lint->Printed));
      return out;
    }
  }
  return Error{"the finding of the action is gone"};
}

}  // namespace quendel::lsp
