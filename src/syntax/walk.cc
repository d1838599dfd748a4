// Tree walking. childAt is the one definition of the children of each node kind, by index, so
// that WalkOnce and the depth-first walks share it. The walks keep an explicit stack of frames
// (a node and the index of its next child) instead of recursing, so a tree of any depth walks in
// constant call-stack space; the frame nodes are exactly the enclosing nodes the callbacks see.
// Children are looked up when they are reached, as a recursive walk would read them.
#include "syntax/walk.h"

#include <string>
#include <vector>

#include "base/check.h"

namespace quendel::syntax {
namespace walk_detail {

namespace {

std::string kindOf(const Expr* e) {
  return e == nullptr ? "nil" : TypeName(e->kind);
}

}  // namespace

void badKind(const Expr* n) {
  Fatal("WalkOnce: unexpected node kind " + std::to_string(static_cast<int>(n->kind)));
}

void badLoadModule(const Expr* got) {
  Fatal("expected *build.StringExpr for the module of a load statement, got " + kindOf(got));
}

void badLoadIdent(const Expr* got) {
  Fatal("expected *build.Ident for a symbol of a load statement, got " + kindOf(got));
}

}  // namespace walk_detail

namespace {

using walk_detail::childAt;
using walk_detail::ChildRef;
using walk_detail::Step;
using walk_detail::walkEngine;
using walk_detail::withSlot;

// Gives statement child i of node n: the bodies of if, def and for statements and of a File.
bool stmtChildAt(Expr* n, size_t i, Expr*& out) {
  Slice<Expr*>* list = nullptr;
  switch (n->kind) {
    case Kind::IfStmt: {
      auto* s = static_cast<IfStmt*>(n);
      if (i < s->True.size()) {
        out = s->True[i];
        return true;
      }
      i -= s->True.size();
      list = &s->False;
      break;
    }
    case Kind::DefStmt:
      list = &static_cast<DefStmt*>(n)->Function.Body;
      break;
    case Kind::ForStmt:
      list = &static_cast<ForStmt*>(n)->Body;
      break;
    case Kind::File:
      list = &static_cast<File*>(n)->Stmt;
      break;
    default:
      return false;
  }
  if (i >= list->size())
    return false;
  out = (*list)[i];
  return true;
}

}  // namespace

void WalkOnce(Expr* node, const std::function<void(Expr*& slot)>& f) {
  if (node == nullptr)
    return;
  ChildRef c;
  for (size_t i = 0;; i++) {
    Step s = childAt(node, i, c);
    if (s == Step::kEnd)
      return;
    if (s == Step::kSkip)
      continue;
    // Absent children (null slots) are not handed out.
    withSlot(c, [&](Expr*& slot) {
      if (slot != nullptr)
        f(slot);
    });
  }
}

void Walk(Expr* node, const std::function<void(Expr* x, Stack stack)>& f) {
  walkEngine(node, [&](Expr*& slot, Stack stack) {
    f(slot, stack);
    return true;
  });
}

void WalkPointers(Expr*& slot, const std::function<void(Expr*& slot, Stack stack)>& f) {
  walkEngine(slot, [&](Expr*& s, Stack stack) {
    f(s, stack);
    return true;
  });
}

void WalkInterruptable(Expr* node, const std::function<WalkControl(Expr* x, Stack stack)>& f) {
  walkEngine(node, [&](Expr*& slot, Stack stack) {
    return f(slot, stack) != WalkControl::kStopTraversal;
  });
}

Expr* Edit(Expr* node, const std::function<Expr*(Expr* x, Stack stack)>& f) {
  walkEngine(node, [&](Expr*& slot, Stack stack) {
    if (Expr* r = f(slot, stack); r != nullptr)
      slot = r;
    return true;
  });
  return node;
}

void walkStatements(Expr* node, std::vector<Expr*>& stack,
                    const std::function<WalkControl(Expr* x, Stack stack)>& f) {
  if (node == nullptr)
    return;
  const size_t base = stack.size();
  std::vector<uint32_t> next;
  auto enter = [&](Expr* n) {
    if (n == nullptr)
      return;
    if (f(n, Stack(stack.data(), stack.size())) == WalkControl::kStopTraversal)
      return;
    stack.push_back(n);
    next.push_back(0);
  };
  enter(node);
  Expr* child = nullptr;
  while (stack.size() > base) {
    if (stmtChildAt(stack.back(), next.back()++, child)) {
      enter(child);
    } else {
      stack.pop_back();
      next.pop_back();
    }
  }
}

}  // namespace quendel::syntax
