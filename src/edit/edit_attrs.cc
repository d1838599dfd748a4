// Attribute edits built on the list edits of edit_lists.cc and the select edits of
// edit_selects.cc: adding to and deleting from a rule's list attribute (or the top-level variable
// it names), moving values common to all branches of a select out of it, moving all values of one
// attribute to another, renaming attributes, and deleting dictionary entries.
#include <string>

#include "edit/edit.h"
#include "edit/edit_internal.h"
#include "syntax/quote.h"

namespace quendel::edit {

using syntax::As;

namespace {

// The attribute whose values keep the order in which they were added: a command line.
constexpr std::string_view kArgsAttr = "args";

// Returns the assignment of the variable an attribute's value names (an identifier assigned at
// the top level), whose value is edited in its place; null when there is none.
AssignExpr* assignedVariable(Rule& rule, std::string_view attr, const VarMap& vars) {
  const auto* id = As<syntax::Ident>(rule.Attr(attr));
  if (id == nullptr)
    return nullptr;
  auto it = vars.find(id->Name);
  return it == vars.end() ? nullptr : it->second;
}

}  // namespace

void AddValueToListAttribute(Arena& arena, Rule& rule, std::string_view attr, std::string_view pkg,
                             Expr* value, const VarMap& vars) {
  const bool sorted = attr != kArgsAttr;
  if (AssignExpr* assign = assignedVariable(rule, attr, vars)) {
    assign->RHS = AddValueToList(arena, assign->RHS, pkg, value, sorted);
    return;
  }
  rule.SetAttr(arena, attr, AddValueToList(arena, rule.Attr(attr), pkg, value, sorted));
}

void AddValuesToListAttribute(Arena& arena, Rule& rule, std::string_view attr, std::string_view pkg,
                              std::span<Expr* const> values, const VarMap& vars) {
  const bool sorted = attr != kArgsAttr;
  if (AssignExpr* assign = assignedVariable(rule, attr, vars)) {
    assign->RHS = AddValuesToList(arena, assign->RHS, pkg, values, sorted);
    return;
  }
  if (values.empty())
    return;
  rule.SetAttr(arena, attr, AddValuesToList(arena, rule.Attr(attr), pkg, values, sorted));
}

StringExpr* ListAttributeDelete(Arena& arena, Rule& rule, std::string_view attr,
                                std::string_view item, std::string_view pkg) {
  Expr* value = rule.Attr(attr);
  if (value == nullptr)
    return nullptr;
  StringExpr* deleted = ListDelete(arena, value, item, pkg);
  if (deleted != nullptr) {
    const auto* list = As<ListExpr>(value);
    if (list != nullptr && list->List.empty())
      rule.DelAttr(attr);
  }
  return deleted;
}

void ResolveAttr(Arena& arena, Rule& rule, std::string_view attr, std::string_view pkg) {
  Expr* value = rule.Attr(attr);
  if (value == nullptr)
    return;
  std::vector<Expr*> common;
  for (CallExpr* sel : AllSelects(value)) {
    std::vector<Expr*> shared = SelectListsIntersection(sel, pkg);
    common.insert(common.end(), shared.begin(), shared.end());
  }
  for (Expr* e : common) {
    // Only strings can be taken out of the selects (by label); a non-string common to all
    // branches would otherwise end up both in the select and outside it, counted twice.
    if (!As<StringExpr>(e))
      continue;
    value = AddValueToList(arena, value, pkg, e, false);
  }
  rule.SetAttr(arena, attr, RemoveEmptySelectsAndConcatLists(arena, value));
}

Status<> MoveAllListAttributeValues(Arena& arena, Rule& rule, std::string_view from,
                                    std::string_view to, std::string_view pkg, const VarMap& vars) {
  Expr* fromValue = rule.Attr(from);
  if (fromValue == nullptr)
    return Error{"no attribute " + std::string(from) + " found in " + std::string(rule.Name())};
  // Moving an attribute onto itself leaves it as it is; adding its values to itself and then
  // deleting it would lose them all.
  if (from == to)
    return {};
  if (rule.Attr(to) == nullptr)
    return RenameAttribute(arena, rule, from, to);
  const auto* list = As<ListExpr>(fromValue);
  if (list == nullptr)
    return Error{std::string(to) + " already exists and " + std::string(from) +
                 " is not a simple list"};
  const std::vector<Expr*> items(list->List.begin(), list->List.end());
  for (Expr* item : items)
    AddValueToListAttribute(arena, rule, to, pkg, item, vars);
  rule.DelAttr(from);
  return {};
}

Status<> RenameAttribute(Arena& arena, Rule& rule, std::string_view oldName,
                         std::string_view newName) {
  if (rule.Attr(newName) != nullptr)
    return Error{"attribute " + std::string(newName) + " already exists in rule " +
                 std::string(rule.Name())};
  AssignExpr* attr = rule.AttrDefn(oldName);
  if (attr == nullptr)
    return Error{"no attribute " + std::string(oldName) + " found in rule " +
                 std::string(rule.Name())};
  static_cast<syntax::Ident*>(attr->LHS)->Name = arena.Str(newName);
  return {};
}

KeyValueExpr* DictionaryDelete(DictExpr* dict, std::string_view key) {
  syntax::UnquoteResult u = syntax::Unquote(key);
  const std::string want = u.error.empty() ? u.value : std::string(key);
  KeyValueExpr* deleted = nullptr;
  size_t kept = 0;
  for (KeyValueExpr* entry : dict->List) {
    const auto* k = As<StringExpr>(entry->Key);
    if (k != nullptr && k->Value == want) {
      deleted = entry;
      continue;
    }
    dict->List[kept++] = entry;
  }
  dict->List.truncate(kept);
  return deleted;
}

}  // namespace quendel::edit
