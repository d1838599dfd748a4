// The edit library's process-wide switches and the operations that find rules by name or line,
// the package declaration and exported files, and place a new rule among the statements. The
// list edits are in edit_lists.cc, the select and attribute edits in edit_selects.cc and
// edit_attrs.cc, the load edits in edit_loads.cc.
#include "edit/edit.h"

#include <charconv>
#include <string>

#include "edit/edit_internal.h"

namespace quendel::edit {

using syntax::As;
using syntax::CommentBlock;
using syntax::Ident;
using syntax::LoadStmt;

namespace {

// The process-wide switches; written once at start-up, before any thread starts.
bool shortenLabels = true;
bool deleteWithComments = true;

// Returns a new list: stmts with e inserted at index i. The file's list is rebuilt rather than
// grown in place, because shallow copies of a file may share its storage.
Slice<Expr*> insertAt(Arena& arena, const Slice<Expr*>& stmts, size_t i, Expr* e) {
  Slice<Expr*> out;
  out.reserve(arena, stmts.size() + 1);
  std::span<Expr* const> all = stmts;
  out.append(arena, all.subspan(0, i));
  out.push_back(arena, e);
  out.append(arena, all.subspan(i));
  return out;
}

// Returns the line number of a "%N" rule selector, or -1 when name is not one.
int lineSelector(std::string_view name) {
  if (name.size() < 2 || name[0] != '%')
    return -1;
  int n = 0;
  const char* first = name.data() + 1;
  const char* last = name.data() + name.size();
  if (*first < '0' || *first > '9')
    return -1;
  auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last)
    return -1;
  return n;
}

}  // namespace

void SetShortenLabels(bool on) {
  shortenLabels = on;
}
bool ShortenLabels() {
  return shortenLabels;
}
void SetDeleteWithComments(bool on) {
  deleteWithComments = on;
}
bool DeleteWithComments() {
  return deleteWithComments;
}

Rule PackageDeclaration(File* file) {
  for (Expr* stmt : file->Stmt) {
    if (syntax::IsCallOf(stmt, "package"))
      return Rule(file, static_cast<CallExpr*>(stmt));
  }
  Arena& arena = *file->arena;
  auto* id = arena.New<Ident>();
  id->Name = "package";
  auto* call = arena.New<CallExpr>();
  call->X = id;
  // The declaration follows the file's header: docstring, loads, workspace calls and comments.
  size_t i = 0;
  while (i < file->Stmt.size()) {
    Expr* stmt = file->Stmt[i];
    if (!As<StringExpr>(stmt) && !As<LoadStmt>(stmt) && !As<CommentBlock>(stmt) &&
        !syntax::IsCallOf(stmt, "workspace"))
      break;
    i++;
  }
  file->Stmt = insertAt(arena, file->Stmt, i, call);
  return Rule(file, call);
}

IndexedRule IndexOfRuleByName(const File* file, std::string_view name) {
  const int line = lineSelector(name);
  const std::string_view implicit = syntax::ImplicitRuleName(file);
  for (size_t i = 0; i < file->Stmt.size(); i++) {
    Expr* stmt = file->Stmt[i];
    auto* call = As<CallExpr>(stmt);
    if (call == nullptr) {
      if (auto* assign = As<AssignExpr>(stmt))
        call = As<CallExpr>(assign->RHS);
    }
    if (call == nullptr)
      continue;
    // The implicit name is worked out once; Rule(file, call) would walk the file per call.
    bool match = Rule(call, implicit).Name() == name;
    if (!match && line >= 0 && call->X != nullptr)
      match = syntax::SpanStart(call->X).Line == line;
    if (!match && name == "__pkg__")
      match = syntax::IsCallOf(stmt, "package");
    if (match)
      return {static_cast<int>(i), Rule(file, call)};
  }
  return {};
}

std::optional<Rule> FindRuleByName(File* file, std::string_view name) {
  if (name == "__pkg__")
    return PackageDeclaration(file);
  return IndexOfRuleByName(file, name).Rule;
}

std::optional<Rule> FindExportedFile(const File* file, std::string_view name) {
  for (const Rule& rule : syntax::Rules(file, "exports_files")) {
    if (rule.Call->List.empty())
      continue;
    if (ListFind(rule.Call->List[0], name, "") != nullptr)
      return rule;
  }
  return std::nullopt;
}

Slice<Expr*> InsertAfterLastOfSameKind(Arena& arena, const Slice<Expr*>& stmts, CallExpr* call) {
  const std::string kind = Rule(call).Kind();
  size_t at = stmts.size() + 1;  // none found yet
  if (!kind.empty()) {
    for (size_t i = 0; i < stmts.size(); i++) {
      auto* c = As<CallExpr>(stmts[i]);
      if (c != nullptr && Rule(c).Kind() == kind)
        at = i + 1;
    }
  }
  if (at > stmts.size()) {
    // No call of that kind: after the last statement that is not a comment block, so that
    // trailing comment blocks stay last.
    at = 0;
    for (size_t i = stmts.size(); i > 0; i--) {
      if (!As<CommentBlock>(stmts[i - 1])) {
        at = i;
        break;
      }
    }
  }
  return insertAt(arena, stmts, at, call);
}

}  // namespace quendel::edit
