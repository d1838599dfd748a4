// Tree walking: the single definition of the children of each node (WalkOnce) and the family of
// depth-first pre-order walks built on it. Callbacks receive the node (or the slot holding it)
// and the stack of enclosing nodes from the root of the walk down to the parent, never the node
// itself. Null slots are skipped. The walks keep their own explicit stack of pending work, so
// deeply nested trees cannot overflow the call stack.
#pragma once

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

// Gives child i of node n in the fixed order of its kind. kSkip marks an absent optional child,
// kEnd the end of the children.
Step childAt(Expr* n, size_t i, ChildRef& out);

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
  switch (k) {
    case Kind::Ident:
    case Kind::StringExpr:
    case Kind::LiteralExpr:
    case Kind::EllipsisExpr:
    case Kind::BranchStmt:
    case Kind::CommentBlock:
    case Kind::End:
      return true;
    default:
      return false;
  }
}

// The common engine of the depth-first walks. visit(slot, stack) is called for every non-null
// slot in pre-order and returns whether to descend into the node then in the slot.
template <typename Visit>
void walkEngine(Expr*& root, Visit&& visit) {
  std::vector<Expr*> stack;    // the enclosing nodes, root first
  std::vector<uint32_t> next;  // for each node on the stack, the index of its next child
  stack.reserve(32);
  next.reserve(32);
  auto enter = [&](Expr*& slot) {
    if (slot == nullptr)
      return;
    if (visit(slot, Stack(stack.data(), stack.size())) && slot != nullptr && !isLeaf(slot->kind)) {
      stack.push_back(slot);
      next.push_back(0);
    }
  };
  enter(root);
  ChildRef c;
  while (!stack.empty()) {
    Step s = childAt(stack.back(), next.back()++, c);
    if (s == Step::kEnd) {
      stack.pop_back();
      next.pop_back();
    } else if (s == Step::kChild) {
      withSlot(c, enter);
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
