// The cleanup fixes. Each fix reports whether it changed anything; a fix that does not apply
// reports no change and never fails.
#include "edit/fix/fix.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "rewrite/rewrite.h"
#include "syntax/rule.h"
#include "syntax/walk.h"
#include "warn/loads.h"

namespace quendel::edit::fix {
namespace {

using syntax::As;
using syntax::Expr;
using syntax::File;
using syntax::Rule;

using RuleFixFn = bool (*)(File* file, Rule& rule, std::string_view pkg);
using FileFixFn = bool (*)(File* file);

bool isCallOf(Expr* e, std::string_view name) {
  auto* call = As<syntax::CallExpr>(e);
  auto* id = call != nullptr ? As<syntax::Ident>(call->X) : nullptr;
  return id != nullptr && id->Name == name;
}

// Returns the first top-level call of package, or null.
syntax::CallExpr* packageCall(File* file) {
  for (Expr* stmt : file->Stmt) {
    if (isCallOf(stmt, "package"))
      return As<syntax::CallExpr>(stmt);
  }
  return nullptr;
}

// Sorts the first argument of every glob call inside the rule.
bool sortGlob(File* file, Rule& rule, std::string_view) {
  bool changed = false;
  syntax::Edit(rule.Call, [&](Expr* x, syntax::Stack) -> Expr* {
    if (isCallOf(x, "glob")) {
      auto* call = As<syntax::CallExpr>(x);
      if (!call->List.empty()) {
        rewrite::SortStringList(*file->arena, call->List[0]);
        changed = true;
      }
    }
    return nullptr;
  });
  return changed;
}

// Deletes testonly when its numeric literal equals the default: true for tests and test
// suites; otherwise the package's default_testonly ("1" or "0"), or, without one, true exactly
// in packages under "javatests/".
bool removeTestOnly(File* file, Rule& rule, std::string_view pkg) {
  std::string kind = rule.Kind();
  bool isTest = kind.ends_with("_test") || kind == "test_suite";
  bool defaultValue = isTest;
  if (!isTest) {
    syntax::CallExpr* decl = packageCall(file);
    if (decl != nullptr && Rule(decl).Attr("default_testonly") != nullptr) {
      std::string_view literal = Rule(decl).AttrLiteral("default_testonly");
      if (literal == "1")
        defaultValue = true;
      else if (literal == "0")
        defaultValue = false;
      else
        return false;
    } else {
      defaultValue = pkg.starts_with("javatests/");
    }
  }
  std::string_view value = rule.AttrLiteral("testonly");
  if ((value == "1" && defaultValue) || (value == "0" && !defaultValue)) {
    rule.DelAttr("testonly");
    return true;
  }
  return false;
}

// A genrule's deps become its tools.
bool genruleRenameDepsTools(File* file, Rule& rule, std::string_view) {
  return rule.Kind() == "genrule" && RenameAttribute(*file->arena, rule, "deps", "tools").ok();
}

// Sorts the first argument of exports_files.
bool sortExportsFiles(File* file, Rule& rule, std::string_view) {
  if (rule.Kind() != "exports_files" || rule.Call->List.empty())
    return false;
  rewrite::SortStringList(*file->arena, rule.Call->List[0]);
  return true;
}

// Replaces every "+" of two list literals inside the rule by one list literal that keeps the
// left list's comments and layout and holds the left elements, then the right ones. Passes
// repeat until nothing merges, so that chains of literals merge completely.
bool mergeLiteralLists(File* file, Rule& rule, std::string_view) {
  syntax::Arena& arena = *file->arena;
  bool changed = false;
  for (bool merged = true; merged;) {
    merged = false;
    syntax::Edit(rule.Call, [&](Expr* x, syntax::Stack) -> Expr* {
      auto* bin = As<syntax::BinaryExpr>(x);
      if (bin == nullptr || bin->Op != "+")
        return nullptr;
      auto* left = As<syntax::ListExpr>(bin->X);
      auto* right = As<syntax::ListExpr>(bin->Y);
      if (left == nullptr || right == nullptr)
        return nullptr;
      auto* list = arena.New<syntax::ListExpr>(*left);
      std::vector<Expr*> items(left->List.begin(), left->List.end());
      items.insert(items.end(), right->List.begin(), right->List.end());
      list->List = syntax::Slice<Expr*>::From(arena, std::span<Expr* const>(items));
      merged = true;
      return list;
    });
    changed = changed || merged;
  }
  return changed;
}

// Removes unneeded load symbols as the linter's load analysis finds them. A load left without
// symbols becomes a comment block holding its comments (before, then after), or goes.
bool unusedLoads(File* file) {
  std::vector<warn::LoadCleanup> cleanups = warn::CleanLoads(file);
  if (cleanups.empty())
    return false;
  syntax::Arena& arena = *file->arena;
  std::vector<Expr*> stmts(file->Stmt.begin(), file->Stmt.end());
  for (const warn::LoadCleanup& c : cleanups) {
    Expr* old = stmts[c.Index];
    if (c.Cleaned != nullptr) {
      stmts[c.Index] = c.Cleaned;
      continue;
    }
    std::vector<syntax::Comment> comments(old->Comments.Before().begin(),
                                          old->Comments.Before().end());
    comments.insert(comments.end(), old->Comments.After().begin(), old->Comments.After().end());
    if (comments.empty()) {
      stmts[c.Index] = nullptr;
      continue;
    }
    auto* block = arena.New<syntax::CommentBlock>();
    block->Start = As<syntax::LoadStmt>(old)->Load;
    block->Comments.Mut(arena).Before =
        syntax::Slice<syntax::Comment>::From(arena, std::span<const syntax::Comment>(comments));
    stmts[c.Index] = block;
  }
  std::erase(stmts, nullptr);
  file->Stmt = syntax::Slice<Expr*>::From(arena, std::span<Expr* const>(stmts));
  return true;
}

struct RuleFix {
  std::string_view Name;
  RuleFixFn Fn;
  std::string_view Description;  // documentation only
};

struct FileFix {
  std::string_view Name;
  FileFixFn Fn;
  std::string_view Description;  // documentation only
};

constexpr RuleFix kRuleFixes[] = {
    {"sortGlob", sortGlob, "Sort the list in a call to glob"},
    {"removeTestOnly", removeTestOnly,
     "This testonly attribute is useless (it corresponds to the default value)"},
    {"genruleRenameDepsTools", genruleRenameDepsTools,
     "'deps' attribute in genrule has been renamed 'tools'"},
    {"sortExportsFiles", sortExportsFiles, "Files in exports_files should be sorted"},
    {"mergeLiteralLists", mergeLiteralLists, "Remove useless list concatenation"},
};

constexpr FileFix kFileFixes[] = {
    {"unusedLoads", unusedLoads, "Remove unused symbols from load statements"},
};

bool selected(std::string_view name, std::span<const std::string> names) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

Result<syntax::File*> (*const kFixFn)(const Options&, CmdEnvironment&) = cmdFix;

}  // namespace

bool FixRule(File* file, std::string_view pkg, Rule& rule, std::span<const std::string> names) {
  bool changed = false;
  for (const RuleFix& f : kRuleFixes) {
    if (selected(f.Name, names) && f.Fn(file, rule, pkg))
      changed = true;
  }
  return changed;
}

bool FixFile(File* file, std::string_view pkg, std::span<const std::string> names) {
  bool changed = false;
  for (Rule& rule : syntax::Rules(file)) {
    if (FixRule(file, pkg, rule, names))
      changed = true;
  }
  for (const FileFix& f : kFileFixes) {
    if (selected(f.Name, names) && f.Fn(file))
      changed = true;
  }
  return changed;
}

Result<syntax::File*> cmdFix(const Options&, CmdEnvironment& env) {
  bool changed = env.Rule->Kind() == "package" ? FixFile(env.File, env.Pkg, env.Args)
                                               : FixRule(env.File, env.Pkg, *env.Rule, env.Args);
  return changed ? env.File : nullptr;
}

void InstallFixCommand() {
  SetFixHandler(kFixFn);
}

}  // namespace quendel::edit::fix
