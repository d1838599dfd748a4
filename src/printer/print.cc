// The printer's entry points and its line-level machinery: the output primitives (line breaks,
// margins, waiting suffix comments), the comments written before a node, files, statement lists,
// nested blocks and "if" chains, and the public operations FormatString, StacksSuffixComments and
// IsMultiLine. Every node kind is printed by print_expr.cc, every bracketed or comma-separated
// sequence by print_seq.cc, and statement grouping is decided in print_module.cc.
#include "printer/print.h"

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/check.h"
#include "printer/print_internal.h"
#include "syntax/walk.h"

namespace quendel::printer {

using syntax::As;
using syntax::FileTypeBuild;
using syntax::FileTypeModule;
using syntax::FileTypeRepo;
using syntax::FileTypeVendor;
using syntax::FileTypeWorkspace;
using syntax::Kind;
using syntax::ListExpr;
using syntax::PosRange;
using syntax::Span;
using syntax::Stack;
using syntax::StmtsEnd;
using syntax::TypeName;
using syntax::WalkControl;
using syntax::WalkInterruptable;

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
  if (n != out_.size())
    out_.resize(n);
}

void Printer::writePending() {
  // The first pending comment follows the code two spaces after it; further ones stand on lines
  // of their own at the margin. After an opening bracket even the first reads back as a comment
  // line inside the brackets, the first element's: the text must be read back to be stable.
  if (afterOpeningBracket())
    commentsMoved_ = true;
  out_.append("  ");
  out_.append(TrimAsciiSpace(pending_[0].Token));
  if (pending_.size() > 1)
    commentsMoved_ = true;
  for (size_t i = 1; i < pending_.size(); ++i) {
    trimTrailingSpaces();
    out_.push_back('\n');
    spaces(margin_);
    out_.append(TrimAsciiSpace(pending_[i].Token));
  }
  pending_.clear();
}

void Printer::endLine() {
  flushComments();
  trimTrailingSpaces();
  if (margin_ >= 0 && static_cast<size_t>(margin_) < kBreakAndMargin.size()) {
    out_.append(kBreakAndMargin.substr(0, static_cast<size_t>(margin_) + 1));
    return;
  }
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
  out_.append(TrimAsciiSpace(c.Token));
}

bool Printer::afterOpeningBracket() const {
  size_t last = out_.find_last_not_of(' ');
  return last != std::string::npos && (out_[last] == '(' || out_[last] == '[' || out_[last] == '{');
}

bool Printer::atLineStart() const {
  size_t last = out_.find_last_not_of(' ');
  return last != std::string::npos && out_[last] == '\n';
}

int Printer::column() const {
  size_t nl = out_.rfind('\n');
  return static_cast<int>(nl == std::string::npos ? out_.size() : out_.size() - nl - 1);
}

void Printer::addPendingSuffix(const Comments& c) {
  if (pending_.empty())
    pendingSince_ = out_.size();
  for (const Comment& x : c.Suffix())
    pending_.push_back(x);
}

bool Printer::codeSincePending() const {
  for (size_t i = pendingSince_; i < out_.size(); ++i) {
    const auto b = static_cast<unsigned char>(out_[i]);
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' ||
        b == '"' || b == '\'' || b == ')' || b == ']' || b == '}' || b == '.' || b >= 0x80) {
      return true;
    }
  }
  return false;
}

// Returns whether the text, ignoring the margin of its last line, ends with an empty line or
// holds nothing else.
static bool atEmptyLine(const std::string& out) {
  size_t end = out.find_last_not_of(' ');
  if (end == std::string::npos)
    return true;
  return out[end] == '\n' && (end == 0 || out[end - 1] == '\n');
}

void Printer::commentLinesBefore(const Expr* v) {
  const auto& before = v->Comments.Before();
  // Suffix comments still waiting belong to the code line that ends here, not to the first of
  // these comment lines; but after an opening bracket a comment reads as a comment line inside
  // the brackets, so there they are written as such. So are they inside brackets when code of
  // another node followed their own ("x[+y, +" after the comment of x): written at the end of
  // this line they would read back as that node's comments.
  if (!pending_.empty()) {
    if (afterOpeningBracket() || (depth_ > 0 && codeSincePending())) {
      commentsMoved_ = true;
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
    if (TrimAsciiSpace(c.Token).empty() && atEmptyLine(out_))
      continue;
    writeComment(c);
    newline();
  }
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

// ---- Files and statements ----

void Printer::file(const File* f) {
  // The file's own comments before its statements (suffix comments that follow no node) read
  // back as comments of the first statement.
  if (!f->Comments.Before().empty())
    commentsMoved_ = true;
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
    // A blank-line marker where an empty line was just written (after a compound statement)
    // would make a second one, which does not read back. A marker is always followed by the
    // comment it came before.
    if (TrimAsciiSpace(c.Token).empty() && atEmptyLine(out_))
      continue;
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

const IfStmt* ElifOf(const IfStmt* s) {
  const IfStmt* next = s->False.size() == 1 ? As<IfStmt>(s->False[0]) : nullptr;
  if (next == nullptr || !s->ElsePos.Comments.Suffix().empty() || !next->Comments.Before().empty())
    return nullptr;
  return next;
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
    if (const IfStmt* next = ElifOf(s)) {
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

// ---- Entry points ----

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

namespace {

std::string printFile(const File* f, bool* commentsMoved) {
  Printer p(f->Type);
  // The canonical text is about as long as the source.
  const size_t size = static_cast<size_t>(StmtsEnd(f->Stmt).Byte);
  p.reserve(size + size / 8 + 64);
  p.file(f);
  if (commentsMoved != nullptr)
    *commentsMoved = p.commentsMoved();
  return std::move(p.output());
}

}  // namespace

std::string FormatFile(const File* f, bool* commentsMoved) {
  return printFile(f, commentsMoved);
}

std::string FormatString(const Expr* e) {
  if (e == nullptr)
    return "";
  if (const File* f = As<File>(e))
    return printFile(f, nullptr);
  Printer p(FileTypeBuild);
  p.expr(e, kPrecLow);
  return std::move(p.output());
}

bool IsMultiLine(const Expr* e) {
  PosRange sp = Span(e);
  return !sp.End.IsZero() && sp.Start.Line != sp.End.Line;
}

}  // namespace quendel::printer
