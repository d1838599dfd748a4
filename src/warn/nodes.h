// The nodes of a file in walk order, recorded once per lint run and shared by the checks.
//
// Most checks look at every node of the file, or at every node of one kind, without changing the
// tree. Walking the tree afresh for each of them costs more than the checks themselves, so the
// first check to ask records the file's nodes in one walk (depth-first pre-order, with each
// node's depth) and every later check reads that record: all of it, with the enclosing nodes as
// a walk would give them, or only the nodes of one kind. The record lives in the context of a
// lint run (CheckContext::Nodes); a fix that changes the tree drops it, and the next check
// records it again. The helpers below take either a file, which they walk, or a record.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "syntax/syntax.h"
#include "syntax/walk.h"

namespace quendel::warn {

using syntax::kKindCount;

class NodeIndex {
 public:
  static constexpr uint32_t kNoParent = UINT32_MAX;
  struct Entry {
    syntax::Expr* Node;
    uint32_t Depth;   // the number of enclosing nodes below the root of the walk
    uint32_t Parent;  // the place in All() of the node's parent; kNoParent for the root
  };

  // Records the nodes of the subtree of root, as syntax::Walk visits them.
  explicit NodeIndex(syntax::Expr* root);

  std::span<const Entry> All() const { return all_; }
  // The nodes of kind k, in walk order.
  std::span<syntax::Expr* const> OfKind(syntax::Kind k) const {
    const size_t i = static_cast<size_t>(k);
    return std::span<syntax::Expr* const>(byKind_.get() + kindStart_[i],
                                          kindStart_[i + 1] - kindStart_[i]);
  }
  // The nodes with comments, in walk order.
  std::span<syntax::Expr* const> Commented() const { return commented_; }
  // Where the nodes of OfKind(k) are in All(), in the same order.
  std::span<const uint32_t> PlacesOfKind(syntax::Kind k) const {
    const size_t i = static_cast<size_t>(k);
    return std::span<const uint32_t>(byKindAt_.get() + kindStart_[i],
                                     kindStart_[i + 1] - kindStart_[i]);
  }
  // Calls f for every node in walk order with its enclosing nodes (the root first), exactly as
  // syntax::Walk over the recorded tree would.
  template <typename F>
  void Walk(F&& f) const {
    // In pre-order the enclosing nodes of an entry at depth d are the last node seen at each
    // depth below d.
    std::vector<syntax::Expr*> stack;
    stack.reserve(32);
    for (const Entry& e : all_) {
      stack.resize(e.Depth);
      f(e.Node, syntax::Stack(stack.data(), stack.size()));
      stack.push_back(e.Node);
    }
  }
  // The enclosing nodes of the node at place in All(), the root first, as a walk gives them.
  void StackOf(size_t place, std::vector<syntax::Expr*>& stack) const {
    stack.clear();
    for (uint32_t p = all_[place].Parent; p != kNoParent; p = all_[p].Parent)
      stack.push_back(all_[p].Node);
    std::reverse(stack.begin(), stack.end());
  }
  // Tells whether the record is what a walk of root gives now.
  bool Matches(syntax::Expr* root) const;

 private:
  std::vector<Entry> all_;
  // The nodes grouped by kind, each group in walk order: kind k's are byKind_[kindStart_[k]] up
  // to byKind_[kindStart_[k + 1]].
  // Both are filled whole right after they are made, so they are made without clearing.
  std::unique_ptr<syntax::Expr*[]> byKind_;
  std::unique_ptr<uint32_t[]> byKindAt_;  // the index in all_ of each node of byKind_
  std::vector<syntax::Expr*> commented_;
  std::array<uint32_t, kKindCount + 1> kindStart_{};
};

// Visits every node of f in walk order with its enclosing nodes, like syntax::Walk(f, fn).
template <typename F>
void WalkFile(syntax::File* f, F&& fn) {
  syntax::Walk(f, fn);
}
// The same from a record of the file's nodes.
template <typename F>
void WalkFile(const NodeIndex& nodes, F&& fn) {
  nodes.Walk(fn);
}

// Calls fn for every node of f in walk order. fn must not change the tree.
template <typename F>
void ForEachNode(syntax::File* f, F&& fn) {
  syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack) { fn(x); });
}
// The same from a record of the file's nodes.
template <typename F>
void ForEachNode(const NodeIndex& nodes, F&& fn) {
  for (const NodeIndex::Entry& e : nodes.All())
    fn(e.Node);
}

// Calls fn for the nodes of f of type T (a node struct) in walk order. fn must not change the
// tree.
template <typename T, typename F>
void ForEachOf(syntax::File* f, F&& fn) {
  syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack) {
    if (T* t = syntax::As<T>(x))
      fn(t);
  });
}
// The same from a record of the file's nodes.
template <typename T, typename F>
void ForEachOf(const NodeIndex& nodes, F&& fn) {
  for (syntax::Expr* x : nodes.OfKind(T::kKind))
    fn(static_cast<T*>(x));
}

// Calls fn for the recorded nodes of the given kinds (at most four), in walk order, as
// ForEachNode would reach them: the lists of the kinds merged by place.
template <typename F>
void ForEachOfKinds(const NodeIndex& nodes, std::initializer_list<syntax::Kind> kinds, F&& fn) {
  struct Head {
    std::span<syntax::Expr* const> nodes;
    std::span<const uint32_t> places;
    size_t next = 0;
  };
  std::array<Head, 4> heads;
  size_t count = 0;
  for (syntax::Kind k : kinds) {
    if (count < heads.size() && !nodes.OfKind(k).empty())
      heads[count++] = {nodes.OfKind(k), nodes.PlacesOfKind(k), 0};
  }
  for (;;) {
    Head* first = nullptr;
    for (size_t i = 0; i < count; i++) {
      Head& h = heads[i];
      if (h.next < h.places.size() &&
          (first == nullptr || h.places[h.next] < first->places[first->next]))
        first = &h;
    }
    if (first == nullptr)
      return;
    fn(first->nodes[first->next++]);
  }
}

// Whether some recorded node of type T satisfies pred: checks look first whether anything in
// the file can give a finding before they walk it.
template <typename T, typename P>
bool AnyOf(const NodeIndex& nodes, P&& pred) {
  for (syntax::Expr* x : nodes.OfKind(T::kKind)) {
    if (pred(static_cast<T*>(x)))
      return true;
  }
  return false;
}

}  // namespace quendel::warn
