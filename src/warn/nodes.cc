#include "warn/nodes.h"

#include <algorithm>

namespace quendel::warn {

NodeIndex::NodeIndex(syntax::Expr* root) {
  std::array<uint32_t, kKindCount> counts{};
  syntax::Walk(root, [&](syntax::Expr* x, syntax::Stack stack) {
    all_.push_back({.Node = x, .Depth = static_cast<uint32_t>(stack.size())});
    counts[static_cast<size_t>(x->kind)]++;
  });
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
  return same && i == all_.size();
}

}  // namespace quendel::warn
