// The sequence routine: every bracketed or comma-separated sequence (call arguments, lists, sets,
// dictionaries, tuples, parameters, "load" arguments, type arguments) is written by Printer::seq,
// either on one line ("a, b") or one item per line with trailing commas. useCompactMode makes that
// choice from the comments, the reader's layout hints and, outside the top level of declarative
// files, the source lines; callForceCompact adds the module-file calls that keep their source
// layout. The template is instantiated here for the element types used by print_expr.cc and
// print.cc.
#include <span>
#include <string>
#include <string_view>

#include "printer/print.h"
#include "printer/print_internal.h"

namespace quendel::printer {

using syntax::As;
using syntax::FileTypeModule;
using syntax::Ident;
using syntax::KeyValueExpr;
using syntax::PosRange;
using syntax::Span;
using syntax::UnaryExpr;

template <typename T>
bool Printer::useCompactMode(Position start, std::span<T* const> items, size_t count,
                             bool itemComments, const End* end, SeqMode mode, bool forceCompact,
                             bool forceMultiLine) const {
  // Outside brackets a tuple without brackets has no place for a line break: its items' suffix
  // comments wait for the end of the line.
  if (mode == SeqMode::BareTuple && depth_ == 0)
    return true;
  if (itemComments)
    return false;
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
  bool itemComments = false;  // whether an item has comment lines or suffix comments
  for (size_t i = 0; i < items.size(); ++i) {
    if (const T* item = items[i]) {
      last = i;
      ++count;
      itemComments =
          itemComments || !item->Comments.Before().empty() || !item->Comments.Suffix().empty();
    }
  }
  if (useCompactMode(start, items, count, itemComments, end, mode, forceCompact, forceMultiLine)) {
    bool first = true;
    for (const T* item : items) {
      if (item == nullptr)
        continue;
      if (!first)
        out_.append(std::string_view(", "));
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
          commentsMoved_ = true;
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
      commentsMoved_ = true;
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
    if (pending_.empty())
      pendingSince_ = out_.size();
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

// The element types the printer's sequences hold: expressions, and the entries of a dictionary.
template void Printer::seq<Expr>(const char*, Position, std::span<Expr* const>, const End*, SeqMode,
                                 bool, bool);
template void Printer::seq<KeyValueExpr>(const char*, Position, std::span<KeyValueExpr* const>,
                                         const End*, SeqMode, bool, bool);

}  // namespace quendel::printer
