// The names a file uses and the analysis of its loads: which loaded symbols repeat an earlier
// binding and which are never used.
#include "loads/loads.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "rewrite/rewrite.h"
#include "syntax/quote.h"
#include "syntax/rule.h"
#include "syntax/walk.h"

namespace quendel::loads {

using syntax::As;

namespace {

// Whether the identifier id, reached through stack (root first, its parent last), binds a name
// or names a type parameter rather than using a name.
bool isBinding(const syntax::Ident* id, syntax::Stack stack) {
  if (stack.empty())
    return false;
  const syntax::Expr* parent = stack.back();
  if (As<syntax::LoadStmt>(parent) != nullptr)
    return true;
  if (auto* typed = As<syntax::TypedIdent>(parent); typed != nullptr && typed->Ident == id)
    return true;
  if (auto* assign = As<syntax::AssignExpr>(parent); assign != nullptr && assign->LHS == id)
    return true;
  // The child of stack[i] on the way down to id.
  auto below = [&](size_t i) -> const syntax::Expr* {
    return i + 1 < stack.size() ? stack[i + 1] : id;
  };
  for (size_t i = 0; i < stack.size(); i++) {
    if (auto* alias = As<syntax::TypeAliasStmt>(stack[i])) {
      if (alias->Name == below(i) ||
          (alias->TypeParams != nullptr && alias->TypeParams == below(i)))
        return true;
    } else if (auto* def = As<syntax::DefStmt>(stack[i])) {
      if (def->TypeParams != nullptr && def->TypeParams == below(i))
        return true;
    }
  }
  return false;
}

// The text that identifies a load's module: the literal as written, quotes included. A literal
// without its written text is quoted into made, which must keep it where it is.
std::string_view moduleText(const syntax::LoadStmt* load, std::deque<std::string>& made) {
  if (load->Module == nullptr)
    return {};
  if (!load->Module->Token.empty())
    return load->Module->Token;
  return made.emplace_back(syntax::quote(load->Module->Value, false));
}

// syntax::ContainsComments, told at once for a node without comments (most nodes).
bool hasMarker(const syntax::Expr* node, std::string_view text) {
  return node != nullptr && !node->Comments.empty() && syntax::ContainsComments(node, text);
}

struct Bound {
  std::string_view module;  // as moduleText gives it
  std::string_view loaded;
  int line = 0;
};

}  // namespace

namespace {

// The local names of a file's loads, for telling quickly that an identifier is none of them.
class Wanted {
 public:
  explicit Wanted(std::vector<std::string_view> names) : names_(std::move(names)) {
    std::sort(names_.begin(), names_.end());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
    for (std::string_view n : names_) {
      const unsigned char c = n.empty() ? 0 : static_cast<unsigned char>(n[0]);
      starts_[c / 64] |= uint64_t{1} << (c % 64);
    }
  }
  bool Has(std::string_view name) const {
    const unsigned char c = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    if (((starts_[c / 64] >> (c % 64)) & 1) == 0)
      return false;
    return std::binary_search(names_.begin(), names_.end(), name);
  }
  std::span<const std::string_view> Names() const { return names_; }

 private:
  std::vector<std::string_view> names_;  // sorted, distinct
  uint64_t starts_[4] = {};              // bit c: some name starts with byte c
};

// The visit that fills the names UsedSymbols and UsedTypes give (only those of wanted when
// given); either set may be null.
auto usedNamesVisit(NameSet* symbols, NameSet* types, const Wanted* wanted) {
  return [=](syntax::Expr* x, syntax::Stack stack) {
    switch (x->kind) {
      case syntax::Kind::Ident: {
        auto* id = static_cast<syntax::Ident*>(x);
        if (symbols != nullptr && (wanted == nullptr || wanted->Has(id->Name)) &&
            !isBinding(id, stack))
          symbols->insert(id->Name);
        return;
      }
      case syntax::Kind::TypedIdent:
      case syntax::Kind::TypeAliasStmt:
      case syntax::Kind::DefStmt:
        if (types == nullptr || (!stack.empty() && As<syntax::LoadStmt>(stack.back()) != nullptr))
          return;
        for (std::string_view name : syntax::GetTypes(x)) {
          if (wanted == nullptr || wanted->Has(name))
            types->insert(name);
        }
        return;
      default:
        return;
    }
  };
}

// Fills the names UsedSymbols and UsedTypes give, in one walk (by walk when root is a file and
// walk is given); either set may be null.
void usedNames(syntax::Expr* root, NameSet* symbols, NameSet* types, FileWalk walk = nullptr,
               const Wanted* wanted = nullptr) {
  auto visit = usedNamesVisit(symbols, types, wanted);
  auto* f = As<syntax::File>(root);
  if (f != nullptr && walk != nullptr)
    walk(f, visit);
  else
    syntax::WalkWith(root, visit);
}

// The local names of the top-level loads of f.
std::vector<std::string_view> loadedNames(syntax::File* f) {
  std::vector<std::string_view> names;
  for (const syntax::Expr* stmt : f->Stmt) {
    if (auto* load = As<syntax::LoadStmt>(stmt)) {
      for (const syntax::Ident* to : load->To)
        names.push_back(to->Name);
    }
  }
  return names;
}

// CleanLoads with the used names symbols and types (those of the loads' local names at least).
std::vector<LoadCleanup> cleanLoads(syntax::File* f, const NameSet& symbols, const NameSet& types);

}  // namespace

NameSet UsedSymbols(syntax::Expr* root) {
  NameSet used;
  usedNames(root, &used, nullptr);
  return used;
}

NameSet UsedTypes(syntax::Expr* root) {
  NameSet used;
  usedNames(root, nullptr, &used);
  return used;
}

namespace {

bool hasLoad(const syntax::File* f) {
  return std::any_of(f->Stmt.begin(), f->Stmt.end(), [](const syntax::Expr* stmt) {
    return As<syntax::LoadStmt>(stmt) != nullptr;
  });
}

}  // namespace

std::vector<LoadCleanup> CleanLoads(syntax::File* f, FileWalk walk) {
  if (!hasLoad(f))
    return {};
  // Only the names the loads bind can make a difference.
  const Wanted wanted(loadedNames(f));
  NameSet symbols;
  NameSet types;
  usedNames(f, &symbols, &types, walk, &wanted);
  return cleanLoads(f, symbols, types);
}

std::vector<LoadCleanup> CleanLoadsVisiting(syntax::File* f, const SelectiveWalk& walk) {
  if (!hasLoad(f))
    return {};
  const Wanted wanted(loadedNames(f));
  NameSet symbols;
  NameSet types;
  walk(f, wanted.Names(), usedNamesVisit(&symbols, &types, &wanted));
  return cleanLoads(f, symbols, types);
}

namespace {

std::vector<LoadCleanup> cleanLoads(syntax::File* f, const NameSet& symbols, const NameSet& types) {
  std::vector<LoadCleanup> out;
  std::unordered_map<std::string_view, Bound> bound;
  // The module texts the bindings view that are not in the tree; a deque keeps them where they
  // are.
  std::deque<std::string> modules;
  syntax::Arena& arena = *f->arena;
  // The symbols a load keeps, by index; the cleaned copy is made only for a load with problems.
  std::vector<size_t> kept;
  for (size_t i = 0; i < f->Stmt.size(); i++) {
    auto* load = As<syntax::LoadStmt>(f->Stmt[i]);
    if (load == nullptr)
      continue;
    const std::string_view module = moduleText(load, modules);
    const bool keepAll = hasMarker(load, "@unused");
    LoadCleanup cleanup;
    cleanup.Index = i;
    kept.clear();
    const size_t n = std::min(load->From.size(), load->To.size());
    for (size_t k = 0; k < n; k++) {
      syntax::Ident* loaded = load->From[k];
      syntax::Ident* local = load->To[k];
      Bound now{module, loaded->Name, loaded->NamePos.Line};
      auto [it, fresh] = bound.try_emplace(local->Name, now);
      if (!fresh) {
        const Bound earlier = it->second;
        it->second = now;
        const bool same = earlier.module == module && earlier.loaded == loaded->Name;
        cleanup.Problems.push_back(
            {.Problem = same ? LoadProblem::kRepeated : LoadProblem::kRebound,
             .Local = local,
             .Loaded = loaded,
             .EarlierLine = earlier.line});
        if (!same)
          kept.push_back(k);
        continue;
      }
      const bool used = symbols.contains(local->Name) || types.contains(local->Name) || keepAll ||
                        hasMarker(local, "@unused") || hasMarker(loaded, "@unused");
      if (used) {
        kept.push_back(k);
        continue;
      }
      cleanup.Problems.push_back(
          {.Problem = LoadProblem::kUnused, .Local = local, .Loaded = loaded});
    }
    if (cleanup.Problems.empty())
      continue;
    if (!kept.empty()) {
      syntax::Slice<syntax::Ident*> from;
      syntax::Slice<syntax::Ident*> to;
      for (size_t k : kept) {
        from.push_back(arena, load->From[k]);
        to.push_back(arena, load->To[k]);
      }
      auto* copy = As<syntax::LoadStmt>(syntax::Copy(arena, load));
      copy->From = from;
      copy->To = to;
      rewrite::SortLoadArgs(arena, copy);
      cleanup.Cleaned = copy;
    }
    out.push_back(std::move(cleanup));
  }
  return out;
}

}  // namespace

}  // namespace quendel::loads
