// Which loaded symbols a file does not need: the names a file uses (UsedSymbols, UsedTypes) and
// the analysis of its top-level loads that finds symbols loaded twice and symbols never used
// (CleanLoads). The linter's "load" check reports what CleanLoads finds and the batch editor's
// "unusedLoads" fix removes it; both use this package, which uses neither.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "syntax/syntax.h"
#include "syntax/walk.h"

namespace quendel::loads {

using NameSet = std::unordered_set<std::string_view>;

// Returns the names of every identifier under root that is a use. An identifier is no use when
// it is a symbol of a load, the identifier of a typed identifier, the name or a type parameter
// of a type alias, a type parameter of a definition, or the identifier (plain or typed) assigned
// to by an assignment (which also covers the keyword names of call arguments).
NameSet UsedSymbols(syntax::Expr* root);

// Returns the type names that the annotations under root mention: those of every typed
// identifier, type alias and definition that is not part of a load.
NameSet UsedTypes(syntax::Expr* root);

// Why a symbol of a load is not needed.
enum class LoadProblem {
  kRepeated,  // the same module already loaded the same symbol under this local name
  kRebound,   // another module or symbol already bound this local name (the symbol is kept)
  kUnused,    // the local name is used nowhere and no "@unused" comment keeps it
};

// One symbol of a load that is not needed.
struct LoadSymbolProblem {
  LoadProblem Problem = LoadProblem::kUnused;
  syntax::Ident* Local = nullptr;   // the local name, in the original load
  syntax::Ident* Loaded = nullptr;  // the loaded name, in the original load
  int EarlierLine = 0;              // kRepeated, kRebound: line of the earlier loaded name
};

// One top-level load that holds symbols that are not needed.
struct LoadCleanup {
  size_t Index = 0;                         // its index in the file's statement list
  std::vector<LoadSymbolProblem> Problems;  // in the order of the symbols
  // A copy of the load without the repeated and unused symbols, its symbols sorted as the
  // formatter sorts them; null when no symbol remains.
  syntax::LoadStmt* Cleaned = nullptr;
};

// Visits every node of f as syntax::Walk(f, visit) does: the same nodes in the same order with the
// same stacks. The linter passes one that reads its shared record of the file's nodes.
using FileWalk = void (*)(syntax::File* f,
                          const std::function<void(syntax::Expr* x, syntax::Stack stack)>& visit);

// Goes through the top-level loads of f in order and returns those with repeated, rebound or
// unused symbols. A symbol is unused when its local name is neither in UsedSymbols nor in
// UsedTypes of f, and neither the load nor either of the symbol's identifiers carries "@unused"
// in a comment (any letter case). The copies are allocated in f's arena; f is not changed. The
// used names are collected in one walk of f, made by walk when given, else by syntax::Walk.
std::vector<LoadCleanup> CleanLoads(syntax::File* f, FileWalk walk = nullptr);

// Visits, each with its enclosing nodes as syntax::Walk gives them, at least every identifier of f
// named one of names and every typed identifier, type alias and definition of f, in any order:
// what CleanLoads needs to know of the uses of the names that f's loads bind.
using SelectiveWalk =
    std::function<void(syntax::File* f, std::span<const std::string_view> names,
                       const std::function<void(syntax::Expr* x, syntax::Stack stack)>& visit)>;

// CleanLoads, with the uses of the loaded names collected by walk.
std::vector<LoadCleanup> CleanLoadsVisiting(syntax::File* f, const SelectiveWalk& walk);

}  // namespace quendel::loads
