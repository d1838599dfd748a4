// The offered fixes of the suggest mode: each fix as the smallest single edit of the printed
// unfixed file, found by printing only the top-level statements around what the fix changes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "base/check.h"
#include "printer/print.h"
#include "syntax/walk.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

constexpr uint32_t kAmbiguous = UINT32_MAX;

bool sameFix(const std::vector<LinterReplacement>& a, const std::vector<LinterReplacement>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i].Old != b[i].Old || a[i].New != b[i].New || a[i].OldComments != nullptr ||
        b[i].OldComments != nullptr)
      return false;
  }
  return true;
}

}  // namespace

Suggestions::Suggestions(syntax::File* f, std::string_view formatted, bool printed)
    : file_(f), formatted_(formatted) {
  // Only the printed file is made of the statements' texts: for any other text every fix is
  // printed whole.
  windows_ = printed || printer::FormatString(f) == formatted;
}

std::string Suggestions::printRange(size_t lo, size_t hi) const {
  syntax::File window;
  window.Type = file_->Type;
  window.arena = file_->arena;
  window.Stmt = syntax::Slice<syntax::Expr*>::From(
      *file_->arena, std::span<syntax::Expr* const>(file_->Stmt.data() + lo, hi - lo));
  return printer::FormatString(&window);
}

void Suggestions::index() {
  if (indexed_ && stmtData_ == file_->Stmt.data() && stmtCount_ == file_->Stmt.size())
    return;
  // A statement slot was inserted (for a new load): the statements moved.
  indexed_ = true;
  last_.reset();
  stmtData_ = file_->Stmt.data();
  stmtCount_ = file_->Stmt.size();
  owners_.clear();
  ownersBuilt_ = false;
  // Where each top-level statement's text starts in the printed file: a statement printed as a
  // file of its own is what the whole file holds for it, between the empty lines that separate
  // statements. A statement that is not found there, and every one after it, has no start.
  starts_.assign(stmtCount_, kNoStart);
  ends_.assign(stmtCount_, kNoStart);
  size_t cursor = 0;
  bool first = true;
  for (size_t i = 0; i < stmtCount_; i++) {
    const syntax::Expr* stmt = file_->Stmt[i];
    if (stmt == nullptr)
      continue;
    const std::string text = printRange(i, i + 1);
    if (first && !file_->Comments.Before().empty()) {
      // The file's own comments come first.
      cursor = formatted_.find(text);
      if (cursor == std::string_view::npos)
        return;
    }
    first = false;
    while (cursor < formatted_.size() && formatted_[cursor] == '\n')
      cursor++;
    if (formatted_.compare(cursor, text.size(), text) != 0)
      return;
    starts_[i] = cursor;
    cursor += text.size();
    ends_[i] = cursor;
  }
}

void Suggestions::buildOwners() {
  ownersBuilt_ = true;
  for (size_t i = 0; i < stmtCount_; i++) {
    if (file_->Stmt[i] == nullptr)
      continue;
    const uint32_t index = static_cast<uint32_t>(i);
    auto own = [&](const void* key) {
      auto [it, added] = owners_.emplace(key, index);
      if (!added && it->second != index)
        it->second = kAmbiguous;  // a node shared by two statements
    };
    syntax::WalkPointers(file_->Stmt[i], [&](syntax::Expr*& slot, syntax::Stack) {
      own(&slot);
      if (slot != nullptr)
        own(&slot->Comments);
    });
  }
}

std::optional<size_t> Suggestions::ownerOf(const void* key) {
  syntax::Expr* const* stmts = file_->Stmt.data();
  if (key >= static_cast<const void*>(stmts) && key < static_cast<const void*>(stmts + stmtCount_))
    return static_cast<size_t>(static_cast<syntax::Expr* const*>(key) - stmts);
  if (!ownersBuilt_)
    buildOwners();
  auto it = owners_.find(key);
  if (it == owners_.end() || it->second == kAmbiguous)
    return std::nullopt;
  return it->second;
}

std::optional<Difference> Suggestions::local(const std::vector<LinterReplacement>& fix) {
  if (!windows_ || fix.empty() || stmtCount_ == 0)
    return std::nullopt;
  size_t lo = stmtCount_, hi = 0;
  for (const LinterReplacement& r : fix) {
    const void* key = r.OldComments != nullptr ? static_cast<const void*>(r.OldComments)
                                               : static_cast<const void*>(r.Old);
    if (key == nullptr)
      return std::nullopt;
    std::optional<size_t> owner = ownerOf(key);
    if (!owner)
      return std::nullopt;
    lo = std::min(lo, *owner);
    hi = std::max(hi, *owner);
  }
  // The window: the touched statements with the nearest statement on either side, which the
  // fix leaves as it is, so that the separators at the window's ends stay what they were.
  size_t wlo = lo;
  while (wlo > 0 && (wlo == lo || file_->Stmt[wlo] == nullptr))
    wlo--;
  size_t whi = hi;
  while (whi + 1 < stmtCount_ && (whi == hi || file_->Stmt[whi] == nullptr))
    whi++;
  size_t firstPrinted = stmtCount_, lastPrinted = 0;
  for (size_t i = wlo; i <= whi; i++) {
    if (file_->Stmt[i] == nullptr)
      continue;
    if (starts_[i] == kNoStart)
      return std::nullopt;
    firstPrinted = std::min(firstPrinted, i);
    lastPrinted = i;
  }
  if (firstPrinted == stmtCount_)
    return std::nullopt;
  // What follows the last statement depends on its kind when the file has comments of its own
  // at its end.
  if (!file_->Comments.After().empty()) {
    bool last = true;
    for (size_t i = whi + 1; i < stmtCount_ && last; i++)
      last = file_->Stmt[i] == nullptr;
    if (last)
      return std::nullopt;
  }

  // The window as printed now is what the printed file holds from its first statement to the
  // line end of its last: a statement's text and the empty lines after it depend on that
  // statement and the next one only.
  const size_t at = starts_[firstPrinted];
  const std::string_view before = formatted_.substr(at, ends_[lastPrinted] - at);

  std::vector<syntax::Expr*> saved(fix.size(), nullptr);
  std::vector<syntax::Comments> savedComments(fix.size());
  for (size_t i = 0; i < fix.size(); i++) {
    const LinterReplacement& r = fix[i];
    if (r.OldComments != nullptr) {
      savedComments[i] = *r.OldComments;
      *r.OldComments = r.NewComments;
    } else {
      saved[i] = *r.Old;
      *r.Old = r.New;
    }
  }
  const std::string after = printRange(wlo, whi + 1);
  for (size_t i = fix.size(); i-- > 0;) {
    if (fix[i].OldComments != nullptr)
      *fix[i].OldComments = savedComments[i];
    else
      *fix[i].Old = saved[i];
  }

  // The fixed file is the printed one with before replaced by after at at; its difference from
  // the printed file is found as calculateDifference finds it, reading past the window only
  // while the two texts agree there.
  const std::string_view old = formatted_;
  const size_t oldSize = old.size();
  const size_t newSize = oldSize - before.size() + after.size();
  auto newAt = [&](size_t i) {
    if (i < at)
      return old[i];
    if (i < at + after.size())
      return after[i - at];
    return old[i - after.size() + before.size()];
  };
  size_t start = at;
  while (start < oldSize && start < newSize && old[start] == newAt(start))
    start++;
  size_t suffix = oldSize - at - before.size();  // the text after the window is the same
  while (suffix < oldSize && suffix < newSize &&
         old[oldSize - 1 - suffix] == newAt(newSize - 1 - suffix))
    suffix++;
  if (start + suffix > oldSize)
    suffix = oldSize - start;
  if (start + suffix > newSize)
    suffix = newSize - start;
  Difference d;
  d.Start = static_cast<int>(start);
  d.End = static_cast<int>(oldSize - suffix);
  d.Content.reserve(newSize - suffix - start);
  for (size_t i = start; i < newSize - suffix; i++)
    d.Content.push_back(newAt(i));
  return d;
}

Difference Suggestions::Of(const std::vector<LinterReplacement>& fix) {
  index();
  if (last_ && sameFix(lastFix_, fix))
    return *last_;
  std::optional<Difference> d = local(fix);
  if (!d)
    d = calculateDifference(formatted_, formatWithFix(file_, fix));
  lastFix_ = fix;
  last_ = d;
  return *d;
}

}  // namespace quendel::warn
