// The rewrite pipeline: the ordered table of named rewrites, the selection of the entries that
// run for a file, the process-wide disable and allow-sort lists, and the protection-comment
// helpers the rewrites share. The single rewrites live in their own files and are listed here.
#include "rewrite/rewrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/ascii.h"
#include "rewrite/rewrite_internal.h"
#include "syntax/rule.h"
#include "syntax/walk.h"

namespace quendel::rewrite {

using syntax::As;
using syntax::AssignExpr;
using syntax::CallExpr;
using syntax::Comment;
using syntax::Comments;
using syntax::DefStmt;
using syntax::Expr;
using syntax::File;
using syntax::FileType;
using syntax::KeyValueExpr;
using syntax::Kind;
using syntax::ListExpr;
using syntax::LiteralExpr;
using syntax::LoadStmt;
using syntax::Rule;
using syntax::Slice;
using syntax::Stack;

const tables::BoolTable Rewriter::kEmptyBoolTable;
const tables::IntTable Rewriter::kEmptyIntTable;

namespace {

constexpr uint64_t kCall = kindBit(Kind::CallExpr);
constexpr uint64_t kLiteral = kindBit(Kind::LiteralExpr);

// The pipeline, in running order: each entry names its rewrite, the operation and the file
// types it runs for, and a rewrite of single nodes its node operation and the kinds it acts on.
constexpr RewriteEntry kRewrites[] = {
    {"removeParens", removeParens, kScopeNotDefaultNotTvl},
    {"callsort", sortCallArgs, kScopeNotDefaultNotTvl, sortCallArgsAt, kCall},
    {"label", fixLabels, kScopeNotDefaultNotTvl, fixLabelsAt, kCall},
    {"listsort", sortStringLists, kScopeAll, sortStringListsAt,
     kCall | kindBit(Kind::KeyValueExpr) | kindBit(Kind::AssignExpr) | kindBit(Kind::ListExpr)},
    {"multiplus", fixMultilinePlus, kScopeNotDefaultNotTvl},
    {"loadTop", moveLoadOnTop, kScopeAll},
    {"sameOriginLoad", compressSameOriginLoads, kScopeAll},
    {"sortLoadStatements", sortLoadStatements, kScopeAll},
    {"loadsort", sortAllLoadArgs, kScopeAll, sortLoadArgsAt, kindBit(Kind::LoadStmt)},
    {"useRepoPositionalsSort", sortUseRepoPositionals, kScopeModule, sortUseRepoPositionalsAt,
     kCall},
    {"formatdocstrings", formatDocstrings, kScopeAll, formatDocstringAt, kindBit(Kind::DefStmt)},
    {"reorderarguments", reorderArguments, kScopeAll, reorderArgumentsAt, kCall},
    {"editoctal", editOctals, kScopeAll, editOctalAt, kLiteral},
    {"editfloat", editFloats, kScopeAll, editFloatAt, kLiteral},
    {"collapseEmpty", collapseEmpty, kScopeAll, collapseEmptyAt, kCall},
};

// Set once at start-up, read afterwards.
std::vector<std::string>& disableList() {
  static std::vector<std::string> list;
  return list;
}
std::vector<std::string>& allowSortList() {
  static std::vector<std::string> list;
  return list;
}

bool contains(std::span<const std::string> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// ContainsLowered(s, text), looking only where a byte of text that lowering leaves as it is (its
// first byte outside A-Z and a-z, at offset anchor) stands: memchr finds those places, and a
// match puts that very byte there. Comments seldom hold the ":" or "=" of the texts looked for.
bool containsLoweredAt(std::string_view s, std::string_view text, size_t anchor) {
  // Also keeps the pointer arithmetic below off the null data of an empty text.
  if (s.size() < text.size())
    return false;
  const char want = text[anchor];
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  for (const char* p = begin + anchor; p < end;) {
    p = static_cast<const char*>(std::memchr(p, want, static_cast<size_t>(end - p)));
    if (p == nullptr)
      return false;
    const size_t start = static_cast<size_t>(p - begin) - anchor;
    if (start + text.size() <= s.size()) {
      size_t j = 0;
      while (j < text.size() && AsciiLower(s[start + j]) == text[j])
        ++j;
      if (j == text.size())
        return true;
    }
    ++p;
  }
  return false;
}

bool anyContains(const Slice<Comment>& comments, std::string_view text) {
  if (comments.empty())
    return false;
  size_t anchor = 0;
  while (anchor < text.size() && ((text[anchor] >= 'a' && text[anchor] <= 'z') ||
                                  (text[anchor] >= 'A' && text[anchor] <= 'Z'))) {
    ++anchor;
  }
  for (const Comment& c : comments) {
    if (anchor < text.size() ? containsLoweredAt(c.Token, text, anchor)
                             : ContainsLowered(c.Token, text)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::span<const RewriteEntry> rewriteTable() {
  return kRewrites;
}

std::vector<const RewriteEntry*> selectRewrites(std::span<const RewriteEntry> table,
                                                const Rewriter& r, FileType type,
                                                std::span<const std::string> disabled) {
  std::vector<const RewriteEntry*> out;
  for (const RewriteEntry& e : table) {
    bool run;
    if (r.RewriteSet.has_value()) {
      run = contains(*r.RewriteSet, e.Name);
    } else {
      run = !contains(disabled, e.Name) && (e.Scope & type) != 0;
    }
    if (run)
      out.push_back(&e);
  }
  return out;
}

void runRewrites(std::span<const RewriteEntry> table, File* f, const Rewriter& r) {
  if (f == nullptr)
    return;
  bool callsortRan = false, useRepoSortRan = false;
  const std::vector<const RewriteEntry*> run = selectRewrites(table, r, f->Type, disableList());
  for (size_t i = 0; i < run.size();) {
    bool reordered = false;
    if (run[i]->Visit == nullptr) {
      run[i]->Fn(f, r);
      reordered = run[i]->Fn == reorderArguments;
      if (run[i]->Fn == sortCallArgs)
        callsortRan = true;
      ++i;
    } else {
      // A run of node rewrites: one walk, each node seeing them in table order.
      size_t end = i;
      uint64_t kinds = 0;
      while (end < run.size() && run[end]->Visit != nullptr) {
        kinds |= run[end]->Kinds;
        if (run[end]->Visit == sortCallArgsAt)
          callsortRan = true;
        if (run[end]->Visit == sortUseRepoPositionalsAt)
          useRepoSortRan = true;
        ++end;
      }
      // When "multiplus" comes next, the walk collects the sums it would look for: the walk
      // reaches every node of the tree it leaves, in the order of a walk of that tree, since a
      // rewrite of the walk changes only the node it visits and what that node holds, before
      // the walk goes below it; and a "+" expression is no leaf that the walk passes over.
      const bool sumsNext = end < run.size() && run[end]->Fn == fixMultilinePlus;
      std::vector<syntax::BinaryExpr*> sums;
      NodeRewriteContext c(f, r);
      Expr* root = f;
      syntax::walk_detail::walkEngine(root, [&](Expr*& slot, Stack stack) {
        Expr* x = slot;
        if (sumsNext && x->kind == Kind::BinaryExpr) {
          auto* sum = static_cast<syntax::BinaryExpr*>(x);
          if (sum->Op == "+")
            sums.push_back(sum);
        }
        const uint64_t bit = kindBit(x->kind);
        // A leaf never encloses another node: its leave-alone entry is never read, and it needs
        // the one of its stack only when a rewrite looks at it.
        const bool leaf = syntax::walk_detail::isLeaf(x->kind);
        if (leaf && (kinds & bit) == 0)
          return true;
        c.Enter(stack);
        for (size_t k = i; k < end && (kinds & bit) != 0; ++k) {
          if ((run[k]->Kinds & bit) == 0)
            continue;
          if (run[k]->Visit != reorderArgumentsAt) {
            run[k]->Visit(x, stack, c);
            continue;
          }
          c.changed = false;
          reorderArgumentsAt(x, stack, c);
          reordered = reordered || c.changed;
        }
        if (!leaf)
          c.Leave(x);
        // The elements of a list of leaves that no rewrite of the walk acts on need no visit.
        return !onlyLeavesOutside(x, kinds);
      });
      i = end;
      // Moved arguments (below) are sorted again by walks of their own: then "multiplus" walks
      // as well.
      if (sumsNext && !reordered) {
        fixPlusChains(sums);
        ++i;
      }
    }
    // Moving positional arguments to the front can give a call trailing named arguments, or a
    // use_repo call a run of positional names, that the sorts which ran earlier did not see;
    // ordering them now lets one run of the pipeline reach the form a second run would keep.
    // The rewrites that may share the walk with the move leave both untouched, so the sorts can
    // wait until the walk is over.
    if (reordered) {
      if (callsortRan)
        sortCallArgs(f, r);
      if (useRepoSortRan)
        sortUseRepoPositionals(f, r);
    }
  }
}

namespace {

// The bit of a text's length in a set of lengths (lengths from 63 share the last bit).
uint64_t lengthBit(std::string_view s) {
  return uint64_t{1} << std::min<size_t>(s.size(), 63);
}

// Appends to out the text before each dot of each key of t.
template <typename Keys>
void appendDotPrefixes(const Keys& t, NodeRewriteContext::Prefixes& out) {
  for (const auto& entry : t) {
    std::string_view key;
    if constexpr (std::is_convertible_v<decltype(entry), std::string_view>) {
      key = entry;
    } else {
      key = entry.first;
    }
    for (size_t dot = key.find('.'); dot != std::string_view::npos; dot = key.find('.', dot + 1)) {
      out.texts.push_back(key.substr(0, dot));
      out.lengths |= lengthBit(out.texts.back());
    }
  }
}

bool listed(const NodeRewriteContext::Prefixes& prefixes, std::string_view kind) {
  if ((prefixes.lengths & lengthBit(kind)) == 0)
    return false;
  return std::find(prefixes.texts.begin(), prefixes.texts.end(), kind) != prefixes.texts.end();
}

}  // namespace

void NodeRewriteContext::buildPrefixes() {
  prefixesBuilt_ = true;
  appendDotPrefixes(*r.LabelDenyList, labelDenyPrefixes_);
  appendDotPrefixes(*r.SortableDenylist, sortDenyPrefixes_);
  appendDotPrefixes(*r.SortableAllowlist, sortAllowPrefixes_);
  appendDotPrefixes(AllowSort(), allowSortPrefixes_);
  appendDotPrefixes(*r.NamePriority, priorityPrefixes_);
}

const std::string& callKind(NodeRewriteContext& c, CallExpr* call) {
  if (c.kindCall != call) {
    // Most callees are a plain name, which is the kind: no text needs building.
    if (const auto* id = syntax::As<syntax::Ident>(call->X)) {
      c.kind.assign(id->Name);
    } else {
      c.kind = Rule(call).Kind();
    }
    c.kindCall = call;
    if (!c.prefixesBuilt_)
      c.buildPrefixes();
    // "kind.attribute" holds a dot after the kind: a key without the kind before one of its dots
    // is never that name.
    c.kindInLabelDenyList = listed(c.labelDenyPrefixes_, c.kind);
    c.kindInSortableDenylist = listed(c.sortDenyPrefixes_, c.kind);
    c.kindInSortableAllowlist = listed(c.sortAllowPrefixes_, c.kind);
    c.kindInAllowSort = listed(c.allowSortPrefixes_, c.kind);
    c.kindInNamePriority =
        listed(c.priorityPrefixes_, c.kind.empty() ? kComplexRuleKind : std::string_view(c.kind));
  }
  return c.kind;
}

void NodeRewriteContext::fillNameEntry(NameEntry& e, std::string_view name) {
  e.filled = true;
  e.name = name;
  e.facts.labelArg = tables::Lookup(*r.IsLabelArg, name);
  e.facts.sortable = tables::Lookup(*r.IsSortableListArg, name);
  e.facts.priority = tables::Lookup(*r.NamePriority, name);
}

const std::string& kindAttr(NodeRewriteContext& c, CallExpr* call, std::string_view attr) {
  const std::string& kind = callKind(c, call);
  c.kindAttrBuf.assign(kind);
  c.kindAttrBuf += '.';
  c.kindAttrBuf += attr;
  return c.kindAttrBuf;
}

void walkNodes(File* f, const Rewriter& r, NodeFn visit) {
  NodeRewriteContext c(f, r);
  syntax::WalkWith(f, [&](Expr* x, Stack stack) {
    c.Enter(stack);
    visit(x, stack, c);
    c.Leave(x);
  });
}

bool leftAloneComment(const Expr* x) {
  return hasComment(x, kLeaveAlone);
}

void Rewriter::Rewrite(File* f) const {
  runRewrites(kRewrites, f, *this);
}

void Rewriter::RewriteInTurn(File* f) const {
  if (f == nullptr)
    return;
  // Call arguments and use_repo names are sorted again after the arguments are reordered, as
  // runRewrites does.
  bool callsortRan = false, useRepoSortRan = false;
  for (const RewriteEntry* e : selectRewrites(kRewrites, *this, f->Type, disableList())) {
    e->Fn(f, *this);
    callsortRan = callsortRan || e->Fn == sortCallArgs;
    useRepoSortRan = useRepoSortRan || e->Fn == sortUseRepoPositionals;
    if (e->Fn == reorderArguments) {
      if (callsortRan)
        sortCallArgs(f, *this);
      if (useRepoSortRan)
        sortUseRepoPositionals(f, *this);
    }
  }
}

Rewriter CurrentRewriter() {
  Rewriter r;
  r.IsLabelArg = &tables::IsLabelArg;
  r.LabelDenyList = &tables::LabelDenylist;
  r.IsSortableListArg = &tables::IsSortableListArg;
  r.SortableDenylist = &tables::SortableDenylist;
  r.SortableAllowlist = &tables::SortableAllowlist;
  r.NamePriority = &tables::NamePriority;
  r.StripLabelLeadingSlashes = tables::StripLabelLeadingSlashes;
  r.ShortenAbsoluteLabelsToRelative = tables::ShortenAbsoluteLabelsToRelative;
  return r;
}

void Rewrite(File* f) {
  CurrentRewriter().Rewrite(f);
}

void SetDisableRewrites(std::vector<std::string> names) {
  disableList() = std::move(names);
}
const std::vector<std::string>& DisableRewrites() {
  return disableList();
}
bool IsRewriteDisabled(std::string_view name) {
  return contains(disableList(), name);
}

void SetAllowSort(std::vector<std::string> names) {
  allowSortList() = std::move(names);
}
const std::vector<std::string>& AllowSort() {
  return allowSortList();
}

bool commentContains(const Expr* node, std::string_view text) {
  const Comments& c = node->Comments;
  return anyContains(c.Before(), text) || anyContains(c.After(), text) ||
         anyContains(c.Suffix(), text);
}

bool leaveAlone(Stack stack, const Expr* node) {
  for (const Expr* e : stack) {
    if (hasComment(e, kLeaveAlone))
      return true;
  }
  return hasComment(node, kLeaveAlone);
}

bool leaveAlone(const NodeRewriteContext& c, const Expr* node) {
  return c.stackLeftAlone || hasComment(node, kLeaveAlone);
}

bool isCommentAnywhere(File* f, std::string_view text) {
  // The answer does not depend on the order the nodes are looked at: pending nodes are kept
  // without their slots or stacks, and leaves are looked at without being kept.
  if (hasComment(f, text))
    return true;
  std::vector<Expr*> todo{f};
  bool found = false;
  while (!todo.empty() && !found) {
    Expr* x = todo.back();
    todo.pop_back();
    syntax::walk_detail::forEachChild(x, [&](Expr* child) {
      if (found || hasComment(child, text)) {
        found = true;
      } else if (!syntax::walk_detail::isLeaf(child->kind)) {
        todo.push_back(child);
      }
    });
  }
  return found;
}

}  // namespace quendel::rewrite
