// Comment attachment after the grammar (see attach.h): the order in which attachment visits the
// children of each kind of node, and the placement of the suffix and line comments the lexer kept
// back.
#include "reader/attach.h"

#include <algorithm>
#include <span>

#include "reader/parse_internal.h"

namespace quendel::reader {

using syntax::AssignExpr;
using syntax::BinaryExpr;
using syntax::CallExpr;
using syntax::Comment;
using syntax::Comprehension;
using syntax::ConditionalExpr;
using syntax::DefStmt;
using syntax::DictExpr;
using syntax::DotExpr;
using syntax::ForClause;
using syntax::ForStmt;
using syntax::IfClause;
using syntax::IfStmt;
using syntax::IndexExpr;
using syntax::KeyValueExpr;
using syntax::Kind;
using syntax::LambdaExpr;
using syntax::ListExpr;
using syntax::LoadStmt;
using syntax::ParenExpr;
using syntax::ReturnStmt;
using syntax::SetExpr;
using syntax::SliceExpr;
using syntax::SpanStart;
using syntax::TupleExpr;
using syntax::TypeAliasStmt;
using syntax::TypeAppExpr;
using syntax::TypedIdent;
using syntax::UnaryExpr;

// The order here decides which node receives a comment. Two callers' needs are built in: a left
// operand or object comes first, so that pre lists it right after its parent as attachComments
// expects, and out is only appended to, because the traversal keeps the children of all open nodes
// in one vector.
bool orderChildren(Expr* x, std::vector<Expr*>& out) {
  auto add1 = [&](Expr* e) {
    if (e != nullptr)
      out.push_back(e);
  };
  auto addAll = [&](const auto& list) {
    for (Expr* e : list)
      add1(e);
  };
  switch (x->kind) {
    case Kind::File:
      addAll(static_cast<File*>(x)->Stmt);
      return true;
    case Kind::CommentBlock:
    case Kind::Ident:
    case Kind::StringExpr:
    case Kind::LiteralExpr:
    case Kind::EllipsisExpr:
    case Kind::BranchStmt:
    case Kind::End:
      return true;
    case Kind::DotExpr:
      add1(static_cast<DotExpr*>(x)->X);
      return true;
    case Kind::UnaryExpr:
      add1(static_cast<UnaryExpr*>(x)->X);
      return true;
    case Kind::BinaryExpr: {
      auto* b = static_cast<BinaryExpr*>(x);
      add1(b->X);
      add1(b->Y);
      return true;
    }
    case Kind::AssignExpr: {
      auto* b = static_cast<AssignExpr*>(x);
      add1(b->LHS);
      add1(b->RHS);
      return true;
    }
    case Kind::KeyValueExpr: {
      auto* b = static_cast<KeyValueExpr*>(x);
      add1(b->Key);
      add1(b->Value);
      return true;
    }
    case Kind::IndexExpr: {
      auto* b = static_cast<IndexExpr*>(x);
      add1(b->X);
      add1(b->Y);
      return true;
    }
    case Kind::SliceExpr: {
      auto* b = static_cast<SliceExpr*>(x);
      add1(b->X);
      add1(b->From);
      add1(b->To);
      add1(b->Step);
      return true;
    }
    case Kind::ConditionalExpr: {
      auto* b = static_cast<ConditionalExpr*>(x);
      add1(b->Then);
      add1(b->Test);
      add1(b->Else);
      return true;
    }
    case Kind::TypedIdent: {
      auto* b = static_cast<TypedIdent*>(x);
      add1(b->Ident);
      add1(b->Type);
      return true;
    }
    // End is a member of the node, so its address is never null and it is offered even for empty
    // brackets. A comment after the last item can then attach to it and be printed ahead of the
    // closing bracket.
    case Kind::ParenExpr: {
      auto* b = static_cast<ParenExpr*>(x);
      add1(b->X);
      add1(&b->End);
      return true;
    }
    case Kind::CallExpr: {
      auto* b = static_cast<CallExpr*>(x);
      add1(b->X);
      addAll(b->List);
      add1(&b->End);
      return true;
    }
    case Kind::TypeAppExpr: {
      auto* b = static_cast<TypeAppExpr*>(x);
      add1(b->Type);
      addAll(b->Args);
      add1(&b->End);
      return true;
    }
    case Kind::ListExpr: {
      auto* b = static_cast<ListExpr*>(x);
      addAll(b->List);
      add1(&b->End);
      return true;
    }
    case Kind::SetExpr: {
      auto* b = static_cast<SetExpr*>(x);
      addAll(b->List);
      add1(&b->End);
      return true;
    }
    case Kind::DictExpr: {
      auto* b = static_cast<DictExpr*>(x);
      for (KeyValueExpr* kv : b->List)
        add1(kv);
      add1(&b->End);
      return true;
    }
    case Kind::TupleExpr: {
      auto* b = static_cast<TupleExpr*>(x);
      addAll(b->List);
      // Without brackets the source has no closing position, so End is not offered as a place for
      // comments.
      if (!b->NoBrackets)
        add1(&b->End);
      return true;
    }
    case Kind::Comprehension: {
      auto* b = static_cast<Comprehension*>(x);
      add1(b->Body);
      addAll(b->Clauses);
      add1(&b->End);
      return true;
    }
    case Kind::ForClause: {
      auto* b = static_cast<ForClause*>(x);
      add1(b->Vars);
      add1(b->X);
      return true;
    }
    case Kind::IfClause:
      add1(static_cast<IfClause*>(x)->Cond);
      return true;
    case Kind::LambdaExpr: {
      auto* b = static_cast<LambdaExpr*>(x);
      addAll(b->Function.Params);
      addAll(b->Function.Body);
      return true;
    }
    case Kind::LoadStmt: {
      auto* b = static_cast<LoadStmt*>(x);
      add1(b->Module);
      // From and To are indexed together, so To must be at least as long as From.
      for (size_t i = 0; i < b->From.size(); i++) {
        add1(b->To[i]);
        add1(b->From[i]);
      }
      add1(&b->Rparen);
      return true;
    }
    case Kind::TypeAliasStmt: {
      auto* b = static_cast<TypeAliasStmt*>(x);
      add1(b->Name);
      add1(b->TypeParams);
      add1(b->Type);
      return true;
    }
    case Kind::ReturnStmt:
      add1(static_cast<ReturnStmt*>(x)->Result);
      return true;
    case Kind::DefStmt: {
      auto* b = static_cast<DefStmt*>(x);
      add1(b->TypeParams);
      addAll(b->Function.Params);
      // ParamsEnd and ColonPos are pointers, unlike the End members above, and add1 drops them
      // when they are null, as it does a missing type or type parameter list.
      add1(b->ParamsEnd);
      add1(b->Type);
      add1(b->ColonPos);
      addAll(b->Function.Body);
      return true;
    }
    case Kind::ForStmt: {
      auto* b = static_cast<ForStmt*>(x);
      add1(b->Vars);
      add1(b->X);
      addAll(b->Body);
      return true;
    }
    case Kind::IfStmt: {
      auto* b = static_cast<IfStmt*>(x);
      add1(b->Cond);
      addAll(b->True);
      // ElsePos exists in every IfStmt, so the False list tells whether there is an else at all.
      // Listing it without one would let comments attach to a keyword that is not printed.
      if (!b->False.empty()) {
        add1(&b->ElsePos);
        addAll(b->False);
      }
      return true;
    }
    // A Function is never visited as a node: DefStmt and LambdaExpr list its parameters and body
    // themselves. Reaching this case makes the traversal stop and report the node.
    case Kind::Function:
      break;
  }
  return false;
}

namespace {

// Whether child is a statement of parent's body (or of the file).
bool isStatementOf(const Expr* parent, const Expr* child) {
  switch (parent->kind) {
    case Kind::File:
      return true;
    case Kind::DefStmt: {
      // The body is what follows the colon of the header.
      auto* colon = As<syntax::End>(static_cast<const DefStmt*>(parent)->ColonPos);
      return colon != nullptr && child != colon && SpanStart(child).Byte > colon->Pos.Byte;
    }
    case Kind::ForStmt: {
      auto* s = static_cast<const ForStmt*>(parent);
      return child != s->Vars && child != s->X;
    }
    case Kind::IfStmt: {
      auto* s = static_cast<const IfStmt*>(parent);
      return child != s->Cond && child != &s->ElsePos;
    }
    default:
      return false;
  }
}

// Whether child stands inside brackets of parent.
bool insideBracketsOf(const Expr* parent, const Expr* child) {
  switch (parent->kind) {
    case Kind::CallExpr:
      return child != static_cast<const CallExpr*>(parent)->X;
    case Kind::TypeAppExpr:
      return child != static_cast<const TypeAppExpr*>(parent)->Type;
    case Kind::IndexExpr:
      return child != static_cast<const IndexExpr*>(parent)->X;
    case Kind::SliceExpr:
      return child != static_cast<const SliceExpr*>(parent)->X;
    case Kind::TupleExpr:
      return !static_cast<const TupleExpr*>(parent)->NoBrackets;
    case Kind::ListExpr:
    case Kind::SetExpr:
    case Kind::DictExpr:
    case Kind::ParenExpr:
    case Kind::Comprehension:
    case Kind::LoadStmt:
      return true;
    case Kind::DefStmt: {
      // The parameters and the closing parenthesis; the body was told apart before.
      auto* d = static_cast<const DefStmt*>(parent);
      return child != d->TypeParams && child != d->Type && child != d->ColonPos;
    }
    default:
      return false;
  }
}

// For each node in attachment order (the order of pre, n nodes), whether comment lines can be
// written before it: it is a statement, or it stands inside brackets.
std::vector<bool> nodesHoldingCommentLines(File* f, size_t n) {
  std::vector<bool> holds;
  holds.reserve(n);
  struct Entered {
    const Expr* node;
    bool inside;
  };
  std::vector<Entered> path;
  traverseInAttachOrder(
      f,
      [&](Expr* x, size_t) {
        bool statement = path.empty();
        bool inside = false;
        if (!path.empty()) {
          const Entered& parent = path.back();
          statement = isStatementOf(parent.node, x);
          inside = !statement && (parent.inside || insideBracketsOf(parent.node, x));
        }
        holds.push_back(statement || inside);
        path.push_back({x, inside});
        return true;
      },
      [&](Expr*) { path.pop_back(); });
  holds.resize(n, false);
  return holds;
}

}  // namespace

namespace {

// The last non-null statement of a list, or null.
const Expr* lastStmt(std::span<Expr* const> stmts) {
  for (size_t i = stmts.size(); i > 0; i--) {
    if (stmts[i - 1] != nullptr)
      return stmts[i - 1];
  }
  return nullptr;
}

}  // namespace

// SpanStart(x).Byte, read directly for the kinds most nodes are.
int32_t startByte(const Expr* x) {
  switch (x->kind) {
    case Kind::Ident:
      return static_cast<const Ident*>(x)->NamePos.Byte;
    case Kind::StringExpr:
      return static_cast<const syntax::StringExpr*>(x)->Start.Byte;
    case Kind::LiteralExpr:
      return static_cast<const LiteralExpr*>(x)->Start.Byte;
    case Kind::End:
      return static_cast<const syntax::End*>(x)->Pos.Byte;
    case Kind::ListExpr:
      return static_cast<const ListExpr*>(x)->Start.Byte;
    case Kind::DictExpr:
      return static_cast<const DictExpr*>(x)->Start.Byte;
    default:
      return SpanStart(x).Byte;
  }
}

int32_t endByte(const Expr* e) {
  auto after = [](Position p, size_t n) { return p.Byte + static_cast<int32_t>(n); };
  while (true) {
    switch (e->kind) {
      case Kind::File: {
        auto* f = static_cast<const File*>(e);
        if (f->Stmt.empty())
          return 0;
        e = lastStmt(f->Stmt);
        if (e == nullptr)
          return 0;
        continue;
      }
      case Kind::CommentBlock:
        return static_cast<const syntax::CommentBlock*>(e)->Start.Byte;
      case Kind::End:
        return after(static_cast<const syntax::End*>(e)->Pos, 1);
      case Kind::Ident: {
        auto* x = static_cast<const Ident*>(e);
        return after(x->NamePos, x->Name.size());
      }
      case Kind::TypedIdent:
        e = static_cast<const TypedIdent*>(e)->Type;
        continue;
      case Kind::TypeAppExpr:
        return after(static_cast<const TypeAppExpr*>(e)->End.Pos, 1);
      case Kind::EllipsisExpr:
        return after(static_cast<const syntax::EllipsisExpr*>(e)->Pos, 3);
      case Kind::BranchStmt: {
        auto* x = static_cast<const syntax::BranchStmt*>(e);
        return after(x->TokenPos, x->Token.size());
      }
      case Kind::LiteralExpr: {
        auto* x = static_cast<const LiteralExpr*>(e);
        return after(x->Start, x->Token.size());
      }
      case Kind::StringExpr:
        return static_cast<const syntax::StringExpr*>(e)->End.Byte;
      case Kind::CallExpr:
        return after(static_cast<const CallExpr*>(e)->End.Pos, 1);
      case Kind::DotExpr: {
        auto* x = static_cast<const DotExpr*>(e);
        return after(x->NamePos, x->Name.size());
      }
      case Kind::Comprehension:
        return after(static_cast<const Comprehension*>(e)->End.Pos, 1);
      case Kind::ForClause:
        e = static_cast<const ForClause*>(e)->X;
        continue;
      case Kind::IfClause:
        e = static_cast<const IfClause*>(e)->Cond;
        continue;
      case Kind::KeyValueExpr:
        e = static_cast<const KeyValueExpr*>(e)->Value;
        continue;
      case Kind::DictExpr:
        return after(static_cast<const DictExpr*>(e)->End.Pos, 1);
      case Kind::SetExpr:
        return after(static_cast<const SetExpr*>(e)->End.Pos, 1);
      case Kind::ListExpr:
        return after(static_cast<const ListExpr*>(e)->End.Pos, 1);
      case Kind::TupleExpr: {
        auto* x = static_cast<const TupleExpr*>(e);
        if (!x->NoBrackets)
          return after(x->End.Pos, 1);
        e = x->List.back();
        continue;
      }
      case Kind::ParenExpr:
        return after(static_cast<const ParenExpr*>(e)->End.Pos, 1);
      case Kind::UnaryExpr: {
        auto* x = static_cast<const UnaryExpr*>(e);
        if (x->X == nullptr)
          return x->OpStart.Byte;
        e = x->X;
        continue;
      }
      case Kind::BinaryExpr:
        e = static_cast<const BinaryExpr*>(e)->Y;
        continue;
      case Kind::AssignExpr:
        e = static_cast<const AssignExpr*>(e)->RHS;
        continue;
      case Kind::SliceExpr:
        return after(static_cast<const SliceExpr*>(e)->End, 1);
      case Kind::IndexExpr:
        return after(static_cast<const IndexExpr*>(e)->End, 1);
      case Kind::Function:
        e = lastStmt(static_cast<const syntax::Function*>(e)->Body);
        break;
      case Kind::LambdaExpr:
        e = lastStmt(static_cast<const LambdaExpr*>(e)->Function.Body);
        break;
      case Kind::DefStmt:
        e = lastStmt(static_cast<const DefStmt*>(e)->Function.Body);
        break;
      case Kind::ConditionalExpr:
        e = static_cast<const ConditionalExpr*>(e)->Else;
        continue;
      case Kind::LoadStmt:
        return after(static_cast<const LoadStmt*>(e)->Rparen.Pos, 1);
      case Kind::TypeAliasStmt:
        e = static_cast<const TypeAliasStmt*>(e)->Type;
        continue;
      case Kind::ReturnStmt: {
        auto* x = static_cast<const ReturnStmt*>(e);
        if (x->Result == nullptr)
          return after(x->Return, 6);  // "return"
        e = x->Result;
        continue;
      }
      case Kind::ForStmt:
        e = lastStmt(static_cast<const ForStmt*>(e)->Body);
        break;
      case Kind::IfStmt: {
        auto* x = static_cast<const IfStmt*>(e);
        e = lastStmt(x->False.empty() ? x->True : x->False);
        break;
      }
      default:
        // Not a kind of the enumeration: SpanEnd reports it.
        return SpanEnd(e).Byte;
    }
    // A body's last statement; an empty body ends nowhere.
    if (e == nullptr)
      return 0;
  }
}

void attachComments(File* f, Arena& arena, const std::vector<Comment>& line,
                    const std::vector<Comment>& suffix, const std::vector<Expr*>& pre,
                    const std::vector<Expr*>& post, const NodeNotes* notes) {
  const std::span<const StmtNodes> stmts =
      notes != nullptr ? std::span<const StmtNodes>(notes->stmts) : std::span<const StmtNodes>();
  if (line.empty() && suffix.empty())
    return;

  if (!suffix.empty()) {
    size_t i = suffix.size();
    std::vector<Expr*> touched;
    // The statements not yet met, walking back: the last of them is stmts[s - 1]. A statement
    // that starts after the comment has only nodes that end after it.
    size_t s = stmts.size();
    for (size_t j = post.size(); j > 0 && i > 0; j--) {
      Expr* x = post[j - 1];
      if (s > 0 && stmts[s - 1].post == j - 1) {
        s--;
        if (startByte(x) > suffix[i - 1].Start.Byte) {
          // Its nodes are post[first, j - 1]; the next one met is post[first - 1].
          const size_t first = s > 0 ? stmts[s - 1].post + 1 : 0;
          j = first + 1;
          continue;
        }
      }
      switch (x->kind) {
        case Kind::File:
        case Kind::CommentBlock:
        case Kind::DefStmt:
        case Kind::ForStmt:
        case Kind::IfStmt:
          continue;
        default:
          break;
      }
      int32_t end = endByte(x);
      bool any = false;
      while (i > 0 && suffix[i - 1].Start.Byte >= end) {
        x->Comments.Mut(arena).Suffix.push_back(arena, suffix[i - 1]);
        i--;
        any = true;
      }
      if (any)
        touched.push_back(x);
    }
    for (Expr* x : touched) {
      Slice<Comment>& s = x->Comments.Mut(arena).Suffix;
      std::reverse(s.begin(), s.end());
    }
    for (size_t k = 0; k < i; k++)
      f->Comments.Mut(arena).Before.push_back(arena, suffix[k]);
  }

  if (!line.empty()) {
    // The places in pre of the indexes, slices and if statements.
    std::vector<uint32_t> found;
    if (notes == nullptr) {
      for (size_t px = 0; px < pre.size(); px++) {
        const Kind k = pre[px]->kind;
        if (k == Kind::IndexExpr || k == Kind::SliceExpr || k == Kind::IfStmt)
          found.push_back(static_cast<uint32_t>(px));
      }
    }
    const std::vector<uint32_t>& marked = notes != nullptr ? notes->marked : found;
    std::vector<syntax::CommentBlock*> blocksWithLines;  // comment blocks given comment lines
    // The start of a node in pre. A chain's start is that of its left operand or object, which
    // pre lists right after it: the nodes of a chain's left spine share one start, found once
    // for the whole run, which keeps long chains linear as long as the nodes are asked for in
    // order. The search below a closing bracket asks out of order: it takes every start at once.
    std::vector<int32_t> starts;
    auto takeAllStarts = [&] {
      starts.resize(pre.size());
      for (size_t px = pre.size(); px > 0; px--) {
        Expr* x = pre[px - 1];
        starts[px - 1] =
            px < pre.size() && chainLeft(x) == pre[px] ? starts[px] : SpanStart(x).Byte;
      }
    };
    size_t runBegin = 0;  // the starts of pre[runBegin, runEnd) are runStart
    size_t runEnd = 0;
    int32_t runStart = 0;
    auto startAt = [&](size_t px) {
      if (!starts.empty())
        return starts[px];
      if (px >= runBegin && px < runEnd)
        return runStart;
      size_t k = px;
      while (k + 1 < pre.size() && chainLeft(pre[k]) == pre[k + 1])
        k++;
      runBegin = px;
      runEnd = k + 1;
      runStart = startByte(pre[k]);
      return runStart;
    };
    // The brackets of an index or a slice have no node of their own for the comments before
    // the closing bracket, so such a comment goes, as elsewhere, to the next node that starts
    // after it, or to the end of the file. When that node lies outside every bracket within its
    // statement (the right operand in o[a  # ...] + b), where a comment line cannot be written,
    // the comment goes on to the next node that can have one: a statement or a node inside
    // brackets.
    std::vector<Expr*> movedTo;
    std::vector<bool> moved;
    std::vector<bool> holdsLines;
    for (size_t px : marked) {
      Expr* x = pre[px];
      int32_t open, close;
      if (auto* ix = As<IndexExpr>(x)) {
        open = ix->IndexStart.Byte;
        close = ix->End.Byte;
      } else if (auto* sx = As<SliceExpr>(x)) {
        open = sx->SliceStart.Byte;
        close = sx->End.Byte;
      } else {
        continue;
      }
      auto it = std::upper_bound(line.begin(), line.end(), open,
                                 [](int32_t b, const Comment& c) { return b < c.Start.Byte; });
      for (size_t k = static_cast<size_t>(it - line.begin());
           k < line.size() && line[k].Start.Byte < close; k++) {
        if (starts.empty())
          takeAllStarts();
        size_t n = px + 1;
        while (n < pre.size() && startAt(n) < line[k].Start.Byte)
          n++;
        if (n < pre.size() && startAt(n) < close)
          continue;
        if (holdsLines.empty())
          holdsLines = nodesHoldingCommentLines(f, pre.size());
        while (n < pre.size() && !holdsLines[n])
          n++;
        if (moved.empty()) {
          moved.assign(line.size(), false);
          movedTo.assign(line.size(), nullptr);
        }
        moved[k] = true;
        movedTo[k] = n < pre.size() ? pre[n] : nullptr;
      }
    }
    for (size_t k = 0; k < moved.size(); k++) {
      if (!moved[k])
        continue;
      if (movedTo[k] == nullptr) {
        f->Comments.Mut(arena).After.push_back(arena, line[k]);
        continue;
      }
      movedTo[k]->Comments.Mut(arena).Before.push_back(arena, line[k]);
    }
    auto isMoved = [&](size_t k) { return !moved.empty() && moved[k]; };

    size_t i = 0;
    // The next statement to meet is stmts[s]. A statement that ends before the comment line has
    // only nodes that start before it.
    size_t s = 0;
    for (size_t px = 0; px < pre.size(); px++) {
      if (i >= line.size())
        break;
      Expr* x = pre[px];
      if (s < stmts.size() && stmts[s].pre == px) {
        s++;
        if (endByte(x) < line[i].Start.Byte) {
          // Its nodes are pre[px, next); the loop goes on at next.
          px = (s < stmts.size() ? stmts[s].pre : pre.size()) - 1;
          continue;
        }
      }
      int32_t start = startAt(px);
      bool any = false;
      while (i < line.size() && line[i].Start.Byte <= start) {
        if (!isMoved(i)) {
          x->Comments.Mut(arena).Before.push_back(arena, line[i]);
          any = true;
        }
        i++;
      }
      if (any) {
        Slice<Comment>& before = x->Comments.Mut(arena).Before;
        std::stable_sort(before.begin(), before.end(), [](const Comment& a, const Comment& b) {
          return a.Start.Byte < b.Start.Byte;
        });
        if (x->kind == Kind::CommentBlock)
          blocksWithLines.push_back(static_cast<syntax::CommentBlock*>(x));
      }
    }
    for (; i < line.size(); i++) {
      if (!isMoved(i))
        f->Comments.Mut(arena).After.push_back(arena, line[i]);
    }
    // Comment lines before an "else" or "elif" reach the keyword's end node only when a
    // continued line kept the lexer from making them lines of the block (the printer writes no
    // comment lines of that node): they join the comment lines below the branch's last
    // statement, in source order, where the lexer puts the others.
    for (size_t px : marked) {
      auto* s = As<IfStmt>(pre[px]);
      if (s == nullptr || s->ElsePos.Comments.Before().empty() || s->True.empty() ||
          s->True.back() == nullptr)
        continue;
      Slice<Comment>& after = s->True.back()->Comments.Mut(arena).After;
      for (const Comment& c : s->ElsePos.Comments.Before())
        after.push_back(arena, c);
      std::stable_sort(after.begin(), after.end(), [](const Comment& a, const Comment& b) {
        return a.Start.Byte < b.Start.Byte;
      });
      s->ElsePos.Comments.Mut(arena).Before = {};
    }
    // Comment lines reach a comment block as comments before it only when a continued line kept
    // the lexer from making them lines of the block. The printer writes them at the block's
    // place, where they read back as its first lines: they join its lines in source order, and
    // the block starts at the first of them, as it does when read back.
    for (syntax::CommentBlock* b : blocksWithLines) {
      Slice<Comment>& before = b->Comments.Mut(arena).Before;
      if (before.empty() || std::any_of(before.begin(), before.end(),
                                        [](const Comment& c) { return c.Token.empty(); }))
        continue;
      Slice<Comment>& own = b->Comments.Mut(arena).After;
      Slice<Comment> lines;
      for (const Comment& c : before)
        lines.push_back(arena, c);
      for (const Comment& c : own)
        lines.push_back(arena, c);
      std::stable_sort(lines.begin(), lines.end(), [](const Comment& a, const Comment& b) {
        return a.Start.Byte < b.Start.Byte;
      });
      own = lines;
      before = {};
      b->Start = own.front().Start;
    }
  }
}

}  // namespace quendel::reader
