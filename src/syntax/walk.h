// Tree walking: the single definition of the children of each node (WalkOnce) and the family of
// depth-first pre-order walks built on it. Callbacks receive the node (or the slot holding it)
// and the stack of enclosing nodes from the root of the walk down to the parent, never the node
// itself. Null slots are skipped. The walks keep their own explicit stack of pending work, so
// deeply nested trees cannot overflow the call stack.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/syntax.h"

namespace quendel::syntax {

// What a callback of WalkInterruptable or walkStatements tells the walk. kStopTraversal is the
// stop signal (its text is "Stop traversal"): the children of the node just visited are skipped
// and the walk goes on with the node's later siblings.
enum class WalkControl { kContinue, kStopTraversal };
inline constexpr std::string_view kStopTraversalText = "Stop traversal";

using Stack = std::span<Expr* const>;

// Calls f once per direct child slot of node, in the fixed order of each kind; f may store a
// different node in the slot. Dictionary entries and comprehension clauses are handed through a
// temporary slot (they cannot be replaced). Does not recurse.
void WalkOnce(Expr* node, const std::function<void(Expr*& slot)>& f);

// Visits every node of the subtree in depth-first pre-order.
void Walk(Expr* node, const std::function<void(Expr* x, Stack stack)>& f);

// The same walk, handing the slot so that f can replace the node in place (the children visited
// are those of the replacement).
void WalkPointers(Expr*& slot, const std::function<void(Expr*& slot, Stack stack)>& f);

// The same walk; when f returns kStopTraversal the children of that node are skipped.
void WalkInterruptable(Expr* node, const std::function<WalkControl(Expr* x, Stack stack)>& f);

// The same walk; a non-null result of f replaces the visited node in its slot before its children
// are visited. Returns the possibly replaced root.
Expr* Edit(Expr* node, const std::function<Expr*(Expr* x, Stack stack)>& f);

// Visits statements only: the node itself, then recursively the statements of the bodies of
// if/def/for statements and of a File. stack holds the enclosing statements (the File first);
// kStopTraversal skips the node's bodies.
void walkStatements(Expr* node, std::vector<Expr*>& stack,
                    const std::function<WalkControl(Expr* x, Stack stack)>& f);

// The engine of the walks, in the header so that a walk whose callback is a lambda can be
// compiled into one loop with the callback inlined (WalkWith, EditWith below).
namespace walk_detail {

// How a child is held by its parent.
enum class SlotTag : uint8_t {
  kDirect,      // slot points at the parent's field or list element
  kFixed,       // value is handed through a temporary slot; a replacement is dropped
  kLoadModule,  // module points at LoadStmt::Module; a replacement must be a StringExpr
  kLoadIdent,   // ident points at a LoadStmt symbol; a replacement must be an Ident
};

struct ChildRef {
  SlotTag tag = SlotTag::kDirect;
  Expr** slot = nullptr;
  Expr* value = nullptr;
  StringExpr** module = nullptr;
  Ident** ident = nullptr;
};

enum class Step : uint8_t { kChild, kSkip, kEnd };

[[noreturn]] void badKind(const Expr* n);

inline Step direct(ChildRef& out, Expr*& slot) {
  out.tag = SlotTag::kDirect;
  out.slot = &slot;
  return Step::kChild;
}

inline Step fixed(ChildRef& out, Expr* value) {
  out.tag = SlotTag::kFixed;
  out.value = value;
  return Step::kChild;
}

// Hands list element i (when it exists) as a direct slot; n is the index within the list.
inline Step listAt(ChildRef& out, Slice<Expr*>& list, size_t n) {
  if (n >= list.size())
    return Step::kEnd;
  return direct(out, list[n]);
}

// Gives child i of node n in the fixed order of its kind. kSkip marks an absent optional child,
// kEnd the end of the children. Always inlined: the walks call it once per child.
[[gnu::always_inline]] inline Step childAt(Expr* n, size_t i, ChildRef& out) {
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
  badKind(n);
}

// Calls f(child) for each non-null direct child of n, in the order of childAt, with one look at
// n's kind: for walks that only read the tree.
template <typename F>
inline void forEachChild(Expr* n, F&& f) {
  auto one = [&](Expr* x) {
    if (x != nullptr)
      f(x);
  };
  auto list = [&](const auto& l) {
    for (Expr* x : l)
      one(x);
  };
  switch (n->kind) {
    case Kind::File:
      list(static_cast<File*>(n)->Stmt);
      return;
    case Kind::DefStmt: {
      auto* d = static_cast<DefStmt*>(n);
      one(d->TypeParams);
      list(d->Function.Params);
      one(d->ParamsEnd);
      one(d->Type);
      one(d->ColonPos);
      list(d->Function.Body);
      return;
    }
    case Kind::ForStmt: {
      auto* s = static_cast<ForStmt*>(n);
      one(s->Vars);
      one(s->X);
      list(s->Body);
      return;
    }
    case Kind::IfStmt: {
      auto* s = static_cast<IfStmt*>(n);
      one(s->Cond);
      list(s->True);
      list(s->False);
      return;
    }
    case Kind::ReturnStmt:
      one(static_cast<ReturnStmt*>(n)->Result);
      return;
    case Kind::TypeAliasStmt: {
      auto* t = static_cast<TypeAliasStmt*>(n);
      one(t->Name);
      one(t->TypeParams);
      one(t->Type);
      return;
    }
    case Kind::LoadStmt: {
      auto* l = static_cast<LoadStmt*>(n);
      one(l->Module);
      // Symbol k is its loaded name From[k] followed by its local name To[k].
      for (size_t k = 0; k < l->From.size() || k < l->To.size(); ++k) {
        if (k < l->From.size())
          one(l->From[k]);
        if (k < l->To.size())
          one(l->To[k]);
      }
      return;
    }
    case Kind::AssignExpr:
      one(static_cast<AssignExpr*>(n)->LHS);
      one(static_cast<AssignExpr*>(n)->RHS);
      return;
    case Kind::BinaryExpr:
      one(static_cast<BinaryExpr*>(n)->X);
      one(static_cast<BinaryExpr*>(n)->Y);
      return;
    case Kind::UnaryExpr:
      one(static_cast<UnaryExpr*>(n)->X);
      return;
    case Kind::DotExpr:
      one(static_cast<DotExpr*>(n)->X);
      return;
    case Kind::IndexExpr:
      one(static_cast<IndexExpr*>(n)->X);
      one(static_cast<IndexExpr*>(n)->Y);
      return;
    case Kind::SliceExpr: {
      auto* s = static_cast<SliceExpr*>(n);
      one(s->X);
      one(s->From);
      one(s->To);
      one(s->Step);
      return;
    }
    case Kind::CallExpr:
      one(static_cast<CallExpr*>(n)->X);
      list(static_cast<CallExpr*>(n)->List);
      return;
    case Kind::TypeAppExpr:
      one(static_cast<TypeAppExpr*>(n)->Type);
      list(static_cast<TypeAppExpr*>(n)->Args);
      return;
    case Kind::ParenExpr:
      one(static_cast<ParenExpr*>(n)->X);
      return;
    case Kind::ListExpr:
      list(static_cast<ListExpr*>(n)->List);
      return;
    case Kind::SetExpr:
      list(static_cast<SetExpr*>(n)->List);
      return;
    case Kind::TupleExpr:
      list(static_cast<TupleExpr*>(n)->List);
      return;
    case Kind::DictExpr:
      list(static_cast<DictExpr*>(n)->List);
      return;
    case Kind::KeyValueExpr:
      one(static_cast<KeyValueExpr*>(n)->Key);
      one(static_cast<KeyValueExpr*>(n)->Value);
      return;
    case Kind::ConditionalExpr: {
      auto* c = static_cast<ConditionalExpr*>(n);
      one(c->Then);
      one(c->Test);
      one(c->Else);
      return;
    }
    case Kind::TypedIdent:
      one(static_cast<TypedIdent*>(n)->Ident);
      one(static_cast<TypedIdent*>(n)->Type);
      return;
    case Kind::LambdaExpr:
    case Kind::Function: {
      Function& f = n->kind == Kind::Function ? *static_cast<Function*>(n)
                                              : static_cast<LambdaExpr*>(n)->Function;
      list(f.Params);
      list(f.Body);
      return;
    }
    case Kind::Comprehension:
      one(static_cast<Comprehension*>(n)->Body);
      list(static_cast<Comprehension*>(n)->Clauses);
      return;
    case Kind::ForClause:
      one(static_cast<ForClause*>(n)->Vars);
      one(static_cast<ForClause*>(n)->X);
      return;
    case Kind::IfClause:
      one(static_cast<IfClause*>(n)->Cond);
      return;
    case Kind::Ident:
    case Kind::StringExpr:
    case Kind::LiteralExpr:
    case Kind::EllipsisExpr:
    case Kind::BranchStmt:
    case Kind::CommentBlock:
    case Kind::End:
      return;
  }
  badKind(n);
}

// End the process when a load statement's slot is given a node of the wrong kind.
[[noreturn]] void badLoadModule(const Expr* got);
[[noreturn]] void badLoadIdent(const Expr* got);

// Hands the child to use(Expr*& slot) through the slot its holder needs, and stores a
// replacement back where one is allowed.
template <typename Use>
inline void withSlot(const ChildRef& c, Use&& use) {
  switch (c.tag) {
    case SlotTag::kDirect:
      use(*c.slot);
      return;
    case SlotTag::kFixed: {
      Expr* tmp = c.value;
      use(tmp);
      return;
    }
    case SlotTag::kLoadModule: {
      Expr* tmp = *c.module;
      use(tmp);
      if (tmp != *c.module) {
        auto* s = As<StringExpr>(tmp);
        if (s == nullptr) {
          badLoadModule(tmp);
        }
        *c.module = s;
      }
      return;
    }
    case SlotTag::kLoadIdent: {
      Expr* tmp = *c.ident;
      use(tmp);
      if (tmp != *c.ident) {
        auto* id = As<Ident>(tmp);
        if (id == nullptr) {
          badLoadIdent(tmp);
        }
        *c.ident = id;
      }
      return;
    }
  }
}

// Tells whether nodes of kind k never have children. Leaves are most of a tree; the walks visit
// them without a frame of their own.
inline bool isLeaf(Kind k) {
  // One load: a table over every value of the kind's byte (a damaged node's kind is no leaf, and
  // childAt then names it).
  static constexpr auto kLeaves = [] {
    std::array<bool, 256> t{};
    for (Kind leaf : {Kind::Ident, Kind::StringExpr, Kind::LiteralExpr, Kind::EllipsisExpr,
                      Kind::BranchStmt, Kind::CommentBlock, Kind::End}) {
      t[static_cast<uint8_t>(leaf)] = true;
    }
    return t;
  }();
  static_assert(sizeof(Kind) == 1, "the table covers every value of a kind");
  return kLeaves[static_cast<uint8_t>(k)];
}

// The common engine of the depth-first walks. visit(slot, stack) is called for every non-null
// slot in pre-order and returns whether to descend into the node then in the slot. The visit is
// called from one place, so that the compiler can inline it into the loop.
template <typename Visit>
void walkEngine(Expr*& root, Visit&& visit) {
  std::vector<Expr*> stack;    // the enclosing nodes, root first
  std::vector<uint32_t> next;  // for each node on the stack, the index of its next child
  stack.reserve(32);
  next.reserve(32);
  ChildRef c;
  c.slot = &root;
  while (true) {
    // The child in c, through the slot its holder needs (see withSlot).
    Expr* tmp = nullptr;
    Expr** slot = &tmp;
    switch (c.tag) {
      case SlotTag::kDirect:
        slot = c.slot;
        break;
      case SlotTag::kFixed:
        tmp = c.value;
        break;
      case SlotTag::kLoadModule:
        tmp = *c.module;
        break;
      case SlotTag::kLoadIdent:
        tmp = *c.ident;
        break;
    }
    if (*slot != nullptr) {
      if (visit(*slot, Stack(stack.data(), stack.size())) && *slot != nullptr &&
          !isLeaf((*slot)->kind)) {
        stack.push_back(*slot);
        next.push_back(0);
      }
      if (c.tag == SlotTag::kLoadModule && tmp != *c.module) {
        auto* m = As<StringExpr>(tmp);
        if (m == nullptr)
          badLoadModule(tmp);
        *c.module = m;
      } else if (c.tag == SlotTag::kLoadIdent && tmp != *c.ident) {
        auto* id = As<Ident>(tmp);
        if (id == nullptr)
          badLoadIdent(tmp);
        *c.ident = id;
      }
    }
    // The next child: that of the innermost node with children left.
    while (true) {
      if (stack.empty())
        return;
      const Step s = childAt(stack.back(), next.back()++, c);
      if (s == Step::kChild)
        break;
      if (s == Step::kEnd) {
        stack.pop_back();
        next.pop_back();
      }
    }
  }
}

}  // namespace walk_detail

// Walk with a callback the compiler can inline: f(Expr* x, Stack stack) for every node.
template <typename F>
void WalkWith(Expr* node, F&& f) {
  walk_detail::walkEngine(node, [&](Expr*& slot, Stack stack) {
    f(slot, stack);
    return true;
  });
}

// Edit with a callback the compiler can inline.
template <typename F>
Expr* EditWith(Expr* node, F&& f) {
  walk_detail::walkEngine(node, [&](Expr*& slot, Stack stack) {
    if (Expr* r = f(slot, stack); r != nullptr)
      slot = r;
    return true;
  });
  return node;
}

}  // namespace quendel::syntax
