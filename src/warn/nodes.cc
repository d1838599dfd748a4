#include "warn/nodes.h"

#include <algorithm>

namespace quendel::warn {

NodeIndex::NodeIndex(syntax::Expr* root) {
  std::array<uint32_t, kKindCount> counts{};
  all_.reserve(256);
  // The walk of syntax::Walk, in one loop: the nodes entered whose children are still to visit,
  // each with its place and the index of its next child. A node's depth is the number of nodes
  // entered above it.
  struct Open {
    syntax::Expr* node;
    uint32_t place;
    uint32_t next;
  };
  std::vector<Open> open;
  open.reserve(32);
  auto add = [&](syntax::Expr* x, uint32_t parent) {
    const auto place = static_cast<uint32_t>(all_.size());
    all_.push_back({.Node = x, .Depth = static_cast<uint32_t>(open.size()), .Parent = parent});
    counts[static_cast<size_t>(x->kind)]++;
    if (!syntax::walk_detail::isLeaf(x->kind))
      open.push_back({.node = x, .place = place, .next = 0});
  };
  if (root != nullptr)
    add(root, kNoParent);
  syntax::walk_detail::ChildRef c;
  while (!open.empty()) {
    Open& top = open.back();
    const syntax::walk_detail::Step step = syntax::walk_detail::childAt(top.node, top.next++, c);
    if (step == syntax::walk_detail::Step::kEnd) {
      open.pop_back();
      continue;
    }
    if (step != syntax::walk_detail::Step::kChild)
      continue;
    syntax::Expr* child = nullptr;
    switch (c.tag) {
      case syntax::walk_detail::SlotTag::kDirect:
        child = *c.slot;
        break;
      case syntax::walk_detail::SlotTag::kFixed:
        child = c.value;
        break;
      case syntax::walk_detail::SlotTag::kLoadModule:
        child = *c.module;
        break;
      case syntax::walk_detail::SlotTag::kLoadIdent:
        child = *c.ident;
        break;
    }
    if (child != nullptr)
      add(child, top.place);
  }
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
