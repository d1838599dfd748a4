// The attribute commands. Each reads its arguments from the environment and edits the visited
// rule (or, for "new", the file) in the tree's arena.
#include "edit/cmd_attrs.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "edit/attr_types.h"
#include "edit/command_internal.h"
#include "edit/edit_internal.h"
#include "labels/labels.h"
#include "printer/print.h"
#include "reader/parse.h"
#include "syntax/quote.h"
#include "tables/tables.h"

namespace quendel::edit {
namespace {

using syntax::As;
using syntax::Ident;

// How the values of an attribute argument are taken: as strings and lists built from them, or,
// with the ":expr" suffix, as expressions written as typed.
enum class ValueKind { Plain, Expression };

// The name is the text before the first colon, so "deps:expr" gives the name "deps" with kind
// Expression, and a bare "deps" keeps Plain.
struct ParsedAttr {
  std::string name;
  ValueKind kind = ValueKind::Plain;
};

// Splits "name" or "name:expr"; any other suffix is an error.
Result<ParsedAttr> parseAttr(std::string_view argument) {
  // The split is at the first colon and everything after it must be exactly "expr": "deps:" and
  // "deps:a:expr" both fail, with the suffixes "" and "a:expr".
  size_t colon = argument.find(':');
  if (colon == std::string_view::npos)
    return ParsedAttr{std::string(argument), ValueKind::Plain};
  std::string_view suffix = argument.substr(colon + 1);
  if (suffix != "expr")
    return Error{"unknown attr type: " + syntax::quote(suffix, false)};
  return ParsedAttr{std::string(argument.substr(0, colon)), ValueKind::Expression};
}

// Dereferences env.File without a check, so a command calls this only once it knows there is a
// file; cmdNew tests for null first.
Arena& arenaOf(const CmdEnvironment& env) {
  return *env.File->arena;
}

const VarMap& varsOf(const CmdEnvironment& env) {
  // One empty map shared by all calls stands in for missing variables. It is static so that the
  // returned reference stays valid after the call.
  static const VarMap kNone;
  return env.Vars != nullptr ? *env.Vars : kNone;
}

// The value node that "set", "set_if_absent" and "replace" give an attribute; null for "kind".
Expr* getAttrValueExpr(std::string_view attr, ValueKind kind, std::span<const std::string> values,
                       const CmdEnvironment& env) {
  Arena& arena = arenaOf(env);
  // The kind is not stored as an attribute value. setAttr handles it through SetKind before it
  // gets here, and cmdReplace skips the null.
  if (attr == "kind")
    return nullptr;
  // The ":expr" suffix wins over the attribute's type, so even a list attribute gets the first
  // value unquoted. setAttr refuses an empty value list beforehand, which would otherwise give an
  // identifier with an empty name.
  if (kind == ValueKind::Expression)
    return syntax::NewIdent(arena, {},
                            arena.Str(values.empty() ? std::string_view() : values.front()));
  // A list attribute gets a list even for one value or none. The exception is a single value that
  // begins with "glob(": quoting it inside a list would turn the call into a plain string, so it
  // passes on to the cases below.
  if (IsListAttribute(attr) && !(values.size() == 1 && values.front().starts_with("glob("))) {
    auto* list = arena.New<ListExpr>();
    for (const std::string& v : values)
      list->List.push_back(arena, getLabelStringExpr(arena, v, env.Pkg));
    return list;
  }
  if (values.empty())
    return syntax::NewIdent(arena, {}, "None");
  if (IsStringType(AttributeType(attr)))
    return getLabelStringExpr(arena, values.front(), env.Pkg);
  // Any type that is neither list nor string ends here, including None for a name the type table
  // lacks. Setting such an attribute to 1 therefore writes 1, not "1".
  return syntax::NewIdent(arena, {}, arena.Str(values.front()));
}

// The names of the attributes a command concerns: every attribute of the rule for "*", else the
// one named.
std::vector<std::string> chosenAttrs(const Rule& rule, std::string_view attr) {
  // A named attribute is returned whether or not the rule has it, so callers must cope with a null
  // value. For "*" the keys are copied into strings of their own, which lets callers delete or set
  // attributes while they walk the result.
  if (attr != "*")
    return {std::string(attr)};
  std::vector<std::string> names;
  for (std::string_view key : rule.AttrKeys())
    names.emplace_back(key);
  return names;
}

// The shared body of "set" and "set_if_absent" once the attribute is known to be set.
Result<syntax::File*> setAttr(const ParsedAttr& attr, std::span<const std::string> values,
                              CmdEnvironment& env) {
  Rule& rule = *env.Rule;
  // Only the name is compared, so "kind:expr" takes this branch too. The first value becomes the
  // kind and any further ones are not used.
  if (attr.name == "kind") {
    if (values.empty())
      return Error{"no kind given to set"};
    rule.SetKind(arenaOf(env), values.front());
    return env.File;
  }
  if (attr.kind == ValueKind::Expression && values.empty())
    return Error{"no expression given for attribute '" + attr.name + "'"};
  rule.SetAttr(arenaOf(env), attr.name, getAttrValueExpr(attr.name, attr.kind, values, env));
  return env.File;
}

}  // namespace

// Turns every value into a node first, an identifier for ":expr" and a label string otherwise,
// then hands them over in one call. Args must hold at least the attribute: both front() and the
// size less one below depend on it.
Result<syntax::File*> cmdAdd(const Options&, CmdEnvironment& env) {
  Result<Rule*> rule = ruleOf(env, "add");
  if (!rule.ok())
    return rule.error();
  Result<ParsedAttr> attr = parseAttr(env.Args.front());
  if (!attr.ok())
    return attr.error();
  Arena& arena = arenaOf(env);
  std::vector<Expr*> nodes;
  nodes.reserve(env.Args.size() - 1);
  for (const std::string& value : env.Args.subspan(1)) {
    nodes.push_back(attr.value().kind == ValueKind::Expression
                        ? static_cast<Expr*>(syntax::NewIdent(arena, {}, arena.Str(value)))
                        : getLabelStringExpr(arena, value, env.Pkg));
  }
  // All values at once: adding them one by one would copy the list once per value.
  AddValuesToListAttribute(arena, *rule.value(), attr.value().name, env.Pkg, nodes, varsOf(env));
  ResolveAttr(arena, *rule.value(), attr.value().name, env.Pkg);
  return env.File;
}

// With the attribute alone, deletes it whole; with values after it, deletes just those values from
// it. "*" extends either form to every attribute of the rule, but the whole-attribute form spares
// "name".
Result<syntax::File*> cmdRemove(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "remove");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  const std::string& attr = env.Args.front();
  if (env.Args.size() == 1) {
    bool deleted = false;
    if (attr == "*") {
      for (const std::string& key : chosenAttrs(rule, "*")) {
        if (key != "name" && rule.DelAttr(key) != nullptr)
          deleted = true;
      }
    } else {
      deleted = rule.DelAttr(attr) != nullptr;
    }
    // A null file is a successful result, not an error: here it means that no attribute was
    // deleted.
    return deleted ? env.File : nullptr;
  }
  Arena& arena = arenaOf(env);
  std::vector<std::string> attrs = chosenAttrs(rule, attr);
  for (const std::string& name : attrs) {
    for (const std::string& value : env.Args.subspan(1))
      ListAttributeDelete(arena, rule, name, value, env.Pkg);
    ResolveAttr(arena, rule, name, env.Pkg);
    // A list left without elements goes away with its attribute. Only the final state counts, so a
    // list that was already empty is dropped as well, even when no value matched.
    if (const auto* list = As<ListExpr>(rule.Attr(name)); list != nullptr && list->List.empty())
      rule.DelAttr(name);
  }
  // In this form the file comes back even if no value was found; null is left for "*" on a rule
  // without attributes.
  return attrs.empty() ? nullptr : env.File;
}

Result<syntax::File*> cmdRemoveIfEqual(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "remove_if_equal");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  const std::string& attr = env.Args[0];
  const std::string& value = env.Args[1];
  // A string is compared as a label relative to the package, an identifier by its exact name, so
  // the value True matches an attribute written as the identifier True. Any other node, such as a
  // list, never counts as equal and the attribute stays.
  Expr* current = rule.Attr(attr);
  bool equal = false;
  if (const auto* s = As<StringExpr>(current))
    equal = labels::Equal(s->Value, value, env.Pkg);
  else if (const auto* id = As<Ident>(current))
    equal = id->Name == value;
  if (!equal)
    return nullptr;
  rule.DelAttr(attr);
  return env.File;
}

Result<syntax::File*> cmdSet(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "set");
  if (!got.ok())
    return got.error();
  Result<ParsedAttr> attr = parseAttr(env.Args.front());
  if (!attr.ok())
    return attr.error();
  return setAttr(attr.value(), env.Args.subspan(1), env);
}

Result<syntax::File*> cmdSetIfAbsent(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "set_if_absent");
  if (!got.ok())
    return got.error();
  Result<ParsedAttr> attr = parseAttr(env.Args.front());
  if (!attr.ok())
    return attr.error();
  // Must come before the call to setAttr, which would accept "kind" and change it. The message
  // shows all arguments in brackets, for example "[kind java_library]".
  if (attr.value().name == "kind") {
    std::string args = "[";
    for (size_t i = 0; i < env.Args.size(); ++i) {
      if (i > 0)
        args += ' ';
      args += env.Args[i];
    }
    return Error{"setting 'kind' is not allowed for set_if_absent. Got " + args + "]"};
  }
  // An attribute that is present stays untouched whatever its value, and the result is still the
  // file rather than null.
  if (got.value()->Attr(attr.value().name) != nullptr)
    return env.File;
  return setAttr(attr.value(), env.Args.subspan(1), env);
}

Result<syntax::File*> cmdReplace(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "replace");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  Arena& arena = arenaOf(env);
  const std::string oldValue = UnquotedOrAsTyped(env.Args[1]);
  const std::string newValue = UnquotedOrAsTyped(env.Args[2]);
  for (const std::string& name : chosenAttrs(rule, env.Args[0])) {
    Expr* value = rule.Attr(name);
    if (value == nullptr)
      continue;
    // A string attribute is compared and replaced as a whole; every other value goes to
    // ListReplace.
    if (const auto* s = As<StringExpr>(value); s != nullptr) {
      if (labels::Equal(s->Value, oldValue, env.Pkg)) {
        // The new node's form follows the attribute, not the old value: a list attribute that held
        // a bare string ends up with a one-element list.
        const std::string values[] = {newValue};
        if (Expr* replacement = getAttrValueExpr(name, ValueKind::Plain, values, env))
          rule.SetAttr(arena, name, replacement);
      }
      continue;
    }
    ListReplace(arena, value, oldValue, newValue, env.Pkg);
  }
  return env.File;
}

Result<syntax::File*> cmdSubstitute(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "substitute");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  Arena& arena = arenaOf(env);
  re2::RE2::Options reOptions;
  // The error text is returned to the caller below, so RE2 need not log it as well.
  reOptions.set_log_errors(false);
  // Compiled once for all chosen attributes. RE2 reports a bad pattern through ok() instead of
  // throwing, so the test must precede any use.
  const re2::RE2 regexp(env.Args[1], reOptions);
  if (!regexp.ok())
    return Error{"error parsing regexp: " + regexp.error()};
  const std::string& tmpl = env.Args[2];
  for (const std::string& name : chosenAttrs(rule, env.Args[0])) {
    Expr* value = rule.Attr(name);
    if (value == nullptr)
      continue;
    if (const auto* s = As<StringExpr>(value); s != nullptr) {
      auto [text, matched] = stringSubstitute(s->Value, regexp, tmpl);
      // Without a match the attribute keeps its existing node.
      if (matched)
        rule.SetAttr(arena, name, getLabelStringExpr(arena, text, env.Pkg));
      continue;
    }
    ListSubstitute(arena, value, regexp, tmpl);
  }
  return env.File;
}

Result<syntax::File*> cmdRename(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "rename");
  if (!got.ok())
    return got.error();
  Status<> renamed = RenameAttribute(arenaOf(env), *got.value(), env.Args[0], env.Args[1]);
  if (!renamed.ok())
    return renamed.error();
  return env.File;
}

Result<syntax::File*> cmdMove(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "move");
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  Arena& arena = arenaOf(env);
  const std::string& from = env.Args[0];
  const std::string& to = env.Args[1];
  // "*" means all values only as the sole value; among several it is looked up like any other
  // value.
  if (env.Args.size() == 3 && env.Args[2] == "*") {
    Status<> moved = MoveAllListAttributeValues(arena, rule, from, to, env.Pkg, varsOf(env));
    if (!moved.ok())
      return moved.error();
    return env.File;
  }
  // Values that the source attribute lacks are skipped without an error. One successful move is
  // enough to return the file; with none the result is null.
  bool moved = false;
  for (const std::string& value : env.Args.subspan(2)) {
    // The removed node itself moves, comments included.
    if (StringExpr* node = ListAttributeDelete(arena, rule, from, value, env.Pkg)) {
      AddValueToListAttribute(arena, rule, to, env.Pkg, node, varsOf(env));
      moved = true;
    }
  }
  return moved ? env.File : nullptr;
}

namespace {

// The shared body of "copy" and "copy_no_overwrite": the rule's attribute becomes a copy of the
// same attribute of another rule of the file. The value is printed and read back into the file's
// arena, so that the two rules share no nodes.
Result<syntax::File*> copyAttributeBetweenRules(CmdEnvironment& env, std::string_view command,
                                                bool overwrite) {
  Result<Rule*> got = ruleOf(env, command);
  if (!got.ok())
    return got.error();
  Rule& rule = *got.value();
  const std::string& attr = env.Args[0];
  const std::string& fromName = env.Args[1];
  // Tested before the source rule is looked up, so an attribute that already exists gives success
  // even when the other rule or its attribute is missing.
  if (!overwrite && rule.Attr(attr) != nullptr)
    return env.File;
  std::optional<Rule> from = FindRuleByName(env.File, fromName);
  if (!from)
    return Error{"could not find rule '" + fromName + "'"};
  Expr* value = from->Attr(attr);
  if (value == nullptr)
    return Error{"rule '" + fromName + "' does not have attribute '" + attr + "'"};
  const std::string printed = printer::FormatString(value);
  Result<syntax::File*, reader::ParseError> parsed =
      reader::ParseInArena(arenaOf(env), syntax::FileTypeBuild, "", printed);
  if (!parsed.ok() || parsed.value()->Stmt.empty())
    return Error{"could not parse attribute value " + printed};
  rule.SetAttr(arenaOf(env), attr, parsed.value()->Stmt[0]);
  return env.File;
}

}  // namespace

Result<syntax::File*> cmdCopy(const Options&, CmdEnvironment& env) {
  return copyAttributeBetweenRules(env, "copy", true);
}

Result<syntax::File*> cmdCopyNoOverwrite(const Options&, CmdEnvironment& env) {
  return copyAttributeBetweenRules(env, "copy_no_overwrite", false);
}

Result<syntax::File*> cmdDelete(const Options&, CmdEnvironment& env) {
  Result<Rule*> got = ruleOf(env, "delete");
  if (!got.ok())
    return got.error();
  File* old = env.File;
  Arena& arena = arenaOf(env);
  // Builds a new file around the remaining statements and leaves the old one's list unchanged, so
  // the caller must go on with the returned file. The arena pointer is carried over because
  // arenaOf dereferences it on whichever file comes next.
  File* file = arena.New<File>();
  file->Path = old->Path;
  file->Type = old->Type;
  file->Comments = old->Comments;
  file->arena = old->arena;
  for (Expr* statement : old->Stmt) {
    // Compares node addresses, not text, so another rule that reads the same is kept.
    if (statement != got.value()->Call)
      file->Stmt.push_back(arena, statement);
  }
  return file;
}

Result<syntax::File*> cmdNew(const Options&, CmdEnvironment& env) {
  if (env.File == nullptr)
    return Error{"\"new\" needs a file"};
  File* file = env.File;
  Arena& arena = arenaOf(env);
  const std::string& kind = env.Args[0];
  const std::string& name = env.Args[1];

  // Where the rule goes: next to the rule named by the fourth argument when there is one, else
  // after the last rule of the same kind.
  std::optional<int> index;
  if (env.Args.size() == 4) {
    IndexedRule other = IndexOfRuleByName(file, env.Args[3]);
    // If no rule has that name, index stays empty, the relation word is not examined, and the rule
    // is placed by its kind. For a rule found at 2, "after" gives 3 and "before" gives 2.
    if (other.Index >= 0) {
      const std::string& relation = env.Args[2];
      if (relation == "after")
        index = other.Index + 1;
      else if (relation == "before")
        index = other.Index;
      else
        return Error{"Unknown relative operator '" + relation + "'; allowed: 'before', 'after'"};
    }
  }
  // Checked before any node is built or the statement list changes, so a refused "new" leaves the
  // file as it was.
  if (FindRuleByName(file, name).has_value())
    return Error{"rule '" + name + "' already exists"};

  // Builds the call kind(name = "..."); kind and name are put into the arena through Str, as the
  // nodes outlive this command's arguments.
  auto* nameValue = arena.New<StringExpr>();
  nameValue->Value = arena.Str(name);
  auto* nameArg = arena.New<AssignExpr>();
  nameArg->LHS = syntax::NewIdent(arena, {}, "name");
  nameArg->Op = "=";
  nameArg->RHS = nameValue;
  auto* call = arena.New<CallExpr>();
  call->X = syntax::NewIdent(arena, {}, arena.Str(kind));
  call->List.push_back(arena, nameArg);

  if (!index) {
    file->Stmt = InsertAfterLastOfSameKind(arena, file->Stmt, call);
    return file;
  }
  Slice<Expr*> stmts;
  // Runs one step past the last statement so that an index equal to the size appends. With three
  // statements, index 3 adds the call in the extra step, while index 1 gives first, call, second,
  // third.
  for (size_t i = 0; i <= file->Stmt.size(); ++i) {
    if (static_cast<int>(i) == *index)
      stmts.push_back(arena, call);
    if (i < file->Stmt.size())
      stmts.push_back(arena, file->Stmt[i]);
  }
  // Unlike cmdDelete, this changes the visited file itself and returns the same pointer.
  file->Stmt = stmts;
  return file;
}

}  // namespace quendel::edit
