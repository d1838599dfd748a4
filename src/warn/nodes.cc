#include "warn/nodes.h"

#include "base/check.h"

namespace quendel::warn {

NodeIndex::NodeIndex(syntax::Expr* root) {
  syntax::Walk(root, [&](syntax::Expr* x, syntax::Stack stack) {
    all_.push_back({.Node = x, .Depth = static_cast<uint32_t>(stack.size())});
    byKind_[static_cast<size_t>(x->kind)].push_back(x);
  });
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
