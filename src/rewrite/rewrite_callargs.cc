// Call-argument ordering: "callsort" orders the trailing named arguments of every call by their
// priority in the NamePriority table and then by name, so that a rule reads name first, sources
// next and dependencies last; "reorderarguments" puts arguments in the order positional, named,
// *args, **kwargs, keeping the relative order within each class.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/rewrite_internal.h"
#include "syntax/rule.h"
#include "tables/tables.h"

namespace quendel::rewrite {

using syntax::As;
using syntax::AssignExpr;
using syntax::CallExpr;
using syntax::Expr;
using syntax::File;
using syntax::Ident;
using syntax::Is;
using syntax::Slice;
using syntax::Stack;
using syntax::UnaryExpr;

namespace {

// One argument of the trailing block being sorted.
struct namedArg {
  int64_t priority = 0;
  std::string_view name;
  size_t index = 0;
  Expr* expr = nullptr;
};

bool namedLess(const namedArg& a, const namedArg& b) {
  if (a.priority != b.priority)
    return a.priority < b.priority;
  if (a.name != b.name)
    return a.name < b.name;
  return a.index < b.index;
}

// Returns the plain, non-empty name an argument assigns to, or "".
std::string_view argName(const Expr* arg) {
  auto* as = As<AssignExpr>(arg);
  if (as == nullptr)
    return {};
  auto* id = As<Ident>(as->LHS);
  return id == nullptr ? std::string_view() : id->Name;
}

// Whether the order of c's arguments may change: the two arguments of the forms cast(type,
// value) and isinstance(value, type) are told apart by their place, and the grammar reads a type
// only in its own place, so those calls keep the order they were written in.
bool plainCall(const CallExpr* c) {
  return c->CallExprKind == syntax::CallPlain;
}

int argClass(const Expr* arg) {
  if (Is<AssignExpr>(arg))
    return 2;
  if (auto* u = As<UnaryExpr>(arg)) {
    if (u->Op == "*")
      return 3;
    if (u->Op == "**")
      return 4;
  }
  return 1;
}

}  // namespace

void sortCallArgs(File* f, const Rewriter& r) {
  walkNodes(f, r, sortCallArgsAt);
}

void sortCallArgsAt(Expr* x, Stack, NodeRewriteContext& c) {
  const Rewriter& r = c.r;
  thread_local std::vector<namedArg> args;
  auto* call = As<CallExpr>(x);
  if (call == nullptr || !plainCall(call) || leaveAlone(c, call))
    return;
  size_t start = call->List.size();
  while (start > 0 && !argName(call->List[start - 1]).empty())
    --start;
  if (call->List.size() - start < 2)
    return;
  const std::string& callee = callKind(c, call);
  const std::string_view kind = callee.empty() ? kComplexRuleKind : std::string_view(callee);
  args.clear();
  std::string key;
  for (size_t i = start; i < call->List.size(); ++i) {
    namedArg a;
    a.name = argName(call->List[i]);
    a.index = i - start;
    a.expr = call->List[i];
    // A "kind.name" key is looked for only when one of the table's keys starts with the kind.
    auto it = r.NamePriority->end();
    if (c.kindInNamePriority) {
      key = kind;
      key += '.';
      key += a.name;
      it = r.NamePriority->find(key);
    }
    a.priority = it != r.NamePriority->end() ? it->second : c.nameFacts(a.name).priority;
    args.push_back(a);
  }
  if (std::is_sorted(args.begin(), args.end(), namedLess))
    return;
  std::sort(args.begin(), args.end(), namedLess);
  Slice<Expr*> list = call->List.Clone(*c.f->arena);
  for (size_t i = 0; i < args.size(); ++i)
    list[start + i] = args[i].expr;
  call->List = list;
  c.changed = true;
}

void reorderArguments(File* f, const Rewriter& r) {
  walkNodes(f, r, reorderArgumentsAt);
}

void reorderArgumentsAt(Expr* x, Stack, NodeRewriteContext& c) {
  auto* call = As<CallExpr>(x);
  if (call == nullptr || !plainCall(call) || call->List.size() < 2)
    return;
  auto less = [](const Expr* a, const Expr* b) { return argClass(a) < argClass(b); };
  if (std::is_sorted(call->List.begin(), call->List.end(), less))
    return;
  Slice<Expr*> list = call->List.Clone(*c.f->arena);
  std::stable_sort(list.begin(), list.end(), less);
  call->List = list;
  c.changed = true;
}

}  // namespace quendel::rewrite
