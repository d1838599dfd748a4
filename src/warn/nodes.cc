/*
 * Flattens a syntax tree into a vector of nodes with depths, then groups the same pointers by kind
 * with a counting sort. A thread-local pointer leads SharedNodes to the live share, whose index it
 * fills on demand. The index holds raw pointers, so the tree must outlive it.
 */
#include "warn/nodes.h"

#include <algorithm>

#include "base/check.h"

namespace quendel::warn {

NodeIndex::NodeIndex(syntax::Expr* root) {
  // Files of one run tend to be alike in size: the last record's size is a good first guess.
  thread_local size_t lastSize = 0;
  all_.reserve(lastSize);
  std::array<uint32_t, kKindCount> counts{};
  syntax::Walk(root, [&](syntax::Expr* x, syntax::Stack stack) {
    all_.push_back({.Node = x, .Depth = static_cast<uint32_t>(stack.size())});
    counts[static_cast<size_t>(x->kind)]++;
  });
  lastSize = all_.size();
  // Counts of 2, 0 and 3 give starts 0, 2, 2 and 5, so an absent kind gets an empty range.
  for (size_t k = 0; k < kKindCount; k++)
    kindStart_[k + 1] = kindStart_[k] + counts[k];
  byKind_.resize(all_.size());
  std::array<uint32_t, kKindCount> next;
  std::copy(kindStart_.begin(), kindStart_.end() - 1, next.begin());
  for (const Entry& e : all_)
    byKind_[next[static_cast<size_t>(e.Node->kind)]++] = e.Node;
}

bool NodeIndex::Matches(syntax::Expr* root) const {
  size_t i = 0;
  bool same = true;
  syntax::Walk(root, [&](syntax::Expr* x, syntax::Stack stack) {
    if (!same)
      return;
    same = i < all_.size() && all_[i].Node == x && all_[i].Depth == stack.size();
    ++i;
  });
  // A tree that lost its last nodes matches at every visit, so only the final count tells.
  return same && i == all_.size();
}

namespace {
thread_local NodesShare* tShare = nullptr;
}  // namespace

NodesShare::NodesShare(syntax::File* f) : file_(f) {
  tShare = this;
}

NodesShare::~NodesShare() {
  tShare = nullptr;
}

const NodeIndex* SharedNodes(syntax::File* f) {
  if (tShare == nullptr || tShare->file_ != f)
    return nullptr;
  if (!tShare->nodes_) {
    tShare->nodes_.emplace(f);
  } else {
#ifndef NDEBUG
    if (!tShare->nodes_->Matches(f))
      Fatal("lint: the shared record of the file's nodes is out of date");
#endif
  }
  return &*tShare->nodes_;
}

}  // namespace quendel::warn
