// Navigation: where a label, a load's module or a name leads (definition), what a file defines
// (document symbols), and what a label, a function or a suppressed category is (hover). Labels
// are resolved within the document's workspace: the package's build file holds the rule of that
// name, else the package directory holds the file of that name.
#include <algorithm>

#include "file/file.h"
#include "labels/labels.h"
#include "lsp/features.h"
#include "lsp/summaries.h"
#include "platform/fs.h"
#include "reader/parse.h"
#include "syntax/rule.h"
#include "syntax/walk.h"

namespace quendel::lsp {
namespace {

// SymbolKind values.
constexpr int kSymbolFunction = 12;
constexpr int kSymbolVariable = 13;
constexpr int kSymbolObject = 19;

// The build file names of a package, in the order the build tool looks for them.
constexpr std::string_view kBuildFileNames[] = {"BUILD.tovel", "BUILD"};

// A negative offset becomes 0; cast directly to size_t it would turn into a huge one.
size_t byteOf(const syntax::Position& p) {
  return static_cast<size_t>(std::max(p.Byte, 0));
}

// The node under the cursor: the innermost string or name holding the offset, and the load
// statement it belongs to, if any.
struct Target {
  // At most one of Str and Id is set, and both stay null when the offset is on neither a string
  // nor a name.
  syntax::StringExpr* Str = nullptr;
  syntax::Ident* Id = nullptr;
  syntax::LoadStmt* Load = nullptr;
};

// Walks the whole file and lets each match overwrite the one before, so the last match visited
// wins. Load is set only when the node's direct parent on the stack is a load statement.
Target targetAt(syntax::File* f, size_t off) {
  Target t;
  syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack stack) {
    syntax::LoadStmt* load = stack.empty() ? nullptr : syntax::As<syntax::LoadStmt>(stack.back());
    if (auto* s = syntax::As<syntax::StringExpr>(x)) {
      // The end is exclusive: a string over bytes 10 to 15 matches offsets 10 to 14, not the
      // offset just behind its closing quote.
      if (byteOf(s->Start) <= off && off < byteOf(s->End)) {
        t = {s, nullptr, load};
      }
    } else if (auto* id = syntax::As<syntax::Ident>(x)) {
      // The end of a name follows from its length: "deps" starting at byte 20 matches offsets 20
      // to 23.
      size_t start = byteOf(id->NamePos);
      if (start <= off && off < start + id->Name.size())
        t = {nullptr, id, load};
    }
  });
  return t;
}

// Another file of the workspace (or the document itself), read from its open buffer first.
struct Other {
  std::string Path;
  std::string Text;
  syntax::Tree Tree;
  std::unique_ptr<LineIndex> Index;
};

// Returns null when the file cannot be read; a file that does not parse has an empty tree.
std::shared_ptr<Other> readOther(Context& ctx, const std::string& path) {
  auto o = std::make_shared<Other>();
  o->Path = path;
  if (const Document* open = ctx.Docs.ByPath(path)) {
    o->Text = open->Text;
  } else {
    if (!platform::IsRegularFile(path))
      return nullptr;
    Result<file::Contents, file::PathError> c = file::ReadFile(path);
    if (!c.ok())
      return nullptr;
    o->Text = std::move(c.value().Data);
  }
  Result<syntax::Tree, reader::ParseError> parsed = reader::Parse(path, o->Text);
  if (parsed.ok())
    o->Tree = std::move(parsed.value());
  // Built even when the parse failed, so callers may use Index of any Other they get without a
  // null check.
  o->Index = std::make_unique<LineIndex>(o->Text);
  return o;
}

// A document open in the editor counts as existing even when it has not been saved to disk yet.
bool exists(Context& ctx, const std::string& path) {
  return ctx.Docs.ByPath(path) != nullptr || platform::IsRegularFile(path);
}

// A null index means that no span is known: start and end are then ignored and the location is the
// very top of the file.
Json location(Context& ctx, const std::string& path, const LineIndex* index, size_t start,
              size_t end) {
  Json range = index != nullptr
                   ? WriteRange(*index, start, end, ctx.Enc)
                   : Json{{"start", WritePosition({0, 0})}, {"end", WritePosition({0, 0})}};
  return Json{{"uri", PathToURI(path)}, {"range", range}};
}

// The workspace's own repository name: the module's name in MODULE.tovel, else the workspace's
// in WORKSPACE; empty when neither names one.
std::string ownRepository(Context& ctx, const std::string& root) {
  const std::pair<std::string_view, std::string_view> sources[] = {{"MODULE.tovel", "module"},
                                                                   {"WORKSPACE", "workspace"}};
  for (const auto& [file, kind] : sources) {
    std::shared_ptr<Other> o = readOther(ctx, platform::JoinPath(root, file));
    // A file that is absent or does not parse is passed over, so WORKSPACE can still supply the
    // name when MODULE.tovel cannot.
    if (!o || !o->Tree)
      continue;
    for (const syntax::Rule& r : syntax::Rules(o->Tree.get(), kind)) {
      std::string_view name = r.AttrString("name");
      if (!name.empty())
        return std::string(name);
    }
  }
  return "";
}

// Where a label written in the file leads.
struct Resolved {
  std::string Path;             // the build file holding the rule, or the file named
  std::shared_ptr<Other> File;  // the build file, when a rule was found
  std::optional<syntax::Rule> Rule;
};

// Tries the rule first and the plain file second. For package lib and target util it looks for a
// rule util in lib/BUILD.tovel or lib/BUILD, then for the file lib/util. Gives nothing when the
// document is in no workspace, the text is empty, or neither is found.
std::optional<Resolved> resolveLabel(Context& ctx, const syntax::File* f, std::string_view text) {
  if (f->WorkspaceRoot.empty() || text.empty())
    return std::nullopt;
  labels::Label l = labels::ParseRelative(text, f->Pkg);
  const std::string root(f->WorkspaceRoot);
  // The workspace's own name is looked up only for labels that name a repository, which spares the
  // others reading and parsing the module files.
  if (!l.Repository.empty() && l.Repository != ownRepository(ctx, root))
    return std::nullopt;  // another repository's files are not in this workspace
  const std::string dir = l.Package.empty() ? root : platform::JoinPath(root, l.Package);
  for (std::string_view name : kBuildFileNames) {
    std::string build = platform::JoinPath(dir, name);
    std::shared_ptr<Other> o = readOther(ctx, build);
    if (!o || !o->Tree)
      continue;
    // The result holds on to the file as well as the rule, because the rule refers to nodes of
    // that file's tree.
    if (std::optional<syntax::Rule> r = syntax::RuleNamed(o->Tree.get(), l.Target))
      return Resolved{build, o, r};
    // The first build file that parses decides. If BUILD.tovel parses but lacks the rule, BUILD is
    // not consulted; only an unreadable or unparsable BUILD.tovel leads on to it.
    break;
  }
  std::string source = platform::JoinPath(dir, l.Target);
  if (exists(ctx, source))
    return Resolved{source, nullptr, std::nullopt};
  return std::nullopt;
}

// A top-level definition of name in a file: its def, else its last assignment.
syntax::Expr* definitionIn(const syntax::File* f, std::string_view name) {
  // A def returns at once, even when an assignment to the same name came earlier. Assignments keep
  // overwriting found, so of x = 1 and x = 2 the second is returned.
  syntax::Expr* found = nullptr;
  for (syntax::Expr* s : f->Stmt) {
    if (auto* d = syntax::As<syntax::DefStmt>(s); d != nullptr && d->Name == name)
      return d;
    if (auto* a = syntax::As<syntax::AssignExpr>(s)) {
      if (syntax::Ident* id = a->LHSIdent(); id != nullptr && id->Name == name)
        found = a;
    }
  }
  return found;
}

// The load of the file that brings name in, with the name it has in the loaded file.
std::optional<std::pair<syntax::LoadStmt*, std::string_view>> loadOf(const syntax::File* f,
                                                                     std::string_view name) {
  for (syntax::Expr* s : f->Stmt) {
    auto* l = syntax::As<syntax::LoadStmt>(s);
    if (l == nullptr)
      continue;
    // To and From run in parallel: To[k] is the name used in this file, From[k] the name in the
    // loaded one. For y = "x" a search for y returns x.
    for (size_t k = 0; k < l->To.size() && k < l->From.size(); ++k) {
      if (l->To[k]->Name == name)
        return std::make_pair(l, l->From[k]->Name);
    }
  }
  return std::nullopt;
}

// Only builds the path and does not look at the disk. Callers find out whether the file is there,
// through exists or readOther.
std::optional<std::string> modulePath(const syntax::File* f, const syntax::LoadStmt* l) {
  if (f->WorkspaceRoot.empty() || l->Module == nullptr)
    return std::nullopt;
  labels::Label lbl = labels::ParseRelative(l->Module->Value, f->Pkg);
  std::string root(f->WorkspaceRoot);
  std::string dir = lbl.Package.empty() ? root : platform::JoinPath(root, lbl.Package);
  return platform::JoinPath(dir, lbl.Target);
}

// A definition found for a name: the file it is in and the node.
struct Found {
  std::string Path;
  // Index and Text point into either the open document or Holder, so a Found must not outlive the
  // document it was made from.
  const LineIndex* Index = nullptr;
  std::string_view Text;
  // Null when the file was found but no definition in it, for example because it does not parse.
  syntax::Expr* Node = nullptr;
  std::shared_ptr<Other> Holder;  // keeps another file's tree alive
};

// Needs t.Id to be set. For a local definition the returned node belongs to p's tree, so p must
// stay alive while the result is used.
std::optional<Found> defineName(Context& ctx, const Document& doc, const Parsed& p,
                                const Target& t) {
  syntax::File* f = p.Tree.get();
  std::string_view name = t.Id->Name;
  syntax::LoadStmt* load = t.Load;
  std::string_view remote = name;
  if (load == nullptr) {
    // A definition in the file itself takes precedence over a load that brings in the same name.
    if (syntax::Expr* local = definitionIn(f, name))
      return Found{doc.Path, &doc.Index(), doc.Text, local, nullptr};
    std::optional<std::pair<syntax::LoadStmt*, std::string_view>> via = loadOf(f, name);
    if (!via)
      return std::nullopt;
    load = via->first;
    remote = via->second;
  } else {
    // The cursor is inside the load itself. Nodes are compared by address, so either side of y =
    // "x" leads to x in the loaded file.
    for (size_t k = 0; k < load->To.size() && k < load->From.size(); ++k) {
      if (load->To[k] == t.Id || load->From[k] == t.Id)
        remote = load->From[k]->Name;
    }
  }
  std::optional<std::string> path = modulePath(f, load);
  if (!path)
    return std::nullopt;
  std::shared_ptr<Other> o = readOther(ctx, *path);
  if (!o)
    return std::nullopt;
  // A missing node is still a result: Definition then opens the file at its top, while Hover shows
  // nothing.
  syntax::Expr* node = o->Tree ? definitionIn(o->Tree.get(), remote) : nullptr;
  return Found{*path, o->Index.get(), o->Text, node, o};
}

Json nodeLocation(Context& ctx, const std::string& path, const LineIndex& index,
                  const syntax::Expr* node) {
  syntax::PosRange span = syntax::Span(node);
  return location(ctx, path, &index, byteOf(span.Start), byteOf(span.End));
}

// The header of a def as written, without its colon: "def f(a, b = 1)".
std::string signature(std::string_view text, const syntax::DefStmt* d) {
  // The offsets are clamped to the text so that substr cannot throw, and a header without an end
  // gives an empty string. The loop then strips the colon and spaces, turning "def f(a):" into
  // "def f(a)".
  syntax::PosRange header = syntax::HeaderSpan(d);
  size_t start = std::min(byteOf(header.Start), text.size());
  size_t end = header.End.IsZero() ? start : std::min(byteOf(header.End), text.size());
  std::string s(text.substr(start, end - start));
  while (!s.empty() && (s.back() == ':' || s.back() == ' '))
    s.pop_back();
  return s;
}

// The docstring is the first statement of the body if that is a string literal; otherwise the
// result is empty.
std::string docstring(const syntax::DefStmt* d) {
  if (d->Function.Body.empty())
    return "";
  if (auto* s = syntax::As<syntax::StringExpr>(d->Function.Body[0]))
    return std::string(s->Value);
  return "";
}

Json hoverText(Context& ctx, std::string text) {
  return Json{{"contents",
               {{"kind", ctx.Markdown ? "markdown" : "plaintext"}, {"value", std::move(text)}}}};
}

std::string code(Context& ctx, std::string_view text) {
  return ctx.Markdown ? "```\n" + std::string(text) + "\n```" : std::string(text);
}

// The category named in a suppression comment under the cursor.
std::optional<std::string> categoryAt(const Document& doc, size_t off) {
  const LineIndex& index = doc.Index();
  size_t line = static_cast<size_t>(index.ToPosition(off, Encoding::kUTF8).Line);
  std::string_view text = std::string_view(doc.Text).substr(
      index.LineStart(line), index.LineContentEnd(line) - index.LineStart(line));
  size_t hash = text.find('#');
  size_t col = off - index.LineStart(line);
  if (hash == std::string_view::npos || col < hash)
    return std::nullopt;
  std::string lower;
  // Lowercasing only ASCII letters keeps each byte in its place, so columns of the original line
  // are valid in the copy.
  for (char c : text)
    lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (lower.find("tidyfmt: disable=", hash) == std::string::npos &&
      lower.find("ruleedit: disable=", hash) == std::string::npos)
    return std::nullopt;
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  // Grows the word from the cursor in both directions. In "# tidyfmt: disable=load" a cursor at
  // column 21 gives b = 19 and e = 23, hence "load"; column 23, just behind the word, gives the
  // same.
  size_t b = col, e = col;
  while (b > hash && word(lower[b - 1]))
    --b;
  while (e < lower.size() && word(lower[e]))
    ++e;
  if (b == e)
    return std::nullopt;
  std::string name = lower.substr(b, e - b);
  // Other words of the comment, such as "disable" itself, get this far too. They are dropped here
  // unless a check has that name.
  if (warn::Checks().Find(name) == nullptr)
    return std::nullopt;
  return name;
}

// The node must come from this document, since its offsets are converted with the document's own
// line index. Clients without hierarchical symbols get the flat form, which leaves out the detail
// and the selection range.
Json symbol(Context& ctx, const Document& doc, std::string name, std::string detail, int kind,
            const syntax::Expr* node, const syntax::Expr* nameNode) {
  syntax::PosRange span = syntax::Span(node);
  // Without a name node the selection covers the whole symbol.
  syntax::PosRange sel = nameNode != nullptr ? syntax::Span(nameNode) : span;
  if (ctx.HierarchicalSymbols) {
    return Json{
        {"name", std::move(name)},
        {"detail", std::move(detail)},
        {"kind", kind},
        {"range", WriteRange(doc.Index(), byteOf(span.Start), byteOf(span.End), ctx.Enc)},
        {"selectionRange", WriteRange(doc.Index(), byteOf(sel.Start), byteOf(sel.End), ctx.Enc)}};
  }
  return Json{
      {"name", std::move(name)},
      {"kind", kind},
      {"location",
       {{"uri", doc.URI},
        {"range", WriteRange(doc.Index(), byteOf(span.Start), byteOf(span.End), ctx.Enc)}}}};
}

}  // namespace

Json Definition(Context& ctx, const Document& doc, LspPosition pos) {
  Parsed p = ParseDocument(ctx, doc);
  if (p.Error)
    return nullptr;
  syntax::File* f = p.Tree.get();
  Target t = targetAt(f, doc.Index().ToByte(pos, ctx.Enc));
  if (t.Str != nullptr) {
    // On a load's module string the target is the file as a whole, so this opens its top instead
    // of looking for a rule.
    if (t.Load != nullptr && t.Load->Module == t.Str) {
      std::optional<std::string> path = modulePath(f, t.Load);
      if (!path || !exists(ctx, *path))
        return nullptr;
      return location(ctx, *path, nullptr, 0, 0);
    }
    // Any other string is tried as a label; one that leads to no rule or file gives null.
    std::optional<Resolved> r = resolveLabel(ctx, f, t.Str->Value);
    if (!r)
      return nullptr;
    // File is set whenever Rule is, so the index can be dereferenced here.
    if (r->Rule)
      return nodeLocation(ctx, r->Path, *r->File->Index, r->Rule->Call);
    return location(ctx, r->Path, nullptr, 0, 0);
  }
  if (t.Id != nullptr) {
    std::optional<Found> d = defineName(ctx, doc, p, t);
    if (!d)
      return nullptr;
    if (d->Node == nullptr)
      return location(ctx, d->Path, nullptr, 0, 0);
    return nodeLocation(ctx, d->Path, *d->Index, d->Node);
  }
  return nullptr;
}

Json DocumentSymbols(Context& ctx, const Document& doc) {
  Json out = Json::array();
  Parsed p = ParseDocument(ctx, doc);
  if (p.Error)
    return out;
  syntax::File* f = p.Tree.get();
  for (syntax::Expr* s : f->Stmt) {
    if (auto* call = syntax::As<syntax::CallExpr>(s)) {
      syntax::Rule r(f, call);
      std::string kind = r.Kind();
      std::string name(r.Name());
      syntax::Expr* nameNode = r.Attr("name");
      // Every top-level call is listed. One with a name shows it, with the kind as detail; one
      // without shows its kind as the name, and the selection falls back to the called expression.
      out.push_back(symbol(ctx, doc, name.empty() ? kind : name, kind, kSymbolObject, call,
                           nameNode != nullptr ? nameNode : call->X));
    } else if (auto* d = syntax::As<syntax::DefStmt>(s)) {
      out.push_back(symbol(ctx, doc, std::string(d->Name), signature(doc.Text, d), kSymbolFunction,
                           d, nullptr));
    } else if (auto* a = syntax::As<syntax::AssignExpr>(s)) {
      // Assignments whose left side is not a single name have no identifier to show and are left
      // out.
      if (syntax::Ident* id = a->LHSIdent())
        out.push_back(symbol(ctx, doc, std::string(id->Name), "", kSymbolVariable, a, id));
    }
  }
  return out;
}

Json Hover(Context& ctx, const Document& doc, LspPosition pos) {
  const size_t off = doc.Index().ToByte(pos, ctx.Enc);
  // Checked before parsing, because suppressions are in comments and should be explained even
  // while the file has a syntax error.
  if (std::optional<std::string> category = categoryAt(doc, off)) {
    std::string_view summary = CategorySummary(*category);
    return hoverText(
        ctx, *category + ": " + (summary.empty() ? warn::docURL(*category) : std::string(summary)));
  }
  Parsed p = ParseDocument(ctx, doc);
  if (p.Error)
    return nullptr;
  syntax::File* f = p.Tree.get();
  Target t = targetAt(f, off);
  // A load's module string is excluded here. As Id is null for it, it falls through to the null at
  // the end.
  if (t.Str != nullptr && !(t.Load != nullptr && t.Load->Module == t.Str)) {
    std::optional<Resolved> r = resolveLabel(ctx, f, t.Str->Value);
    if (!r)
      return nullptr;
    if (!r->Rule)
      return hoverText(ctx, "file " + r->Path);
    syntax::PosRange span = syntax::Span(r->Rule->Call);
    // The line is written as the syntax tree counts it, from one, unlike the zero-based lines of
    // protocol positions.
    return hoverText(
        ctx, code(ctx, r->Rule->Kind() + "(name = \"" + std::string(r->Rule->Name()) + "\")") +
                 "\n\n" + r->Path + ":" + std::to_string(span.Start.Line));
  }
  if (t.Id != nullptr) {
    std::optional<Found> d = defineName(ctx, doc, p, t);
    if (!d || d->Node == nullptr)
      return nullptr;
    if (auto* def = syntax::As<syntax::DefStmt>(d->Node)) {
      std::string text = code(ctx, signature(d->Text, def));
      std::string docs = docstring(def);
      if (!docs.empty())
        text += "\n\n" + docs;
      return hoverText(ctx, text);
    }
    // What is left is an assignment, shown as written but cut to 400 bytes so that a long list
    // does not fill the hover. The offsets are clamped first, which keeps substr within the text.
    syntax::PosRange span = syntax::Span(d->Node);
    size_t start = std::min(byteOf(span.Start), d->Text.size());
    size_t end = std::min(byteOf(span.End), d->Text.size());
    return hoverText(ctx, code(ctx, d->Text.substr(start, std::min<size_t>(end - start, 400))));
  }
  return nullptr;
}

}  // namespace quendel::lsp
