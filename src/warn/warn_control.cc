// The control-flow and variable checks: statements that cannot run or have no effect, functions
// that return a value on some paths only, variables that may be used before they are assigned,
// that are never used, or that are assigned twice at the top level of a file.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "syntax/syntax.h"
#include "syntax/walk.h"
#include "warn/scope.h"
#include "warn/types.h"
#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

using syntax::As;
using syntax::Expr;
using syntax::Ident;
using syntax::Is;
using syntax::Kind;
using syntax::Slice;
using syntax::WalkControl;

using NameSet = std::unordered_set<std::string_view>;

// Looked up through HasMarker on the defining node. Depending on the kind of definition this is
// the statement, the parameter or the colon that ends the signature.
constexpr std::string_view kUnusedMarker = "@unused";

// The test for an empty name has to come first, since reading `name[0]` of an empty view is
// undefined.
bool startsWithUnderscore(std::string_view name) {
  return !name.empty() && name[0] == '_';
}

// A call whose callee is the identifier fail.
bool isTerminatingCall(const Expr* stmt) {
  const auto* call = As<syntax::CallExpr>(stmt);
  // A callee such as `x.fail` is not an Ident, so it gives null here and the call does not count
  // as the end of a path.
  const auto* id = call != nullptr ? As<Ident>(call->X) : nullptr;
  return id != nullptr && id->Name == "fail";
}

// A break or continue statement.
bool isBreakOrContinue(const Expr* stmt) {
  const auto* b = As<syntax::BranchStmt>(stmt);
  // A `pass` is a BranchStmt too but lets control run on to the next statement, so it has to be
  // excluded.
  return b != nullptr && b->Token != "pass";
}

// Calls f with every statement of the definition's body, searching into if branches and for
// bodies but not into nested definitions.
void bodyStatements(syntax::DefStmt* def, const std::function<void(Expr*)>& f) {
  std::vector<Expr*> stack;
  syntax::walkStatements(def, stack, [&](Expr* x, syntax::Stack) {
    // The walk visits the definition itself first; it is skipped so that f sees just the
    // statements inside it.
    if (x == def)
      return WalkControl::kContinue;
    // f runs before the decision to descend, so a nested def is itself passed to f while the
    // statements of its body are not.
    f(x);
    return Is<syntax::DefStmt>(x) ? WalkControl::kStopTraversal : WalkControl::kContinue;
  });
}

// The identifier a parameter names (through a default value, an annotation and a leading "*" or
// "**"), or null for a bare "*" or "/".
Ident* paramIdent(Expr* p) {
  if (auto* u = As<syntax::UnaryExpr>(p))
    p = u->X;
  // The unwrapping follows the nesting of the tree from outside in. For `x: int = 1` the
  // assignment yields `x: int` and the next step yields `x`; testing for the annotation first
  // would miss it.
  if (auto* a = As<syntax::AssignExpr>(p))
    p = a->LHS;
  if (auto* t = As<syntax::TypedIdent>(p))
    p = t->Ident;
  return As<Ident>(p);
}

// Calls use with every identifier under node that no enclosing comprehension or lambda inside
// node binds (names in bound count as bound too). With skipNestedTargets, the left side of an
// assignment below node (a keyword argument) is not walked, only its right side.
// The walk is syntax::WalkInterruptable's, with the callback inlined: a visit returns whether to
// descend.
template <typename Use>
void freeIdents(Expr* node, std::vector<std::string_view>& bound, Use& use,
                bool skipNestedTargets = false) {
  Expr* root = node;
  syntax::walk_detail::walkEngine(root, [&](Expr* x, syntax::Stack) {
    // The test `x != node` keeps an assignment that is itself the root out of this branch, so both
    // of its sides are walked. Below the root, `f(a = b)` gives a use of `b` and none of `a`.
    if (auto* a = As<syntax::AssignExpr>(x); a != nullptr && x != node && skipNestedTargets) {
      freeIdents(a->RHS, bound, use, skipNestedTargets);
      return false;
    }
    if (auto* id = As<Ident>(x)) {
      if (std::find(bound.begin(), bound.end(), id->Name) == bound.end())
        use(id);
      return true;
    }
    // A root that binds nothing needs no further tests. A comprehension or lambda has to go on
    // even as the root, because its names must be bound before its parts are walked.
    if (x == node && !Is<syntax::Comprehension>(x) && !Is<syntax::LambdaExpr>(x))
      return true;
    // `bound` is one vector shared by all levels of the recursion and used as a stack. Remembering
    // its size lets this level remove its own names at the end and leave those of the enclosing
    // levels.
    const size_t mark = bound.size();
    if (auto* c = As<syntax::Comprehension>(x)) {
      // The targets of all for clauses are pushed before anything is walked, because the body is
      // walked first and reads them. In `[x + y for x in a for y in b]`, `x` and `y` are bound,
      // and the uses are `a` and `b`.
      for (Expr* clause : c->Clauses) {
        if (auto* fc = As<syntax::ForClause>(clause)) {
          for (Ident* id : CollectLValues(fc->Vars))
            bound.push_back(id->Name);
        }
      }
      freeIdents(c->Body, bound, use, skipNestedTargets);
      for (Expr* clause : c->Clauses) {
        if (auto* fc = As<syntax::ForClause>(clause))
          freeIdents(fc->X, bound, use, skipNestedTargets);
        else if (auto* ic = As<syntax::IfClause>(clause))
          freeIdents(ic->Cond, bound, use, skipNestedTargets);
      }
      bound.resize(mark);
      // The parts have been walked by hand above. Descending again would visit them with the names
      // already unbound and pass `x` and `y` to use.
      return false;
    }
    if (auto* l = As<syntax::LambdaExpr>(x)) {
      // In `lambda a, b = c: a + d` the names `a` and `b` are bound first, then the default `c`
      // and the body are walked, so the uses are `c` and `d`. The parameter nodes themselves are
      // not walked as uses.
      for (Expr* p : l->Function.Params) {
        if (Ident* id = paramIdent(p))
          bound.push_back(id->Name);
      }
      for (Expr* p : l->Function.Params) {
        if (auto* a = As<syntax::AssignExpr>(p))
          freeIdents(a->RHS, bound, use, skipNestedTargets);
      }
      for (Expr* b : l->Function.Body)
        freeIdents(b, bound, use, skipNestedTargets);
      bound.resize(mark);
      return false;
    }
    return true;
  });
}

// ---- unreachable ----

// Analyses a statement list; returns whether it terminates.
bool unreachableList(Slice<Expr*>& list, std::vector<LinterFinding>& out) {
  bool terminated = false;
  for (Expr* s : list) {
    if (s == nullptr)
      continue;
    // One finding is given per list, at the first statement after the end of the path that is not
    // a comment. The rest of the list is then skipped, so `return`, `a()`, `b()` reports `a()`
    // alone.
    if (terminated) {
      if (Is<syntax::CommentBlock>(s))
        continue;
      out.push_back(FindingOver(s, "The statement is unreachable."));
      return true;
    }
    if (Is<syntax::ReturnStmt>(s) || isTerminatingCall(s) || isBreakOrContinue(s)) {
      terminated = true;
    } else if (auto* i = As<syntax::IfStmt>(s)) {
      // Both results are stored before they are combined. With the calls placed directly in `&&`,
      // the else branch would go unanalysed whenever the first branch does not terminate. A
      // missing else is an empty list, which returns false, so such an `if` does not end the path.
      const bool t = unreachableList(i->True, out);
      const bool f = unreachableList(i->False, out);
      terminated = t && f;
    } else if (auto* loop = As<syntax::ForStmt>(s)) {
      // The result is ignored because the loop may run zero times, and a break or continue in its
      // body ends the body and not the enclosing list.
      unreachableList(loop->Body, out);
    }
  }
  return terminated;
}

// ---- return-value ----

// Returns whether the list always returns; reports every bare return in it.
bool alwaysReturns(Slice<Expr*>& list, const std::string& message,
                   std::vector<LinterFinding>& out) {
  // Unlike unreachableList this goes on after a return, so that later bare returns in the list are
  // reported too. Once `always` is true it stays true.
  bool always = false;
  for (Expr* s : list) {
    if (auto* r = As<syntax::ReturnStmt>(s)) {
      if (r->Result == nullptr)
        out.push_back(FindingOver(r, message));
      always = true;
    } else if (isTerminatingCall(s)) {
      // A path that ends in `fail()` has no value to return, so it counts as complete.
      always = true;
    } else if (auto* i = As<syntax::IfStmt>(s)) {
      // Both branches are evaluated first because the calls also report bare returns. For `if c:
      // return 1` without an else, the second call gets an empty list and gives false, so the
      // function can still run off its end.
      const bool t = alwaysReturns(i->True, message, out);
      const bool f = alwaysReturns(i->False, message, out);
      always = always || (t && f);
    } else if (auto* loop = As<syntax::ForStmt>(s)) {
      // The loop body is searched for bare returns, but its result is dropped: over an empty
      // sequence a return inside it does not run.
      alwaysReturns(loop->Body, message, out);
    }
  }
  return always;
}

// ---- uninitialized ----

class Uninitialized {
 public:
  // Both arguments are kept as references, so they must outlive the object. Findings are appended
  // to whatever `out` already holds.
  Uninitialized(const NameSet& locals, std::vector<LinterFinding>& out)
      : locals_(locals), out_(out) {}

  // `initialized` holds just the names the list itself assigned, without those passed in, so that
  // the caller can compare two branches. When `terminates` is set, callers do not read the names,
  // because nothing after the list is reached from it.
  struct Outcome {
    bool terminates = false;
    NameSet initialized;
  };

  // Walks the statements in order with the set of names certainly assigned so far. After `if c: x
  // = 1` with `else: return`, the else branch terminates, so `x` counts as assigned below; with
  // `else: pass` it does not, and a later read of `x` is reported.
  Outcome analyse(Slice<Expr*>& list, const NameSet& incoming) {
    NameSet current = incoming;
    Outcome result;
    // A name goes into two sets: `current` decides what later statements of this list may read,
    // and `initialized` tells the caller what the list added.
    auto add = [&](std::string_view name) {
      current.insert(name);
      result.initialized.insert(name);
    };
    for (Expr* s : list) {
      if (s == nullptr)
        continue;
      if (auto* loop = As<syntax::ForStmt>(s)) {
        check(loop->X, current);
        // The loop variables are added to a copy, and the outcome of the body is dropped, since
        // the loop may run zero times. A name first assigned in the body is therefore still
        // unassigned after the loop, as are the loop variables.
        NameSet inner = current;
        for (Ident* id : CollectLValues(loop->Vars))
          inner.insert(id->Name);
        analyse(loop->Body, inner);
      } else if (Is<syntax::ReturnStmt>(s)) {
        check(s, current);
        result.terminates = true;
        return result;
      } else if (auto* i = As<syntax::IfStmt>(s)) {
        check(i->Cond, current);
        Outcome t = analyse(i->True, current);
        Outcome f = analyse(i->False, current);
        // When both branches end, nothing after the `if` can run, so the rest of the list is left
        // unchecked.
        if (t.terminates && f.terminates) {
          result.terminates = true;
          return result;
        }
        if (t.terminates) {
          for (std::string_view n : f.initialized)
            add(n);
        } else if (f.terminates) {
          for (std::string_view n : t.initialized)
            add(n);
        } else {
          // When both branches run on, a name counts only if both assign it. If one assigns `x`
          // and `y` and the other `x`, then `x` alone is added. With no else the second set is
          // empty and nothing is added.
          for (std::string_view n : t.initialized) {
            if (f.initialized.count(n) != 0)
              add(n);
          }
        }
      } else if (isTerminatingCall(s) || isBreakOrContinue(s)) {
        result.terminates = true;
        return result;
      } else {
        // Uses are checked before the targets are added, so in a first `x = x + 1` the `x` on the
        // right is reported.
        check(s, current);
        if (auto* a = As<syntax::AssignExpr>(s)) {
          for (Ident* id : CollectLValues(a->LHS))
            add(id->Name);
        }
      }
    }
    return result;
  }

 private:
  // A name outside `locals_` is a parameter or comes from outside the function, and this analysis
  // says nothing about it.
  void report(Ident* id, const NameSet& initialized, const std::unordered_set<Ident*>& defining) {
    if (initialized.count(id->Name) != 0 || defining.count(id) != 0 || locals_.count(id->Name) == 0)
      return;
    out_.push_back(FindingOver(
        id, "Variable \"" + std::string(id->Name) + "\" may not have been initialized."));
  }

  // Reports the uses under node of names not yet initialized.
  void check(Expr* node, const NameSet& initialized) {
    if (node == nullptr)
      return;
    // Holds nodes and not names: in `x = x` the left node is exempt and the right one, though it
    // has the same name, is not. Keyword arguments are assignments in the tree as well, so the `a`
    // of `f(a = 1)` lands here too.
    std::unordered_set<Ident*> defining;
    syntax::WalkInterruptable(node, [&](Expr* x, syntax::Stack) {
      if (auto* a = As<syntax::AssignExpr>(x)) {
        for (Ident* id : CollectLValues(a->LHS))
          defining.insert(id);
      } else if (auto* d = As<syntax::DefStmt>(x)) {
        for (Expr* p : d->Function.Params) {
          if (Ident* id = paramIdent(p))
            defining.insert(id);
        }
        return WalkControl::kStopTraversal;
      }
      return WalkControl::kContinue;
    });
    // Parameters of a nested def are queued as roots of their own, so a default value such as `x`
    // in `def g(a = x)` is checked at the point of the definition. The body of the nested def is
    // not walked.
    std::vector<Expr*> pending{node};
    while (!pending.empty()) {
      Expr* root = pending.back();
      pending.pop_back();
      syntax::WalkInterruptable(root, [&](Expr* x, syntax::Stack) {
        // The walk stops at an annotated name, so neither the name nor its type is taken for a use
        // of a variable.
        if (Is<syntax::TypedIdent>(x))
          return WalkControl::kStopTraversal;
        if (auto* d = As<syntax::DefStmt>(x)) {
          for (Expr* p : d->Function.Params)
            pending.push_back(p);
          return WalkControl::kStopTraversal;
        }
        if (Is<syntax::Comprehension>(x) || Is<syntax::LambdaExpr>(x)) {
          // Names bound by a comprehension or lambda are not the function's locals, so the walk is
          // handed over to freeIdents, starting with nothing bound. What remains free goes through
          // the same report.
          std::vector<std::string_view> bound;
          auto use = [&](Ident* id) { report(id, initialized, defining); };
          freeIdents(x, bound, use);
          return WalkControl::kStopTraversal;
        }
        if (auto* id = As<Ident>(x))
          report(id, initialized, defining);
        return WalkControl::kContinue;
      });
    }
  }

  const NameSet& locals_;
  std::vector<LinterFinding>& out_;
};

// ---- unused-variable ----

struct StmtIdents {
  std::vector<std::pair<Ident*, bool>> defined;  // the identifier and its suppression flag
  std::vector<std::string_view> used;
};

// The identifiers one statement defines and uses; the bodies of for loops and the branches of if
// statements are statements of their own.
StmtIdents extractIdentsFromStmt(Expr* stmt) {
  StmtIdents r;
  std::vector<Ident*> definedIds;
  auto define = [&](Ident* id, bool flag) {
    // Nodes are compared by address, so the same name occurring at two places gives two entries,
    // while one node is entered once.
    if (std::find(definedIds.begin(), definedIds.end(), id) != definedIds.end())
      return;
    definedIds.push_back(id);
    r.defined.emplace_back(id, flag);
  };
  std::vector<Expr*> roots;
  if (auto* loop = As<syntax::ForStmt>(stmt)) {
    // A loop variable is exempt just by its leading underscore; no marker is looked up for it.
    for (Ident* id : CollectLValues(loop->Vars))
      define(id, startsWithUnderscore(id->Name));
    roots.push_back(loop->X);
  } else if (auto* i = As<syntax::IfStmt>(stmt)) {
    roots.push_back(i->Cond);
  } else if (auto* a = As<syntax::AssignExpr>(stmt)) {
    std::vector<Ident*> targets = CollectLValues(a->LHS);
    const bool marked = HasMarker(a, kUnusedMarker);
    // An underscore exempts a target only when it stands beside a public one. In `_a, b = f()` the
    // `_a` is a placeholder needed to reach `b`, but in `_a = 1` or `_a, _b = f()` nothing is
    // exempt without the marker.
    const bool anyPublic = std::any_of(targets.begin(), targets.end(),
                                       [](Ident* id) { return !startsWithUnderscore(id->Name); });
    for (Ident* id : targets)
      define(id, marked || (anyPublic && startsWithUnderscore(id->Name)));
    // The left side can also read names, as `k` in `d[k] = v`. The targets themselves are walked
    // too and are left out by the test in `use` below.
    roots.push_back(a->LHS);
    roots.push_back(a->RHS);
  } else if (auto* t = As<syntax::TypedIdent>(stmt)) {
    if (auto* id = As<Ident>(t->Ident))
      define(id, HasMarker(t, kUnusedMarker));
    roots.push_back(t->Type);
  } else {
    roots.push_back(stmt);
  }
  std::vector<std::string_view> bound;
  auto use = [&](Ident* id) {
    if (std::find(definedIds.begin(), definedIds.end(), id) == definedIds.end())
      r.used.push_back(id->Name);
  };
  // Keyword arguments and other nested assignments bind nothing: their left side is skipped.
  // Only the defining identifier nodes themselves are no uses: in `acc = g(acc)` the right side
  // reads the name.
  for (Expr* root : roots) {
    if (root != nullptr)
      freeIdents(root, bound, use, true);
  }
  return r;
}

// `outerUses` holds the names a scope leaves unresolved. The enclosing scope adds them to its own
// uses, which is how a read inside a nested function keeps an outer variable from being reported.
struct ScopeResult {
  std::vector<LinterFinding> findings;
  NameSet outerUses;
};

// `node` is where a finding is placed: the identifier for a variable, the whole definition for a
// function.
struct Entry {
  std::string_view name;
  Expr* node;
  bool suppressed;
};

// The names a scope defines of one sort, in the order of their first definitions.
class Entries {
 public:
  // Records the first definition of name only.
  void add(std::string_view name, Expr* node, bool suppressed) {
    // A repeated name is ignored, so the first definition decides both the position and the
    // suppression. If `x = 1` carries the marker and a later `x = 2` does not, `x` stays
    // suppressed.
    if (names_.insert(name).second)
      list_.push_back({name, node, suppressed});
  }
  bool has(std::string_view name) const { return names_.count(name) != 0; }
  const std::vector<Entry>& list() const { return list_; }

 private:
  std::vector<Entry> list_;
  NameSet names_;
};

// Declares the type parameters of a definition or type alias.
void addTypeParams(Expr* typeParams, Entries& types) {
  // A definition without type parameters gives null here and declares nothing.
  auto* list = As<syntax::ListExpr>(typeParams);
  if (list == nullptr)
    return;
  for (Expr* p : list->List) {
    Ident* id = paramIdent(p);
    if (id == nullptr)
      continue;
    types.add(id->Name, id,
              startsWithUnderscore(id->Name) || HasMarker(p, kUnusedMarker) ||
                  HasMarker(id, kUnusedMarker));
  }
}

// The names used but not defined in the scope (outerUses) are found only when wantOuter: the
// file's scope has nothing outside it.
ScopeResult analyseScope(Expr* root, syntax::File* file, bool wantOuter = true) {
  // Works in three steps: the walk collects definitions and uses and handles nested scopes by
  // recursion, then unresolved names are passed outwards, and last the unused definitions are
  // reported. The reports have to come last, because a nested function may read a name that is
  // defined further down.
  ScopeResult result;
  Entries variables, functions, types;
  // Names in annotations are kept apart, since within the scope they are matched against types and
  // not against variables or functions.
  NameSet used, typeUses;
  auto namesIn = [](Expr* node, NameSet& into) {
    if (node == nullptr)
      return;
    std::vector<std::string_view> bound;
    auto use = [&](Ident* id) { into.insert(id->Name); };
    freeIdents(node, bound, use);
  };
  std::vector<Expr*> stack;
  syntax::walkStatements(root, stack, [&](Expr* x, syntax::Stack) {
    // A nested definition adds its name to this scope and is then analysed as a scope of its own.
    // Stopping the walk there keeps its statements from being recorded as definitions of this
    // scope.
    if (x != root && (Is<syntax::DefStmt>(x) || Is<syntax::TypeAliasStmt>(x))) {
      const bool marked = HasMarker(x, kUnusedMarker);
      if (auto* d = As<syntax::DefStmt>(x)) {
        functions.add(d->Name, d, marked);
      } else {
        auto* alias = As<syntax::TypeAliasStmt>(x);
        if (auto* id = As<Ident>(alias->Name))
          types.add(id->Name, alias->Name, marked);
      }
      ScopeResult inner = analyseScope(x, file);
      for (LinterFinding& f : inner.findings)
        result.findings.push_back(std::move(f));
      used.insert(inner.outerUses.begin(), inner.outerUses.end());
      return WalkControl::kStopTraversal;
    }
    if (auto* d = As<syntax::DefStmt>(x)) {  // the root definition
      addTypeParams(d->TypeParams, types);
      const size_t n = d->Function.Params.size();
      for (size_t i = 0; i < n; i++) {
        Expr* p = d->Function.Params[i];
        Expr* inner = p;
        if (auto* u = As<syntax::UnaryExpr>(inner))
          inner = u->X;
        if (auto* a = As<syntax::AssignExpr>(inner)) {
          // Default values are evaluated where the function is defined, so their names go straight
          // to the enclosing scope. In `def f(a = a)` the default is no use of the parameter `a`.
          namesIn(a->RHS, result.outerUses);
          inner = a->LHS;
        }
        if (auto* t = As<syntax::TypedIdent>(inner))
          namesIn(t->Type, typeUses);
        Ident* id = paramIdent(p);
        if (id == nullptr)
          continue;
        // A parameter called `name` is exempt without a marker. A marker attached to the colon
        // that ends the signature counts for the last parameter alone.
        const bool suppressed =
            id->Name == "name" || startsWithUnderscore(id->Name) || HasMarker(p, kUnusedMarker) ||
            (i + 1 == n && d->ColonPos != nullptr && HasMarker(d->ColonPos, kUnusedMarker));
        variables.add(id->Name, id, suppressed);
      }
      namesIn(d->Type, typeUses);
      return WalkControl::kContinue;
    }
    if (auto* alias = As<syntax::TypeAliasStmt>(x)) {  // the root type alias
      addTypeParams(alias->TypeParams, types);
      namesIn(alias->Type, typeUses);
      return WalkControl::kContinue;
    }
    // Loaded names are not entered as definitions, so they are not reported here. The file node
    // just lets the walk go on to its statements.
    if (Is<syntax::LoadStmt>(x) || Is<syntax::File>(x))
      return WalkControl::kContinue;
    // For an `if` or a `for` this covers just the condition, or the loop variables and the
    // sequence. The walk reaches the statements inside separately, and they belong to the same
    // scope.
    StmtIdents ids = extractIdentsFromStmt(x);
    used.insert(ids.used.begin(), ids.used.end());
    for (auto& [id, flag] : ids.defined)
      variables.add(id->Name, id, flag);
    return WalkControl::kContinue;
  });
  // An annotation name that matches no type of this scope is passed on as an ordinary use. For
  // `def f(x: T)` with `T` defined at the top level, the `T` leaves f through `outerUses` and
  // marks the file's type as used.
  for (std::string_view n : typeUses) {
    if (types.has(n))
      used.insert(n);
    else if (wantOuter)
      result.outerUses.insert(n);
  }
  if (wantOuter) {
    for (std::string_view n : used) {
      if (!variables.has(n) && !functions.has(n) && !types.has(n))
        result.outerUses.insert(n);
    }
  }
  // Top-level names of these files can be loaded by other files, so a public one without a local
  // use may still be needed. Only names with a leading underscore are reported there; in other
  // file types, and inside functions, public names are reported as well.
  const bool exportedScope = Is<syntax::File>(root) && (file->Type == syntax::FileTypeTvl ||
                                                        file->Type == syntax::FileTypeDefault);
  auto reportUnused = [&](const Entries& entries, std::string_view word) {
    for (const Entry& e : entries.list()) {
      if (used.count(e.name) != 0 || e.suppressed || e.name == "_")
        continue;
      if (exportedScope && !startsWithUnderscore(e.name))
        continue;
      result.findings.push_back(FindingOver(
          e.node, std::string(word) + " " + QuotedName(e.name) + " is unused. Please remove it."));
    }
  };
  // Findings come grouped by sort, after those of the nested scopes, and not in the order of the
  // file.
  reportUnused(types, "Type");
  reportUnused(variables, "Variable");
  reportUnused(functions, "Function");
  return result;
}

// ---- redefined-variable ----

enum class Defined { kDeclaredOnly, kVariable, kType };

}  // namespace

std::vector<LinterFinding> unreachableWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  // unreachableList does not enter a def nested in a body, so such a def is covered only if
  // AllDefinitions yields it.
  for (syntax::DefStmt* d : AllDefinitions(ctx))
    unreachableList(d->Function.Body, out);
  return out;
}

std::vector<LinterFinding> noEffectWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  auto checkList = [&](Slice<Expr*>& list, bool topLevel, bool functionBody) {
    // Stays true over leading comments and falls at the first other statement. Of two strings at
    // the start of a function the first passes as the docstring and the second is reported. In a
    // loop or a branch both flags are false, so a string is reported even in first place.
    bool docstringPosition = true;
    for (Expr* s : list) {
      if (s == nullptr || Is<syntax::CommentBlock>(s))
        continue;
      if (docstringPosition && Is<syntax::StringExpr>(s) && (topLevel || functionBody)) {
        docstringPosition = false;
        continue;
      }
      docstringPosition = false;
      // The listed kinds do something by themselves, and `continue` there moves on to the next
      // statement of the list. The `break` leaves just the switch, so that something like `x` or
      // `1 + 2` reaches the reports below.
      switch (s->kind) {
        case Kind::ReturnStmt:
        case Kind::ForStmt:
        case Kind::IfStmt:
        case Kind::AssignExpr:
        case Kind::TypeAliasStmt:
        case Kind::CallExpr:
        case Kind::BranchStmt:
        case Kind::DefStmt:
        case Kind::TypedIdent:
        case Kind::LoadStmt:
          continue;
        default:
          break;
      }
      if (auto* c = As<syntax::Comprehension>(s)) {
        // At the top level a comprehension without curly braces is accepted; one in braces, or any
        // inside a function, is reported.
        if (topLevel && !c->Curly)
          continue;
        out.push_back(FindingOver(
            s, "Expression result is not used. Use a for-loop instead of a list comprehension."));
        continue;
      }
      std::string message = "Expression result is not used.";
      if (Is<syntax::StringExpr>(s)) {
        message +=
            " Docstrings should be the first statements of a file or a function (they may "
            "follow comment lines).";
      }
      out.push_back(FindingOver(s, std::move(message)));
    }
  };
  std::vector<Expr*> stack;
  // The walk finds the nodes that own statement lists, and checkList looks at the direct members
  // of one list, so nested statements are handled when their own owner is visited.
  syntax::walkStatements(f, stack, [&](Expr* x, syntax::Stack) {
    if (auto* file = As<syntax::File>(x))
      checkList(file->Stmt, true, false);
    else if (auto* d = As<syntax::DefStmt>(x))
      checkList(d->Function.Body, false, true);
    else if (auto* loop = As<syntax::ForStmt>(x))
      checkList(loop->Body, false, false);
    else if (auto* i = As<syntax::IfStmt>(x)) {
      checkList(i->True, false, false);
      checkList(i->False, false, false);
    }
    return WalkControl::kContinue;
  });
  return out;
}

std::vector<LinterFinding> returnValueWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  for (syntax::DefStmt* d : AllDefinitions(ctx)) {
    // A function that returns no value anywhere is consistent and is skipped. bodyStatements does
    // not enter nested defs, so a value returned by an inner function does not count for the outer
    // one.
    bool returnsValue = false;
    bodyStatements(d, [&](Expr* s) {
      if (auto* r = As<syntax::ReturnStmt>(s); r != nullptr && r->Result != nullptr)
        returnsValue = true;
    });
    if (!returnsValue)
      continue;
    const std::string message =
        "Some but not all execution paths of " + QuotedName(d->Name) + " return a value.";
    // Bare returns are reported during the call itself; the finding on the definition is added
    // when the end can be reached. `def f(x)` with just `if x: return 1` gives that one finding.
    if (!alwaysReturns(d->Function.Body, message, out)) {
      out.push_back(FindingOver(
          d, message + "\nThe function may terminate by an implicit return in the end."));
    }
  }
  return out;
}

std::vector<LinterFinding> uninitializedWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  for (syntax::DefStmt* d : AllDefinitions(ctx)) {
    // Any name assigned in the body is local to the function, wherever the assignment stands, so
    // the whole body is collected before the analysis starts.
    NameSet locals;
    bodyStatements(d, [&](Expr* s) {
      if (auto* a = As<syntax::AssignExpr>(s)) {
        for (Ident* id : CollectLValues(a->LHS))
          locals.insert(id->Name);
      } else if (auto* loop = As<syntax::ForStmt>(s)) {
        for (Ident* id : CollectLValues(loop->Vars))
          locals.insert(id->Name);
      } else if (auto* t = As<syntax::TypedIdent>(s)) {
        // A bare `x: int` makes the name local without giving it a value, so a read before the
        // first assignment is reported.
        if (auto* id = As<Ident>(t->Ident))
          locals.insert(id->Name);
      }
    });
    // Parameters have a value on entry, so they are taken out even when the body assigns them
    // again.
    for (Expr* p : d->Function.Params) {
      if (Ident* id = paramIdent(p))
        locals.erase(id->Name);
    }
    Uninitialized(locals, out).analyse(d->Function.Body, NameSet{});
  }
  return out;
}

std::vector<LinterFinding> unusedVariableWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  // Only a name some statement defines can be unused: a file whose statements define nothing
  // (most build files: calls only) has nothing to report.
  bool defines = false;
  std::vector<Expr*> stack;
  syntax::walkStatements(f, stack, [&](Expr* x, syntax::Stack) {
    // Once a definition is found the flag stays set, and the walk descends no further.
    defines = defines || Is<syntax::ForStmt>(x) || Is<syntax::AssignExpr>(x) ||
              Is<syntax::TypedIdent>(x) || Is<syntax::DefStmt>(x) || Is<syntax::TypeAliasStmt>(x);
    return defines ? WalkControl::kStopTraversal : WalkControl::kContinue;
  });
  if (!defines)
    return {};
  // The file's scope has nothing around it, so unresolved names need not be collected.
  return analyseScope(f, f, false).findings;
}

std::vector<LinterFinding> redefinedVariableWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  // Maps a top-level name to how it was defined so far. Bare declarations have a state of their
  // own because one assignment after them is no redefinition.
  std::unordered_map<std::string_view, Defined> known;
  auto isList = [&](Expr* e) {
    if (auto* t = As<syntax::TypedIdent>(e))
      e = t->Ident;
    return ctx.TypeOf(e) == Type::List;
  };
  // Just the direct statements of the file are read; assignments inside a top-level `if` or `for`
  // are not seen.
  for (Expr* s : f->Stmt) {
    if (auto* t = As<syntax::TypedIdent>(s)) {
      if (auto* id = As<Ident>(t->Ident))
        known.try_emplace(id->Name, Defined::kDeclaredOnly);
    } else if (auto* alias = As<syntax::TypeAliasStmt>(s)) {
      auto* id = As<Ident>(alias->Name);
      if (id == nullptr)
        continue;
      auto it = known.find(id->Name);
      if (it != known.end()) {
        std::string message = "Type " + QuotedName(id->Name) + " has already been defined";
        // A bare declaration counts as a variable here, so `T: int` followed by a type alias `T`
        // is reported.
        if (it->second != Defined::kType)
          message += " as a variable";
        message += ". Redefining a type is incompatible with static type checking.";
        out.push_back(FindingOver(alias->Name, std::move(message)));
      } else {
        known.emplace(id->Name, Defined::kType);
      }
    } else if (auto* a = As<syntax::AssignExpr>(s)) {
      Ident* id = As<Ident>(a->LHS);
      if (auto* t = As<syntax::TypedIdent>(a->LHS))
        id = As<Ident>(t->Ident);
      // Targets other than a single name, such as `a, b` or `d[k]`, are skipped and not recorded.
      if (id == nullptr)
        continue;
      auto it = known.find(id->Name);
      if (it != known.end() && it->second != Defined::kDeclaredOnly) {
        // Growing a list is allowed: `x = [1]` and then `x += [2]` gives nothing, and it is enough
        // for one of the two sides to be known as a list. `x = x + [2]` is reported, since its
        // operator is a plain assignment, and a name defined as a type gets no such exception.
        const bool listGrowth =
            a->Op == "+=" && it->second == Defined::kVariable && (isList(a->LHS) || isList(a->RHS));
        if (!listGrowth) {
          std::string message = "Variable " + QuotedName(id->Name) + " has already been defined";
          if (it->second == Defined::kType) {
            message += " as a type. Redefining a type is incompatible with static type checking.";
          } else {
            message +=
                ". Redefining a global value is discouraged and will be forbidden in the future. "
                "Consider using a new variable instead.";
          }
          out.push_back(FindingOver(a->LHS, std::move(message)));
          // The entry is left as it was, so a name first defined as a type is still called a type
          // at the next assignment.
          continue;
        }
      }
      known[id->Name] = Defined::kVariable;
    }
  }
  return out;
}

}  // namespace quendel::warn
