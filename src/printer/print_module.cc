// Statement grouping: whether the printer writes an empty line between two consecutive
// statements. Comments and "load" runs decide first; module files then keep together runs of
// dependency declarations of the same kind, a dependency followed by its override, the statements
// that set up and use one module extension, and runs of "include" calls; the top level of
// declarative files otherwise always separates statements, and elsewhere the source's empty
// lines are kept (collapsed to one).
#include <string_view>

#include "printer/print_internal.h"
#include "tables/tables.h"

namespace quendel::printer {

using syntax::As;
using syntax::AssignExpr;
using syntax::CallExpr;
using syntax::CommentBlock;
using syntax::Comments;
using syntax::DefStmt;
using syntax::DotExpr;
using syntax::End;
using syntax::Expr;
using syntax::FileTypeModule;
using syntax::Ident;
using syntax::Is;
using syntax::LoadStmt;
using syntax::Span;
using syntax::StringExpr;

namespace {

// Returns the call when e is a call whose callee is the identifier name, else null.
const CallExpr* callOf(const Expr* e, std::string_view name) {
  const CallExpr* c = As<CallExpr>(e);
  if (c == nullptr)
    return nullptr;
  const Ident* id = As<Ident>(c->X);
  if (id == nullptr || id->Name != name)
    return nullptr;
  return c;
}

// Returns the value of the first argument written name = value, or null.
const Expr* argument(const CallExpr* c, std::string_view name) {
  for (const Expr* arg : c->List) {
    const AssignExpr* a = As<AssignExpr>(arg);
    if (a == nullptr)
      continue;
    const Ident* id = As<Ident>(a->LHS);
    if (id != nullptr && id->Name == name)
      return a->RHS;
  }
  return nullptr;
}

// A dependency is a development one when dev_dependency is given and its value is not an
// identifier other than True.
bool isDevDependency(const CallExpr* c) {
  const Expr* v = argument(c, "dev_dependency");
  if (v == nullptr)
    return false;
  const Ident* id = As<Ident>(v);
  return id == nullptr || id->Name == "True";
}

bool areTovelDepsOfSameType(const Expr* first, const Expr* next) {
  const CallExpr* a = callOf(first, "tovel_dep");
  const CallExpr* b = callOf(next, "tovel_dep");
  return a != nullptr && b != nullptr && isDevDependency(a) == isDevDependency(b);
}

bool isTovelDepWithOverride(const Expr* first, const Expr* next) {
  const CallExpr* dep = callOf(first, "tovel_dep");
  if (dep == nullptr)
    return false;
  const CallExpr* ov = As<CallExpr>(next);
  if (ov == nullptr)
    return false;
  const Ident* callee = As<Ident>(ov->X);
  if (callee == nullptr || !tables::Lookup(tables::IsModuleOverride, callee->Name))
    return false;
  const StringExpr* name = As<StringExpr>(argument(dep, "name"));
  const StringExpr* moduleName = As<StringExpr>(argument(ov, "module_name"));
  return name != nullptr && moduleName != nullptr && name->Value == moduleName->Value;
}

struct ProxyUse {
  std::string_view name;
  bool isUseRepo = false;
};

ProxyUse usedModuleExtensionProxy(const Expr* stmt) {
  if (const CallExpr* c = callOf(stmt, "use_repo")) {
    if (!c->List.empty()) {
      if (const Ident* id = As<Ident>(c->List[0]))
        return {id->Name, true};
    }
    return {{}, true};
  }
  if (const CallExpr* c = As<CallExpr>(stmt)) {
    if (const DotExpr* d = As<DotExpr>(c->X)) {
      if (const Ident* id = As<Ident>(d->X))
        return {id->Name, false};
    }
    return {};
  }
  if (const AssignExpr* a = As<AssignExpr>(stmt)) {
    const Ident* target = a->LHSIdent();
    if (target != nullptr && callOf(a->RHS, "use_extension") != nullptr) {
      return {target->Name, false};
    }
  }
  return {};
}

// The proxy's creation and tag calls and the "use_repo" calls naming it form one group; a
// "use_repo" call followed by another kind of statement about the proxy starts a new one.
bool useSameModuleExtensionProxy(const Expr* first, const Expr* next) {
  ProxyUse a = usedModuleExtensionProxy(first);
  if (a.name.empty())
    return false;
  ProxyUse b = usedModuleExtensionProxy(next);
  return a.name == b.name && (!a.isUseRepo || b.isUseRepo);
}

}  // namespace

bool Printer::compactStmt(const Expr* first, const Expr* next) const {
  if (!next->Comments.Before().empty() || !first->Comments.After().empty())
    return false;
  const bool firstLoad = Is<LoadStmt>(first);
  const bool nextLoad = Is<LoadStmt>(next);
  if (firstLoad && nextLoad)
    return true;
  if (firstLoad || nextLoad)
    return false;
  if (fileType_ == FileTypeModule) {
    if (areTovelDepsOfSameType(first, next) || isTovelDepWithOverride(first, next) ||
        useSameModuleExtensionProxy(first, next)) {
      return true;
    }
    if (callOf(first, "include") != nullptr && callOf(next, "include") != nullptr)
      return true;
  }
  if (Is<CommentBlock>(first) || Is<CommentBlock>(next))
    return false;
  if (level_ == 0 && IsDeclarative(fileType_))
    return false;
  if (Is<DefStmt>(first) || Is<DefStmt>(next))
    return false;
  // Elsewhere the source decides: no empty line when next starts at most one line after first.
  return Span(next).Start.Line - Span(first).End.Line <= 1;
}

}  // namespace quendel::printer
