// The cleanup fixes. Each fix reports whether it changed anything; a fix that does not apply
// reports no change and never fails.
#include "edit/fix.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "edit/attr_types.h"
#include "labels/labels.h"
#include "loads/loads.h"
#include "rewrite/rewrite.h"
#include "syntax/rule.h"
#include "syntax/walk.h"

namespace quendel::edit {
namespace {

using syntax::As;
using syntax::Expr;
using syntax::File;
using syntax::Rule;

using RuleFixFn = bool (*)(File* file, Rule& rule, std::string_view pkg);
using FileFixFn = bool (*)(File* file);

// Returns the first top-level call of package, or null.
syntax::CallExpr* packageCall(File* file) {
  for (Expr* stmt : file->Stmt) {
    if (syntax::IsCallOf(stmt, "package"))
      return As<syntax::CallExpr>(stmt);
  }
  return nullptr;
}

// Sorts the first argument of every glob call inside the rule.
bool sortGlob(File* file, Rule& rule, std::string_view) {
  bool changed = false;
  syntax::Edit(rule.Call, [&](Expr* x, syntax::Stack) -> Expr* {
    if (syntax::IsCallOf(x, "glob")) {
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

// Splits the string elements of the copts and linkopts lists that hold several blank-separated
// options, unless they hold an apostrophe directly followed by a double quote or a
// "$(location"; the first new element takes the old element's comments.
bool splitOptions(File* file, Rule& rule, std::string_view) {
  syntax::Arena& arena = *file->arena;
  bool changed = false;
  for (std::string_view attr : {"copts", "linkopts"}) {
    for (syntax::ListExpr* list : AllLists(rule.Attr(attr))) {
      std::vector<Expr*> items;
      bool split = false;
      for (Expr* item : list->List) {
        auto* str = As<syntax::StringExpr>(item);
        if (str == nullptr || str->Value.find(' ') == std::string_view::npos ||
            str->Value.find("'\"") != std::string_view::npos ||
            str->Value.find("$(location") != std::string_view::npos) {
          items.push_back(item);
          continue;
        }
        bool first = true;
        for (std::string_view word : SplitAsciiWords(str->Value)) {
          auto* field = arena.New<syntax::StringExpr>();
          field->Start = str->Start;
          field->Value = arena.Str(word);
          if (first)
            field->Comments = str->Comments;
          first = false;
          items.push_back(field);
        }
        split = true;
      }
      if (split) {
        list->List = syntax::Slice<Expr*>::From(arena, std::span<Expr* const>(items));
        changed = true;
      }
    }
  }
  return changed;
}

// Gives the label-valued attributes' list elements their shortest label form (except the
// packages of a package_group).
bool shortenLabels(File* file, Rule& rule, std::string_view pkg) {
  syntax::Arena& arena = *file->arena;
  bool changed = false;
  bool isGroup = rule.Kind() == "package_group";
  for (std::string_view key : rule.AttrKeys()) {
    if ((isGroup && key == "packages") || !IsLabelType(AttributeType(key)))
      continue;
    for (syntax::ListExpr* list : AllLists(rule.Attr(key))) {
      for (Expr*& item : list->List) {
        auto* str = As<syntax::StringExpr>(item);
        if (str == nullptr)
          continue;
        std::string shortened = labels::Shorten(str->Value, pkg);
        if (shortened == str->Value)
          continue;
        auto* copy = arena.New<syntax::StringExpr>(*str);
        copy->Value = arena.Str(shortened);
        copy->Token = {};
        item = copy;
        changed = true;
      }
    }
  }
  return changed;
}

// Returns the sorted values of a list literal holding only string literals.
std::optional<std::vector<std::string_view>> sortedStrings(Expr* e) {
  auto* list = As<syntax::ListExpr>(e);
  if (list == nullptr)
    return std::nullopt;
  std::vector<std::string_view> values;
  for (Expr* item : list->List) {
    auto* str = As<syntax::StringExpr>(item);
    if (str == nullptr)
      return std::nullopt;
    values.push_back(str->Value);
  }
  std::sort(values.begin(), values.end());
  return values;
}

// Deletes visibility when it equals the package's default_visibility: both list literals of
// the same strings in any order, or both the same identifier.
bool removeVisibility(File* file, Rule& rule, std::string_view) {
  syntax::CallExpr* decl = packageCall(file);
  Expr* def = decl != nullptr ? Rule(decl).Attr("default_visibility") : nullptr;
  Expr* vis = rule.Attr("visibility");
  if (def == nullptr || vis == nullptr)
    return false;
  auto defStrings = sortedStrings(def);
  auto visStrings = sortedStrings(vis);
  auto* defId = As<syntax::Ident>(def);
  auto* visId = As<syntax::Ident>(vis);
  bool same = (defStrings && visStrings && *defStrings == *visStrings) ||
              (defId != nullptr && visId != nullptr && defId->Name == visId->Name);
  if (same)
    rule.DelAttr("visibility");
  return same;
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

// Wraps the labels named in a genrule's tools and srcs into "$(location ...)" in each string
// of its cmd.
bool genruleFixHeuristicLabels(File* file, Rule& rule, std::string_view) {
  Expr* cmd = rule.Attr("cmd");
  if (rule.Kind() != "genrule" || cmd == nullptr)
    return false;
  std::set<std::string, std::less<>> labels;
  for (std::string_view attr : {"tools", "srcs"}) {
    for (syntax::ListExpr* list : AllLists(rule.Attr(attr))) {
      for (Expr* item : list->List) {
        if (auto* str = As<syntax::StringExpr>(item))
          labels.emplace(str->Value);
      }
    }
  }
  bool changed = false;
  for (syntax::StringExpr* str : AllStrings(cmd)) {
    std::string text = explicitHeuristicLabels(str->Value, labels);
    if (text == str->Value)
      continue;
    str->Value = file->arena->Str(text);
    str->Token = {};
    changed = true;
  }
  return changed;
}

// Sorts the first argument of exports_files.
bool sortExportsFiles(File* file, Rule& rule, std::string_view) {
  if (rule.Kind() != "exports_files" || rule.Call->List.empty())
    return false;
  rewrite::SortStringList(*file->arena, rule.Call->List[0]);
  return true;
}

// Replaces every varref("x") call inside the rule by the string "$(x)", which takes the call's
// suffix comments after its own.
bool varref(File* file, Rule& rule, std::string_view) {
  syntax::Arena& arena = *file->arena;
  bool changed = false;
  syntax::Edit(rule.Call, [&](Expr* x, syntax::Stack) -> Expr* {
    if (!syntax::IsCallOf(x, "varref"))
      return nullptr;
    auto* call = As<syntax::CallExpr>(x);
    auto* str = call->List.size() == 1 ? As<syntax::StringExpr>(call->List[0]) : nullptr;
    if (str == nullptr)
      return nullptr;
    auto* out = arena.New<syntax::StringExpr>(*str);
    out->Value = arena.Str("$(" + std::string(str->Value) + ")");
    out->Token = {};
    out->Comments = str->Comments.Clone(arena);
    if (!call->Comments.Suffix().empty()) {
      std::vector<syntax::Comment> suffix(str->Comments.Suffix().begin(),
                                          str->Comments.Suffix().end());
      suffix.insert(suffix.end(), call->Comments.Suffix().begin(), call->Comments.Suffix().end());
      out->Comments.Mut(arena).Suffix =
          syntax::Slice<syntax::Comment>::From(arena, std::span<const syntax::Comment>(suffix));
    }
    changed = true;
    return out;
  });
  return changed;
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

// Puts the first package call right before the first statement that is not a comment block,
// string literal, assignment or load.
bool movePackageToTop(File* file) {
  syntax::CallExpr* decl = packageCall(file);
  if (decl == nullptr)
    return false;
  std::vector<Expr*> stmts;
  bool placed = false;
  for (Expr* stmt : file->Stmt) {
    if (!placed && !syntax::Is<syntax::CommentBlock>(stmt) &&
        !syntax::Is<syntax::StringExpr>(stmt) && !syntax::Is<syntax::AssignExpr>(stmt) &&
        !syntax::Is<syntax::LoadStmt>(stmt)) {
      if (stmt == decl)
        return false;
      stmts.push_back(decl);
      placed = true;
    }
    if (stmt != decl)
      stmts.push_back(stmt);
  }
  file->Stmt = syntax::Slice<Expr*>::From(*file->arena, std::span<Expr* const>(stmts));
  return true;
}

// Replaces every top-level x.extend(a) by x += a and x.append(a) by x += [a]; the new
// statement takes the call's comments.
bool usePlusEqual(File* file) {
  syntax::Arena& arena = *file->arena;
  bool changed = false;
  for (Expr*& stmt : file->Stmt) {
    auto* call = As<syntax::CallExpr>(stmt);
    auto* dot = call != nullptr ? As<syntax::DotExpr>(call->X) : nullptr;
    if (dot == nullptr || !syntax::Is<syntax::Ident>(dot->X) || call->List.size() != 1 ||
        (dot->Name != "extend" && dot->Name != "append"))
      continue;
    Expr* value = call->List[0];
    if (dot->Name == "append") {
      auto* list = arena.New<syntax::ListExpr>();
      list->List = syntax::Slice<Expr*>::From(arena, {value});
      value = list;
    }
    auto* assign = arena.New<syntax::AssignExpr>();
    assign->LHS = dot->X;
    assign->Op = "+=";
    assign->RHS = value;
    assign->Comments = call->Comments;
    stmt = assign;
    changed = true;
  }
  return changed;
}

// Moves every top-level licenses(x) into the package declaration as licenses = x, with the
// removed statement's comments.
bool moveLicenses(File* file) {
  syntax::Arena& arena = *file->arena;
  std::vector<Expr*> stmts;
  std::vector<syntax::CallExpr*> moved;
  for (Expr* stmt : file->Stmt) {
    auto* call = As<syntax::CallExpr>(stmt);
    if (syntax::IsCallOf(stmt, "licenses") && call->List.size() == 1)
      moved.push_back(call);
    else
      stmts.push_back(stmt);
  }
  if (moved.empty())
    return false;
  file->Stmt = syntax::Slice<Expr*>::From(arena, std::span<Expr* const>(stmts));
  for (syntax::CallExpr* call : moved) {
    Rule decl = PackageDeclaration(file);
    decl.SetAttr(arena, "licenses", call->List[0]);
    decl.AttrDefn("licenses")->Comments = call->Comments;
  }
  return true;
}

// Removes unneeded load symbols as the load analysis finds them. A load left without
// symbols becomes a comment block holding its comments (before, then after), or goes.
bool unusedLoads(File* file) {
  std::vector<loads::LoadCleanup> cleanups = loads::CleanLoads(file);
  if (cleanups.empty())
    return false;
  syntax::Arena& arena = *file->arena;
  std::vector<Expr*> stmts(file->Stmt.begin(), file->Stmt.end());
  for (const loads::LoadCleanup& c : cleanups) {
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
    {"splitOptions", splitOptions, "Each option should be given separately in the list"},
    {"shortenLabels", shortenLabels, "Style: Use the canonical label notation"},
    {"removeVisibility", removeVisibility,
     "This visibility attribute is useless (it corresponds to the default value)"},
    {"removeTestOnly", removeTestOnly,
     "This testonly attribute is useless (it corresponds to the default value)"},
    {"genruleRenameDepsTools", genruleRenameDepsTools,
     "'deps' attribute in genrule has been renamed 'tools'"},
    {"genruleFixHeuristicLabels", genruleFixHeuristicLabels,
     "$(location) should be called explicitly"},
    {"sortExportsFiles", sortExportsFiles, "Files in exports_files should be sorted"},
    {"varref", varref, "All varref('foo') should be replaced with '$foo'"},
    {"mergeLiteralLists", mergeLiteralLists, "Remove useless list concatenation"},
};

constexpr FileFix kFileFixes[] = {
    {"movePackageToTop", movePackageToTop,
     "The package declaration should be the first rule in a file"},
    {"usePlusEqual", usePlusEqual, "Prefer '+=' over 'extend' or 'append'"},
    {"unusedLoads", unusedLoads, "Remove unused symbols from load statements"},
    {"moveLicenses", moveLicenses, "Move licenses to the package function"},
};

bool selected(std::string_view name, std::span<const std::string> names) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string explicitHeuristicLabels(std::string_view text,
                                    const std::set<std::string, std::less<>>& labels) {
  // Runs of label characters alternate with runs of other characters.
  auto isLabelChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(":/_.+-").find(c) != std::string_view::npos;
  };
  std::string out;
  bool wrap = true;
  bool replaced = false;
  // How deep the runs stand inside make variables, "$(...)": a label there is an argument of
  // one already (execpath, rootpath, location and the like), and wrapping it would nest two. "$$"
  // is a dollar sign for the shell, so "$$(" opens no make variable.
  int inVariable = 0;
  for (size_t i = 0; i < text.size();) {
    bool label = isLabelChar(text[i]);
    size_t j = i;
    while (j < text.size() && isLabelChar(text[j]) == label)
      j++;
    std::string run(text.substr(i, j - i));
    i = j;
    if (!label) {
      for (size_t k = 0; k < run.size(); ++k) {
        if (run[k] == '$' && k + 1 < run.size() && run[k + 1] == '$') {
          ++k;
        } else if (run[k] == '$' && k + 1 < run.size() && run[k + 1] == '(') {
          ++inVariable;
          ++k;
        } else if (run[k] == '(' && inVariable > 0) {
          ++inVariable;
        } else if (run[k] == ')' && inVariable > 0) {
          --inVariable;
        }
      }
    }
    if (label && inVariable > 0) {
      // Left alone; it counts as the label a "location" before it names.
      wrap = true;
    } else if (label && (run == "location" || run == "locations")) {
      wrap = false;
    } else if (label && (labels.contains(run) || labels.contains(":" + run))) {
      if (!labels.contains(run))
        run = ":" + run;
      if (wrap) {
        run = "$(location " + run + ")";
        replaced = true;
      } else {
        wrap = true;
      }
    }
    out += run;
  }
  return replaced ? out : std::string(text);
}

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

}  // namespace quendel::edit
