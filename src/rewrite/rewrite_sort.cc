// String-list sorting ("listsort"): lists of string literals in sortable rule arguments, in the
// arguments of visibility calls of extension files, and in places marked "keep sorted" are
// sorted by a label-aware order (plain names, then ":target", then "//pkg", then "@repo") and
// de-duplicated. Comment lines inside a list split it into groups sorted separately; no comment
// is ever dropped: the comments of a removed duplicate move to the literal of the same value that
// stays, or before the next kept literal, or before the closing bracket.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "printer/print.h"
#include "rewrite/rewrite.h"
#include "rewrite/rewrite_internal.h"
#include "syntax/rule.h"
#include "tables/tables.h"

namespace quendel::rewrite {

using printer::StacksSuffixComments;
using syntax::Arena;
using syntax::As;
using syntax::AssignExpr;
using syntax::CallExpr;
using syntax::Comment;
using syntax::CommentLists;
using syntax::Comments;
using syntax::End;
using syntax::Expr;
using syntax::File;
using syntax::FileType;
using syntax::FileTypeBuild;
using syntax::FileTypeDefault;
using syntax::FileTypeTvl;
using syntax::Ident;
using syntax::KeyValueExpr;
using syntax::Kind;
using syntax::ListExpr;
using syntax::Slice;
using syntax::Stack;
using syntax::StringExpr;

namespace {

constexpr std::string_view kKeepSorted = "keep sorted";
constexpr std::string_view kDoNotSort = "do not sort";

// The sort key of one string literal of a run.
struct stringSortKey {
  int phase = 0;
  std::string_view value;
  size_t original = 0;
  StringExpr* x = nullptr;
};

int phaseOf(std::string_view v, bool strip) {
  if (v.starts_with(":"))
    return 1;
  if (v.starts_with("//") || (strip && !v.starts_with("@")))
    return 2;
  if (v.starts_with("@"))
    return 3;
  return 0;
}

// Returns the length of the common prefix of the n bytes at a and at b. Labels in one list
// often share long prefixes: eight bytes are compared at a time.
[[gnu::always_inline]] inline size_t commonPrefix(const char* a, const char* b, size_t n) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y)
        return i + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
    }
  }
  while (i < n && a[i] == b[i])
    ++i;
  return i;
}

// Compares the split lists of a and b, where ":" and "." both end a part: negative, zero or
// positive. Walking both texts at once gives the same answer without forming the parts: the
// first place where they differ decides, a part that ends there (a separator, or the end of the
// text) being the smaller, and two different separators counting as equal.
[[gnu::always_inline]] inline int compareSplit(std::string_view a, std::string_view b) {
  auto separator = [](char c) { return c == '.' || c == ':'; };
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (true) {
    i += commonPrefix(a.data() + i, b.data() + i, n - i);
    if (i == n)
      break;
    const bool sa = separator(a[i]), sb = separator(b[i]);
    if (sa && sb) {
      ++i;
      continue;
    }
    if (sa || sb)
      return sa ? -1 : 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

[[gnu::always_inline]] inline bool keyLess(const stringSortKey& a, const stringSortKey& b) {
  if (a.phase != b.phase)
    return a.phase < b.phase;
  if (int c = compareSplit(a.value, b.value); c != 0)
    return c < 0;
  if (a.value == b.value)
    return a.original < b.original;
  return a.value < b.value;
}

// Appends from to one of the comment lists of x.
void appendComments(Arena& arena, Expr* x, Slice<Comment> CommentLists::*list,
                    const Slice<Comment>& from) {
  if (from.empty())
    return;
  Slice<Comment>& to = x->Comments.Mut(arena).*list;
  Slice<Comment> out = to.Clone(arena);
  out.append(arena, std::span<const Comment>(from));
  to = out;
}

// Moves every comment of a dropped duplicate onto the literal that stays in its place.
void mergeComments(Arena& arena, Expr* kept, Expr* dropped) {
  appendComments(arena, kept, &CommentLists::Before, dropped->Comments.Before());
  appendComments(arena, kept, &CommentLists::Suffix, dropped->Comments.Suffix());
  appendComments(arena, kept, &CommentLists::After, dropped->Comments.After());
}

// The value of a string literal, for the expression that is one.
const StringExpr* str(const Expr* e) {
  return As<StringExpr>(e);
}

// Returns whether an element of the list ends with more than one suffix comment waiting, its own
// or those of nodes on its last line. The printer writes the first after the element and each
// further one on a line of its own, where it reads back as a line comment: such a list is
// treated like one with line comments.
bool hasStackedSuffixComments(const ListExpr* list, FileType type) {
  for (const Expr* x : list->List) {
    if (x == nullptr)
      continue;
    if (x->Comments.Suffix().size() > 1)
      return true;
    if (x->kind != Kind::StringExpr && StacksSuffixComments(x, type))
      return true;
  }
  return false;
}

// Returns whether two string literals of list have the same value.
bool hasRepeatedString(const Slice<Expr*>& list) {
  thread_local std::vector<std::string_view> values;
  values.clear();
  for (const Expr* x : list) {
    if (const StringExpr* s = str(x))
      values.push_back(s->Value);
  }
  if (values.size() < 2)
    return false;
  std::sort(values.begin(), values.end());
  return std::adjacent_find(values.begin(), values.end()) != values.end();
}

}  // namespace

// sortStringList for a list in a file of the given type, whose layout decides where stacked
// suffix comments are written.
static void sortStringListOf(Arena& arena, Expr* e, bool strip, FileType type);

bool hasComments(const ListExpr* list) {
  if (!list->Comments.Before().empty() || !list->Comments.After().empty())
    return true;
  if (!list->End.Comments.Before().empty())
    return true;
  for (const Expr* x : list->List) {
    if (x != nullptr && !x->Comments.Before().empty())
      return true;
  }
  return false;
}

Slice<Expr*> sortStringExprs(Arena& arena, Slice<Expr*> list, bool strip) {
  // Scratch lists kept from call to call: most files hold many short lists.
  thread_local std::vector<Expr*> out;
  thread_local std::vector<stringSortKey> keys;
  out.clear();
  bool changed = false;
  size_t i = 0;
  const size_t n = list.size();
  while (i < n) {
    if (str(list[i]) == nullptr) {
      out.push_back(list[i]);
      ++i;
      continue;
    }
    // A run: consecutive string literals, each after the first without before-comments.
    size_t end = i + 1;
    while (end < n && str(list[end]) != nullptr && list[end]->Comments.Before().empty())
      ++end;
    keys.clear();
    for (size_t k = i; k < end; ++k) {
      auto* s = As<StringExpr>(list[k]);
      keys.push_back({phaseOf(s->Value, strip), s->Value, k - i, s});
    }
    bool sorted = true;
    for (size_t k = 1; k < keys.size() && sorted; ++k) {
      if (keyLess(keys[k], keys[k - 1]) || keys[k].value == keys[k - 1].value)
        sorted = false;
    }
    // A run holding a literal marked "do not sort" stays as written: sorted, the literal could
    // become the first of the list, whose mark then stops the next run from sorting.
    for (size_t k = 0; k < keys.size() && !sorted; ++k) {
      if (hasComment(keys[k].x, kDoNotSort))
        sorted = true;
    }
    if (sorted) {
      for (size_t k = i; k < end; ++k)
        out.push_back(list[k]);
    } else {
      changed = true;
      // The comments before the run go before its new first literal, except those that protect
      // the literal they stand before ("tidyfmt: leave-alone"), which stay with it. At the start
      // of the list, a "keep sorted" mark on the first literal's line or after it goes to the new
      // first literal as well: it marks the list, which the next run reads from its first
      // literal.
      StringExpr* oldFirst = keys[0].x;
      Slice<Comment> taken;
      Slice<Comment> kept;
      for (const Comment& c : oldFirst->Comments.Before())
        (ContainsLowered(c.Token, kLeaveAlone) ? kept : taken).push_back(arena, c);
      Slice<Comment> markSuffix;
      Slice<Comment> markAfter;
      if (i == 0) {
        Slice<Comment> restSuffix;
        for (const Comment& c : oldFirst->Comments.Suffix())
          (ContainsLowered(c.Token, kKeepSorted) ? markSuffix : restSuffix).push_back(arena, c);
        Slice<Comment> restAfter;
        for (const Comment& c : oldFirst->Comments.After())
          (ContainsLowered(c.Token, kKeepSorted) ? markAfter : restAfter).push_back(arena, c);
        if (!markSuffix.empty() || !markAfter.empty()) {
          oldFirst->Comments.Mut(arena).Suffix = restSuffix;
          oldFirst->Comments.Mut(arena).After = restAfter;
        }
      }
      if (!oldFirst->Comments.Before().empty())
        oldFirst->Comments.Mut(arena).Before = kept;
      std::sort(keys.begin(), keys.end(),
                [](const stringSortKey& a, const stringSortKey& b) { return keyLess(a, b); });
      size_t first = out.size();
      StringExpr* last = nullptr;
      for (const stringSortKey& k : keys) {
        if (last != nullptr && last->Value == k.value) {
          mergeComments(arena, last, k.x);
          continue;
        }
        last = k.x;
        out.push_back(k.x);
      }
      if (!taken.empty()) {
        Slice<Comment> before = taken.Clone(arena);
        before.append(arena, std::span<const Comment>(out[first]->Comments.Before()));
        out[first]->Comments.Mut(arena).Before = before;
      }
      Slice<Comment> suffix = markSuffix;
      suffix.append(arena, std::span<const Comment>(out[first]->Comments.Suffix()));
      Slice<Comment> after = markAfter;
      after.append(arena, std::span<const Comment>(out[first]->Comments.After()));
      if (!markSuffix.empty())
        out[first]->Comments.Mut(arena).Suffix = suffix;
      if (!markAfter.empty())
        out[first]->Comments.Mut(arena).After = after;
    }
    i = end;
  }
  if (!changed)
    return list;
  return Slice<Expr*>::From(arena, std::span<Expr* const>(out));
}

Slice<Expr*> deduplicateStringExprs(Arena& arena, Slice<Expr*> list, End* end) {
  // Most lists hold no value twice: those are returned as they are, without a table.
  if (!hasRepeatedString(list))
    return list;
  std::unordered_map<std::string_view, StringExpr*> seen;
  // A scratch list kept from call to call: most files hold many short lists.
  thread_local std::vector<Expr*> out;
  out.clear();
  Slice<Comment> pending;
  bool changed = false;
  for (Expr* x : list) {
    auto* s = As<StringExpr>(x);
    if (s == nullptr) {
      out.push_back(x);
      continue;
    }
    auto [it, fresh] = seen.emplace(s->Value, s);
    if (!fresh) {
      changed = true;
      pending.append(arena, std::span<const Comment>(s->Comments.Before()));
      pending.append(arena, std::span<const Comment>(s->Comments.After()));
      // A comment on the removed literal's line stays with the literal of that value.
      appendComments(arena, it->second, &CommentLists::Suffix, s->Comments.Suffix());
      continue;
    }
    if (!pending.empty()) {
      pending.append(arena, std::span<const Comment>(s->Comments.Before()));
      s->Comments.Mut(arena).Before = pending;
      pending = {};
    }
    out.push_back(s);
  }
  if (!changed)
    return list;
  if (!pending.empty()) {
    if (end != nullptr) {
      pending.append(arena, std::span<const Comment>(end->Comments.Before()));
      end->Comments.Mut(arena).Before = pending;
    } else if (!out.empty()) {
      appendComments(arena, out.back(), &CommentLists::After, pending);
    }
  }
  return Slice<Expr*>::From(arena, std::span<Expr* const>(out));
}

void sortStringList(Arena& arena, Expr* e, bool strip) {
  sortStringListOf(arena, e, strip, FileTypeBuild);
}

static void sortStringListOf(Arena& arena, Expr* e, bool strip, FileType type) {
  auto* list = As<ListExpr>(e);
  if (list == nullptr || list->List.size() < 2)
    return;
  Expr* first = list->List[0];
  const bool keepSorted = hasComment(list, kKeepSorted) || hasComment(first, kKeepSorted);
  if (hasComment(first, kDoNotSort)) {
    list->List = deduplicateStringExprs(arena, list->List, &list->End);
  } else if (keepSorted || (!hasComments(list) && !hasStackedSuffixComments(list, type))) {
    const size_t sizeBefore = list->List.size();
    list->List = sortStringExprs(arena, list->List, strip);
    // Merging duplicates can stack suffix comments on one literal; all but the first are then
    // written as comment lines, and a list with comment lines is de-duplicated as a whole.
    // Without a duplicate merged, every element keeps its suffix comments, and none were stacked
    // before (or the list is marked "keep sorted").
    if (!keepSorted && list->List.size() != sizeBefore && hasStackedSuffixComments(list, type))
      list->List = deduplicateStringExprs(arena, list->List, &list->End);
  } else {
    list->List = deduplicateStringExprs(arena, list->List, &list->End);
  }
}

void SortStringList(Arena& arena, Expr* e) {
  sortStringList(arena, e, tables::StripLabelLeadingSlashes);
}

void sortStringLists(File* f, const Rewriter& r) {
  walkNodes(f, r, sortStringListsAt);
}

// sortStringListsAt for a node that may have work: a call, or an entry, assignment or list
// marked "keep sorted".
[[gnu::noinline]] static void sortStringListsOf(Expr* x, NodeRewriteContext& c);

void sortStringListsAt(Expr* x, Stack, NodeRewriteContext& c) {
  // Most entries, assignments and lists carry no comment: they are passed over here.
  switch (x->kind) {
    case Kind::KeyValueExpr:
    case Kind::AssignExpr:
    case Kind::ListExpr:
      if (x->Comments.empty() &&
          (x->kind != Kind::ListExpr || As<ListExpr>(x)->List.empty() ||
           As<ListExpr>(x)->List[0] == nullptr || As<ListExpr>(x)->List[0]->Comments.empty())) {
        return;
      }
      break;
    case Kind::CallExpr:
      break;
    default:
      return;
  }
  sortStringListsOf(x, c);
}

static void sortStringListsOf(Expr* x, NodeRewriteContext& c) {
  File* f = c.f;
  const Rewriter& r = c.r;
  Arena& arena = *f->arena;
  const bool strip = r.StripLabelLeadingSlashes;
  const bool unsafe = c.unsafeSortDisabled;
  auto visit = [&](Expr*& slot) { sortStringListOf(arena, slot, strip, f->Type); };
  switch (x->kind) {
    case Kind::KeyValueExpr: {
      auto* kv = As<KeyValueExpr>(x);
      if (!unsafe && kv->Value != nullptr && hasComment(kv, kKeepSorted)) {
        findAndModifyStringsWith(kv->Value, visit);
      }
      return;
    }
    case Kind::AssignExpr: {
      auto* as = As<AssignExpr>(x);
      if (!unsafe && as->RHS != nullptr && hasComment(as, kKeepSorted)) {
        findAndModifyStringsWith(as->RHS, visit);
      }
      return;
    }
    case Kind::ListExpr: {
      auto* l = As<ListExpr>(x);
      if (!unsafe && !l->List.empty() &&
          (hasComment(l, kKeepSorted) || hasComment(l->List[0], kKeepSorted))) {
        sortStringListOf(arena, l, strip, f->Type);
      }
      return;
    }
    case Kind::CallExpr:
      break;
    default:
      return;
  }
  auto* call = As<CallExpr>(x);
  if (f->Type == FileTypeDefault || leaveAlone(c, call))
    return;
  if (f->Type == FileTypeTvl) {
    auto* fn = As<Ident>(call->X);
    if (fn == nullptr || fn->Name != "visibility")
      return;
    for (Expr*& arg : call->List) {
      if (auto* as = As<AssignExpr>(arg); as != nullptr && as->RHS != nullptr) {
        findAndModifyStringsWith(as->RHS, visit);
      } else if (arg != nullptr) {
        findAndModifyStringsWith(arg, visit);
      }
    }
    return;
  }
  for (Expr* arg : call->List) {
    auto* as = As<AssignExpr>(arg);
    if (as == nullptr || as->RHS == nullptr)
      continue;
    auto* key = As<Ident>(as->LHS);
    if (key == nullptr || hasComment(as, kLeaveAlone))
      continue;
    // The tables keyed by "kind.attribute" are read only when a key may be that name.
    callKind(c, call);
    if (c.kindInSortableDenylist &&
        tables::Lookup(*r.SortableDenylist, kindAttr(c, call, key->Name))) {
      continue;
    }
    bool sortable = c.nameFacts(key->Name).sortable ||
                    (c.kindInSortableAllowlist &&
                     tables::Lookup(*r.SortableAllowlist, kindAttr(c, call, key->Name)));
    if (!sortable && !unsafe && c.kindInAllowSort) {
      const auto& allowSort = AllowSort();
      const std::string& kindName = kindAttr(c, call, key->Name);
      sortable = std::find(allowSort.begin(), allowSort.end(), kindName) != allowSort.end();
    }
    if (!sortable)
      continue;
    if (!hasComment(as, kDoNotSort)) {
      findAndModifyStringsWith(as->RHS, visit);
    } else if (auto* l = As<ListExpr>(as->RHS)) {
      l->List = deduplicateStringExprs(arena, l->List, &l->End);
    }
  }
}

}  // namespace quendel::rewrite
