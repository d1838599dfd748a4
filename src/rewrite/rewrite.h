// The rewrite pipeline: the fixed, ordered sequence of named tree rewrites that Format runs on
// every tree before printing it (parentheses, labels, sorted lists and arguments, loads,
// docstrings, numbers, empty bodies). Each entry runs for a set of file types; the process-wide
// disable list switches entries off by name. Rewriter carries the table settings the rewrites
// read; Rewrite(File*) builds one from the current process-wide tables and runs the pipeline.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/syntax.h"
#include "tables/tables.h"

namespace quendel::rewrite {

using syntax::Arena;
using syntax::Expr;
using syntax::File;
using syntax::LoadStmt;

// The settings the rewrites read. The table pointers are never null; they point at the
// process-wide tables (Rewrite) or at tables the caller keeps alive while the Rewriter is used.
struct Rewriter {
  // When present, exactly the named rewrites run, whatever the file type and the disable list.
  std::optional<std::vector<std::string>> RewriteSet;
  const tables::BoolTable* IsLabelArg = &kEmptyBoolTable;
  const tables::BoolTable* LabelDenyList = &kEmptyBoolTable;
  const tables::BoolTable* IsSortableListArg = &kEmptyBoolTable;
  const tables::BoolTable* SortableDenylist = &kEmptyBoolTable;
  const tables::BoolTable* SortableAllowlist = &kEmptyBoolTable;
  const tables::IntTable* NamePriority = &kEmptyIntTable;
  bool StripLabelLeadingSlashes = false;
  bool ShortenAbsoluteLabelsToRelative = false;

  // Runs the selected rewrites of the table, in order, on f; the tree is changed in place.
  void Rewrite(File* f) const;
  // Runs the same rewrites as Rewrite, each over the whole tree in turn, where Rewrite lets the
  // rewrites of single nodes share one walk; the two must give the same tree (tests compare them).
  void RewriteInTurn(File* f) const;

  static const tables::BoolTable kEmptyBoolTable;
  static const tables::IntTable kEmptyIntTable;
};

// Returns a Rewriter reading the current process-wide tables, without a RewriteSet.
Rewriter CurrentRewriter();

// Runs the rewrite pipeline on f with the current process-wide tables and switches.
void Rewrite(File* f);

// The word in the disable list that lets the string-list sorter sort lists it would otherwise
// leave alone; no table entry bears it.
inline constexpr std::string_view kUnsafeSort = "unsafesort";

// Sets the process-wide list of disabled rewrite names (unknown names are ignored). Call once at
// start-up, before any thread starts.
void SetDisableRewrites(std::vector<std::string> names);
// Returns the process-wide disable list.
const std::vector<std::string>& DisableRewrites();
// Returns whether name is in the process-wide disable list.
bool IsRewriteDisabled(std::string_view name);

// Sets the process-wide allow-sort list (read by the string-list sorter). Call once at start-up.
void SetAllowSort(std::vector<std::string> names);
// Returns the process-wide allow-sort list.
const std::vector<std::string>& AllowSort();

// Sorts one list literal of strings in place by the label-aware order and removes duplicates,
// unless its comments say otherwise ("do not sort" on the first element: de-duplicate only; line
// comments without "keep sorted": de-duplicate only). Other expressions are left alone. New
// lists are allocated in arena (the arena of the tree holding e).
void SortStringList(Arena& arena, Expr* e);

// Sorts the symbols of a load (plain before aliased, then by local name) and drops repeated
// local names (the last in sorted order stays, with the comments of those dropped). Returns
// whether anything moved or went.
bool SortLoadArgs(Arena& arena, LoadStmt* load);

}  // namespace quendel::rewrite
