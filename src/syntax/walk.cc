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

Step direct(ChildRef& out, Expr*& slot) {
  out.tag = SlotTag::kDirect;
  out.slot = &slot;
  return Step::kChild;
}

Step fixed(ChildRef& out, Expr* value) {
  out.tag = SlotTag::kFixed;
  out.value = value;
  return Step::kChild;
}

// Hands list element i (when it exists) as a direct slot; n is the index within the list.
Step listAt(ChildRef& out, Slice<Expr*>& list, size_t n) {
  if (n >= list.size())
    return Step::kEnd;
  return direct(out, list[n]);
}

// Gives child i of node n in the fixed order of its kind. kSkip marks an absent optional child,
// kEnd the end of the children.
}  // namespace

Step childAt(Expr* n, size_t i, ChildRef& out) {
  switch (n->kind) {
    case Kind::File:
      return listAt(out, static_cast<File*>(n)->Stmt, i);
    case Kind::DefStmt: {
      auto* d = static_cast<DefStmt*>(n);
      size_t p = d->Function.Params.size();
      if (i == 0)
        return direct(out, d->TypeParams);
      if (i <= p)
        return direct(out, d->Function.Params[i - 1]);
      if (i == p + 1)
        return direct(out, d->ParamsEnd);
      if (i == p + 2)
        return direct(out, d->Type);
      if (i == p + 3)
        return direct(out, d->ColonPos);
      return listAt(out, d->Function.Body, i - p - 4);
    }
    case Kind::ForStmt: {
      auto* f = static_cast<ForStmt*>(n);
      if (i == 0)
        return direct(out, f->Vars);
      if (i == 1)
        return direct(out, f->X);
      return listAt(out, f->Body, i - 2);
    }
    case Kind::IfStmt: {
      auto* s = static_cast<IfStmt*>(n);
      if (i == 0)
        return direct(out, s->Cond);
      size_t t = s->True.size();
      if (i <= t)
        return direct(out, s->True[i - 1]);
      return listAt(out, s->False, i - t - 1);
    }
    case Kind::ReturnStmt:
      if (i == 0)
        return direct(out, static_cast<ReturnStmt*>(n)->Result);
      return Step::kEnd;
    case Kind::TypeAliasStmt: {
      auto* t = static_cast<TypeAliasStmt*>(n);
      if (i == 0)
        return direct(out, t->Name);
      if (i == 1)
        return direct(out, t->TypeParams);
      if (i == 2)
        return direct(out, t->Type);
      return Step::kEnd;
    }
    case Kind::LoadStmt: {
      auto* l = static_cast<LoadStmt*>(n);
      if (i == 0) {
        out.tag = SlotTag::kLoadModule;
        out.module = &l->Module;
        return Step::kChild;
      }
      // Symbol k is its loaded name From[k] followed by its local name To[k].
      size_t k = (i - 1) / 2;
      if (k >= l->From.size() && k >= l->To.size())
        return Step::kEnd;
      Slice<Ident*>& list = (i - 1) % 2 == 0 ? l->From : l->To;
      if (k >= list.size())
        return Step::kSkip;
      out.tag = SlotTag::kLoadIdent;
      out.ident = &list[k];
      return Step::kChild;
    }
    case Kind::AssignExpr: {
      auto* a = static_cast<AssignExpr*>(n);
      if (i == 0)
        return direct(out, a->LHS);
      if (i == 1)
        return direct(out, a->RHS);
      return Step::kEnd;
    }
    case Kind::BinaryExpr: {
      auto* b = static_cast<BinaryExpr*>(n);
      if (i == 0)
        return direct(out, b->X);
      if (i == 1)
        return direct(out, b->Y);
      return Step::kEnd;
    }
    case Kind::UnaryExpr:
      if (i == 0)
        return direct(out, static_cast<UnaryExpr*>(n)->X);
      return Step::kEnd;
    case Kind::DotExpr:
      if (i == 0)
        return direct(out, static_cast<DotExpr*>(n)->X);
      return Step::kEnd;
    case Kind::IndexExpr: {
      auto* x = static_cast<IndexExpr*>(n);
      if (i == 0)
        return direct(out, x->X);
      if (i == 1)
        return direct(out, x->Y);
      return Step::kEnd;
    }
    case Kind::SliceExpr: {
      auto* s = static_cast<SliceExpr*>(n);
      if (i == 0)
        return direct(out, s->X);
      if (i == 1)
        return direct(out, s->From);
      if (i == 2)
        return direct(out, s->To);
      if (i == 3)
        return direct(out, s->Step);
      return Step::kEnd;
    }
    case Kind::CallExpr: {
      auto* c = static_cast<CallExpr*>(n);
      if (i == 0)
        return direct(out, c->X);
      return listAt(out, c->List, i - 1);
    }
    case Kind::TypeAppExpr: {
      auto* t = static_cast<TypeAppExpr*>(n);
      if (i == 0)
        return direct(out, t->Type);
      return listAt(out, t->Args, i - 1);
    }
    case Kind::ParenExpr:
      if (i == 0)
        return direct(out, static_cast<ParenExpr*>(n)->X);
      return Step::kEnd;
    case Kind::ListExpr:
      return listAt(out, static_cast<ListExpr*>(n)->List, i);
    case Kind::SetExpr:
      return listAt(out, static_cast<SetExpr*>(n)->List, i);
    case Kind::TupleExpr:
      return listAt(out, static_cast<TupleExpr*>(n)->List, i);
    case Kind::DictExpr: {
      auto* d = static_cast<DictExpr*>(n);
      if (i >= d->List.size())
        return Step::kEnd;
      return fixed(out, d->List[i]);
    }
    case Kind::KeyValueExpr: {
      auto* kv = static_cast<KeyValueExpr*>(n);
      if (i == 0)
        return direct(out, kv->Key);
      if (i == 1)
        return direct(out, kv->Value);
      return Step::kEnd;
    }
    case Kind::ConditionalExpr: {
      auto* c = static_cast<ConditionalExpr*>(n);
      if (i == 0)
        return direct(out, c->Then);
      if (i == 1)
        return direct(out, c->Test);
      if (i == 2)
        return direct(out, c->Else);
      return Step::kEnd;
    }
    case Kind::TypedIdent: {
      auto* t = static_cast<TypedIdent*>(n);
      if (i == 0)
        return direct(out, t->Ident);
      if (i == 1)
        return direct(out, t->Type);
      return Step::kEnd;
    }
    case Kind::LambdaExpr:
    case Kind::Function: {
      Function& f = n->kind == Kind::Function ? *static_cast<Function*>(n)
                                              : static_cast<LambdaExpr*>(n)->Function;
      size_t p = f.Params.size();
      if (i < p)
        return direct(out, f.Params[i]);
      return listAt(out, f.Body, i - p);
    }
    case Kind::Comprehension: {
      auto* c = static_cast<Comprehension*>(n);
      if (i == 0)
        return direct(out, c->Body);
      if (i - 1 >= c->Clauses.size())
        return Step::kEnd;
      return fixed(out, c->Clauses[i - 1]);
    }
    case Kind::ForClause: {
      auto* f = static_cast<ForClause*>(n);
      if (i == 0)
        return direct(out, f->Vars);
      if (i == 1)
        return direct(out, f->X);
      return Step::kEnd;
    }
    case Kind::IfClause:
      if (i == 0)
        return direct(out, static_cast<IfClause*>(n)->Cond);
      return Step::kEnd;
    case Kind::Ident:
    case Kind::StringExpr:
    case Kind::LiteralExpr:
    case Kind::EllipsisExpr:
    case Kind::BranchStmt:
    case Kind::CommentBlock:
    case Kind::End:
      return Step::kEnd;
  }
  Fatal("WalkOnce: unexpected node kind " + std::to_string(static_cast<int>(n->kind)));
}

namespace {

std::string kindOf(const Expr* e) {
  return e == nullptr ? "nil" : TypeName(e->kind);
}

}  // namespace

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
