#include "warn/nodes.h"

#include "base/check.h"

namespace quendel::warn {

NodeIndex::NodeIndex(syntax::Expr* root) {
  syntax::Walk(root, [&](syntax::Expr* x, syntax::Stack stack) {
    all_.push_back({.Node = x, .Depth = static_cast<uint32_t>(stack.size())});
    byKind_[static_cast<size_t>(x->kind)].push_back(x);
  });
}

void NodeIndex::Walk(const std::function<void(syntax::Expr* x, syntax::Stack stack)>& f) const {
  // In pre-order the enclosing nodes of an entry at depth d are the last node seen at each depth
  // below d.
  std::vector<syntax::Expr*> stack;
  stack.reserve(32);
  for (const Entry& e : all_) {
    stack.resize(e.Depth);
    f(e.Node, syntax::Stack(stack.data(), stack.size()));
    stack.push_back(e.Node);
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

void WalkFile(syntax::File* f, const std::function<void(syntax::Expr* x, syntax::Stack)>& fn) {
  if (const NodeIndex* nodes = SharedNodes(f)) {
    nodes->Walk(fn);
    return;
  }
  syntax::Walk(f, fn);
}

}  // namespace quendel::warn
