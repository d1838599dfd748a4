// Load-statement rewrites: "loadTop" moves loads above the first ordinary statement,
// "sameOriginLoad" merges loads of the same file, "sortLoadStatements" sorts blocks of adjacent
// loads by label, "loadsort" sorts and de-duplicates the symbols of each load (the comments of a
// dropped symbol move to the one that stays), and "useRepoPositionalsSort" sorts the repository
// names of use_repo calls in module files. The comments "disable=load-on-top",
// "disable=same-origin-load" and "disable=out-of-order-load" switch the first three off.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ascii.h"
#include "labels/labels.h"
#include "rewrite/rewrite.h"
#include "rewrite/rewrite_internal.h"

namespace quendel::rewrite {

using syntax::add;
using syntax::Arena;
using syntax::As;
using syntax::CallExpr;
using syntax::Comment;
using syntax::CommentBlock;
using syntax::CommentLists;
using syntax::Comments;
using syntax::End;
using syntax::Expr;
using syntax::File;
using syntax::FileTypeWorkspace;
using syntax::Ident;
using syntax::Is;
using syntax::LoadStmt;
using syntax::Slice;
using syntax::Stack;
using syntax::StringExpr;

namespace {

constexpr std::string_view kDoNotSort = "do not sort";

// Whether a top-level statement is passed over when looking for the first ordinary one.
bool passedOver(const Expr* s) {
  if (s == nullptr || Is<StringExpr>(s) || Is<CommentBlock>(s))
    return true;
  if (auto* call = As<CallExpr>(s)) {
    auto* fn = As<Ident>(call->X);
    return fn != nullptr && fn->Name == "workspace";
  }
  return false;
}

void appendComments(Arena& arena, Comments& to, const Slice<Comment>& before,
                    const Slice<Comment>& suffix, const Slice<Comment>& after) {
  auto add = [&](Slice<Comment> CommentLists::*list, const Slice<Comment>& src) {
    if (src.empty())
      return;
    Slice<Comment>& dst = to.Mut(arena).*list;
    Slice<Comment> out = dst.Clone(arena);
    out.append(arena, std::span<const Comment>(src));
    dst = out;
  };
  add(&CommentLists::Before, before);
  add(&CommentLists::Suffix, suffix);
  add(&CommentLists::After, after);
}

void appendComments(Arena& arena, Comments& to, const Comments& from) {
  appendComments(arena, to, from.Before(), from.Suffix(), from.After());
}

// One symbol of a load: its loaded and local names, whether they differ, and its place in the
// statement as written.
struct loadEntry {
  Ident* from;
  Ident* to;
  bool aliased;
  size_t index;
};

// Appends the comments of one list of an entry's two names, the local name's first.
void appendEntryComments(Arena& arena, Slice<Comment>& out, const loadEntry& e,
                         const Slice<Comment>& (Comments::*list)() const) {
  if (e.to != e.from)
    out.append(arena, std::span<const Comment>((e.to->Comments.*list)()));
  out.append(arena, std::span<const Comment>((e.from->Comments.*list)()));
}

// Returns the entry that stays of two with the same local name, carrying the comments of both in
// the order they were written: lines above either go above the kept symbol, comments on their
// lines and lines below them after it. The kept names are copies, so nodes shared with another
// tree keep their comments.
loadEntry mergeEntries(Arena& arena, const loadEntry& dropped, const loadEntry& kept) {
  const loadEntry& first = dropped.index < kept.index ? dropped : kept;
  const loadEntry& second = dropped.index < kept.index ? kept : dropped;
  if (dropped.from->Comments.empty() && dropped.to->Comments.empty())
    return kept;
  Slice<Comment> before, suffix, after;
  for (const loadEntry* e : {&first, &second}) {
    appendEntryComments(arena, before, *e, &Comments::Before);
    appendEntryComments(arena, suffix, *e, &Comments::Suffix);
    appendEntryComments(arena, after, *e, &Comments::After);
  }
  loadEntry out = kept;
  out.from = arena.New<Ident>(*kept.from);
  out.from->Comments = Comments{};
  CommentLists& fromLists = out.from->Comments.Mut(arena);
  fromLists.Suffix = suffix;
  fromLists.After = after;
  if (kept.to == kept.from) {
    out.to = out.from;
    fromLists.Before = before;
    return out;
  }
  // Lines above a symbol belong to its local name, which is written first.
  out.to = arena.New<Ident>(*kept.to);
  out.to->Comments = Comments{};
  out.to->Comments.Mut(arena).Before = before;
  return out;
}

}  // namespace

bool comparePaths(std::string_view a, std::string_view b) {
  if (a == b)
    return false;
  size_t pa = 0, pb = 0;
  while (pa <= a.size() && pb <= b.size()) {
    size_t ea = a.find('/', pa), eb = b.find('/', pb);
    if (ea == std::string_view::npos)
      ea = a.size();
    if (eb == std::string_view::npos)
      eb = b.size();
    int c = CompareIgnoreAsciiCase(a.substr(pa, ea - pa), b.substr(pb, eb - pb));
    if (c != 0)
      return c < 0;
    pa = ea + 1;
    pb = eb + 1;
  }
  if (pa > a.size())
    return a <= b;  // a ran out first, or both together
  return false;
}

bool compareLoadLabels(std::string_view a, std::string_view b) {
  bool atA = a.starts_with("@"), atB = b.starts_with("@");
  if (atA != atB)
    return atA;
  // A package-relative label gets the package "\x7f", after every printable package name.
  static constexpr std::string_view kAfterAll = "\x7f";
  labels::Label la = labels::ParseRelative(a, kAfterAll);
  labels::Label lb = labels::ParseRelative(b, kAfterAll);
  if (la.Repository != lb.Repository)
    return la.Repository < lb.Repository;
  if (la.Package.empty() != lb.Package.empty())
    return la.Package.empty();
  if (la.Package == lb.Package)
    return comparePaths(la.Target, lb.Target);
  return comparePaths(la.Package, lb.Package);
}

void moveLoadOnTop(File* f, const Rewriter&) {
  if (f->Type == FileTypeWorkspace)
    return;
  Slice<Expr*>& stmts = f->Stmt;
  size_t first = 0;
  while (first < stmts.size() && (passedOver(stmts[first]) || Is<LoadStmt>(stmts[first]))) {
    ++first;
  }
  std::vector<Expr*> loads, rest;
  for (size_t i = first; i < stmts.size(); ++i) {
    (Is<LoadStmt>(stmts[i]) ? loads : rest).push_back(stmts[i]);
  }
  // The search for the disabling comment looks at the whole tree, so it waits until there is
  // something to move.
  if (loads.empty() || isCommentAnywhere(f, "disable=load-on-top"))
    return;
  Slice<Expr*> out = Slice<Expr*>::From(*f->arena, std::span<Expr* const>(stmts.data(), first));
  out.append(*f->arena, loads);
  out.append(*f->arena, rest);
  stmts = out;
}

void compressSameOriginLoads(File* f, const Rewriter&) {
  constexpr std::string_view kDisable = "disable=same-origin-load";
  Arena& arena = *f->arena;
  std::unordered_map<std::string_view, LoadStmt*> firstLoad;
  std::unordered_set<LoadStmt*> owned;
  for (Expr*& stmt : f->Stmt) {
    auto* load = As<LoadStmt>(stmt);
    if (load == nullptr || load->Module == nullptr)
      continue;
    auto [it, fresh] = firstLoad.emplace(load->Module->Value, load);
    if (fresh)
      continue;
    LoadStmt* kept = it->second;
    if (hasComment(load, kDisable) || hasComment(kept, kDisable))
      continue;
    // The first merge gives the kept load lists of its own; later merges append in place, so
    // many loads of one file cost linear time.
    if (owned.insert(kept).second) {
      kept->From = kept->From.Clone(arena);
      kept->To = kept->To.Clone(arena);
    }
    kept->From.append(arena, std::span<Ident* const>(load->From));
    kept->To.append(arena, std::span<Ident* const>(load->To));
    // The emptied load's comments stay in the file, on the load that took its symbols. Its
    // suffix comment goes below that load: a statement holds at most one suffix comment, since a
    // second one would be printed on a line of its own and read back as a comment of the next
    // statement.
    Slice<Comment> after = load->Comments.Suffix().Clone(arena);
    after.append(arena, std::span<const Comment>(load->Comments.After()));
    appendComments(arena, kept->Comments, load->Comments.Before(), {}, after);
    appendComments(arena, kept->Module->Comments, load->Module->Comments);
    appendComments(arena, kept->Rparen.Comments, load->Rparen.Comments);
    stmt = nullptr;
  }
}

void sortLoadStatements(File* f, const Rewriter&) {
  Slice<Expr*>& stmts = f->Stmt;
  Slice<Expr*> out;
  bool changed = false;
  // Nothing changes until the end, so the disabling comment (a search of the whole tree) is
  // looked for only once a block is found out of order.
  bool disabled = false;
  std::vector<size_t> slots;
  std::vector<LoadStmt*> block;
  auto flush = [&] {
    if (block.size() < 2) {
      block.clear();
      slots.clear();
      return;
    }
    auto less = [](const LoadStmt* x, const LoadStmt* y) {
      return compareLoadLabels(x->Module->Value, y->Module->Value);
    };
    if (!disabled && !std::is_sorted(block.begin(), block.end(), less)) {
      if (!changed && isCommentAnywhere(f, "disable=out-of-order-load")) {
        disabled = true;
        block.clear();
        slots.clear();
        return;
      }
      std::stable_sort(block.begin(), block.end(), less);
      if (!changed) {
        out = stmts.Clone(*f->arena);
        changed = true;
      }
      for (size_t i = 0; i < block.size(); ++i)
        out[slots[i]] = block[i];
    }
    block.clear();
    slots.clear();
  };
  for (size_t i = 0; i < stmts.size(); ++i) {
    Expr* s = stmts[i];
    if (s == nullptr)
      continue;
    auto* load = As<LoadStmt>(s);
    if (load == nullptr || load->Module == nullptr) {
      flush();
      continue;
    }
    block.push_back(load);
    slots.push_back(i);
  }
  flush();
  if (changed && !disabled)
    stmts = out;
}

bool SortLoadArgs(Arena& arena, LoadStmt* load) {
  const size_t n = std::min(load->From.size(), load->To.size());
  if (n == 0)
    return false;
  std::vector<loadEntry> entries;
  entries.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Ident* from = load->From[i];
    Ident* to = load->To[i];
    entries.push_back({from, to, from->Name != to->Name, i});
  }
  auto less = [](const loadEntry& a, const loadEntry& b) {
    if (a.aliased != b.aliased)
      return !a.aliased;
    return a.to->Name < b.to->Name;
  };
  bool modified = !std::is_sorted(entries.begin(), entries.end(), less);
  if (modified)
    std::stable_sort(entries.begin(), entries.end(), less);
  std::vector<loadEntry> kept;
  kept.reserve(n);
  for (const loadEntry& e : entries) {
    if (!kept.empty() && kept.back().to->Name == e.to->Name) {
      // Of several symbols with one local name the last in sorted order stays; no comment of
      // the others is lost.
      kept.back() = mergeEntries(arena, kept.back(), e);
      modified = true;
    } else {
      kept.push_back(e);
    }
  }
  if (!modified)
    return false;
  Slice<Ident*> from, to;
  from.reserve(arena, kept.size());
  to.reserve(arena, kept.size());
  for (const loadEntry& e : kept) {
    from.push_back(arena, e.from);
    to.push_back(arena, e.to);
  }
  load->From = from;
  load->To = to;
  return true;
}

void sortAllLoadArgs(File* f, const Rewriter& r) {
  walkNodes(f, r, sortLoadArgsAt);
}

void sortLoadArgsAt(Expr* x, Stack, NodeRewriteContext& c) {
  if (auto* load = As<LoadStmt>(x); load != nullptr && SortLoadArgs(*c.f->arena, load))
    c.changed = true;
}

void sortUseRepoPositionals(File* f, const Rewriter& r) {
  walkNodes(f, r, sortUseRepoPositionalsAt);
}

void sortUseRepoPositionalsAt(Expr* x, Stack, NodeRewriteContext& c) {
  auto* call = As<CallExpr>(x);
  if (call == nullptr || call->List.size() < 3)
    return;
  auto* fn = As<Ident>(call->X);
  if (fn == nullptr || fn->Name != "use_repo")
    return;
  const Expr* const* before = call->List.data();
  if (hasComment(call, kDoNotSort) || hasComment(call->List[0], kDoNotSort) ||
      hasComment(call->List[1], kDoNotSort)) {
    call->List = deduplicateStringExprs(*c.f->arena, call->List, &call->End);
  } else {
    call->List = sortStringExprs(*c.f->arena, call->List, c.r.StripLabelLeadingSlashes);
  }
  // Both return the list itself when nothing changes.
  if (call->List.data() != before)
    c.changed = true;
}

}  // namespace quendel::rewrite
