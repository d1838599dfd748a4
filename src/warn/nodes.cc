/*
 * Flattens a syntax tree into arrays that can be read many times, and can later tell whether the
 * tree still has the recorded shape. The constructor runs a depth-first walk on an explicit stack
 * that pushChildren feeds, appending each node to all_ with its depth and its parent's place, then
 * groups the nodes by kind with a counting sort. Matches compares the result with a fresh
 * syntax::Walk, so pushChildren has to yield children in that walk's order.
 */
#include "warn/nodes.h"

#include <algorithm>

namespace quendel::warn {

namespace {

// A node still to record, with its depth and the place of its parent.
struct Pending {
  syntax::Expr* node;
  uint32_t depth;
  uint32_t parent;
};

// Pushes the children of n (null ones left out) onto pending, the last first, so that they are
// popped in the order of syntax::walk_detail::childAt. The most common kinds are read directly;
// kids is room for the others'.
void pushChildren(syntax::Expr* n, uint32_t depth, uint32_t place, std::vector<Pending>& pending,
                  std::vector<syntax::Expr*>& kids) {
  auto push = [&](syntax::Expr* x) {
    if (x != nullptr)
      pending.push_back({.node = x, .depth = depth + 1, .parent = place});
  };
  auto pushList = [&](const syntax::Slice<syntax::Expr*>& list) {
    for (size_t i = list.size(); i > 0; i--)
      push(list[i - 1]);
  };
  switch (n->kind) {
    case syntax::Kind::File:
      pushList(static_cast<syntax::File*>(n)->Stmt);
      return;
    case syntax::Kind::CallExpr: {
      auto* c = static_cast<syntax::CallExpr*>(n);
      // The callee goes on last so that it is popped before the arguments: f(1) is recorded as the
      // call, f, 1.
      pushList(c->List);
      push(c->X);
      return;
    }
    case syntax::Kind::ListExpr:
      pushList(static_cast<syntax::ListExpr*>(n)->List);
      return;
    case syntax::Kind::AssignExpr: {
      auto* a = static_cast<syntax::AssignExpr*>(n);
      push(a->RHS);
      push(a->LHS);
      return;
    }
    case syntax::Kind::BinaryExpr: {
      auto* b = static_cast<syntax::BinaryExpr*>(n);
      push(b->Y);
      push(b->X);
      return;
    }
    case syntax::Kind::KeyValueExpr: {
      auto* kv = static_cast<syntax::KeyValueExpr*>(n);
      push(kv->Value);
      push(kv->Key);
      return;
    }
    case syntax::Kind::DictExpr: {
      auto& list = static_cast<syntax::DictExpr*>(n)->List;
      for (size_t i = list.size(); i > 0; i--)
        push(list[i - 1]);
      return;
    }
    case syntax::Kind::DotExpr:
      push(static_cast<syntax::DotExpr*>(n)->X);
      return;
    default:
      break;
  }
  // childAt hands out children first to last while the stack needs them last first, so they are
  // gathered here and pushed backwards below. The buffer is shared between calls and may still
  // hold another node's children.
  kids.clear();
  syntax::walk_detail::ChildRef c;
  for (size_t i = 0;; i++) {
    const syntax::walk_detail::Step step = syntax::walk_detail::childAt(n, i, c);
    if (step == syntax::walk_detail::Step::kEnd)
      break;
    if (step != syntax::walk_detail::Step::kChild)
      continue;
    switch (c.tag) {
      case syntax::walk_detail::SlotTag::kDirect:
        kids.push_back(*c.slot);
        break;
      case syntax::walk_detail::SlotTag::kFixed:
        kids.push_back(c.value);
        break;
      case syntax::walk_detail::SlotTag::kLoadModule:
        kids.push_back(*c.module);
        break;
      case syntax::walk_detail::SlotTag::kLoadIdent:
        kids.push_back(*c.ident);
        break;
    }
  }
  for (size_t i = kids.size(); i > 0; i--)
    push(kids[i - 1]);
}

}  // namespace

NodeIndex::NodeIndex(syntax::Expr* root) {
  std::array<uint32_t, kKindCount> counts{};
  all_.reserve(256);
  // The walk of syntax::Walk: depth-first pre-order, the children of a node in their order.
  std::vector<Pending> pending;
  pending.reserve(64);
  std::vector<syntax::Expr*> kids;
  if (root != nullptr)
    pending.push_back({.node = root, .depth = 0, .parent = kNoParent});
  while (!pending.empty()) {
    // A copy, since the pop ends the entry's life and pushChildren may reallocate the vector.
    const Pending p = pending.back();
    pending.pop_back();
    const auto place = static_cast<uint32_t>(all_.size());
    all_.push_back({.Node = p.node, .Depth = p.depth, .Parent = p.parent});
    counts[static_cast<size_t>(p.node->kind)]++;
    if (!p.node->Comments.empty())
      commented_.push_back(p.node);
    if (!syntax::walk_detail::isLeaf(p.node->kind))
      pushChildren(p.node, p.depth, place, pending, kids);
  }
  // Running sums: counts of 2, 0 and 3 give starts 0, 2, 2, 5, so a kind without nodes gets an
  // empty range.
  for (size_t k = 0; k < kKindCount; k++)
    kindStart_[k + 1] = kindStart_[k] + counts[k];
  byKind_.reset(new syntax::Expr*[all_.size()]);
  byKindAt_.reset(new uint32_t[all_.size()]);
  std::array<uint32_t, kKindCount> next;
  std::copy(kindStart_.begin(), kindStart_.end() - 1, next.begin());
  // Going through all_ in order keeps each group in walk order with ascending places, which the
  // merge in ForEachOfKinds relies on.
  for (size_t i = 0; i < all_.size(); i++) {
    const uint32_t at = next[static_cast<size_t>(all_[i].Node->kind)]++;
    byKind_[at] = all_[i].Node;
    byKindAt_[at] = static_cast<uint32_t>(i);
  }
}

bool NodeIndex::Matches(syntax::Expr* root) const {
  size_t i = 0;
  bool same = true;
  syntax::Walk(root, [&](syntax::Expr* x, syntax::Stack stack) {
    // The callback cannot end the walk, so visits after the first difference do nothing.
    if (!same)
      return;
    // Addresses and depths are compared, not contents: a node edited in place still matches.
    same = i < all_.size() && all_[i].Node == x && all_[i].Depth == stack.size();
    ++i;
  });
  // A tree that only lost nodes at its end agrees on every visit, so the count must agree too.
  return same && i == all_.size();
}

}  // namespace quendel::warn
