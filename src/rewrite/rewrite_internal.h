// Helpers shared by the rewrite files: the shape of a rewrite table entry and its file-type
// scopes, the selection of the entries that run for a file, and the protection-comment tests
// (leaveAlone, hasComment, isCommentAnywhere) that rewrites consult before touching a node.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/rewrite.h"
#include "syntax/syntax.h"
#include "syntax/walk.h"

namespace quendel::rewrite {

using syntax::Arena;
using syntax::CallExpr;
using syntax::End;
using syntax::Expr;
using syntax::File;
using syntax::FileType;
using syntax::FileTypeBuild;
using syntax::FileTypeDefault;
using syntax::FileTypeModule;
using syntax::FileTypeRepo;
using syntax::FileTypeTvl;
using syntax::FileTypeVendor;
using syntax::FileTypeWorkspace;
using syntax::Kind;
using syntax::ListExpr;
using syntax::Slice;
using syntax::Stack;

// A rewrite operation: walks f itself and changes it in place, reading the settings of r.
using RewriteFn = void (*)(File* f, const Rewriter& r);

// File-type scopes: bit sets of FileType values.
inline constexpr int32_t kScopeAll = FileTypeDefault | FileTypeBuild | FileTypeWorkspace |
                                     FileTypeTvl | FileTypeModule | FileTypeRepo | FileTypeVendor;
// Every file type except the default and extension files.
inline constexpr int32_t kScopeNotDefaultNotTvl = kScopeAll & ~(FileTypeDefault | FileTypeTvl);
inline constexpr int32_t kScopeModule = FileTypeModule;

// Tells whether x carries a "tidyfmt: leave-alone" comment.
bool leftAloneComment(const Expr* x);

// What a rewrite of one node sees besides the node and its enclosing nodes: the file, the
// settings, and a flag that rewrites which report their changes set when they changed something.
struct NodeRewriteContext {
  NodeRewriteContext(File* file, const Rewriter& rewriter) : f(file), r(rewriter) {}
  File* f;
  const Rewriter& r;
  bool changed = false;
  // The rule kind of the call last asked about (see callKind): several rewrites of one walk ask
  // about the same call.
  const CallExpr* kindCall = nullptr;
  std::string kind;
  // Room for a "kind.attribute" name (see kindAttr), reused across the walk.
  std::string kindAttrBuf;
  // For the call of kindCall: whether a key of each table keyed by "kind.attribute" starts with
  // the kind and a dot (see kindAttrMayBeIn). A kind no key starts so needs no lookups.
  bool kindInLabelDenyList = false;
  bool kindInSortableDenylist = false;
  bool kindInSortableAllowlist = false;
  bool kindInAllowSort = false;
  // The same for the call-argument sort's kind ("<complex rule kind>" for an empty one) in the
  // priority table.
  bool kindInNamePriority = false;

  // What the tables keyed by argument name say about one name.
  struct NameFacts {
    bool labelArg = false;  // IsLabelArg
    bool sortable = false;  // IsSortableListArg
    int64_t priority = 0;   // NamePriority
  };
  // Returns the facts about name, looked up in the tables once per name and walk.
  const NameFacts& nameFacts(std::string_view name) {
    const size_t n = name.size();
    const size_t at = n == 0 ? 0
                             : (n * 7 + static_cast<unsigned char>(name[0]) * 3 +
                                static_cast<unsigned char>(name[n - 1])) %
                                   kNameEntries;
    NameEntry& e = names_[at];
    // The rewrites of a walk ask in turn about the same argument: its very text is the entry's
    // after the first answer.
    if (e.filled && e.name.data() == name.data() && e.name.size() == n)
      return e.facts;
    if (!e.filled || e.name != name) {
      fillNameEntry(e, name);
    } else {
      e.name = name;
    }
    return e.facts;
  }

  // Texts, with the set of their lengths (bit min(length, 63)) that rules most texts out.
  struct Prefixes {
    std::vector<std::string_view> texts;
    uint64_t lengths = 0;
  };
  // Whether the unsafe list sort is disabled (the list is set once at start-up).
  const bool unsafeSortDisabled = IsRewriteDisabled(kUnsafeSort);

  // Whether a node on the stack of the node being visited carries a "tidyfmt: leave-alone"
  // comment. The walk calls Enter before the rewrites see a node and Leave after; the answer is
  // kept per depth, so a deep stack (a chain of thousands of calls) is not scanned at every node.
  bool stackLeftAlone = false;
  void Enter(Stack stack) {
    // The walk visits every node of the stack before the node itself, and a node's entry
    // replaces that of the sibling visited before it.
    leftAloneAt_.resize(stack.size());
    stackLeftAlone = !stack.empty() && leftAloneAt_.back() != 0;
  }
  void Leave(const Expr* x) {
    leftAloneAt_.push_back(stackLeftAlone || (!x->Comments.empty() && leftAloneComment(x)));
  }

 private:
  friend const std::string& callKind(NodeRewriteContext& c, CallExpr* call);
  std::vector<uint8_t> leftAloneAt_;  // per depth of the stack: that node or one enclosing it

  // The names looked up, in a table of few entries placed by length and end characters; a name
  // that meets another in its entry replaces it.
  struct NameEntry {
    std::string_view name;
    bool filled = false;
    NameFacts facts;
  };
  static constexpr size_t kNameEntries = 64;
  std::array<NameEntry, kNameEntries> names_{};
  void fillNameEntry(NameEntry& e, std::string_view name);

  // For each table keyed by "kind.attribute": every text before a dot of one of its keys, built
  // at the first call that needs them.
  bool prefixesBuilt_ = false;
  Prefixes labelDenyPrefixes_, sortDenyPrefixes_, sortAllowPrefixes_, allowSortPrefixes_,
      priorityPrefixes_;
  void buildPrefixes();
};

// The kind the call-argument sort gives a call whose callee is no dotted name.
inline constexpr std::string_view kComplexRuleKind = "<complex rule kind>";

// Returns Rule(call).Kind() + "." + attr, in the context's buffer (valid until the next call).
const std::string& kindAttr(NodeRewriteContext& c, CallExpr* call, std::string_view attr);

// Returns Rule(call).Kind(), computed once for the rewrites of a walk that look at the same call;
// also sets the context's kindIn... flags for it.
const std::string& callKind(NodeRewriteContext& c, CallExpr* call);

// A rewrite that looks at one node at a time and changes nothing outside the node and what it
// holds, in a way no other such rewrite of the same run looks at from another node. Consecutive
// such rewrites share one walk of the tree: at each node they run in table order, which gives
// the result of running them one after another over the whole tree.
using NodeFn = void (*)(Expr* x, Stack stack, NodeRewriteContext& c);

// Runs visit over every node of f.
void walkNodes(File* f, const Rewriter& r, NodeFn visit);

// The bit of a node kind in a set of kinds.
constexpr uint64_t kindBit(Kind k) {
  return uint64_t{1} << static_cast<unsigned>(k);
}
using syntax::kKindCount;
static_assert(kKindCount <= 64, "a set of node kinds is one 64-bit word");

// Tells whether x is a list literal or an assignment whose children are all absent or nodes
// without children of a kind outside kinds: a walk that acts only on nodes of those kinds, and
// on nodes with children, has nothing to do below it. Most lists hold only strings, and many
// arguments are a name and a string.
inline bool onlyLeavesOutside(const Expr* x, uint64_t kinds) {
  auto outside = [&](const Expr* e) {
    return e == nullptr ||
           (syntax::walk_detail::isLeaf(e->kind) && (kinds & kindBit(e->kind)) == 0);
  };
  if (x->kind == Kind::AssignExpr) {
    const auto* a = static_cast<const syntax::AssignExpr*>(x);
    return outside(a->LHS) && outside(a->RHS);
  }
  if (x->kind != Kind::ListExpr)
    return false;
  for (const Expr* e : static_cast<const ListExpr*>(x)->List) {
    if (!outside(e))
      return false;
  }
  return true;
}

// One entry of the rewrite table: the name the disable list and RewriteSet use, the operation,
// the file types it runs for, and for a rewrite of single nodes its node operation with the set
// of node kinds it acts on (it leaves nodes of other kinds alone).
struct RewriteEntry {
  std::string_view Name;
  RewriteFn Fn = nullptr;
  int32_t Scope = 0;
  NodeFn Visit = nullptr;
  uint64_t Kinds = 0;
};

// Returns the pipeline's table, in running order.
std::span<const RewriteEntry> rewriteTable();

// Returns the entries of table that run for a file of the given type, in table order: with a
// RewriteSet exactly the named ones; without one those whose name is not in disabled and whose
// scope holds the type.
std::vector<const RewriteEntry*> selectRewrites(std::span<const RewriteEntry> table,
                                                const Rewriter& r, FileType type,
                                                std::span<const std::string> disabled);

// Runs the entries of table that selectRewrites picks for f (with the process-wide disable
// list), each seeing the results of the earlier ones.
void runRewrites(std::span<const RewriteEntry> table, File* f, const Rewriter& r);

// Returns whether one of the node's comments (before, after, then suffix) contains text once the
// comment is turned to lower case. text must be lower case to match. A null node never matches.
// The look at the comments of hasComment, for a node with comments.
bool commentContains(const Expr* node, std::string_view text);
inline bool hasComment(const Expr* node, std::string_view text) {
  // Most nodes have no comments: that answer needs no call.
  return node != nullptr && !node->Comments.empty() && commentContains(node, text);
}

// The comment text that keeps rewrites away from a node and everything it holds.
inline constexpr std::string_view kLeaveAlone = "tidyfmt: leave-alone";

// Returns whether node (when not null) or any node of the stack of enclosing nodes carries a
// "tidyfmt: leave-alone" comment.
bool leaveAlone(Stack stack, const Expr* node);
// The same for the node a walk of node rewrites is visiting, from what the walk has recorded.
bool leaveAlone(const NodeRewriteContext& c, const Expr* node);

// Returns whether any node of the file carries a comment containing text (lower case).
bool isCommentAnywhere(File* f, std::string_view text);

// ---- The rewrites of the table, one family per file (rewrite_<family>.cc). ----

// Replaces redundant parentheses by their content ("removeParens").
void removeParens(File* f, const Rewriter& r);
// Orders the trailing named arguments of calls by priority and name ("callsort").
void sortCallArgs(File* f, const Rewriter& r);
void sortCallArgsAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Writes labels of label-valued arguments in their shortest canonical spelling ("label").
void fixLabels(File* f, const Rewriter& r);
void fixLabelsAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Sorts and de-duplicates sortable string lists ("listsort").
void sortStringLists(File* f, const Rewriter& r);
void sortStringListsAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Clears line breaks after "+" in sums involving lists ("multiplus").
void fixMultilinePlus(File* f, const Rewriter& r);
// The same given the "+" expressions of the file in walk order: the tops of chains and the
// expressions inside them (those are passed over).
void fixPlusChains(std::span<syntax::BinaryExpr* const> sums);
// Moves loads above the first ordinary statement ("loadTop").
void moveLoadOnTop(File* f, const Rewriter& r);
// Merges loads of the same module ("sameOriginLoad").
void compressSameOriginLoads(File* f, const Rewriter& r);
// Sorts blocks of adjacent loads by label ("sortLoadStatements").
void sortLoadStatements(File* f, const Rewriter& r);
// Sorts and de-duplicates the symbols of every load ("loadsort").
void sortAllLoadArgs(File* f, const Rewriter& r);
void sortLoadArgsAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Sorts the repository names of use_repo calls ("useRepoPositionalsSort").
void sortUseRepoPositionals(File* f, const Rewriter& r);
void sortUseRepoPositionalsAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Re-indents docstrings of function definitions ("formatdocstrings").
void formatDocstrings(File* f, const Rewriter& r);
void formatDocstringAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Orders call arguments: positional, named, *args, **kwargs ("reorderarguments").
void reorderArguments(File* f, const Rewriter& r);
void reorderArgumentsAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Writes octal literals with the "0o" prefix ("editoctal").
void editOctals(File* f, const Rewriter& r);
void editOctalAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Normalises float literals: leading "0", lower-case "e", short exponent ("editfloat").
void editFloats(File* f, const Rewriter& r);
void editFloatAt(Expr* x, Stack stack, NodeRewriteContext& c);
// Lets calls without arguments print on one line ("collapseEmpty").
void collapseEmpty(File* f, const Rewriter& r);
void collapseEmptyAt(Expr* x, Stack stack, NodeRewriteContext& c);

// ---- Helpers shared by the string and label rewrites. ----

// The simplification step of the label rewrite, as the label expression defines it: a label
// whose target repeats the last element of its package ("//pkg/name:name") loses the target, and
// a repository label whose target repeats the repository name and whose part before the colon
// ends in "/" ("@repo//:repo") becomes "@repo". strip selects the forms without the leading "//".
// Returns v itself when nothing changes, else text in v or in buf.
std::string_view SimplifyLabel(std::string_view v, bool strip, std::string& buf);

// Pushes onto todo, last first, the slots findAndModifyStrings descends into below e: both
// operands of a "+" expression, or each entry value of a select call whose first argument is a
// dictionary literal. Returns whether there were any.
bool pushStringSlots(Expr* e, std::vector<Expr**>& todo);

// Applies visit to slot; then descends into both operands of a "+" expression, or into each
// entry value of a select call whose first argument is a dictionary literal. Most values are a
// plain list: they are visited without a walk.
template <typename Visit>
void findAndModifyStringsWith(Expr*& slot, Visit&& visit) {
  // Pre-order with an explicit stack of slots, left operand first: a concatenation of generated
  // strings can be thousands of operands long.
  visit(slot);
  std::vector<Expr**> todo;
  if (!pushStringSlots(slot, todo))
    return;
  while (!todo.empty()) {
    Expr*& cur = *todo.back();
    todo.pop_back();
    visit(cur);
    pushStringSlots(cur, todo);
  }
}

// The same with any visit.
void findAndModifyStrings(Expr*& slot, const std::function<void(Expr*& slot)>& visit);

// Sorts and de-duplicates every run of string literals of list (runs are split by elements with
// before-comments and by non-strings); returns the new list, or list itself when nothing moved.
// strip is the StripLabelLeadingSlashes setting that groups the sort keys.
Slice<Expr*> sortStringExprs(Arena& arena, Slice<Expr*> list, bool strip);

// Removes repeated string literals, keeping every comment: a removed literal's before- and
// after-comments go before the next kept new string, its suffix comments after the kept one of
// the same value; comments no later string takes go before end (when not null). Returns the new
// list, or list itself when nothing was removed.
Slice<Expr*> deduplicateStringExprs(Arena& arena, Slice<Expr*> list, End* end);

// Returns whether a list literal has line comments: before- or after-comments on the list,
// comments before its closing bracket, or before-comments on any element.
bool hasComments(const ListExpr* list);

// SortStringList with an explicit StripLabelLeadingSlashes setting.
void sortStringList(Arena& arena, Expr* e, bool strip);

// The order of load labels: true when a sorts before b (other repositories first, then the
// root package, other packages in path order, and package-relative labels last).
bool compareLoadLabels(std::string_view a, std::string_view b);

// The order of slash-separated paths, part by part ignoring case; true when a sorts before or
// at b (false for equal texts).
bool comparePaths(std::string_view a, std::string_view b);

}  // namespace quendel::rewrite
