// The checks of load statements: symbols loaded but never used or loaded twice ("load"), symbols
// loaded from a place the tables do not allow ("allowed-symbol-load-locations"), and modules
// under an internal or private directory loaded from outside its parent ("tvl-visibility").
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "labels/labels.h"
#include "loads/loads.h"
#include "syntax/quote.h"
#include "tables/tables.h"
#include "warn/nodes.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

using syntax::As;

namespace {

std::string loadMessage(const loads::LoadSymbolProblem& p, syntax::FileType type) {
  std::string_view local = p.Local->Name;
  switch (p.Problem) {
    case loads::LoadProblem::kRepeated:
      return "Symbol " + QuotedName(local) + " has already been loaded on line " +
             std::to_string(p.EarlierLine) + ". Please remove it.";
    case loads::LoadProblem::kRebound:
      return "A different symbol " + QuotedName(local) + " has already been loaded on line " +
             std::to_string(p.EarlierLine) + ". Please use a different local name.";
    case loads::LoadProblem::kUnused:
      break;
  }
  std::string message = "Loaded symbol " + QuotedName(local) +
                        " is unused. Please remove it.\nTo disable the warning, add '@unused' in "
                        "a comment.";
  // A .tvl file may load a symbol only to offer it to its own users.
  if (type == syntax::FileTypeTvl || type == syntax::FileTypeDefault) {
    const std::string l(local);
    message +=
        "\nIf you want to re-export a symbol, use the following pattern:\n\n    load(..., _" + l +
        " = " + QuotedName(p.Loaded->Name) + ", ...)\n    " + l + " = _" + l + "\n";
  }
  return message;
}

// Whether a statement is a call of the identifier visibility.
bool isVisibilityCall(const syntax::Expr* stmt) {
  auto* call = As<syntax::CallExpr>(stmt);
  if (call == nullptr)
    return false;
  auto* id = As<syntax::Ident>(call->X);
  return id != nullptr && id->Name == "visibility";
}

// Whether the file that module names, written in package pkg, declares its own visibility.
// Without a reader, or when the file cannot be read, it does not.
bool declaresVisibility(std::string_view module, std::string_view pkg, FileReader* reader) {
  if (reader == nullptr)
    return false;
  labels::Label label = labels::ParseRelative(module, pkg);
  if (!label.Repository.empty() || label.Target.empty())
    return false;
  syntax::File* loaded = reader->GetFile(label.Package, label.Target);
  if (loaded == nullptr)
    return false;
  return std::any_of(loaded->Stmt.begin(), loaded->Stmt.end(), isVisibilityCall);
}

// The part of module before its first "/internal/", "/internal:", "/private/" or "/private:";
// nullopt when it has none.
std::optional<std::string_view> restrictedPrefix(std::string_view module) {
  for (size_t at = module.find('/'); at != std::string_view::npos; at = module.find('/', at + 1)) {
    for (std::string_view word : {"internal", "private"}) {
      std::string_view rest = module.substr(at + 1);
      if (rest.starts_with(word) && rest.size() > word.size() &&
          (rest[word.size()] == '/' || rest[word.size()] == ':'))
        return module.substr(0, at);
    }
  }
  return std::nullopt;
}

// Whether the label path lies inside the package directory prefix: it is the prefix, or
// continues it with a new path component ("//lib" covers "//lib:x" and "//lib/sub/BUILD", never
// "//library/BUILD").
bool inside(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix))
    return false;
  if (path.size() == prefix.size() || prefix.empty() || prefix.back() == '/')
    return true;
  return path[prefix.size()] == '/' || path[prefix.size()] == ':';
}

}  // namespace

std::vector<LinterFinding> loadWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  // The uses are collected from the run's shared record of the file's nodes: its identifiers of
  // the loaded names, and the nodes that name types, each with its enclosing nodes.
  loads::SelectiveWalk shared =
      [&ctx](syntax::File*, std::span<const std::string_view> names,
             const std::function<void(syntax::Expr*, syntax::Stack)>& visit) {
        const NodeIndex& nodes = ctx.Nodes();
        // For each first byte, bit l is set when some name of that start is l bytes long (63:
        // longer): most identifiers are told apart from the names by this alone.
        std::array<uint64_t, 256> lengths{};
        auto lengthBit = [](std::string_view n) { return n.size() < 63 ? n.size() : 63; };
        for (std::string_view n : names) {
          if (!n.empty())
            lengths[static_cast<unsigned char>(n[0])] |= uint64_t{1} << lengthBit(n);
        }
        std::vector<syntax::Expr*> stack;
        auto visitAt = [&](uint32_t place) {
          nodes.StackOf(place, stack);
          visit(nodes.All()[place].Node, syntax::Stack(stack.data(), stack.size()));
        };
        const std::span<syntax::Expr* const> idents = nodes.OfKind(syntax::Kind::Ident);
        const std::span<const uint32_t> places = nodes.PlacesOfKind(syntax::Kind::Ident);
        for (size_t i = 0; i < idents.size(); i++) {
          std::string_view name = static_cast<syntax::Ident*>(idents[i])->Name;
          if (!name.empty() &&
              ((lengths[static_cast<unsigned char>(name[0])] >> lengthBit(name)) & 1) != 0 &&
              std::binary_search(names.begin(), names.end(), name))
            visitAt(places[i]);
        }
        for (syntax::Kind k :
             {syntax::Kind::TypedIdent, syntax::Kind::TypeAliasStmt, syntax::Kind::DefStmt}) {
          for (uint32_t place : nodes.PlacesOfKind(k))
            visitAt(place);
        }
      };
  for (const loads::LoadCleanup& c : loads::CleanLoadsVisiting(f, shared)) {
    for (size_t i = 0; i < c.Problems.size(); i++) {
      LinterFinding finding = FindingOver(c.Problems[i].Local, loadMessage(c.Problems[i], f->Type));
      // One fix for the whole load, on its first finding: the load without the symbols that go.
      if (i == 0)
        finding.Replacement.push_back({.Old = &f->Stmt[c.Index], .New = c.Cleaned});
      out.push_back(std::move(finding));
    }
  }
  return out;
}

std::vector<LinterFinding> allowedSymbolLoadLocationsWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  if (tables::AllowedSymbolLoadLocations.empty())
    return out;
  for (syntax::Expr* stmt : f->Stmt) {
    auto* load = As<syntax::LoadStmt>(stmt);
    if (load == nullptr || load->Module == nullptr)
      continue;
    for (syntax::Ident* loaded : load->From) {
      auto it = tables::AllowedSymbolLoadLocations.find(loaded->Name);
      if (it == tables::AllowedSymbolLoadLocations.end() ||
          it->second.contains(load->Module->Value))
        continue;
      std::vector<std::string> allowed(it->second.begin(), it->second.end());
      std::sort(allowed.begin(), allowed.end());
      std::string message;
      if (allowed.size() == 1) {
        message = "Symbol " + QuotedName(loaded->Name) + " must be loaded from " + allowed[0] + ".";
      } else {
        message = "Symbol " + QuotedName(loaded->Name) +
                  " must be loaded from one of the allowed locations: ";
        for (size_t i = 0; i < allowed.size(); i++)
          message += (i == 0 ? "" : ", ") + allowed[i];
        message += ".";
      }
      out.push_back(FindingOver(loaded, std::move(message)));
    }
  }
  return out;
}

std::vector<LinterFinding> tvlVisibilityWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  FileReader* reader = ctx.Reader;
  std::vector<LinterFinding> out;
  if (f->WorkspaceRoot.empty())
    return out;
  const std::string path = f->CanonicalPath();
  std::string javaPath;
  if (size_t at = path.find("/javatests/"); at != std::string::npos)
    javaPath =
        path.substr(0, at) + "/java/" + path.substr(at + std::string_view("/javatests/").size());
  for (syntax::Expr* stmt : f->Stmt) {
    auto* load = As<syntax::LoadStmt>(stmt);
    if (load == nullptr || load->Module == nullptr)
      continue;
    std::string_view module = load->Module->Value;
    // The repository part is ignored: only the path inside a repository is compared.
    if (module.starts_with("@")) {
      if (size_t at = module.find("//"); at != std::string_view::npos)
        module = module.substr(at);
    }
    std::optional<std::string_view> prefix = restrictedPrefix(module);
    if (!prefix)
      continue;
    if (inside(path, *prefix) || (!javaPath.empty() && inside(javaPath, *prefix)))
      continue;
    if (declaresVisibility(load->Module->Value, f->Pkg, reader))
      continue;
    out.push_back(FindingOver(load->Module, "Module " + syntax::quote(load->Module->Value, false) +
                                                " can only be loaded from files located inside " +
                                                syntax::quote(*prefix, false) + ", not from " +
                                                syntax::quote(path, false) + "."));
  }
  return out;
}

}  // namespace quendel::warn
