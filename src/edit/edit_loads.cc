// Load edits: adding symbols to a file's load statements and replacing where a symbol is loaded
// from. A symbol is a pair of a local name and the name loaded from the module; a new symbol goes
// into the last existing load of its module when there is one, else into a new one-line load
// placed after the file's header. The order of symbols inside a load is left to the formatter,
// whose load rewrites sort them.
#include <algorithm>
#include <string>

#include "edit/edit.h"
#include "edit/edit_internal.h"

namespace quendel::edit {

using syntax::As;
using syntax::CommentBlock;
using syntax::Ident;
using syntax::LoadStmt;

namespace {

bool binds(const LoadStmt* load, std::string_view local) {
  return std::any_of(load->To.begin(), load->To.end(),
                     [&](const Ident* id) { return id->Name == local; });
}

bool isWorkspaceCall(const Expr* e) {
  const auto* call = As<CallExpr>(e);
  if (call == nullptr)
    return false;
  const auto* id = As<Ident>(call->X);
  return id != nullptr && id->Name == "workspace";
}

}  // namespace

bool appendLoad(Arena& arena, Slice<Expr*>& stmts, std::string_view module,
                std::span<const std::string> from, std::span<const std::string> to) {
  std::vector<size_t> pending;  // indexes of the pairs no load of the module binds yet
  for (size_t i = 0; i < to.size() && i < from.size(); i++)
    pending.push_back(i);
  LoadStmt* last = nullptr;
  for (Expr* stmt : stmts) {
    auto* load = As<LoadStmt>(stmt);
    if (load == nullptr || load->Module == nullptr || load->Module->Value != module)
      continue;
    std::erase_if(pending, [&](size_t i) { return binds(load, to[i]); });
    last = load;
  }
  if (last == nullptr)
    return false;
  Slice<Ident*> newFrom = last->From.Clone(arena);
  Slice<Ident*> newTo = last->To.Clone(arena);
  for (size_t i : pending) {
    newFrom.push_back(arena, syntax::NewIdent(arena, {}, arena.Str(from[i])));
    newTo.push_back(arena, syntax::NewIdent(arena, {}, arena.Str(to[i])));
  }
  last->From = newFrom;
  last->To = newTo;
  return true;
}

Slice<Expr*> InsertLoad(Arena& arena, const Slice<Expr*>& stmts, std::string_view module,
                        std::span<const std::string> from, std::span<const std::string> to) {
  Slice<Expr*> out = stmts;
  if (appendLoad(arena, out, module, from, to))
    return out;
  auto* load = arena.New<LoadStmt>();
  auto* mod = arena.New<StringExpr>();
  mod->Value = arena.Str(module);
  load->Module = mod;
  for (size_t i = 0; i < to.size() && i < from.size(); i++) {
    load->From.push_back(arena, syntax::NewIdent(arena, {}, arena.Str(from[i])));
    load->To.push_back(arena, syntax::NewIdent(arena, {}, arena.Str(to[i])));
  }
  load->ForceCompact = true;
  // The file's header stays first: leading comment blocks, workspace calls and the docstring,
  // the string literal that is the first statement other than comment blocks.
  size_t at = 0;
  bool sawCode = false;
  for (; at < stmts.size(); at++) {
    Expr* stmt = stmts[at];
    if (As<CommentBlock>(stmt))
      continue;
    if (isWorkspaceCall(stmt) || (!sawCode && As<StringExpr>(stmt))) {
      sawCode = true;
      continue;
    }
    break;
  }
  Slice<Expr*> result;
  result.reserve(arena, stmts.size() + 1);
  std::span<Expr* const> all = stmts;
  result.append(arena, all.subspan(0, at));
  result.push_back(arena, load);
  result.append(arena, all.subspan(at));
  return result;
}

Slice<Expr*> ReplaceLoad(Arena& arena, const Slice<Expr*>& stmts, std::string_view module,
                         std::span<const std::string> from, std::span<const std::string> to) {
  auto replaced = [&](std::string_view local) {
    return std::find(to.begin(), to.end(), local) != to.end();
  };
  Slice<Expr*> kept;
  kept.reserve(arena, stmts.size());
  for (Expr* stmt : stmts) {
    if (auto* load = As<LoadStmt>(stmt)) {
      Slice<Ident*> newFrom;
      Slice<Ident*> newTo;
      for (size_t i = 0; i < load->To.size(); i++) {
        if (replaced(load->To[i]->Name))
          continue;
        newFrom.push_back(arena, load->From[i]);
        newTo.push_back(arena, load->To[i]);
      }
      if (newTo.empty() && !load->To.empty())
        continue;  // every symbol of the load is loaded elsewhere now
      load->From = newFrom;
      load->To = newTo;
    }
    kept.push_back(arena, stmt);
  }
  return InsertLoad(arena, kept, module, from, to);
}

}  // namespace quendel::edit
