// The naming checks: the letter case of variable and type names, names that are easily misread,
// and calls of functions whose own docstring marks them as deprecated (read from the loaded
// files through the FileReader).
#include <string>
#include <string_view>
#include <vector>

#include "labels/labels.h"
#include "syntax/rule.h"
#include "syntax/syntax.h"
#include "syntax/walk.h"
#include "warn/nodes.h"
#include "warn/scope.h"
#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

namespace {

using syntax::As;
using syntax::Expr;
using syntax::Ident;
using syntax::WalkControl;

// The name equals its lower-case form: digits and underscores are allowed, capitals are not.
bool isLowerCase(std::string_view name) {
  for (char c : name) {
    if (c >= 'A' && c <= 'Z')
      return false;
  }
  return true;
}

// The name equals its upper-case form.
bool isUpperCase(std::string_view name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z')
      return false;
  }
  return true;
}

// One leading "_" aside (in a name longer than one character), the name has no "_" and every
// word in it starts with a capital; words are separated by anything but letters, digits and "_".
bool isUpperCamelCase(std::string_view name) {
  if (name.size() > 1 && name[0] == '_')
    name.remove_prefix(1);
  if (name.find('_') != std::string_view::npos)
    return false;
  bool wordStart = true;
  for (char c : name) {
    if (wordStart && c >= 'a' && c <= 'z')
      return false;
    const auto u = static_cast<unsigned char>(c);
    // Bytes of other characters count as letters: they neither start a word nor need a capital.
    wordStart =
        !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || u >= 0x80);
  }
  return true;
}

// ---- name-conventions ----

void checkVariableName(Ident* id, std::vector<LinterFinding>& out) {
  std::string_view name = id->Name;
  if (isLowerCase(name) || isUpperCase(name) ||
      (isUpperCamelCase(name) && name.ends_with("Info"))) {
    return;
  }
  out.push_back(FindingOver(
      id, "Variable name \"" + std::string(name) +
              "\" should be lower_snake_case (for variables), UPPER_SNAKE_CASE (for constants), or "
              "UpperCamelCase ending with 'Info' (for providers)."));
}

// ---- confusing-name ----

constexpr std::string_view kConfusingMessage =
    "Never use 'l', 'I', or 'O' as names (they're too easily confused with 'I', 'l', or '0').";

bool isConfusing(std::string_view name) {
  return name == "I" || name == "l" || name == "O";
}

// Reports a confusing name of id over node.
void checkConfusing(const Ident* id, const Expr* node, std::vector<LinterFinding>& out) {
  if (id != nullptr && isConfusing(id->Name))
    out.push_back(FindingOver(node, std::string(kConfusingMessage)));
}

// Reports the confusing variables a statement list binds: assignment targets, loop variables
// and typed declarations, also inside if branches and for bodies (not in nested definitions).
void checkBoundVariables(const syntax::Slice<Expr*>& stmts, std::vector<LinterFinding>& out) {
  for (Expr* s : stmts) {
    if (auto* a = As<syntax::AssignExpr>(s)) {
      for (Ident* id : CollectLValues(a->LHS))
        checkConfusing(id, id, out);
    } else if (auto* t = As<syntax::TypedIdent>(s)) {
      const Ident* id = As<Ident>(t->Ident);
      checkConfusing(id, id, out);
    } else if (auto* loop = As<syntax::ForStmt>(s)) {
      for (Ident* id : CollectLValues(loop->Vars))
        checkConfusing(id, id, out);
      checkBoundVariables(loop->Body, out);
    } else if (auto* i = As<syntax::IfStmt>(s)) {
      checkBoundVariables(i->True, out);
      checkBoundVariables(i->False, out);
    }
  }
}

// Reports the confusing identifiers of a list of type parameters.
void checkTypeParams(const Expr* params, std::vector<LinterFinding>& out) {
  if (const auto* list = As<syntax::ListExpr>(params)) {
    for (const Expr* p : list->List) {
      const Ident* id = As<Ident>(p);
      checkConfusing(id, id, out);
    }
  }
}

}  // namespace

// Finds variable and type names of the wrong letter case. One convention lets a reader tell a
// variable from a constant and a provider at a glance.
//
//   myVar = 1      # Bad: my_var
//   MY_CONST = 1   # Good: constant
//   FooInfo = provider()
std::vector<LinterFinding> nameConventionsWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  std::vector<Expr*> stack;
  syntax::walkStatements(f, stack, [&](Expr* x, syntax::Stack) {
    if (auto* alias = As<syntax::TypeAliasStmt>(x)) {
      auto* id = As<Ident>(alias->Name);
      if (id != nullptr && !isLowerCase(id->Name) && !isUpperCamelCase(id->Name)) {
        out.push_back(FindingOver(
            alias->Name, "Type name \"" + std::string(id->Name) +
                             "\" should be lower_snake_case or UpperCamelCase (possibly prefixed "
                             "with an underscore)."));
      }
    } else if (auto* a = As<syntax::AssignExpr>(x)) {
      for (Ident* id : CollectLValues(a->LHS))
        checkVariableName(id, out);
    } else if (auto* t = As<syntax::TypedIdent>(x)) {
      if (auto* id = As<Ident>(t->Ident))
        checkVariableName(id, out);
    }
    return WalkControl::kContinue;
  });
  return out;
}

// Finds variables, parameters, functions and types named "I", "l" or "O", which many fonts make
// look like each other or like 1 and 0.
//
//   for l in lines:      # Bad
//   for line in lines:   # Good
std::vector<LinterFinding> confusingNameWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  checkBoundVariables(f->Stmt, out);
  ForEachOfKinds(ctx.Nodes(),
                 {syntax::Kind::DefStmt, syntax::Kind::Comprehension, syntax::Kind::TypeAliasStmt},
                 [&](Expr* x) {
                   if (auto* def = As<syntax::DefStmt>(x)) {
                     if (isConfusing(def->Name))
                       out.push_back(FindingOver(def, std::string(kConfusingMessage)));
                     checkTypeParams(def->TypeParams, out);
                     for (Expr* p : def->Function.Params)
                       checkConfusing(syntax::GetParamIdent(p).first, p, out);
                     checkBoundVariables(def->Function.Body, out);
                   } else if (auto* c = As<syntax::Comprehension>(x)) {
                     for (Expr* clause : c->Clauses) {
                       if (auto* fc = As<syntax::ForClause>(clause)) {
                         for (Ident* id : CollectLValues(fc->Vars))
                           checkConfusing(id, id, out);
                       }
                     }
                   } else if (auto* alias = As<syntax::TypeAliasStmt>(x)) {
                     checkConfusing(As<Ident>(alias->Name), alias, out);
                     checkTypeParams(alias->TypeParams, out);
                   }
                 });
  return out;
}

// Finds loads of functions whose docstring has a "Deprecated:" section, at the loaded name:
// deprecated functions are to be replaced before they go away.
//
//   load(":old.tvl", "old_macro")   # old_macro's docstring says "Deprecated:"
std::vector<LinterFinding> deprecatedFunctionWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  FileReader* reader = ctx.Reader;
  std::vector<LinterFinding> out;
  if (reader == nullptr)
    return out;
  for (Expr* s : f->Stmt) {
    auto* load = As<syntax::LoadStmt>(s);
    if (load == nullptr || load->Module == nullptr)
      continue;
    labels::Label label = labels::ParseRelative(load->Module->Value, f->Pkg);
    if (!label.Repository.empty() || label.Target.empty())
      continue;
    syntax::File* loaded = reader->GetFile(label.Package, label.Target);
    if (loaded == nullptr)
      continue;
    const std::string labelText =
        label.Package.empty() ? "//" + label.Target : "//" + label.Package + "/" + label.Target;
    for (Expr* stmt : loaded->Stmt) {
      auto* def = As<syntax::DefStmt>(stmt);
      if (def == nullptr)
        continue;
      for (Ident* from : load->From) {
        if (from->Name != def->Name)
          continue;
        Expr** doc = docstringSlot(def->Function.Body);
        if (doc == nullptr || !parseFunctionDocstring(As<syntax::StringExpr>(*doc)).deprecated)
          continue;
        out.push_back(FindingOver(from, "The function \"" + std::string(def->Name) +
                                            "\" defined in \"" + labelText + "\" is deprecated."));
      }
    }
  }
  return out;
}

}  // namespace quendel::warn
