// Comment attachment, the reader's step after the grammar. The grammar places the whole-line
// comments between statements itself (nodes.h); the lexer keeps back the others, suffix comments
// and whole-line comments inside brackets, and this step hands each to the node the printer
// writes it with. Attachment visits the nodes in one fixed order, close to source order; the
// reader's entry (parse.cc) walks the finished tree once in that order for its nesting check and
// passes the node lists it collects on the way to attachComments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "syntax/arena.h"
#include "syntax/syntax.h"
#include "syntax/walk.h"

namespace quendel::reader {

// Appends the non-null children of x to out in attachment order. Returns false, appending
// nothing, for a kind the reader never builds. This is not the walk's list of children
// (syntax/walk.cc childAt): comments also attach to the closing brackets (End), an if
// statement's else and a load's closing parenthesis, which the walk does not hand out, and a load
// symbol's local name comes before its loaded name here because the source writes it first
// ("to = from").
bool orderChildren(syntax::Expr* x, std::vector<syntax::Expr*>& out);

// Depth-first traversal from root in attachment order, without recursion. Calls
// enter(node, depth) in pre-order and leave(node) in post-order; enter returning false stops the
// traversal. Returns the node of a kind the traversal does not know, or null.
template <typename Enter, typename Leave>
syntax::Expr* traverseInAttachOrder(syntax::Expr* root, Enter enter, Leave leave) {
  struct Frame {
    syntax::Expr* node;
    size_t begin;  // this node's children are kids[begin, end)
    size_t next;
    size_t end;
  };
  std::vector<syntax::Expr*> kids;
  std::vector<Frame> frames;
  syntax::Expr* unknown = nullptr;
  auto push = [&](syntax::Expr* n) -> bool {
    if (!enter(n, frames.size()))
      return false;
    if (syntax::walk_detail::isLeaf(n->kind)) {
      // No children: left at once, without a frame.
      leave(n);
      return true;
    }
    size_t begin = kids.size();
    if (!orderChildren(n, kids)) {
      unknown = n;
      return false;
    }
    frames.push_back({n, begin, begin, kids.size()});
    return true;
  };
  if (!push(root))
    return unknown;
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next < f.end) {
      syntax::Expr* child = kids[f.next++];
      if (!push(child))
        return unknown;
      continue;
    }
    syntax::Expr* n = f.node;
    kids.resize(f.begin);
    frames.pop_back();
    leave(n);
  }
  return nullptr;
}

// SpanEnd(x).Byte for a node the reader built, without counting the lines and characters of the
// text the node ends with.
int32_t endByte(const syntax::Expr* x);

// Where the nodes of one statement of the file lie in the lists attachComments reads: the
// statement is pre[pre] and post[post], and its nodes are those up to the next statement's in
// pre and those after the previous statement's in post.
struct StmtNodes {
  uint32_t pre = 0;
  uint32_t post = 0;
};

// What the traversal that lists the nodes notes on the way, so that attachment need not look
// through the lists again.
struct NodeNotes {
  // For every statement of the file, in order, where its nodes lie in pre and post (an index
  // into a list that is not filled is zero).
  std::vector<StmtNodes> stmts;
  // The places in pre of the indexes, slices and if statements, in order (when pre is filled).
  std::vector<uint32_t> marked;
};

// Attaches the comments the lexer kept back, each list in source order: a suffix comment to the
// outermost non-compound node that ends before it (else to the file's Before list), a line
// comment to the first node that starts after it (else to the file's After list). pre and post
// list the nodes of f in attachment order, pre-order and post-order; each may be empty when there
// are no comments of the kind that reads it. With notes, a statement that ends before the next
// comment line, or starts after the last suffix comment not yet placed, is passed over as a
// whole; without, every node is looked at.
void attachComments(syntax::File* f, syntax::Arena& arena, const std::vector<syntax::Comment>& line,
                    const std::vector<syntax::Comment>& suffix,
                    const std::vector<syntax::Expr*>& pre, const std::vector<syntax::Expr*>& post,
                    const NodeNotes* notes);

}  // namespace quendel::reader
