// Printing of the node kinds: Printer::expr, one switch over every kind that writes the node's
// own tokens, places the parentheses its precedence context asks for and hands bracketed parts
// to the sequence routine (print_seq.cc); with the "load" statement, printed through short-lived
// string nodes, and comprehensions. Comments and line breaks go through the primitives in
// print.cc.
#include <span>
#include <string_view>

#include "base/check.h"
#include "printer/print.h"
#include "printer/print_internal.h"
#include "syntax/quote.h"

namespace quendel::printer {

using syntax::add;
using syntax::AppendStringText;
using syntax::As;
using syntax::AssignExpr;
using syntax::BinaryExpr;
using syntax::BranchStmt;
using syntax::ConditionalExpr;
using syntax::DefStmt;
using syntax::DictExpr;
using syntax::DotExpr;
using syntax::ForClause;
using syntax::ForStmt;
using syntax::Ident;
using syntax::IfClause;
using syntax::IndexExpr;
using syntax::KeyValueExpr;
using syntax::Kind;
using syntax::LambdaExpr;
using syntax::ListExpr;
using syntax::LiteralExpr;
using syntax::ParenExpr;
using syntax::ReturnStmt;
using syntax::SetExpr;
using syntax::Slice;
using syntax::SliceExpr;
using syntax::SpanEnd;
using syntax::StringExpr;
using syntax::TupleExpr;
using syntax::TypeAliasStmt;
using syntax::TypeAppExpr;
using syntax::TypedIdent;
using syntax::TypeName;
using syntax::UnaryExpr;

namespace {

[[noreturn]] void unexpected(const Expr* v) {
  Fatal("printer: unexpected type " + TypeName(v->kind));
}

}  // namespace

// Returns whether v, printed as the right operand of a binary operator, starts on a line of its own
// because comment lines come before it. Such an operand reads back as one that began on a later
// line than the left operand ended, so the operator is laid out as if the line break had been
// written: a comment line inside an attribute selection on the left (between the object and the
// dot) is attached to the right operand and would otherwise move the margin in the next reading.
static bool startsOnOwnLine(const Expr* v) {
  return v != nullptr && !v->Comments.Before().empty();
}

void Printer::loadStmt(const LoadStmt* l) {
  out_.append("load");
  // The symbols are printed through short-lived nodes: a string for each loaded name, assigned
  // to the local name when the two differ. They have no source token, so they are written with
  // double quotes.
  size_t n = l->From.size();
  Expr** items = scratch_.AllocateArray<Expr*>(n + 1);
  items[0] = l->Module;
  for (size_t i = 0; i < n; ++i) {
    const Ident* from = l->From[i];
    const Ident* to = i < l->To.size() ? l->To[i] : from;
    StringExpr* s = scratch_.New<StringExpr>();
    s->Start = from->NamePos;
    s->Value = from->Name;
    s->End = from->NamePos.IsZero() ? Position{} : add(from->NamePos, from->Name);
    s->Comments = from->Comments;
    if (to != nullptr && to->Name != from->Name) {
      AssignExpr* a = scratch_.New<AssignExpr>();
      a->LHS = const_cast<Ident*>(to);
      if (!to->Comments.Before().empty() || !from->Comments.Before().empty()) {
        // Comment lines before either name go before the whole symbol, where they read back
        // (before the local name) and where, like those of an unaliased symbol, they make the
        // load multi-line.
        Slice<Comment> before = to->Comments.Before().Clone(scratch_);
        before.append(scratch_, std::span<const Comment>(from->Comments.Before()));
        Ident* local = scratch_.New<Ident>(*to);
        local->Comments = to->Comments.Clone(scratch_);
        local->Comments.Mut(scratch_).Before = {};
        a->LHS = local;
        s->Comments = from->Comments.Clone(scratch_);
        s->Comments.Mut(scratch_).Before = {};
        a->Comments.Mut(scratch_).Before = before;
      }
      a->OpPos = to->NamePos;
      a->Op = "=";
      a->RHS = s;
      items[i + 1] = a;
    } else {
      // The string stands for both names: it takes the local name's comments too, those
      // after it on its line included ("y = # ..." written for a symbol loaded as itself).
      if (to != nullptr && to != from && !to->Comments.empty()) {
        Slice<Comment> before = to->Comments.Before().Clone(scratch_);
        before.append(scratch_, std::span<const Comment>(from->Comments.Before()));
        Slice<Comment> suffix = to->Comments.Suffix().Clone(scratch_);
        suffix.append(scratch_, std::span<const Comment>(from->Comments.Suffix()));
        Slice<Comment> after = to->Comments.After().Clone(scratch_);
        after.append(scratch_, std::span<const Comment>(from->Comments.After()));
        s->Comments = Comments{};
        s->Comments.Mut(scratch_) = {.Before = before, .Suffix = suffix, .After = after};
      }
      items[i + 1] = s;
    }
  }
  seq<Expr>("()", l->Load, std::span<Expr* const>(items, n + 1), &l->Rparen, SeqMode::Load,
            l->ForceCompact, false);
}

void Printer::comprehension(const Comprehension* c) {
  const bool multi = c->ForceMultiLine || !c->End.Comments.Before().empty();
  ++depth_;
  out_.push_back(c->Curly ? '{' : '[');
  if (multi) {
    margin_ += 4;
    newline();
  }
  expr(c->Body, kPrecLow);
  for (const Expr* clause : c->Clauses) {
    if (clause == nullptr)
      continue;
    if (multi) {
      breakline();
    } else {
      out_.push_back(' ');
    }
    expr(clause, kPrecLow);
  }
  if (multi) {
    for (const Comment& x : c->End.Comments.Before()) {
      newline();
      writeComment(x);
    }
    margin_ -= 4;
    newline();
  }
  out_.push_back(c->Curly ? '}' : ']');
  --depth_;
}

void Printer::expr(const Expr* v, int outerPrec) {
  // Names, numbers and strings, most of the nodes, are written here at once, as node would.
  switch (v->kind) {
    case Kind::Ident:
      commentsBefore(v);
      out_.append(static_cast<const Ident*>(v)->Name);
      addPending(v->Comments);
      return;
    case Kind::LiteralExpr:
      commentsBefore(v);
      out_.append(static_cast<const LiteralExpr*>(v)->Token);
      addPending(v->Comments);
      return;
    case Kind::StringExpr:
      commentsBefore(v);
      AppendStringText(out_, static_cast<const StringExpr*>(v));
      addPending(v->Comments);
      return;
    default:
      chain(v, outerPrec);
      return;
  }
}

void Printer::chain(const Expr* v, int outerPrec) {
  // Operator and suffix chains (a + b + ..., x.a.b..., f()()...) grow along their left operand,
  // and generated ones are thousands of operands long: the left spine is descended with a loop,
  // each link keeping what its part after the left operand needs, and the parts after are
  // written on the way back. Links live in chain_, above those of the enclosing calls.
  const size_t base = chain_.size();
  while (true) {
    commentsBefore(v);
    ChainLink link{.node = v, .margin = margin_};
    const Expr* left = nullptr;
    int leftPrec = kPrecSuffix;
    switch (v->kind) {
      case Kind::BinaryExpr: {
        const auto* b = static_cast<const BinaryExpr*>(v);
        link.prec = OpPrecedence(b->Op);
        link.paren = link.prec < outerPrec;
        if (link.paren) {
          out_.push_back('(');
          ++depth_;
        }
        link.lineBreak = b->LineBreak || startsOnOwnLine(b->Y);
        if (link.lineBreak)
          margin_ = column();
        left = b->X;
        leftPrec = link.prec;
        break;
      }
      case Kind::DotExpr:
        left = static_cast<const DotExpr*>(v)->X;
        break;
      case Kind::IndexExpr:
        left = static_cast<const IndexExpr*>(v)->X;
        break;
      case Kind::SliceExpr:
        left = static_cast<const SliceExpr*>(v)->X;
        break;
      case Kind::CallExpr:
        left = static_cast<const CallExpr*>(v)->X;
        break;
      default:
        link.node = nullptr;
        break;
    }
    if (link.node == nullptr)
      break;
    chain_.push_back(link);
    v = left;
    outerPrec = leftPrec;
    if (v == nullptr)  // a link built by code without its left part
      break;
  }
  if (v != nullptr)
    node(v, outerPrec);
  while (chain_.size() > base) {
    const ChainLink link = chain_.back();
    chain_.pop_back();
    afterLeft(link);
  }
}

void Printer::afterLeft(const ChainLink& link) {
  const Expr* v = link.node;
  switch (v->kind) {
    case Kind::BinaryExpr: {
      const auto* b = static_cast<const BinaryExpr*>(v);
      out_.push_back(' ');
      out_.append(b->Op);
      if (link.lineBreak) {
        breakline();
      } else {
        out_.push_back(' ');
      }
      expr(b->Y, link.prec + 1);
      margin_ = link.margin;
      break;
    }
    case Kind::DotExpr: {
      const auto* d = static_cast<const DotExpr*>(v);
      int saved = margin_;
      int xEnd = SpanEnd(d->X).Line;
      if (xEnd != 0 && d->NamePos.Line != 0 && xEnd != d->NamePos.Line) {
        margin_ += 4;
        breaklineBeforeDot();
      }
      out_.push_back('.');
      out_.append(d->Name);
      margin_ = saved;
      break;
    }
    case Kind::IndexExpr: {
      const auto* x = static_cast<const IndexExpr*>(v);
      // The brackets of an index or a slice are open brackets too: a line break inside them
      // needs no continuation, and blank lines there read back as they were written.
      out_.push_back('[');
      ++depth_;
      expr(x->Y, kPrecLow);
      --depth_;
      out_.push_back(']');
      break;
    }
    case Kind::SliceExpr: {
      const auto* x = static_cast<const SliceExpr*>(v);
      out_.push_back('[');
      ++depth_;
      if (x->From != nullptr)
        expr(x->From, kPrecLow);
      out_.push_back(':');
      if (x->To != nullptr)
        expr(x->To, kPrecLow);
      // A step set by code without a second colon position is still written.
      if (x->SecondColon.Byte != 0 || x->Step != nullptr) {
        out_.push_back(':');
        if (x->Step != nullptr)
          expr(x->Step, kPrecLow);
      }
      --depth_;
      out_.push_back(']');
      break;
    }
    case Kind::CallExpr: {
      const auto* c = static_cast<const CallExpr*>(v);
      seq<Expr>("()", c->ListStart, std::span<Expr* const>(c->List), &c->End, SeqMode::Call,
                callForceCompact(c), c->ForceMultiLine);
      break;
    }
    default:
      unexpected(v);
  }
  if (link.paren) {
    out_.push_back(')');
    --depth_;
  }
  addPending(v->Comments);
}

void Printer::node(const Expr* v, int outerPrec) {
  bool paren = false;
  auto openParen = [&](bool cond) {
    paren = cond;
    if (paren) {
      out_.push_back('(');
      ++depth_;
    }
  };
  switch (v->kind) {
    case Kind::CommentBlock:
      break;
    case Kind::Ident:
      out_.append(static_cast<const Ident*>(v)->Name);
      break;
    case Kind::LiteralExpr:
      out_.append(static_cast<const LiteralExpr*>(v)->Token);
      break;
    case Kind::EllipsisExpr:
      out_.append("...");
      break;
    case Kind::StringExpr:
      AppendStringText(out_, static_cast<const StringExpr*>(v));
      break;
    case Kind::BranchStmt:
      out_.append(static_cast<const BranchStmt*>(v)->Token);
      break;
    case Kind::ReturnStmt: {
      const auto* r = static_cast<const ReturnStmt*>(v);
      out_.append("return");
      if (r->Result != nullptr) {
        out_.push_back(' ');
        expr(r->Result, kPrecLow);
      }
      break;
    }
    case Kind::UnaryExpr: {
      const auto* u = static_cast<const UnaryExpr*>(v);
      openParen(outerPrec > kPrecUnary);
      if (u->Op == "not") {
        out_.append("not ");
      } else {
        out_.append(u->Op);
      }
      if (u->X != nullptr)
        expr(u->X, kPrecSuffix);
      break;
    }
    case Kind::AssignExpr: {
      const auto* a = static_cast<const AssignExpr*>(v);
      openParen(outerPrec > kPrecAssignLHS);
      const int saved = margin_;
      // A value with comment lines before it starts on a line of its own, and reads back as a
      // value that did (a rewrite can move comments there: joined label strings keep those of
      // the right one).
      const bool lineBreak = a->LineBreak || startsOnOwnLine(a->RHS);
      if (lineBreak)
        margin_ = column() + 4;
      expr(a->LHS, kPrecAssignLHS);
      if (lineBreak) {
        out_.push_back(' ');
        out_.append(a->Op);
        breakline();
      } else if (a->Op == "=") {
        // Keyword arguments, most of the assignments, in one step.
        out_.append(std::string_view(" = "));
      } else {
        out_.push_back(' ');
        out_.append(a->Op);
        out_.push_back(' ');
      }
      expr(a->RHS, kPrecAssignRHS);
      margin_ = saved;
      break;
    }
    case Kind::ConditionalExpr: {
      const auto* c = static_cast<const ConditionalExpr*>(v);
      expr(c->Then, kPrecCond);
      out_.append(" if ");
      expr(c->Test, kPrecCond);
      out_.append(" else ");
      expr(c->Else, kPrecCond);
      break;
    }
    case Kind::KeyValueExpr: {
      const auto* kv = static_cast<const KeyValueExpr*>(v);
      expr(kv->Key, kPrecLow);
      out_.append(std::string_view(": "));
      expr(kv->Value, kPrecLow);
      break;
    }
    case Kind::TypedIdent: {
      const auto* t = static_cast<const TypedIdent*>(v);
      expr(t->Ident, kPrecLow);
      out_.append(std::string_view(": "));
      expr(t->Type, kPrecLow);
      break;
    }
    case Kind::LambdaExpr: {
      const auto* l = static_cast<const LambdaExpr*>(v);
      openParen(outerPrec > kPrecAssignRHS);
      out_.append("lambda");
      bool first = true;
      for (const Expr* p : l->Function.Params) {
        if (p == nullptr)
          continue;
        if (!first)
          out_.push_back(',');
        first = false;
        out_.push_back(' ');
        expr(p, kPrecLow);
      }
      out_.append(std::string_view(": "));
      if (!l->Function.Body.empty() && l->Function.Body[0] != nullptr) {
        expr(l->Function.Body[0], kPrecLow);
      }
      break;
    }
    case Kind::ListExpr: {
      const auto* l = static_cast<const ListExpr*>(v);
      seq<Expr>("[]", l->Start, std::span<Expr* const>(l->List), &l->End, SeqMode::List, false,
                l->ForceMultiLine);
      break;
    }
    case Kind::SetExpr: {
      const auto* s = static_cast<const SetExpr*>(v);
      seq<Expr>("{}", s->Start, std::span<Expr* const>(s->List), &s->End, SeqMode::List, false,
                s->ForceMultiLine);
      break;
    }
    case Kind::DictExpr: {
      const auto* d = static_cast<const DictExpr*>(v);
      seq<KeyValueExpr>("{}", d->Start, std::span<KeyValueExpr* const>(d->List), &d->End,
                        SeqMode::Dict, false, d->ForceMultiLine);
      break;
    }
    case Kind::TupleExpr: {
      const auto* t = static_cast<const TupleExpr*>(v);
      seq<Expr>("()", t->Start, std::span<Expr* const>(t->List), &t->End,
                t->NoBrackets ? SeqMode::BareTuple : SeqMode::Tuple, t->ForceCompact,
                t->ForceMultiLine);
      break;
    }
    case Kind::ParenExpr: {
      const auto* p = static_cast<const ParenExpr*>(v);
      Expr* const one[1] = {p->X};
      seq<Expr>("()", p->Start, std::span<Expr* const>(one, 1), &p->End, SeqMode::Paren, false,
                p->ForceMultiLine);
      break;
    }
    case Kind::TypeAppExpr: {
      const auto* t = static_cast<const TypeAppExpr*>(v);
      expr(t->Type, kPrecSuffix);
      seq<Expr>("[]", t->ArgsStart, std::span<Expr* const>(t->Args), &t->End, SeqMode::TypeApp,
                t->ForceCompact, t->ForceMultiLine);
      break;
    }
    case Kind::Comprehension:
      comprehension(static_cast<const Comprehension*>(v));
      break;
    case Kind::ForClause: {
      const auto* f = static_cast<const ForClause*>(v);
      out_.append("for ");
      expr(f->Vars, kPrecLow);
      out_.append(" in ");
      expr(f->X, kPrecLow);
      break;
    }
    case Kind::IfClause: {
      const auto* f = static_cast<const IfClause*>(v);
      out_.append("if ");
      expr(f->Cond, kPrecLow);
      break;
    }
    case Kind::LoadStmt:
      loadStmt(static_cast<const LoadStmt*>(v));
      break;
    case Kind::TypeAliasStmt: {
      const auto* t = static_cast<const TypeAliasStmt*>(v);
      out_.append("type ");
      expr(t->Name, kPrecLow);
      typeParams(t->TypeParams);
      out_.append(" =");
      if (t->LineBreak) {
        margin_ += 4;
        breakline();
        expr(t->Type, kPrecLow);
        margin_ -= 4;
      } else {
        out_.push_back(' ');
        expr(t->Type, kPrecLow);
      }
      break;
    }
    case Kind::DefStmt: {
      const auto* d = static_cast<const DefStmt*>(v);
      out_.append("def ");
      out_.append(d->Name);
      typeParams(d->TypeParams);
      Position open = d->Function.StartPos;
      if (const ListExpr* tp = As<ListExpr>(d->TypeParams)) {
        open = add(tp->End.Pos, "]");
      }
      seq<Expr>("()", open, std::span<Expr* const>(d->Function.Params), As<End>(d->ParamsEnd),
                SeqMode::Def, d->ForceCompact, d->ForceMultiLine);
      if (d->Type != nullptr) {
        out_.append(" -> ");
        expr(d->Type, kPrecLow);
      }
      out_.push_back(':');
      if (d->ColonPos != nullptr)
        addPending(d->ColonPos->Comments);
      nestedBlock(d->Function.Body);
      break;
    }
    case Kind::ForStmt: {
      const auto* f = static_cast<const ForStmt*>(v);
      out_.append("for ");
      expr(f->Vars, kPrecLow);
      out_.append(" in ");
      expr(f->X, kPrecLow);
      out_.push_back(':');
      nestedBlock(f->Body);
      break;
    }
    case Kind::IfStmt:
      ifStmt(static_cast<const IfStmt*>(v));
      break;
    // expr writes the links of chains itself.
    case Kind::BinaryExpr:
    case Kind::DotExpr:
    case Kind::IndexExpr:
    case Kind::SliceExpr:
    case Kind::CallExpr:
    case Kind::File:
    case Kind::End:
    case Kind::Function:
      unexpected(v);
  }
  if (paren) {
    out_.push_back(')');
    --depth_;
  }
  addPending(v->Comments);
}

}  // namespace quendel::printer
