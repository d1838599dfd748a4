#include "warn/nodes.h"

#include <algorithm>

namespace quendel::warn {

NodeIndex::NodeIndex(syntax::Expr* root) {
  std::array<uint32_t, kKindCount> counts{};
  all_.reserve(256);
  // The place of the last node met at each depth: the parent of a node at depth d is the last
  // one met at d - 1.
  std::vector<uint32_t> lastAt;
  lastAt.reserve(32);
  syntax::WalkWith(root, [&](syntax::Expr* x, syntax::Stack stack) {
    const size_t d = stack.size();
    const auto place = static_cast<uint32_t>(all_.size());
    all_.push_back({.Node = x,
                    .Depth = static_cast<uint32_t>(d),
                    .Parent = d == 0 ? kNoParent : lastAt[d - 1]});
    if (lastAt.size() <= d)
      lastAt.resize(d + 1);
    lastAt[d] = place;
    counts[static_cast<size_t>(x->kind)]++;
  });
  for (size_t k = 0; k < kKindCount; k++)
    kindStart_[k + 1] = kindStart_[k] + counts[k];
  byKind_.resize(all_.size());
  byKindAt_.resize(all_.size());
  std::array<uint32_t, kKindCount> next;
  std::copy(kindStart_.begin(), kindStart_.end() - 1, next.begin());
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
    if (!same)
      return;
    same = i < all_.size() && all_[i].Node == x && all_[i].Depth == stack.size();
    ++i;
  });
  return same && i == all_.size();
}

}  // namespace quendel::warn
