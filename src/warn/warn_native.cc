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
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

// The names the checks of the family look for, each with a number of its own that stays the same
// for the life of the process: the number of names known before it. A check made by
// NotLoadedFunctionUsageCheck and its kind learns the numbers of its names when it is made.
class FamilyNames {
 public:
  // A view of the names known at one time, for finding them quickly: most identifiers of a file
  // are none of them, and are told so after a look at one or two slots.
  class Set {
   public:
    explicit Set(const std::vector<const std::string*>& names) : size_(names.size()) {
      size_t slots = 64;
      while (slots < names.size() * 4)
        slots *= 2;
      slots_.assign(slots, Slot{});
      for (size_t id = 0; id < names.size(); id++) {
        const std::string_view n = *names[id];
        size_t i = hash(n) & (slots - 1);
        while (slots_[i].name.data() != nullptr)
          i = (i + 1) & (slots - 1);
        slots_[i] = Slot{.name = n, .id = static_cast<uint32_t>(id)};
        byId_.push_back(n);
      }
    }
    // The name numbered id, which must be below Size().
    std::string_view Name(uint32_t id) const { return byId_[id]; }
    // The number of name, or kNone.
    uint32_t Find(std::string_view name) const {
      if (name.empty())
        return kNone;
      const size_t mask = slots_.size() - 1;
      for (size_t i = hash(name) & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.name.data() == nullptr)
          return kNone;
        if (s.name.size() == name.size() && s.name == name)
          return s.id;
      }
    }
    // How many names the set holds: the names numbered below it.
    size_t Size() const { return size_; }

   private:
    struct Slot {
      std::string_view name;  // null data: empty
      uint32_t id = 0;
    };
    static size_t hash(std::string_view n) {
      const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(n[i])); };
      const size_t h = n.size() * 0x9E3779B1u + byte(0) * 0x85EBCA77u +
                       byte(n.size() - 1) * 0xC2B2AE3Du + byte(n.size() / 2) * 0x27D4EB2Fu;
      return h ^ (h >> 15);
    }
    std::vector<Slot> slots_;  // a power of two in size, at most a quarter full
    std::vector<std::string_view> byId_;
    size_t size_ = 0;
  };

  static constexpr uint32_t kNone = UINT32_MAX;

  // The numbers of names, adding the ones not known yet.
  std::vector<uint32_t> Add(std::span<const std::string_view> names) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<uint32_t> ids;
    bool added = false;
    for (std::string_view n : names) {
      auto it = byName_.find(n);
      if (it == byName_.end()) {
        byNumber_.push_back(std::make_unique<std::string>(n));
        it = byName_.emplace(*byNumber_.back(), static_cast<uint32_t>(byNumber_.size() - 1)).first;
        added = true;
      }
      ids.push_back(it->second);
    }
    if (added)
      set_.reset();
    return ids;
  }
  // Every name known now.
  std::shared_ptr<const Set> Current() {
    std::lock_guard<std::mutex> lock(mu_);
    if (set_ == nullptr) {
      std::vector<const std::string*> names;
      for (const auto& n : byNumber_)
        names.push_back(n.get());
      set_ = std::make_shared<const Set>(names);
    }
    return set_;
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<std::string>> byNumber_;  // the names never move
  std::unordered_map<std::string_view, uint32_t> byName_;
  std::shared_ptr<const Set> set_;  // made again when a name was added
};

// The names of the family's functions, and those of its symbols: a call is looked up only among
// the first, an identifier only among the second.
FamilyNames& functionNames() {
  static FamilyNames* names = new FamilyNames();
  return *names;
}
FamilyNames& symbolNames() {
  static FamilyNames* names = new FamilyNames();
  return *names;
}

// How a use names its name.
enum class UseKind : uint8_t {
  kCall,    // a call of an identifier the environment does not know
  kNative,  // a call native.<name>(...)
  kIdent,   // an identifier the environment does not know
};

// One use of a name of the family.
struct RawUse {
  uint32_t name = 0;  // its number
  UseKind kind = UseKind::kIdent;
  uint32_t seq = 0;  // the order of the walk
  syntax::PosRange span;
  syntax::Expr** slot = nullptr;  // native.<name>(...): the call's slot
};

}  // namespace

// Every use in a file of a name of Names that a check of the family may report, in walk order:
// calls of identifiers and identifiers the scope environment does not know, and calls
// native.<name>(...).
struct NativeUses {
  const syntax::File* File = nullptr;
  std::shared_ptr<const FamilyNames::Set> Functions;  // the names of calls looked for
  std::shared_ptr<const FamilyNames::Set> Symbols;    // the names of identifiers looked for
  std::vector<RawUse> Uses;  // a use of kind kIdent is numbered among Symbols, else Functions
  std::vector<bool> FunctionUsed, SymbolUsed;  // by number: whether some use has the name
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

// The nodes of a record that can declare names (scope.h), each with the end of its subtree in
// the record, listed when first needed; and whether a name is known at a recorded node.
class Scopes {
 public:
  Scopes(const NodeIndex& nodes, const FamilyNames::Set& names) : nodes_(nodes), names_(names) {}

  // Whether some node enclosing the node at place declares the name numbered id.
  bool Known(size_t place, uint32_t id) {
    if (!listed_)
      list();
    for (Scope& sc : scopes_) {
      if (sc.start >= place)
        break;
      if (place >= sc.end)
        continue;
      if (!sc.named) {
        ForEachDeclaredName(sc.node, [&](std::string_view n) {
          if (uint32_t d = names_.Find(n); d != FamilyNames::kNone)
            sc.ids.push_back(d);
        });
        sc.named = true;
      }
      if (std::find(sc.ids.begin(), sc.ids.end(), id) != sc.ids.end())
        return true;
    }
    return false;
  }

 private:
  struct Scope {
    size_t start = 0;  // the node's place in the record
    size_t end = 0;    // the place after its subtree
    syntax::Expr* node = nullptr;
    bool named = false;
    std::vector<uint32_t> ids;  // the names of the set it declares, once named
  };

  void list() {
    listed_ = true;
    const std::span<const NodeIndex::Entry> all = nodes_.All();
    std::vector<size_t> starts;
    for (syntax::Kind k : {syntax::Kind::File, syntax::Kind::DefStmt, syntax::Kind::TypeAliasStmt,
                           syntax::Kind::Comprehension}) {
      for (uint32_t place : nodes_.PlacesOfKind(k))
        starts.push_back(place);
    }
    std::sort(starts.begin(), starts.end());
    for (size_t start : starts) {
      // The root's subtree is the whole record.
      size_t end = all[start].Depth == 0 ? all.size() : start + 1;
      while (end < all.size() && all[end].Depth > all[start].Depth)
        end++;
      scopes_.push_back(
          {.start = start, .end = end, .node = all[start].Node, .named = false, .ids = {}});
    }
  }

  const NodeIndex& nodes_;
  const FamilyNames::Set& names_;
  bool listed_ = false;
  std::vector<Scope> scopes_;  // by start
};

// Finds the uses of the names of names in the recorded nodes of f: the uses a walk with the scope
// environment finds, in the order of that walk. Only calls and identifiers are looked at; a
// name is known at a node when one of the nodes enclosing it declares it.
NativeUses findUses(syntax::File* f, const NodeIndex& nodes,
                    std::shared_ptr<const FamilyNames::Set> functions,
                    std::shared_ptr<const FamilyNames::Set> symbols) {
  NativeUses uses{.File = f,
                  .Functions = std::move(functions),
                  .Symbols = std::move(symbols),
                  .Uses = {},
                  .FunctionUsed = {},
                  .SymbolUsed = {}};
  uses.FunctionUsed.assign(uses.Functions->Size(), false);
  uses.SymbolUsed.assign(uses.Symbols->Size(), false);
  const FamilyNames::Set& set = *uses.Functions;
  const FamilyNames::Set& symbolSet = *uses.Symbols;
  const std::span<const NodeIndex::Entry> all = nodes.All();
  Scopes scopes(nodes, set);
  Scopes symbolScopes(nodes, symbolSet);
  const std::span<syntax::Expr* const> calls =
      set.Size() == 0 ? std::span<syntax::Expr* const>() : nodes.OfKind(syntax::Kind::CallExpr);
  const std::span<const uint32_t> callPlaces = nodes.PlacesOfKind(syntax::Kind::CallExpr);
  for (size_t i = 0; i < calls.size(); i++) {
    auto* call = static_cast<syntax::CallExpr*>(calls[i]);
    const size_t place = callPlaces[i];
    if (auto* id = As<syntax::Ident>(call->X)) {
      if (uint32_t n = set.Find(id->Name); n != FamilyNames::kNone && !scopes.Known(place, n))
        uses.Uses.push_back({.name = n,
                             .kind = UseKind::kCall,
                             .seq = static_cast<uint32_t>(place),
                             .span = syntax::Span(id),
                             .slot = nullptr});
    } else if (auto* dot = As<syntax::DotExpr>(call->X)) {
      auto* object = As<syntax::Ident>(dot->X);
      if (object == nullptr || object->Name != "native")
        continue;
      if (uint32_t n = set.Find(dot->Name); n != FamilyNames::kNone) {
        // A call is never the root of the walk, nor held through a temporary slot: its parent is
        // the nearest node before it that is less deep.
        size_t p = place;
        while (all[p].Depth >= all[place].Depth)
          p--;
        uses.Uses.push_back({.name = n,
                             .kind = UseKind::kNative,
                             .seq = static_cast<uint32_t>(place),
                             .span = syntax::Span(dot),
                             .slot = slotOf(all[p].Node, call)});
      }
    }
  }
  const std::span<syntax::Expr* const> idents =
      symbolSet.Size() == 0 ? std::span<syntax::Expr* const>() : nodes.OfKind(syntax::Kind::Ident);
  const std::span<const uint32_t> identPlaces = nodes.PlacesOfKind(syntax::Kind::Ident);
  for (size_t i = 0; i < idents.size(); i++) {
    auto* id = static_cast<syntax::Ident*>(idents[i]);
    const size_t place = identPlaces[i];
    if (uint32_t n = symbolSet.Find(id->Name);
        n != FamilyNames::kNone && !symbolScopes.Known(place, n))
      uses.Uses.push_back({.name = n,
                           .kind = UseKind::kIdent,
                           .seq = static_cast<uint32_t>(place),
                           .span = syntax::Span(id),
                           .slot = nullptr});
  }
  std::sort(uses.Uses.begin(), uses.Uses.end(),
            [](const RawUse& a, const RawUse& b) { return a.seq < b.seq; });
  for (const RawUse& u : uses.Uses)
    (u.kind == UseKind::kIdent ? uses.SymbolUsed : uses.FunctionUsed)[u.name] = true;
  return uses;
}

// The uses of the context's file, found once per lint run and kept in the context: the fixes of
// the family's checks touch only their own names (a call native.<name> becomes <name>, a load
// binds <name>), and the empty statement slot a new load takes is followed by insertLoad's
// callers, so what the first check found stays true for the others. The uses are found for every
// name of the family known then; a check whose names are not all among them (known, the names
// numbered below known) has them found again, on the tree as it is then.
NativeUses& usesOf(CheckContext& ctx, size_t knownFunctions, size_t knownSymbols) {
  NativeUses* found = ctx.NativeUsesFound.get();
  if (found != nullptr && found->Functions->Size() >= knownFunctions &&
      found->Symbols->Size() >= knownSymbols)
    return *found;
  ctx.NativeUsesFound = std::make_shared<NativeUses>(
      findUses(ctx.File, ctx.Nodes(), functionNames().Current(), symbolNames().Current()));
  return *ctx.NativeUsesFound;
}

// Moves every slot of uses that pointed at a statement of a list of count statements at before
// to where that statement is after an empty slot was inserted at index at.
void followInsertion(NativeUses& uses, syntax::Expr** before, size_t count, syntax::File* f,
                     size_t at) {
  for (RawUse& u : uses.Uses) {
    if (u.slot >= before && u.slot < before + count) {
      size_t k = static_cast<size_t>(u.slot - before);
      u.slot = &f->Stmt[k < at ? k : k + 1];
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

namespace {

// The names of a check by their numbers: each number once for every time its name is listed.
struct CheckNames {
  std::vector<uint32_t> functions;
  std::vector<uint32_t> symbols;
  size_t knownFunctions = 0;  // the function names numbered below it hold all of functions
  size_t knownSymbols = 0;    // the symbol names numbered below it hold all of symbols
};

CheckNames numbered(std::span<const std::string_view> functions,
                    std::span<const std::string_view> symbols) {
  CheckNames c;
  c.functions = functionNames().Add(functions);
  c.symbols = symbolNames().Add(symbols);
  for (uint32_t id : c.functions)
    c.knownFunctions = std::max<size_t>(c.knownFunctions, id + 1);
  for (uint32_t id : c.symbols)
    c.knownSymbols = std::max<size_t>(c.knownSymbols, id + 1);
  return c;
}

std::vector<LinterFinding> notLoadedUses(CheckContext& ctx, const CheckNames& names,
                                         std::string_view label, ApparentRepoNames& repoNames) {
  syntax::File* f = ctx.File;
  FileReader* reader = ctx.Reader;
  std::vector<LinterFinding> out;
  NativeUses& found = usesOf(ctx, names.knownFunctions, names.knownSymbols);
  // Most checks find none of their names in a file.
  const bool any = std::any_of(names.functions.begin(), names.functions.end(),
                               [&](uint32_t id) { return found.FunctionUsed[id]; }) ||
                   std::any_of(names.symbols.begin(), names.symbols.end(),
                               [&](uint32_t id) { return found.SymbolUsed[id]; });
  if (!any)
    return out;
  // The uses this check reports, in walk order.
  struct Use {
    uint32_t name;
    bool function = false;
    const RawUse* raw = nullptr;
  };
  std::vector<Use> uses;
  for (const RawUse& u : found.Uses) {
    const bool function = u.kind != UseKind::kIdent;
    for (uint32_t id : function ? names.functions : names.symbols) {
      if (id == u.name)
        uses.push_back({.name = id, .function = function, .raw = &u});
    }
  }
  if (uses.empty())
    return out;
  const std::string module = repoNames.Apply(label, reader);
  std::vector<std::string_view> sorted;
  for (const Use& u : uses)
    sorted.push_back(u.function ? found.Functions->Name(u.name) : found.Symbols->Name(u.name));
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  // A new load shifts the statements after it: slots of statements follow them.
  syntax::Expr** before = f->Stmt.data();
  const size_t count = f->Stmt.size();
  std::optional<LinterReplacement> load = insertLoad(f, module, sorted);
  if (f->Stmt.size() != count)
    followInsertion(found, before, count, f, static_cast<size_t>(load->Old - f->Stmt.data()));
  const std::string quotedModule = "\"" + module + "\".";
  for (const Use& u : uses) {
    const std::string_view name =
        u.function ? found.Functions->Name(u.name) : found.Symbols->Name(u.name);
    LinterFinding finding;
    finding.Start = u.raw->span.Start;
    finding.End = u.raw->span.End;
    constexpr std::string_view kMiddle = "\" is not global anymore and needs to be loaded from ";
    const std::string_view kind = u.function ? "Function \"" : "Symbol \"";
    finding.Message.reserve(kind.size() + name.size() + kMiddle.size() + quotedModule.size());
    finding.Message.append(kind).append(name).append(kMiddle).append(quotedModule);
    syntax::Expr** slot = u.raw->slot;
    auto* call = slot == nullptr ? nullptr : As<syntax::CallExpr>(*slot);
    if (call != nullptr) {
      // native.<rule>(...) becomes <rule>(...), whatever the file defines.
      auto* id = f->arena->New<syntax::Ident>();
      id->NamePos = u.raw->span.Start;
      id->Name = name;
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

}  // namespace

std::vector<LinterFinding> notLoadedUsageCheck(CheckContext& ctx,
                                               std::span<const std::string_view> functions,
                                               std::span<const std::string_view> symbols,
                                               std::string_view label,
                                               ApparentRepoNames& repoNames) {
  return notLoadedUses(ctx, numbered(functions, symbols), label, repoNames);
}

namespace {

// A check of uses of the given functions and symbols that demands a load from label.
CheckFunction notLoaded(std::vector<std::string_view> functions,
                        std::vector<std::string_view> symbols, std::string label) {
  return [names = numbered(functions, symbols), label = std::move(label)](CheckContext& ctx) {
    return notLoadedUses(ctx, names, label, ProcessRepoNames());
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
