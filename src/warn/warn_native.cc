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
#include <unordered_map>
#include <vector>

#include "syntax/walk.h"
#include "warn/repo_names.h"
#include "warn/scope.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

using syntax::As;

namespace {

// A use of a name that the scope environment does not know, or a call native.<name>(...).
struct RawUse {
  int seq = 0;  // the order of the walk
  syntax::PosRange span;
  syntax::Expr** slot = nullptr;  // native.<name>(...): the call's slot
};

}  // namespace

// Every use in a file that a check of the family may report, by name: calls of identifiers and
// identifiers the environment does not know, and calls native.<name>(...).
struct NativeUses {
  const syntax::File* File = nullptr;
  std::unordered_map<std::string_view, std::vector<RawUse>> Calls, Idents, Natives;
};

namespace {

// The slot of parent that holds child.
syntax::Expr** slotOf(syntax::Expr* parent, syntax::Expr* child) {
  syntax::Expr** found = nullptr;
  syntax::WalkOnce(parent, [&](syntax::Expr*& slot) {
    if (slot == child && found == nullptr)
      found = &slot;
  });
  return found;
}

NativeUses findUses(syntax::File* f, const NodeIndex& nodes) {
  NativeUses uses{.File = f, .Calls = {}, .Idents = {}, .Natives = {}};
  int seq = 0;
  Environment env = NewEnvironment();
  VisitWithEnvironment(
      f, env,
      [&](syntax::Expr* node, Environment& e) {
        if (auto* call = As<syntax::CallExpr>(node)) {
          if (auto* id = As<syntax::Ident>(call->X)) {
            if (!e.Get(id->Name))
              uses.Calls[id->Name].push_back(
                  {.seq = seq++, .span = syntax::Span(id), .slot = nullptr});
          } else if (auto* dot = As<syntax::DotExpr>(call->X)) {
            auto* object = As<syntax::Ident>(dot->X);
            // A call is never the root of the walk, nor held through a temporary slot.
            if (object != nullptr && object->Name == "native")
              uses.Natives[dot->Name].push_back(
                  {.seq = seq++, .span = syntax::Span(dot), .slot = slotOf(e.Stack.back(), call)});
          }
        } else if (auto* id = As<syntax::Ident>(node)) {
          if (!e.Get(id->Name))
            uses.Idents[id->Name].push_back(
                {.seq = seq++, .span = syntax::Span(id), .slot = nullptr});
        }
      },
      nullptr, &nodes);
  return uses;
}

// The uses of the context's file, found once per lint run and kept in the context: the fixes of
// the family's checks touch only their own names (a call native.<name> becomes <name>, a load
// binds <name>), and the empty statement slot a new load takes is followed by insertLoad's
// callers, so what the first check found stays true for the others.
NativeUses& usesOf(CheckContext& ctx) {
  if (!ctx.NativeUsesFound)
    ctx.NativeUsesFound = std::make_shared<NativeUses>(findUses(ctx.File, ctx.Nodes()));
  return *ctx.NativeUsesFound;
}

// Moves every slot of uses that pointed at a statement of a list of count statements at before
// to where that statement is after an empty slot was inserted at index at.
void followInsertion(NativeUses& uses, syntax::Expr** before, size_t count, syntax::File* f,
                     size_t at) {
  for (auto& [name, list] : uses.Natives) {
    for (RawUse& u : list) {
      if (u.slot >= before && u.slot < before + count) {
        size_t k = static_cast<size_t>(u.slot - before);
        u.slot = &f->Stmt[k < at ? k : k + 1];
      }
    }
  }
}

}  // namespace

std::optional<LinterReplacement> insertLoad(syntax::File* f, std::string_view module,
                                            std::span<const std::string_view> names) {
  syntax::Arena& arena = *f->arena;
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
      copy->From.push_back(arena, syntax::NewIdent(arena, {}, arena.Str(name)));
      copy->To.push_back(arena, syntax::NewIdent(arena, {}, arena.Str(name)));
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
    load->From.push_back(arena, syntax::NewIdent(arena, {}, arena.Str(name)));
    load->To.push_back(arena, syntax::NewIdent(arena, {}, arena.Str(name)));
  }
  load->ForceCompact = true;
  return LinterReplacement{.Old = &f->Stmt[at], .New = load};
}

std::vector<LinterFinding> notLoadedUsageCheck(CheckContext& ctx,
                                               std::span<const std::string_view> functions,
                                               std::span<const std::string_view> symbols,
                                               std::string_view label,
                                               ApparentRepoNames& repoNames) {
  syntax::File* f = ctx.File;
  FileReader* reader = ctx.Reader;
  std::vector<LinterFinding> out;
  NativeUses& found = usesOf(ctx);
  // The uses this check reports, in walk order.
  struct Use {
    std::string_view name;
    bool function = false;
    const RawUse* raw = nullptr;
  };
  std::vector<Use> uses;
  auto take = [&](const auto& byName, std::string_view name, bool function) {
    if (auto it = byName.find(name); it != byName.end()) {
      for (const RawUse& u : it->second)
        uses.push_back({.name = name, .function = function, .raw = &u});
    }
  };
  for (std::string_view name : functions) {
    take(found.Calls, name, true);
    take(found.Natives, name, true);
  }
  for (std::string_view name : symbols)
    take(found.Idents, name, false);
  if (uses.empty())
    return out;
  std::sort(uses.begin(), uses.end(),
            [](const Use& a, const Use& b) { return a.raw->seq < b.raw->seq; });
  const std::string module = repoNames.Apply(label, reader);
  std::set<std::string_view> names;
  for (const Use& u : uses)
    names.insert(u.name);
  const std::vector<std::string_view> sorted(names.begin(), names.end());

  // A new load shifts the statements after it: slots of statements follow them.
  syntax::Expr** before = f->Stmt.data();
  const size_t count = f->Stmt.size();
  std::optional<LinterReplacement> load = insertLoad(f, module, sorted);
  if (f->Stmt.size() != count)
    followInsertion(found, before, count, f, static_cast<size_t>(load->Old - f->Stmt.data()));
  const std::string quotedModule = "\"" + module + "\".";
  for (const Use& u : uses) {
    LinterFinding finding;
    finding.Start = u.raw->span.Start;
    finding.End = u.raw->span.End;
    finding.Message = std::string(u.function ? "Function \"" : "Symbol \"") + std::string(u.name) +
                      "\" is not global anymore and needs to be loaded from " + quotedModule;
    syntax::Expr** slot = u.raw->slot;
    auto* call = slot == nullptr ? nullptr : As<syntax::CallExpr>(*slot);
    if (call != nullptr) {
      // native.<rule>(...) becomes <rule>(...), whatever the file defines.
      auto* id = f->arena->New<syntax::Ident>();
      id->NamePos = u.raw->span.Start;
      id->Name = u.name;
      auto* plain = As<syntax::CallExpr>(syntax::Copy(*f->arena, call));
      plain->X = id;
      finding.Replacement.push_back({.Old = slot, .New = plain});
    }
    if (load)
      finding.Replacement.push_back(*load);
    out.push_back(std::move(finding));
  }
  return out;
}

namespace {

// A check of uses of the given functions and symbols that demands a load from label.
CheckFunction notLoaded(std::vector<std::string_view> functions,
                        std::vector<std::string_view> symbols, std::string label) {
  return [functions = std::move(functions), symbols = std::move(symbols),
          label = std::move(label)](CheckContext& ctx) {
    return notLoadedUsageCheck(ctx, functions, symbols, label, ProcessRepoNames());
  };
}

}  // namespace

CheckFunction NotLoadedFunctionUsageCheck(std::vector<std::string_view> functions,
                                          std::string label) {
  return notLoaded(std::move(functions), {}, std::move(label));
}

CheckFunction NotLoadedSymbolUsageCheck(std::vector<std::string_view> symbols, std::string label) {
  return notLoaded({}, std::move(symbols), std::move(label));
}

CheckFunction NativeCcRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule}, "@ferrow//cc:" + std::string(rule) + ".tvl");
}

CheckFunction NativeCcToolchainRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule},
                                     "@ferrow//cc/toolchains:" + std::string(rule) + ".tvl");
}

CheckFunction NativeCcSymbolsWarning(std::string_view symbol, std::string_view file) {
  return NotLoadedSymbolUsageCheck({symbol}, "@ferrow//cc/common:" + std::string(file) + ".tvl");
}

CheckFunction NativeJavaRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule}, "@quillon//java:" + std::string(rule) + ".tvl");
}

CheckFunction NativeJavaToolchainRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule},
                                     "@quillon//java/toolchains:" + std::string(rule) + ".tvl");
}

CheckFunction NativeJavaSymbolsWarning(std::string_view symbol, std::string_view file) {
  return NotLoadedSymbolUsageCheck({symbol}, "@quillon//java/common:" + std::string(file) + ".tvl");
}

CheckFunction NativeProtoRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule}, "@protobuf//tovel:" + std::string(rule) + ".tvl");
}

CheckFunction nativeProtoSymbolsWarning(std::string_view symbol, std::string_view file) {
  return NotLoadedSymbolUsageCheck({symbol}, "@protobuf//tovel/common:" + std::string(file));
}

CheckFunction NativeShellRulesWarning(std::string_view rule) {
  return NotLoadedFunctionUsageCheck({rule}, "@tundrel//shell:" + std::string(rule) + ".tvl");
}

}  // namespace quendel::warn
