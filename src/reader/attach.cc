// Comment attachment after the grammar (see attach.h): the order in which attachment visits the
// children of each kind of node, and the placement of the suffix and line comments the lexer kept
// back.
#include "reader/attach.h"

#include <algorithm>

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
      if (!b->False.empty()) {
        add1(&b->ElsePos);
        addAll(b->False);
      }
      return true;
    }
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

void attachComments(File* f, Arena& arena, const std::vector<Comment>& line,
                    const std::vector<Comment>& suffix, const std::vector<Expr*>& pre,
                    const std::vector<Expr*>& post) {
  if (line.empty() && suffix.empty())
    return;

  if (!suffix.empty()) {
    size_t i = suffix.size();
    std::vector<Expr*> touched;
    for (size_t j = post.size(); j > 0 && i > 0; j--) {
      Expr* x = post[j - 1];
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
      int32_t end = spanEndByte(x);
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
    // The start of every node in pre. A chain's start is that of its left operand or object,
    // which pre lists right after it; taking it from there keeps long chains linear.
    std::vector<int32_t> starts(pre.size());
    for (size_t px = pre.size(); px > 0; px--) {
      Expr* x = pre[px - 1];
      starts[px - 1] = px < pre.size() && chainLeft(x) == pre[px] ? starts[px] : SpanStart(x).Byte;
    }
    // The brackets of an index or a slice have no node of their own for the comments before
    // the closing bracket, so such a comment goes, as elsewhere, to the next node that starts
    // after it, or to the end of the file. When that node lies outside every bracket within its
    // statement (the right operand in o[a  # ...] + b), where a comment line cannot be written,
    // the comment goes on to the next node that can have one: a statement or a node inside
    // brackets.
    std::vector<Expr*> movedTo(line.size(), nullptr);
    std::vector<bool> moved(line.size(), false);
    std::vector<bool> holdsLines;
    for (size_t px = 0; px < pre.size(); px++) {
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
        size_t n = px + 1;
        while (n < pre.size() && starts[n] < line[k].Start.Byte)
          n++;
        if (n < pre.size() && starts[n] < close)
          continue;
        if (holdsLines.empty())
          holdsLines = nodesHoldingCommentLines(f, pre.size());
        while (n < pre.size() && !holdsLines[n])
          n++;
        moved[k] = true;
        movedTo[k] = n < pre.size() ? pre[n] : nullptr;
      }
    }
    for (size_t k = 0; k < line.size(); k++) {
      if (!moved[k])
        continue;
      if (movedTo[k] == nullptr) {
        f->Comments.Mut(arena).After.push_back(arena, line[k]);
        continue;
      }
      movedTo[k]->Comments.Mut(arena).Before.push_back(arena, line[k]);
    }

    size_t i = 0;
    for (size_t px = 0; px < pre.size(); px++) {
      if (i >= line.size())
        break;
      Expr* x = pre[px];
      int32_t start = starts[px];
      bool any = false;
      while (i < line.size() && line[i].Start.Byte <= start) {
        if (!moved[i]) {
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
      }
    }
    for (; i < line.size(); i++) {
      if (!moved[i])
        f->Comments.Mut(arena).After.push_back(arena, line[i]);
    }
    // Comment lines before an "else" or "elif" reach the keyword's end node only when a
    // continued line kept the lexer from making them lines of the block (the printer writes no
    // comment lines of that node): they join the comment lines below the branch's last
    // statement, in source order, where the lexer puts the others.
    for (Expr* x : pre) {
      auto* s = As<IfStmt>(x);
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
  }
}

}  // namespace quendel::reader
