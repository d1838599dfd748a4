#include "warn/nodes.h"

#include <algorithm>

namespace quendel::warn {

NodeIndex::NodeIndex(syntax::Expr* root) {
  std::array<uint32_t, kKindCount> counts{};
  all_.reserve(256);
  syntax::WalkWith(root, [&](syntax::Expr* x, syntax::Stack stack) {
    all_.push_back({.Node = x, .Depth = static_cast<uint32_t>(stack.size())});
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
