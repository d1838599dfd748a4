// Reading and changing list values. A value's plain lists are the list literals reached through
// "+"; its select lists are the list values of the dictionary argument of each select reached the
// same way. Values are found by label equality in the file's package, inserted in a stable sorted
// order that never reorders what is there, and deleted or replaced in every list of a value. The
// attribute-level edits built on these are in edit_attrs.cc.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <re2/re2.h>

#include "edit/edit.h"
#include "edit/edit_internal.h"
#include "labels/labels.h"
#include "syntax/quote.h"

namespace quendel::edit {

using syntax::As;
using syntax::BinaryExpr;

namespace {

// Returns the binary "+" that e is, or null.
BinaryExpr* asPlus(Expr* e) {
  auto* b = As<BinaryExpr>(e);
  return b != nullptr && b->Op == "+" ? b : nullptr;
}

// Returns the dictionary first argument of a select call, or null.
DictExpr* selectDict(CallExpr* sel) {
  return sel->List.empty() ? nullptr : As<DictExpr>(sel->List[0]);
}

void allListsInto(Expr* e, std::vector<ListExpr*>& out) {
  if (auto* l = As<ListExpr>(e)) {
    out.push_back(l);
  } else if (auto* b = asPlus(e)) {
    allListsInto(b->X, out);
    allListsInto(b->Y, out);
  }
}

void allSelectsInto(Expr* e, std::vector<CallExpr*>& out) {
  if (auto* call = As<CallExpr>(e)) {
    const auto* id = As<syntax::Ident>(call->X);
    if (id != nullptr && id->Name == "select")
      out.push_back(call);
  } else if (auto* b = asPlus(e)) {
    allSelectsInto(b->X, out);
    allSelectsInto(b->Y, out);
  }
}

void allStringsInto(Expr* e, std::vector<StringExpr*>& out) {
  if (auto* s = As<StringExpr>(e)) {
    out.push_back(s);
  } else if (auto* b = asPlus(e)) {
    allStringsInto(b->X, out);
    allStringsInto(b->Y, out);
  }
}

// Returns the content of a quoted literal, or the text as typed.
std::string unquoteIfQuoted(std::string_view text) {
  syntax::UnquoteResult u = syntax::Unquote(text);
  return u.error.empty() ? u.value : std::string(text);
}

// Returns a new string literal holding value, carrying the comments of old.
StringExpr* replacementString(Arena& arena, const StringExpr* old, std::string_view value) {
  auto* s = arena.New<StringExpr>();
  s->Value = arena.Str(value);
  s->Comments = old->Comments;
  return s;
}

// Replaces, in every plain and select list of expr, each string element for which newValue
// gives a value by a string holding that value. Returns whether anything was replaced.
template <typename F>
bool replaceStrings(Arena& arena, Expr* expr, F newValue) {
  bool changed = false;
  for (ListExpr* list : allListsIncludingSelects(expr)) {
    for (Expr*& item : list->List) {
      auto* s = As<StringExpr>(item);
      if (s == nullptr)
        continue;
      std::optional<std::string> v = newValue(s->Value);
      if (!v.has_value())
        continue;
      item = replacementString(arena, s, *v);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

std::vector<ListExpr*> AllLists(Expr* expr) {
  std::vector<ListExpr*> out;
  allListsInto(expr, out);
  return out;
}

std::vector<CallExpr*> AllSelects(Expr* expr) {
  std::vector<CallExpr*> out;
  allSelectsInto(expr, out);
  return out;
}

std::vector<ListExpr*> allListsFromSelects(Expr* expr) {
  std::vector<ListExpr*> out;
  for (CallExpr* sel : AllSelects(expr)) {
    DictExpr* dict = sel->List.size() == 1 ? As<DictExpr>(sel->List[0]) : nullptr;
    if (dict == nullptr)
      return {};
    for (KeyValueExpr* entry : dict->List) {
      if (auto* l = As<ListExpr>(entry->Value))
        out.push_back(l);
    }
  }
  return out;
}

std::vector<ListExpr*> allListsIncludingSelects(Expr* expr) {
  std::vector<ListExpr*> out = AllLists(expr);
  std::vector<ListExpr*> fromSelects = allListsFromSelects(expr);
  out.insert(out.end(), fromSelects.begin(), fromSelects.end());
  return out;
}

ListExpr* FirstList(Expr* expr) {
  if (auto* l = As<ListExpr>(expr))
    return l;
  if (auto* b = asPlus(expr)) {
    if (ListExpr* l = FirstList(b->X))
      return l;
    return FirstList(b->Y);
  }
  return nullptr;
}

std::vector<StringExpr*> AllStrings(Expr* expr) {
  std::vector<StringExpr*> out;
  allStringsInto(expr, out);
  return out;
}

std::optional<std::vector<std::string_view>> AllListsStrings(Expr* expr) {
  std::vector<ListExpr*> lists = AllLists(expr);
  if (lists.empty())
    return std::nullopt;
  std::vector<std::string_view> out;
  for (ListExpr* list : lists) {
    for (Expr* item : list->List) {
      auto* s = As<StringExpr>(item);
      if (s == nullptr)
        return std::nullopt;
      out.push_back(s->Value);
    }
  }
  return out;
}

StringExpr* listsFind(std::span<ListExpr* const> lists, std::string_view value,
                      std::string_view pkg) {
  for (ListExpr* list : lists) {
    for (Expr* item : list->List) {
      auto* s = As<StringExpr>(item);
      if (s != nullptr && labels::Equal(s->Value, value, pkg))
        return s;
    }
  }
  return nullptr;
}

StringExpr* ListFind(Expr* expr, std::string_view value, std::string_view pkg) {
  return listsFind(AllLists(expr), value, pkg);
}

StringExpr* listOrSelectFind(Expr* expr, std::string_view value, std::string_view pkg) {
  return listsFind(allListsIncludingSelects(expr), value, pkg);
}

StringExpr* getLabelStringExpr(Arena& arena, std::string_view value, std::string_view pkg) {
  syntax::UnquoteResult u = syntax::Unquote(value);
  std::string text = u.error.empty() ? std::move(u.value) : std::string(value);
  if (ShortenLabels())
    text = labels::Shorten(text, pkg);
  auto* s = arena.New<StringExpr>();
  s->Value = arena.Str(text);
  s->TripleQuote = u.error.empty() && u.triple;
  return s;
}

bool isExprLessThan(const Expr* a, const Expr* b) {
  const auto* sa = As<StringExpr>(a);
  const auto* sb = As<StringExpr>(b);
  if (sa == nullptr || sb == nullptr)
    return sa == nullptr && sb != nullptr;
  const bool absA = sa->Value.starts_with("//");
  const bool absB = sb->Value.starts_with("//");
  if (absA != absB)
    return absB;
  return sa->Value < sb->Value;
}

void sortedInsert(Arena& arena, Slice<Expr*>& list, Expr* e) {
  size_t at = list.size();
  for (size_t i = 0; i < list.size(); i++) {
    if (isExprLessThan(e, list[i])) {
      at = i;
      break;
    }
  }
  // A fresh list: a shallow copy of the node may still see the old storage.
  Slice<Expr*> out;
  out.reserve(arena, list.size() + 1);
  std::span<Expr* const> all = list;
  out.append(arena, all.subspan(0, at));
  out.push_back(arena, e);
  out.append(arena, all.subspan(at));
  list = out;
}

Expr* AddValueToList(Arena& arena, Expr* old, std::string_view pkg, Expr* value, bool sorted) {
  if (old == nullptr) {
    auto* l = arena.New<ListExpr>();
    l->List.push_back(arena, value);
    return l;
  }
  if (auto* s = As<StringExpr>(value)) {
    // No duplicate in the plain lists; a value added outside the selects leaves them.
    if (ListFind(old, s->Value, pkg) != nullptr)
      return old;
    StringExpr* ignored = nullptr;
    SelectDelete(arena, old, s->Value, pkg, ignored);
  }
  ListExpr* list = FirstList(old);
  if (list == nullptr) {
    auto* l = arena.New<ListExpr>();
    l->List.push_back(arena, value);
    auto* b = arena.New<BinaryExpr>();
    b->X = old;
    b->Op = "+";
    b->Y = l;
    return b;
  }
  if (sorted) {
    sortedInsert(arena, list->List, value);
  } else {
    Slice<Expr*> grown = list->List.Clone(arena);
    grown.push_back(arena, value);
    list->List = grown;
  }
  return old;
}

namespace {

// Returns a text that two label values written in package pkg share exactly when they denote the
// same label.
std::string labelKey(std::string_view value, std::string_view pkg) {
  labels::Label l = labels::ParseRelative(value, pkg);
  std::string key = std::to_string(l.Repository.size()) + ":" + l.Repository +
                    std::to_string(l.Package.size()) + ":" + l.Package;
  key += l.Target;
  return key;
}

// Puts adds into list as inserting each in turn in sorted order would (sortedInsert), in one
// pass. A value goes before the first element it is less than; that element is the first whose
// running maximum the value is less than, found by binary search over the running maxima. Values
// bound for the same place end up in their sorted order, and among equals in the order given.
void mergeSorted(Arena& arena, Slice<Expr*>& list, std::vector<Expr*>& adds) {
  std::vector<Expr*> maxima(list.size());
  for (size_t i = 0; i < list.size(); ++i)
    maxima[i] = i > 0 && !isExprLessThan(maxima[i - 1], list[i]) ? maxima[i - 1] : list[i];
  std::vector<std::pair<size_t, Expr*>> placed;
  placed.reserve(adds.size());
  for (Expr* e : adds) {
    size_t at = static_cast<size_t>(
        std::upper_bound(maxima.begin(), maxima.end(), e, isExprLessThan) - maxima.begin());
    placed.emplace_back(at, e);
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && isExprLessThan(a.second, b.second));
  });
  // A fresh list: a shallow copy of the node may still see the old storage.
  Slice<Expr*> out;
  out.reserve(arena, list.size() + placed.size());
  size_t next = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    for (; next < placed.size() && placed[next].first == i; ++next)
      out.push_back(arena, placed[next].second);
    if (i < list.size())
      out.push_back(arena, list[i]);
  }
  list = out;
}

}  // namespace

Expr* AddValuesToList(Arena& arena, Expr* old, std::string_view pkg, std::span<Expr* const> values,
                      bool sorted) {
  // The labels the plain lists hold, to find a duplicate without a scan per value; built at the
  // first string value, then kept up to date.
  std::unordered_set<std::string> present;
  bool indexed = false;
  // The values bound for one list, merged into it when the values go elsewhere or at the end.
  ListExpr* pendingList = nullptr;
  std::vector<Expr*> pending;
  auto flush = [&] {
    if (pendingList == nullptr || pending.empty())
      return;
    if (sorted) {
      mergeSorted(arena, pendingList->List, pending);
    } else {
      Slice<Expr*> grown;
      grown.reserve(arena, pendingList->List.size() + pending.size());
      grown.append(arena, std::span<Expr* const>(pendingList->List));
      grown.append(arena, pending);
      pendingList->List = grown;
    }
    pending.clear();
  };
  for (Expr* value : values) {
    auto* s = As<StringExpr>(value);
    if (old == nullptr) {
      auto* l = arena.New<ListExpr>();
      l->List.push_back(arena, value);
      old = l;
      indexed = true;
      if (s != nullptr)
        present.insert(labelKey(s->Value, pkg));
      continue;
    }
    if (s != nullptr) {
      if (!indexed) {
        for (ListExpr* list : AllLists(old)) {
          for (Expr* item : list->List) {
            if (auto* is = As<StringExpr>(item))
              present.insert(labelKey(is->Value, pkg));
          }
        }
        indexed = true;
      }
      // No duplicate in the plain lists (the values waiting to be merged among them).
      if (!present.insert(labelKey(s->Value, pkg)).second)
        continue;
      StringExpr* ignored = nullptr;
      SelectDelete(arena, old, s->Value, pkg, ignored);
    }
    ListExpr* list = FirstList(old);
    if (list == nullptr) {
      flush();
      auto* l = arena.New<ListExpr>();
      l->List.push_back(arena, value);
      auto* b = arena.New<BinaryExpr>();
      b->X = old;
      b->Op = "+";
      b->Y = l;
      old = b;
      continue;
    }
    if (list != pendingList) {
      flush();
      pendingList = list;
    }
    pending.push_back(value);
  }
  flush();
  return old;
}

void RemoveFromList(Arena& arena, ListExpr* list, std::string_view item, std::string_view pkg,
                    StringExpr*& deleted) {
  Slice<Expr*> kept;
  kept.reserve(arena, list->List.size());
  for (Expr* e : list->List) {
    auto* s = As<StringExpr>(e);
    bool remove = s != nullptr && labels::Equal(s->Value, item, pkg);
    if (remove && !DeleteWithComments() &&
        (!e->Comments.Before().empty() || !e->Comments.Suffix().empty()))
      remove = false;
    if (remove) {
      deleted = s;
    } else {
      kept.push_back(arena, e);
    }
  }
  list->List = kept;
}

void SelectDelete(Arena& arena, Expr* expr, std::string_view item, std::string_view pkg,
                  StringExpr*& deleted) {
  for (CallExpr* sel : AllSelects(expr)) {
    DictExpr* dict = selectDict(sel);
    if (dict == nullptr)
      continue;
    for (KeyValueExpr* entry : dict->List) {
      if (auto* l = As<ListExpr>(entry->Value))
        RemoveFromList(arena, l, item, pkg, deleted);
    }
  }
}

StringExpr* ListDelete(Arena& arena, Expr* expr, std::string_view item, std::string_view pkg) {
  const std::string value = unquoteIfQuoted(item);
  StringExpr* deleted = nullptr;
  for (ListExpr* list : AllLists(expr))
    RemoveFromList(arena, list, value, pkg, deleted);
  SelectDelete(arena, expr, value, pkg, deleted);
  return deleted;
}

bool ListReplace(Arena& arena, Expr* expr, std::string_view oldValue, std::string_view newValue,
                 std::string_view pkg) {
  const std::string replacement =
      ShortenLabels() ? labels::Shorten(newValue, pkg) : std::string(newValue);
  return replaceStrings(arena, expr, [&](std::string_view v) -> std::optional<std::string> {
    if (!labels::Equal(v, oldValue, pkg))
      return std::nullopt;
    return replacement;
  });
}

std::pair<std::string, bool> stringSubstitute(std::string_view text, const re2::RE2& regexp,
                                              std::string_view tmpl) {
  const int ngroups = regexp.NumberOfCapturingGroups();
  if (ngroups < 0)  // the pattern did not compile
    return {std::string(text), false};
  std::vector<re2::StringPiece> groups(static_cast<size_t>(ngroups) + 1);
  if (!regexp.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                    re2::RE2::UNANCHORED, groups.data(), ngroups + 1))
    return {std::string(text), false};
  const std::map<std::string, int>& named = regexp.NamedCapturingGroups();
  auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  // The group a template name refers to: an all-digit name is an index, any other a group name;
  // -1 when there is no such group (it then expands to nothing).
  auto groupIndex = [&](std::string_view name) {
    if (name.find_first_not_of("0123456789") == std::string_view::npos) {
      if (name.size() > 1 && name[0] == '0')
        return -1;
      int n = 0;
      for (char c : name) {
        n = n * 10 + (c - '0');
        if (n > ngroups)
          return -1;
      }
      return n;
    }
    auto it = named.find(std::string(name));
    return it == named.end() ? -1 : it->second;
  };
  const size_t start = static_cast<size_t>(groups[0].data() - text.data());
  std::string out(text.substr(0, start));
  for (size_t i = 0; i < tmpl.size(); i++) {
    if (tmpl[i] != '$') {
      out += tmpl[i];
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '$') {
      out += '$';
      i++;
      continue;
    }
    std::string_view name;
    size_t next = i;  // the index of the reference's last character
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
      size_t close = tmpl.find('}', i + 2);
      if (close != std::string_view::npos) {
        name = tmpl.substr(i + 2, close - i - 2);
        next = close;
      }
    } else {
      size_t j = i + 1;
      while (j < tmpl.size() && isNameChar(tmpl[j]))
        j++;
      name = tmpl.substr(i + 1, j - i - 1);
      next = j - 1;
    }
    // A "$" that starts no well-formed reference is written as it is.
    if (name.empty() || !std::all_of(name.begin(), name.end(), isNameChar)) {
      out += '$';
      continue;
    }
    int g = groupIndex(name);
    if (g >= 0 && groups[static_cast<size_t>(g)].data() != nullptr)
      out.append(groups[static_cast<size_t>(g)].data(), groups[static_cast<size_t>(g)].size());
    i = next;
  }
  out += text.substr(start + groups[0].size());
  return {out, true};
}

bool ListSubstitute(Arena& arena, Expr* expr, const re2::RE2& regexp, std::string_view tmpl) {
  return replaceStrings(arena, expr, [&](std::string_view v) -> std::optional<std::string> {
    auto [text, matched] = stringSubstitute(v, regexp, tmpl);
    if (!matched)
      return std::nullopt;
    return text;
  });
}

}  // namespace quendel::edit
