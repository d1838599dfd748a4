// The batch editor's library of tree edits.
//
// The editor's commands work on a build file's tree through the rule view (syntax/rule.h): a
// rule's attributes are the named arguments of its call. Many attributes hold lists, and a list
// value may be spread over several pieces: list literals joined by "+", and select calls whose
// dictionary maps conditions to lists. The "plain lists" of a value are the list literals reached
// through "+"; its "select lists" are the list values of the dictionaries of those selects. The
// operations here read such values, add values in a stable sorted order (local and repository
// labels before absolute ones, existing elements never reordered), delete and replace values,
// fold what all branches of a select share out of the select, rename and move attributes, find
// rules and the package declaration, and add or replace load statements. Labels are compared
// with labels::Equal in the file's package, so ":a" and "//pkg:a" are the same value.
//
// Edits change the tree in place or return new statement lists; every node they create is
// allocated in the arena passed in, which must be the arena of the File being edited. New values
// carry no positions and no comments unless an operation says so. Lookups that find nothing
// return null, nullopt or empty lists and leave the tree as it was.
//
// Two process-wide switches shape the edits: label shortening (on by default) and the deletion
// of list items that carry comments (on by default). A program sets them once at start-up,
// before any thread starts; afterwards they are only read.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "syntax/rule.h"
#include "syntax/syntax.h"

namespace re2 {
class RE2;
}

namespace quendel::edit {

using syntax::Arena;
using syntax::AssignExpr;
using syntax::CallExpr;
using syntax::DictExpr;
using syntax::Expr;
using syntax::File;
using syntax::KeyValueExpr;
using syntax::ListExpr;
using syntax::Rule;
using syntax::Slice;
using syntax::StringExpr;

// The top-level variables a list addition may edit instead of the rule: a variable's name to its
// assignment statement.
using VarMap = std::map<std::string, AssignExpr*, std::less<>>;

// Process-wide switches, set once at start-up before any thread starts, only read afterwards.
// Whether labels typed by the user are shortened relative to the package (default true).
void SetShortenLabels(bool on);
bool ShortenLabels();
// Whether list items with comments before them or on their line may be deleted (default true).
void SetDeleteWithComments(bool on);
bool DeleteWithComments();

// Rules and the package declaration.

// Returns the rule of the file's first top-level call of the identifier "package". When there is
// none, inserts a new "package()" before the first statement that is not a string literal, a
// load, a call of "workspace" or a comment block, and returns its rule.
Rule PackageDeclaration(File* file);

// A top-level statement index together with its rule; Index is -1 and Rule empty when none.
struct IndexedRule {
  int Index = -1;
  std::optional<syntax::Rule> Rule;
};

// Finds the first top-level rule (a call statement, or a call on the right of an assignment)
// whose name is name, or, for "%N", whose callee starts on line N. "__pkg__" also matches a
// top-level call of "package".
IndexedRule IndexOfRuleByName(const File* file, std::string_view name);
// Returns the rule a name selects: "__pkg__" gives PackageDeclaration (creating it when needed),
// any other name the rule of IndexOfRuleByName; nullopt when none.
std::optional<Rule> FindRuleByName(File* file, std::string_view name);
// Returns the first exports_files rule whose first argument holds, in one of its plain lists, a
// string equal to name; nullopt when none.
std::optional<Rule> FindExportedFile(const File* file, std::string_view name);
// Returns a new statement list: stmts with call inserted after the last top-level call of the
// same kind, or else after the last statement that is not a comment block.
Slice<Expr*> InsertAfterLastOfSameKind(Arena& arena, const Slice<Expr*>& stmts, CallExpr* call);

// Reading list values.

// Returns the list literals reached from expr through "+", left to right.
std::vector<ListExpr*> AllLists(Expr* expr);
// Returns the list-literal values of the dictionary argument of every select of expr, in order;
// empty as soon as a select does not have exactly one argument that is a dictionary literal.
std::vector<ListExpr*> allListsFromSelects(Expr* expr);
// Returns AllLists(expr) followed by allListsFromSelects(expr).
std::vector<ListExpr*> allListsIncludingSelects(Expr* expr);
// Returns the calls of "select" reached from expr through "+", left to right.
std::vector<CallExpr*> AllSelects(Expr* expr);
// Returns expr when it is a list literal, else for "+" the first list of the left operand or
// else of the right one; null when none.
ListExpr* FirstList(Expr* expr);
// Returns the string literals reached from expr through "+", left to right.
std::vector<StringExpr*> AllStrings(Expr* expr);
// Returns the values of the string elements of all plain lists; nullopt when there is no plain
// list or any plain list holds an element that is not a string literal.
std::optional<std::vector<std::string_view>> AllListsStrings(Expr* expr);
// Returns the first string element of the plain lists that is the label value in package pkg,
// or null.
StringExpr* ListFind(Expr* expr, std::string_view value, std::string_view pkg);

// Changing list values.

// Returns value with the value added: a new one-element list when old is null; old unchanged
// when a plain list already holds the string; else the value is removed from every select list
// and goes into the first plain list (in sorted order when sorted, else at the end), or is
// concatenated as a new one-element list when there is no plain list.
Expr* AddValueToList(Arena& arena, Expr* old, std::string_view pkg, Expr* value, bool sorted);
// Returns old with the values added one after another as AddValueToList adds each, with memory
// and time that grow with the number of values and list elements, not with their product: the
// values bound for one list are merged into it at once.
Expr* AddValuesToList(Arena& arena, Expr* old, std::string_view pkg, std::span<Expr* const> values,
                      bool sorted);
// Adds value to the list attribute attr of the rule (sorted, except for "args"), creating the
// attribute when absent. When the attribute is an identifier naming an entry of vars, the
// variable's value is changed instead and the rule is left alone.
void AddValueToListAttribute(Arena& arena, Rule& rule, std::string_view attr, std::string_view pkg,
                             Expr* value, const VarMap& vars);
// AddValueToListAttribute of each value in turn, through AddValuesToList.
void AddValuesToListAttribute(Arena& arena, Rule& rule, std::string_view attr, std::string_view pkg,
                              std::span<Expr* const> values, const VarMap& vars);

// Rebuilds the list without every string element equal to the label item in package pkg; with
// deletion of commented items off, elements with Before or Suffix comments stay. Sets deleted to
// each removed element (the last one wins).
void RemoveFromList(Arena& arena, ListExpr* list, std::string_view item, std::string_view pkg,
                    StringExpr*& deleted);
// RemoveFromList on every list value of the dictionary first argument of every select of expr.
void SelectDelete(Arena& arena, Expr* expr, std::string_view item, std::string_view pkg,
                  StringExpr*& deleted);
// Removes the item (its content when it is a quoted literal) from every plain and select list;
// returns the last removed element, or null.
StringExpr* ListDelete(Arena& arena, Expr* expr, std::string_view item, std::string_view pkg);
// ListDelete on the attribute's value; deletes the attribute when something was removed and the
// value is left an empty list literal. Returns the removed element, or null.
StringExpr* ListAttributeDelete(Arena& arena, Rule& rule, std::string_view attr,
                                std::string_view item, std::string_view pkg);

// Replaces every string element equal to the label oldValue, in every plain and select list, by
// a new string holding newValue (shortened when label shortening is on) with the old element's
// comments. Returns whether anything was replaced.
bool ListReplace(Arena& arena, Expr* expr, std::string_view oldValue, std::string_view newValue,
                 std::string_view pkg);
// Like ListReplace, with each string element whose value the regular expression matches replaced
// by a string holding the value with its first match replaced by the expanded template ("$1",
// "${1}", "$name", "${name}", "$$"; not shortened). Returns whether anything was replaced.
bool ListSubstitute(Arena& arena, Expr* expr, const re2::RE2& regexp, std::string_view tmpl);

// Selects.

// Returns, in order, the elements of first whose string value equals that of some element of
// second; empty when second is empty or when a visited element of either is not a string.
std::vector<Expr*> ComputeIntersection(std::span<Expr* const> first, std::span<Expr* const> second);
// Returns the elements common to all list values of a select call's one dictionary argument;
// empty when the call is not of that shape or a value is not a list literal.
std::vector<Expr*> SelectListsIntersection(CallExpr* sel, std::string_view pkg);
// Returns expr with "+" of two list literals joined into one new list, "+" with an empty list
// literal reduced to the other operand, and a select whose dictionary holds only empty lists (or
// that has no arguments) turned into an empty list. Changes operands in place.
Expr* RemoveEmptySelectsAndConcatLists(Arena& arena, Expr* expr);
// Moves the values common to all branches of each select of the attribute out into a plain list,
// then drops selects left with only empty branches. Nothing happens when the attribute is absent.
void ResolveAttr(Arena& arena, Rule& rule, std::string_view attr, std::string_view pkg);

// Attributes and dictionaries.

// Adds every element of the list attribute from to the attribute to and deletes from; renames
// from when to is absent. Fails when from is absent or when to exists and from is not a list
// literal.
Status<> MoveAllListAttributeValues(Arena& arena, Rule& rule, std::string_view from,
                                    std::string_view to, std::string_view pkg, const VarMap& vars);
// Renames the first attribute oldName to newName in place, keeping value, position and comments.
// Fails when newName exists already or oldName does not exist.
Status<> RenameAttribute(Arena& arena, Rule& rule, std::string_view oldName,
                         std::string_view newName);
// Removes every entry whose key is a string literal with the value key (the content of key when
// it is a quoted literal); returns the last removed entry, or null.
KeyValueExpr* DictionaryDelete(DictExpr* dict, std::string_view key);

// Loads.

// Returns the statements with the symbols to[i] = from[i] loaded from module: added to the last
// existing load of that module (skipping local names it binds already) or as a new one-line load
// before the first statement that is not a comment block, the file's docstring or a call of
// "workspace". from and to have the same length.
Slice<Expr*> InsertLoad(Arena& arena, const Slice<Expr*>& stmts, std::string_view module,
                        std::span<const std::string> from, std::span<const std::string> to);
// Returns the statements with every load binding of a name of to removed from whatever module
// (loads left empty dropped), then InsertLoad.
Slice<Expr*> ReplaceLoad(Arena& arena, const Slice<Expr*>& stmts, std::string_view module,
                         std::span<const std::string> from, std::span<const std::string> to);

}  // namespace quendel::edit
