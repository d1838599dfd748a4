// The nodes of a file in walk order, recorded once per lint run and shared by the checks.
//
// Most checks look at every node of the file, or at every node of one kind, without changing the
// tree. Walking the tree afresh for each of them costs more than the checks themselves, so the
// first check to ask records the file's nodes in one walk (depth-first pre-order, with each
// node's depth) and every later check reads that record: all of it, with the enclosing nodes as
// a walk would give them, or only the nodes of one kind. A fix that changes the tree drops the
// record (NodesShare::Invalidate); the next check records it again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "syntax/syntax.h"
#include "syntax/walk.h"

namespace quendel::warn {

using syntax::kKindCount;

class NodeIndex {
 public:
  struct Entry {
    syntax::Expr* Node;
    uint32_t Depth;  // the number of enclosing nodes below the root of the walk
  };

  // Records the nodes of the subtree of root, as syntax::Walk visits them.
  explicit NodeIndex(syntax::Expr* root);

  std::span<const Entry> All() const { return all_; }
  // The nodes of kind k, in walk order.
  std::span<syntax::Expr* const> OfKind(syntax::Kind k) const {
    const size_t i = static_cast<size_t>(k);
    return std::span<syntax::Expr* const>(byKind_.data() + kindStart_[i],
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
  // Tells whether the record is what a walk of root gives now.
  bool Matches(syntax::Expr* root) const;

 private:
  std::vector<Entry> all_;
  // The nodes grouped by kind, each group in walk order: kind k's are byKind_[kindStart_[k]] up
  // to byKind_[kindStart_[k + 1]].
  std::vector<syntax::Expr*> byKind_;
  std::array<uint32_t, kKindCount + 1> kindStart_{};
};

// Shares one NodeIndex of f among the checks of one lint run, as TypesShare shares the types.
// While a NodesShare of f lives on this thread, SharedNodes(f) records the nodes on first use and
// answers from that record until Invalidate. Shares do not nest.
class NodesShare {
 public:
  explicit NodesShare(syntax::File* f);
  ~NodesShare();
  NodesShare(const NodesShare&) = delete;
  NodesShare& operator=(const NodesShare&) = delete;
  void Invalidate() { nodes_.reset(); }

 private:
  friend const NodeIndex* SharedNodes(syntax::File* f);
  syntax::File* file_;
  std::optional<NodeIndex> nodes_;
};

// The shared record of f's nodes (recorded on first use), or null when no NodesShare of f lives
// on this thread. Builds with assertions check that a shared record still matches the tree.
const NodeIndex* SharedNodes(syntax::File* f);

// Visits every node of f in walk order with its enclosing nodes, like syntax::Walk(f, fn), from
// the shared record when there is one. fn must not change the tree.
template <typename F>
void WalkFile(syntax::File* f, F&& fn) {
  if (const NodeIndex* nodes = SharedNodes(f)) {
    nodes->Walk(fn);
    return;
  }
  syntax::Walk(f, fn);
}

// Calls fn for every node of f in walk order, from the shared record when there is one. fn must
// not change the tree.
template <typename F>
void ForEachNode(syntax::File* f, F&& fn) {
  if (const NodeIndex* nodes = SharedNodes(f)) {
    for (const NodeIndex::Entry& e : nodes->All())
      fn(e.Node);
    return;
  }
  syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack) { fn(x); });
}

// Calls fn for the nodes of f of type T (a node struct) in walk order, from the shared record
// when there is one. fn must not change the tree.
template <typename T, typename F>
void ForEachOf(syntax::File* f, F&& fn) {
  if (const NodeIndex* nodes = SharedNodes(f)) {
    for (syntax::Expr* x : nodes->OfKind(T::kKind))
      fn(static_cast<T*>(x));
    return;
  }
  syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack) {
    if (T* t = syntax::As<T>(x))
      fn(t);
  });
}

// Whether some node of f of type T satisfies pred: checks look first whether anything in the file
// can give a finding before they walk it.
template <typename T, typename P>
bool AnyOf(syntax::File* f, P&& pred) {
  if (const NodeIndex* nodes = SharedNodes(f)) {
    for (syntax::Expr* x : nodes->OfKind(T::kKind)) {
      if (pred(static_cast<T*>(x)))
        return true;
    }
    return false;
  }
  bool any = false;
  ForEachOf<T>(f, [&](T* x) { any = any || pred(x); });
  return any;
}

}  // namespace quendel::warn
