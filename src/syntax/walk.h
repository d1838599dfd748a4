// Tree walking: the single definition of the children of each node (WalkOnce) and the family of
// depth-first pre-order walks built on it. Callbacks receive the node (or the slot holding it)
// and the stack of enclosing nodes from the root of the walk down to the parent, never the node
// itself. Null slots are skipped. The walks keep their own explicit stack of pending work, so
// deeply nested trees cannot overflow the call stack.
#pragma once

#include <functional>
#include <span>
#include <string_view>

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

}  // namespace quendel::syntax
