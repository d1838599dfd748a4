// The printer's core: output primitives, files, statement lists and nested blocks, comments,
// every node kind, the sequence routine with its compact-or-multi-line decision, and the public
// entry points Format, FormatString and IsMultiLine. Statement grouping lives in print_module.cc.
#include "printer/print.h"

#include <string>

#include "base/check.h"
#include "printer/print_internal.h"
#include "syntax/quote.h"
#include "syntax/walk.h"

namespace quendel::printer {

using syntax::add;
using syntax::AppendStringText;
using syntax::As;
using syntax::AssignExpr;
using syntax::BinaryExpr;
using syntax::BranchStmt;
using syntax::CallExpr;
using syntax::Comment;
using syntax::CommentBlock;
using syntax::Comments;
using syntax::Comprehension;
using syntax::ConditionalExpr;
using syntax::DefStmt;
using syntax::DictExpr;
using syntax::DotExpr;
using syntax::EllipsisExpr;
using syntax::End;
using syntax::Expr;
using syntax::File;
using syntax::FileType;
using syntax::FileTypeBuild;
using syntax::FileTypeModule;
using syntax::FileTypeRepo;
using syntax::FileTypeVendor;
using syntax::FileTypeWorkspace;
using syntax::ForClause;
using syntax::ForStmt;
using syntax::Function;
using syntax::Ident;
using syntax::IfClause;
using syntax::IfStmt;
using syntax::IndexExpr;
using syntax::KeyValueExpr;
using syntax::Kind;
using syntax::LambdaExpr;
using syntax::ListExpr;
using syntax::LiteralExpr;
using syntax::LoadStmt;
using syntax::ParenExpr;
using syntax::Position;
using syntax::PosRange;
using syntax::quote;
using syntax::ReturnStmt;
using syntax::SetExpr;
using syntax::Slice;
using syntax::SliceExpr;
using syntax::Span;
using syntax::Stack;
using syntax::StmtsEnd;
using syntax::StringExpr;
using syntax::TupleExpr;
using syntax::TypeAliasStmt;
using syntax::TypeAppExpr;
using syntax::TypedIdent;
using syntax::TypeName;
using syntax::UnaryExpr;
using syntax::WalkControl;
using syntax::WalkInterruptable;

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

[[noreturn]] void unexpected(const Expr* v) {
  Fatal("printer: unexpected type " + TypeName(v->kind));
}

}  // namespace

int OpPrecedence(std::string_view op) {
  switch (op.size()) {
    case 1:
      switch (op[0]) {
        case '<':
        case '>':
          return 6;
        case '|':
          return 7;
        case '^':
          return 8;
        case '&':
          return 9;
        case '+':
        case '-':
          return 11;
        case '*':
        case '/':
        case '%':
          return 12;
        default:
          return 0;
      }
    case 2:
      if (op == "or")
        return 4;
      if (op == "in" || op == "==" || op == "!=" || op == "<=" || op == ">=")
        return 6;
      if (op == "<<" || op == ">>")
        return 10;
      if (op == "//")
        return 12;
      return 0;
    case 3:
      return op == "and" ? 5 : 0;
    case 6:
      return op == "not in" ? 6 : 0;
    default:
      return 0;
  }
}

bool IsDeclarative(FileType t) {
  return t == FileTypeBuild || t == FileTypeWorkspace || t == FileTypeModule || t == FileTypeRepo ||
         t == FileTypeVendor;
}

// ---- Output primitives ----

void Printer::trimTrailingSpaces() {
  size_t n = out_.size();
  while (n > 0 && out_[n - 1] == ' ')
    --n;
  out_.resize(n);
}

void Printer::flushComments() {
  if (pending_.empty())
    return;
  // The first pending comment follows the code two spaces after it; further ones stand on lines
  // of their own at the margin.
  out_.append("  ");
  out_.append(trimBlanks(pending_[0].Token));
  for (size_t i = 1; i < pending_.size(); ++i) {
    trimTrailingSpaces();
    out_.push_back('\n');
    spaces(margin_);
    out_.append(trimBlanks(pending_[i].Token));
  }
  pending_.clear();
}

void Printer::newline() {
  needsNewline_ = false;
  flushComments();
  trimTrailingSpaces();
  out_.push_back('\n');
  spaces(margin_);
}

void Printer::breakline() {
  if (depth_ > 0) {
    newline();
    return;
  }
  // Outside brackets a line break needs an explicit continuation.
  out_.append(" \\\n");
  spaces(margin_);
}

void Printer::writeComment(const Comment& c) {
  out_.append(trimBlanks(c.Token));
}

bool Printer::atLineStart() const {
  size_t last = out_.find_last_not_of(' ');
  return last != std::string::npos && out_[last] == '\n';
}

int Printer::column() const {
  size_t nl = out_.rfind('\n');
  return static_cast<int>(nl == std::string::npos ? out_.size() : out_.size() - nl - 1);
}

void Printer::addPending(const Comments& c) {
  for (const Comment& x : c.Suffix())
    pending_.push_back(x);
}

// Returns whether the text, ignoring the margin of its last line, ends with an empty line or
// holds nothing else.
static bool atEmptyLine(const std::string& out) {
  size_t end = out.find_last_not_of(' ');
  if (end == std::string::npos)
    return true;
  return out[end] == '\n' && (end == 0 || out[end - 1] == '\n');
}

// Returns whether v, printed as the right operand of a binary operator, starts on a line of its own
// because comment lines come before it. Such an operand reads back as one that began on a later
// line than the left operand ended, so the operator is laid out as if the line break had been
// written: a comment line inside an attribute selection on the left (between the object and the
// dot) is attached to the right operand and would otherwise move the margin in the next reading.
static bool startsOnOwnLine(const Expr* v) {
  return v != nullptr && !v->Comments.Before().empty();
}

void Printer::commentsBefore(const Expr* v) {
  if (needsNewline_)
    newline();
  const auto& before = v->Comments.Before();
  if (before.empty())
    return;
  // Suffix comments still waiting belong to the code line that ends here, not to the first of
  // these comment lines; but after an opening bracket a comment reads as a comment line inside
  // the brackets, so there they are written as such.
  if (!pending_.empty()) {
    size_t last = out_.find_last_not_of(' ');
    if (last != std::string::npos &&
        (out_[last] == '(' || out_[last] == '[' || out_[last] == '{')) {
      trimTrailingSpaces();
      for (const Comment& c : pending_) {
        out_.push_back('\n');
        spaces(margin_);
        writeComment(c);
      }
      pending_.clear();
    } else {
      flushComments();
    }
  }
  trimTrailingSpaces();
  if (!out_.empty() && out_.back() != '\n')
    out_.push_back('\n');
  spaces(margin_);
  for (const Comment& c : before) {
    // A blank-line marker stands for one empty line; where one was just written (a comment that
    // followed an empty line inside brackets, attached to the statement after them), a second
    // would not read back.
    if (trimBlanks(c.Token).empty() && atEmptyLine(out_))
      continue;
    writeComment(c);
    newline();
  }
}

// ---- Files and statements ----

void Printer::file(const File* f) {
  for (const Comment& c : f->Comments.Before()) {
    writeComment(c);
    newline();
  }
  statements(f->Stmt);
  // Comment lines left after the last statement (a line continuation followed by a comment line)
  // start at column 1. Below a "def", "for" or "if" such a line reads back as a comment block
  // after that statement, which is written after an empty line: write that empty line now.
  if (!f->Comments.After().empty()) {
    const Expr* last = nullptr;
    for (const Expr* stmt : f->Stmt) {
      if (stmt != nullptr)
        last = stmt;
    }
    if (last != nullptr && (last->kind == Kind::DefStmt || last->kind == Kind::ForStmt ||
                            last->kind == Kind::IfStmt)) {
      newline();
      needsNewline_ = true;
    }
  }
  for (const Comment& c : f->Comments.After()) {
    if (needsNewline_)
      newline();
    writeComment(c);
    needsNewline_ = true;
  }
  if (needsNewline_)
    newline();
}

void Printer::statements(std::span<Expr* const> stmts) {
  size_t n = stmts.size();
  for (size_t i = 0; i < n; ++i) {
    const Expr* stmt = stmts[i];
    if (stmt == nullptr)
      continue;
    blockEndedWithCommentLines_ = false;
    expr(stmt, kPrecLow);
    if (stmt->kind != Kind::CommentBlock)
      needsNewline_ = true;
    for (const Comment& c : stmt->Comments.After()) {
      if (needsNewline_)
        newline();
      writeComment(c);
      needsNewline_ = true;
    }
    size_t j = i + 1;
    while (j < n && stmts[j] == nullptr)
      ++j;
    if (j < n) {
      // Suffix comments past the first are written on lines of their own below the statement;
      // they read back as comment lines after it, which an empty line then separates from the
      // next statement.
      const bool commentLines = pending_.size() > 1 || blockEndedWithCommentLines_;
      newline();
      if (commentLines || !compactStmt(stmt, stmts[j]))
        newline();
    }
  }
}

void Printer::nestedBlock(std::span<Expr* const> stmts) {
  margin_ += 4;
  ++level_;
  newline();
  statements(stmts);
  // Suffix comments still waiting at the end of the block are written now, so that those past
  // the first stand at the block's margin, where they read back inside the block.
  blockEndedWithCommentLines_ = blockEndedWithCommentLines_ || pending_.size() > 1;
  flushComments();
  margin_ -= 4;
  --level_;
}

void Printer::typeParams(const Expr* tp) {
  if (tp == nullptr)
    return;
  const ListExpr* l = As<ListExpr>(tp);
  if (l == nullptr) {
    Fatal("printer: expected ListExpr for type params, got " + TypeName(tp->kind));
  }
  commentsBefore(l);
  seq<Expr>("[]", l->Start, std::span<Expr* const>(l->List), &l->End, SeqMode::TypeParams, false,
            l->ForceMultiLine);
  addPending(l->Comments);
}

void Printer::ifStmt(const IfStmt* s) {
  bool elif = false;
  Position prevEnd;  // end of the previous branch's last statement
  Position keyword;  // position of the "elif" or "else" keyword
  // An empty line in the source between a branch's body and the next keyword is kept.
  auto emptyLineBefore = [](Position end, Position kw) {
    return end.Line != 0 && kw.Line != 0 && kw.Line - end.Line >= 2;
  };
  for (;;) {
    if (needsNewline_)
      newline();
    if (elif) {
      // Suffix comments written as lines at the end of the previous body read back as comment
      // lines after its last statement, which an empty line separates from the keyword.
      if (emptyLineBefore(prevEnd, keyword) || blockEndedWithCommentLines_)
        newline();
      out_.append("el");
    }
    out_.append("if ");
    expr(s->Cond, kPrecLow);
    out_.push_back(':');
    nestedBlock(s->True);
    const IfStmt* next = s->False.size() == 1 ? As<IfStmt>(s->False[0]) : nullptr;
    if (next != nullptr && s->ElsePos.Comments.Suffix().empty() &&
        next->Comments.Before().empty()) {
      prevEnd = StmtsEnd(s->True);
      keyword = s->ElsePos.Pos;
      s = next;
      elif = true;
      continue;
    }
    if (!s->False.empty()) {
      if (needsNewline_)
        newline();
      if (emptyLineBefore(StmtsEnd(s->True), s->ElsePos.Pos) || blockEndedWithCommentLines_) {
        newline();
      }
      out_.append("else:");
      addPending(s->ElsePos.Comments);
      nestedBlock(s->False);
    }
    return;
  }
}

// ---- Sequences ----

template <typename T>
bool Printer::useCompactMode(Position start, std::span<T* const> items, const End* end,
                             SeqMode mode, bool forceCompact, bool forceMultiLine) const {
  size_t count = 0;
  for (const T* item : items) {
    if (item == nullptr)
      continue;
    ++count;
    if (!item->Comments.Before().empty() || !item->Comments.Suffix().empty())
      return false;
  }
  if (end != nullptr && !end->Comments.Before().empty())
    return false;
  if (mode == SeqMode::BareTuple)
    return true;
  if ((mode == SeqMode::Call || mode == SeqMode::TypeApp) && count == 0 && !forceMultiLine) {
    return true;
  }
  if (mode == SeqMode::Load || (level_ == 0 && IsDeclarative(fileType_) && mode != SeqMode::Def &&
                                mode != SeqMode::TypeParams)) {
    return !forceMultiLine && (forceCompact || count < 2);
  }
  // Keep the source's choice: one line exactly when every item starts on the line where the
  // previous one (or the opening bracket) ended.
  int line = start.Line;
  bool known = line != 0;
  for (const T* item : items) {
    if (item == nullptr)
      continue;
    PosRange sp = Span(item);
    if (sp.Start.Line != 0) {
      known = true;
      if (line != 0 && sp.Start.Line != line)
        return false;
    }
    if (sp.End.Line != 0)
      line = sp.End.Line;
  }
  if (end != nullptr && end->Pos.Line != 0) {
    known = true;
    if (mode != SeqMode::Def && line != 0 && end->Pos.Line != line)
      return false;
  }
  if (!known)
    return !forceMultiLine;
  return true;
}

template <typename T>
void Printer::seq(const char* brack, Position start, std::span<T* const> items, const End* end,
                  SeqMode mode, bool forceCompact, bool forceMultiLine) {
  // A bare tuple has no brackets, so it opens none: a line break inside it still needs an
  // explicit continuation.
  const bool bare = mode == SeqMode::BareTuple;
  if (!bare) {
    out_.push_back(brack[0]);
    ++depth_;
  }
  size_t last = items.size();
  size_t count = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] != nullptr) {
      last = i;
      ++count;
    }
  }
  if (useCompactMode(start, items, end, mode, forceCompact, forceMultiLine)) {
    bool first = true;
    for (const T* item : items) {
      if (item == nullptr)
        continue;
      if (!first)
        out_.append(", ");
      first = false;
      expr(item, kPrecLow);
    }
    if (mode == SeqMode::Tuple && count == 1)
      out_.push_back(',');
  } else {
    const int indent = mode == SeqMode::Def ? 8 : 4;
    margin_ += indent;
    bool first = true;
    for (size_t i = 0; i < items.size(); ++i) {
      const T* item = items[i];
      if (item == nullptr)
        continue;
      if (first && bare) {
        startBareTuple(indent);
      } else {
        if (first && !pending_.empty()) {
          // Comments waiting for the end of the opening line go on a line of their own inside
          // the brackets.
          out_.push_back('\n');
          spaces(margin_ - 2);
        }
        newline();
      }
      first = false;
      expr(item, kPrecLow);
      bool comma = true;
      if (i == last) {
        // The grammar takes no comma after the last element of a tuple without brackets.
        if (mode == SeqMode::Paren || mode == SeqMode::Def || mode == SeqMode::TypeApp ||
            mode == SeqMode::BareTuple) {
          comma = false;
        } else if (mode == SeqMode::Call) {
          // A trailing comma after *args or **kwargs is not valid syntax.
          const UnaryExpr* u = As<UnaryExpr>(item);
          if (u != nullptr && (u->Op == "*" || u->Op == "**"))
            comma = false;
        }
      }
      if (comma)
        out_.push_back(',');
    }
    if (first && !pending_.empty()) {
      // Without items the comments waiting at the opening bracket go on a line of their own
      // too.
      out_.push_back('\n');
      spaces(margin_ - 2);
    }
    bool endComments = false;
    if (end != nullptr) {
      for (const Comment& c : end->Comments.Before()) {
        newline();
        writeComment(c);
        endComments = true;
      }
    }
    const bool hadPending = !pending_.empty();
    // A comment after the last element of a tuple without brackets reads back as a comment of
    // the tuple, which is written after the bracket that closes around it: keep it waiting.
    std::vector<Comment> held;
    if (bare)
      held.swap(pending_);
    flushComments();
    margin_ -= indent;
    // A multi-line parameter list closes on its last parameter's line.
    if (mode != SeqMode::Def || endComments || hadPending)
      newline();
    pending_.insert(pending_.end(), held.begin(), held.end());
  }
  if (!bare) {
    out_.push_back(brack[1]);
    --depth_;
  }
}

bool Printer::callForceCompact(const CallExpr* c) const {
  if (fileType_ != FileTypeModule)
    return c->ForceCompact;
  const Ident* id = As<Ident>(c->X);
  if (id == nullptr)
    return c->ForceCompact;
  if (id->Name != "tovel_dep" && id->Name != "use_repo" && id->Name != "use_extension") {
    return c->ForceCompact;
  }
  // These module-file calls keep the line layout of the source, whatever their arguments, as
  // long as the arguments themselves print on one line: otherwise the printed call would span
  // several lines and be laid out differently when read again.
  PosRange sp = Span(c);
  return sp.Start.Line == sp.End.Line && argumentsPrintOnOneLine(c);
}

bool Printer::argumentsPrintOnOneLine(const CallExpr* c) const {
  auto& memo = sharedOneLineCalls_ != nullptr ? *sharedOneLineCalls_ : oneLineCalls_;
  if (auto it = memo.find(c); it != memo.end())
    return it->second;
  Printer trial(fileType_);
  trial.level_ = level_;
  trial.depth_ = depth_ + 1;
  trial.sharedOneLineCalls_ = &memo;
  for (const Expr* arg : c->List) {
    if (arg != nullptr)
      trial.expr(arg, kPrecLow);
  }
  const bool one = trial.out_.find('\n') == std::string::npos && trial.pending_.empty();
  memo[c] = one;
  return one;
}

// ---- Node kinds ----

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
      a->OpPos = to->NamePos;
      a->Op = "=";
      a->RHS = s;
      items[i + 1] = a;
    } else {
      if (to != nullptr && to != from && !to->Comments.Before().empty()) {
        Slice<Comment> before = to->Comments.Before().Clone(scratch_);
        before.append(scratch_, std::span<const Comment>(from->Comments.Before()));
        s->Comments = from->Comments.Clone(scratch_);
        s->Comments.Mut(scratch_).Before = before;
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
  commentsBefore(v);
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
    case Kind::DotExpr: {
      const auto* d = static_cast<const DotExpr*>(v);
      expr(d->X, kPrecSuffix);
      int saved = margin_;
      int xEnd = Span(d->X).End.Line;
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
      expr(x->X, kPrecSuffix);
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
      expr(x->X, kPrecSuffix);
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
    case Kind::BinaryExpr: {
      const auto* b = static_cast<const BinaryExpr*>(v);
      const int prec = OpPrecedence(b->Op);
      openParen(prec < outerPrec);
      const int saved = margin_;
      const bool lineBreak = b->LineBreak || startsOnOwnLine(b->Y);
      if (lineBreak)
        margin_ = column();
      expr(b->X, prec);
      out_.push_back(' ');
      out_.append(b->Op);
      if (lineBreak) {
        breakline();
      } else {
        out_.push_back(' ');
      }
      expr(b->Y, prec + 1);
      margin_ = saved;
      break;
    }
    case Kind::AssignExpr: {
      const auto* a = static_cast<const AssignExpr*>(v);
      openParen(outerPrec > kPrecAssignLHS);
      const int saved = margin_;
      if (a->LineBreak)
        margin_ = column() + 4;
      expr(a->LHS, kPrecAssignLHS);
      out_.push_back(' ');
      out_.append(a->Op);
      if (a->LineBreak) {
        breakline();
      } else {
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
      out_.append(": ");
      expr(kv->Value, kPrecLow);
      break;
    }
    case Kind::TypedIdent: {
      const auto* t = static_cast<const TypedIdent*>(v);
      expr(t->Ident, kPrecLow);
      out_.append(": ");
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
      out_.append(": ");
      if (!l->Function.Body.empty() && l->Function.Body[0] != nullptr) {
        expr(l->Function.Body[0], kPrecLow);
      }
      break;
    }
    case Kind::CallExpr: {
      const auto* c = static_cast<const CallExpr*>(v);
      expr(c->X, kPrecSuffix);
      seq<Expr>("()", c->ListStart, std::span<Expr* const>(c->List), &c->End, SeqMode::Call,
                callForceCompact(c), c->ForceMultiLine);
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

// A tuple without brackets opens no line of its own: comments waiting at its start read back as
// comment lines before the tuple, which stand at the outer margin (indent columns left of the
// items); and after such lines (written by commentsBefore) the first item starts on the line
// already begun.
void Printer::startBareTuple(int indent) {
  if (!pending_.empty()) {
    trimTrailingSpaces();
    for (const Comment& c : pending_) {
      out_.push_back('\n');
      spaces(margin_ - indent);
      writeComment(c);
    }
    pending_.clear();
  }
  if (atLineStart()) {
    trimTrailingSpaces();
    spaces(margin_);
    needsNewline_ = false;
  } else {
    newline();
  }
}

// Only the first waiting suffix comment ends the line before a dot. A further one written as a
// comment line there would read back as a comment of the next node that starts after it, printed
// elsewhere; so it waits for the next line end.
void Printer::breaklineBeforeDot() {
  std::vector<Comment> later;
  if (depth_ > 0 && pending_.size() > 1) {
    later.assign(pending_.begin() + 1, pending_.end());
    pending_.resize(1);
  }
  breakline();
  pending_.insert(pending_.end(), later.begin(), later.end());
}

size_t Printer::trailingComments(const Expr* v) {
  ++depth_;
  margin_ += 4;
  expr(v, kPrecLow);
  return pending_.size();
}

bool StacksSuffixComments(const Expr* item, FileType t) {
  if (item == nullptr)
    return false;
  // Without two suffix comments anywhere in the item none can be left stacked; counting is
  // cheaper than a trial print.
  size_t count = 0;
  WalkInterruptable(const_cast<Expr*>(item), [&](Expr* x, Stack) {
    count += x->Comments.Suffix().size();
    return count > 1 ? WalkControl::kStopTraversal : WalkControl::kContinue;
  });
  if (count < 2)
    return false;
  Printer trial(t);
  return trial.trailingComments(item) > 1;
}

// ---- Entry points ----

namespace {

std::string printFile(const File* f) {
  Printer p(f->Type);
  // The canonical text is about as long as the source.
  const size_t size = static_cast<size_t>(StmtsEnd(f->Stmt).Byte);
  p.reserve(size + size / 8 + 64);
  p.file(f);
  return std::move(p.output());
}

}  // namespace

std::string FormatString(const Expr* e) {
  if (e == nullptr)
    return "";
  if (const File* f = As<File>(e))
    return printFile(f);
  Printer p(FileTypeBuild);
  p.expr(e, kPrecLow);
  return std::move(p.output());
}

bool IsMultiLine(const Expr* e) {
  PosRange sp = Span(e);
  return !sp.End.IsZero() && sp.Start.Line != sp.End.Line;
}

}  // namespace quendel::printer
