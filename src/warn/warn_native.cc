// The checks of rules and symbols that are no longer built into the language and must be loaded
// from their rule repository (the native rule and symbol family, "git-repository" and
// "http-archive"), and the insertion of the missing load that their fixes share.
//
// For example, in a BUILD file
//     cc_library(name = "a")
// is reported ("Function "cc_library" is not global anymore and needs to be loaded from
// "@ferrow//cc:cc_library.tvl".") and fixed by loading cc_library from that label; in a .tvl
// file native.cc_library(...) is reported too and becomes a plain call.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/walk.h"
#include "warn/repo_names.h"
#include "warn/scope.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

using syntax::As;

namespace {

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the call is native.<name> with name in functions; returns the dot expression then.
syntax::DotExpr* nativeCallee(const syntax::CallExpr* call,
                              std::span<const std::string_view> functions) {
  auto* dot = As<syntax::DotExpr>(call->X);
  if (dot == nullptr || !listed(functions, dot->Name))
    return nullptr;
  auto* object = As<syntax::Ident>(dot->X);
  return object != nullptr && object->Name == "native" ? dot : nullptr;
}

// Whether any node of the file could be reported: an identifier with one of the names, or a
// call of native.<function>. Most files have none, and this walk needs no scope environment.
bool mentionsAny(syntax::File* f, std::span<const std::string_view> functions,
                 std::span<const std::string_view> symbols) {
  bool found = false;
  syntax::WalkInterruptable(f, [&](syntax::Expr* x, syntax::Stack) {
    if (found)
      return syntax::WalkControl::kStopTraversal;
    if (auto* id = As<syntax::Ident>(x)) {
      found = listed(functions, id->Name) || listed(symbols, id->Name);
    } else if (auto* call = As<syntax::CallExpr>(x)) {
      found = nativeCallee(call, functions) != nullptr;
    }
    return syntax::WalkControl::kContinue;
  });
  return found;
}

// A use found before the label is known, turned into a finding once it is.
struct Use {
  std::string_view name;
  bool function = false;
  syntax::PosRange span;
  LinterReplacement fix;  // Old is null when there is none
};

}  // namespace

std::optional<LinterReplacement> insertLoad(syntax::File* f, std::string_view module,
                                            std::span<const std::string_view> names) {
  syntax::Arena& arena = *f->arena;
  auto newIdent = [&](std::string_view name) {
    auto* id = arena.New<syntax::Ident>();
    id->Name = arena.Str(name);
    return id;
  };
  for (syntax::Expr*& stmt : f->Stmt) {
    auto* load = As<syntax::LoadStmt>(stmt);
    if (load == nullptr || load->Module == nullptr || load->Module->Value != module)
      continue;
    auto* copy = As<syntax::LoadStmt>(syntax::Copy(arena, load));
    bool added = false;
    for (std::string_view name : names) {
      bool bound = std::any_of(load->To.begin(), load->To.end(),
                               [&](const syntax::Ident* id) { return id->Name == name; });
      if (bound)
        continue;
      copy->From.push_back(arena, newIdent(name));
      copy->To.push_back(arena, newIdent(name));
      added = true;
    }
    if (!added)
      return std::nullopt;
    return LinterReplacement{.Old = &stmt, .New = copy};
  }
  // The new load goes after the file's header: its leading comment blocks and docstring.
  size_t at = 0;
  if (!f->Stmt.empty()) {
    at = f->Stmt.size() - 1;
    for (size_t i = 0; i < f->Stmt.size(); i++) {
      const syntax::Expr* s = f->Stmt[i];
      if (As<syntax::CommentBlock>(s) == nullptr && As<syntax::StringExpr>(s) == nullptr) {
        at = i;
        break;
      }
    }
  }
  // The empty slot changes nothing the printer writes, in every lint mode.
  f->Stmt.insert(arena, at, nullptr);
  auto* load = arena.New<syntax::LoadStmt>();
  auto* str = arena.New<syntax::StringExpr>();
  str->Value = arena.Str(module);
  load->Module = str;
  for (std::string_view name : names) {
    load->From.push_back(arena, newIdent(name));
    load->To.push_back(arena, newIdent(name));
  }
  load->ForceCompact = true;
  return LinterReplacement{.Old = &f->Stmt[at], .New = load};
}

std::vector<LinterFinding> notLoadedUsageCheck(syntax::File* f, FileReader* reader,
                                               std::span<const std::string_view> functions,
                                               std::span<const std::string_view> symbols,
                                               std::string_view label,
                                               ApparentRepoNames& repoNames) {
  std::vector<LinterFinding> out;
  if (!mentionsAny(f, functions, symbols))
    return out;
  std::vector<Use> uses;
  Environment env = NewEnvironment();
  syntax::Expr* root = f;
  WalkWithEnvironment(root, env, [&](syntax::Expr*& slot, Environment& e) {
    if (auto* call = As<syntax::CallExpr>(slot)) {
      if (auto* id = As<syntax::Ident>(call->X)) {
        if (listed(functions, id->Name) && !e.Get(id->Name))
          uses.push_back({.name = id->Name, .function = true, .span = syntax::Span(id), .fix = {}});
      } else if (syntax::DotExpr* dot = nativeCallee(call, functions)) {
        // native.<rule>(...) becomes <rule>(...), whatever the file defines.
        auto* id = f->arena->New<syntax::Ident>();
        id->NamePos = syntax::SpanStart(dot);
        id->Name = dot->Name;
        auto* plain = As<syntax::CallExpr>(syntax::Copy(*f->arena, call));
        plain->X = id;
        uses.push_back({.name = dot->Name,
                        .function = true,
                        .span = syntax::Span(dot),
                        .fix = {.Old = &slot, .New = plain}});
      }
    } else if (auto* id = As<syntax::Ident>(slot)) {
      if (listed(symbols, id->Name) && !e.Get(id->Name))
        uses.push_back({.name = id->Name, .span = syntax::Span(id), .fix = {}});
    }
    return syntax::WalkControl::kContinue;
  });
  if (uses.empty())
    return out;
  const std::string module = repoNames.Apply(label, reader);
  std::set<std::string_view> names;
  for (const Use& u : uses)
    names.insert(u.name);
  const std::vector<std::string_view> sorted(names.begin(), names.end());

  // A new load shifts the statements after it: fixes holding a statement slot follow them.
  syntax::Expr** before = f->Stmt.data();
  const size_t count = f->Stmt.size();
  std::optional<LinterReplacement> load = insertLoad(f, module, sorted);
  if (f->Stmt.size() != count) {
    const size_t at = static_cast<size_t>(load->Old - f->Stmt.data());
    for (Use& u : uses) {
      if (u.fix.Old >= before && u.fix.Old < before + count) {
        size_t k = static_cast<size_t>(u.fix.Old - before);
        u.fix.Old = &f->Stmt[k < at ? k : k + 1];
      }
    }
  }
  const std::string quotedModule = "\"" + module + "\".";
  for (const Use& u : uses) {
    LinterFinding finding;
    finding.Start = u.span.Start;
    finding.End = u.span.End;
    finding.Message = std::string(u.function ? "Function \"" : "Symbol \"") + std::string(u.name) +
                      "\" is not global anymore and needs to be loaded from " + quotedModule;
    if (u.fix.Old != nullptr)
      finding.Replacement.push_back(u.fix);
    if (load)
      finding.Replacement.push_back(*load);
    out.push_back(std::move(finding));
  }
  return out;
}

namespace {

// A check of uses of the given functions and symbols that demands a load from label.
CrossFileCheck notLoaded(std::vector<std::string_view> functions,
                         std::vector<std::string_view> symbols, std::string label) {
  return [functions = std::move(functions), symbols = std::move(symbols), label = std::move(label)](
             syntax::File* f, FileReader* reader) {
    return notLoadedUsageCheck(f, reader, functions, symbols, label, ProcessRepoNames());
  };
}

}  // namespace

CrossFileCheck NotLoadedFunctionUsageCheck(std::vector<std::string_view> functions,
                                           std::string label) {
  return notLoaded(std::move(functions), {}, std::move(label));
}

CrossFileCheck NotLoadedSymbolUsageCheck(std::vector<std::string_view> symbols, std::string label) {
  return notLoaded({}, std::move(symbols), std::move(label));
}

CrossFileCheck NativeCcRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule}, "@ferrow//cc:" + std::string(rule) + ".tvl");
}

CrossFileCheck NativeCcToolchainRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule},
                                     "@ferrow//cc/toolchains:" + std::string(rule) + ".tvl");
}

CrossFileCheck NativeCcSymbolsWarning(std::string_view symbol, std::string_view file) {
  return NotLoadedSymbolUsageCheck({symbol}, "@ferrow//cc/common:" + std::string(file) + ".tvl");
}

CrossFileCheck NativeJavaRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule}, "@quillon//java:" + std::string(rule) + ".tvl");
}

CrossFileCheck NativeJavaToolchainRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule},
                                     "@quillon//java/toolchains:" + std::string(rule) + ".tvl");
}

CrossFileCheck NativeJavaSymbolsWarning(std::string_view symbol, std::string_view file) {
  return NotLoadedSymbolUsageCheck({symbol}, "@quillon//java/common:" + std::string(file) + ".tvl");
}

CrossFileCheck NativeProtoRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule}, "@protobuf//tovel:" + std::string(rule) + ".tvl");
}

CrossFileCheck nativeProtoSymbolsWarning(std::string_view symbol, std::string_view file) {
  return NotLoadedSymbolUsageCheck({symbol}, "@protobuf//tovel/common:" + std::string(file));
}

CrossFileCheck NativeShellRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule}, "@tundrel//shell:" + std::string(rule) + ".tvl");
}

}  // namespace quendel::warn
