// The rule view: a call statement of a build file seen as a target with a kind (the called
// name), a name and attributes (its keyword arguments). A Rule is a thin wrapper: every read and
// change goes straight to the underlying CallExpr, and nodes it creates are allocated in the
// arena passed in (the File's arena). Also the operations that find the rules of a File, the
// file's implicit rule name, and two helpers on parameters and type expressions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/syntax.h"

namespace quendel::syntax {

// A call viewed as a rule. An attribute is an argument that is an AssignExpr whose LHS is an
// Ident: the name is its key, the RHS its value; of several with one key the first counts.
struct Rule {
  CallExpr* Call = nullptr;
  // The name the rule gets when it has no explicit name; empty when none.
  std::string_view ImplicitName;

  Rule() = default;
  explicit Rule(CallExpr* call, std::string_view implicitName = {})
      : Call(call), ImplicitName(implicitName) {}
  // A rule of the file: ImplicitName is the file's implicit rule name when the call has no
  // "name" attribute holding a non-empty string.
  Rule(const File* file, CallExpr* call);

  // Returns the callee as a dotted name ("native.cc_library"); empty for any other callee.
  std::string Kind() const;
  // Replaces the callee by the dotted name kind; new nodes take the old callee's start.
  void SetKind(Arena& arena, std::string_view kind);
  // Returns the value of the "name" attribute when it is a string; otherwise empty.
  std::string_view ExplicitName() const;
  // Returns ExplicitName(), else empty for a "package" rule, else ImplicitName.
  std::string_view Name() const;
  // Returns the keys of all attributes in argument order, duplicates included.
  std::vector<std::string_view> AttrKeys() const;
  // Returns the first attribute with that key, or null.
  AssignExpr* AttrDefn(std::string_view key) const;
  // Returns the value of the first attribute with that key, or null.
  Expr* Attr(std::string_view key) const;
  // Removes the first attribute with that key and returns its value; null when there is none.
  Expr* DelAttr(std::string_view key);
  // Replaces the value of the first attribute with that key, or appends key = value (zero
  // positions) after all arguments. The key is copied into the arena.
  void SetAttr(Arena& arena, std::string_view key, Expr* value);
  // Returns the value's name when it is an Ident, its token when a LiteralExpr; else empty.
  std::string_view AttrLiteral(std::string_view key) const;
  // Returns the value's decoded text when it is a StringExpr; else empty.
  std::string_view AttrString(std::string_view key) const;
  // Returns the values of a list holding only strings; nullopt when the attribute is missing,
  // not a ListExpr, or holds any other item.
  std::optional<std::vector<std::string_view>> AttrStrings(std::string_view key) const;
};

// Returns the rules of the file whose Kind() equals kind (all when kind is empty), in walk
// order. A rule is every CallExpr of a statement that has no CallExpr among its enclosing nodes.
std::vector<Rule> Rules(const File* file, std::string_view kind = {});
// Returns the one rule whose callee spans the line; nullopt when none or several match.
std::optional<Rule> RuleAt(const File* file, int line);
// Returns the one rule whose Name() equals name; nullopt when none or several match.
std::optional<Rule> RuleNamed(const File* file, std::string_view name);
// Removes every top-level call statement whose kind equals kind (any when empty) and, when name
// is not empty, whose Name() equals name; returns how many were removed.
int DelRules(File* file, std::string_view kind, std::string_view name);

// Returns the implicit rule name of the file: the last element of its directory when exactly one
// top-level call with a kind lacks a non-empty string name and no rule is explicitly named so;
// empty otherwise (also for a path without directory).
std::string_view ImplicitRuleName(const File* file);

// Returns the identifier of a function parameter and its star prefix ("", "*" or "**"); null
// and "" for anything else, including the bare "*".
std::pair<Ident*, std::string_view> GetParamIdent(Expr* param);

// Returns the identifiers named in a type expression, in order, with repetitions.
std::vector<std::string_view> GetTypes(Expr* node);

}  // namespace quendel::syntax
