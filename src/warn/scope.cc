// The scope environment: declaring the names a node makes visible (enterNode), restoring the
// environment when the walk leaves it (exitNode), and the two walks built on them. The one-level
// walk brackets syntax::WalkOnce with the two; the whole-tree walk rides on syntax::WalkPointers,
// whose explicit stack already handles trees of any shape, and notices that a node has been left
// when the next node visited lies outside it (or when the walk ends).
#include "warn/scope.h"

#include <limits>

#include "base/check.h"
#include "syntax/rule.h"
#include "warn/nodes.h"

namespace quendel::warn {
namespace {

using syntax::Expr;
using syntax::Ident;
using syntax::Kind;

// Variables assigned at the top level are globals; inside a definition they are locals.
template <typename Env>
ValueKind variableKind(const Env& env) {
  return env.Function != nullptr ? KindLocal : KindGlobal;
}

template <typename Env>
void declareAll(Env& env, Expr* target, ValueKind kind, Expr* definition) {
  for (Ident* id : CollectLValues(target))
    env.declare(id->Name, kind, definition);
}

// Declares the names a statement list binds at the top level, in statement order.
template <typename Env>
void declareGlobals(Env& env, std::span<Expr* const> stmts) {
  for (Expr* stmt : stmts) {
    if (stmt == nullptr)
      continue;
    switch (stmt->kind) {
      case Kind::LoadStmt:
        for (Ident* to : static_cast<syntax::LoadStmt*>(stmt)->To) {
          if (to != nullptr)
            env.declare(to->Name, KindLoaded, to);
        }
        break;
      case Kind::DefStmt:
        env.declare(static_cast<syntax::DefStmt*>(stmt)->Name, KindDef, stmt);
        break;
      case Kind::TypeAliasStmt:
        if (auto name = static_cast<syntax::TypeAliasStmt*>(stmt)->GetIdent(); name.ok())
          env.declare(name.value()->Name, KindGlobal, stmt);
        break;
      case Kind::TypedIdent:
        if (auto name = static_cast<syntax::TypedIdent*>(stmt)->GetIdent(); name.ok())
          env.declare(name.value()->Name, variableKind(env), stmt);
        break;
      case Kind::AssignExpr:
        declareAll(env, static_cast<syntax::AssignExpr*>(stmt)->LHS, variableKind(env), stmt);
        break;
      default:
        break;
    }
  }
}

// Declares the parameters of d in order; a parameter without a name (the bare "*") declares
// the empty name.
template <typename Env>
void declareParams(Env& env, syntax::DefStmt* d) {
  for (Expr* param : d->Function.Params) {
    if (param == nullptr)
      continue;
    Ident* id = syntax::GetParamIdent(param).first;
    env.declare(id != nullptr ? id->Name : std::string_view(), KindParam, param);
  }
}

// Declares every variable a function body assigns, in statement order, looking into the
// branches of if statements and the bodies of loops but not into nested definitions. Blocks may
// nest deeply, so the statement lists still to finish wait on an explicit stack.
template <typename Env>
void declareLocalVariables(Env& env, std::span<Expr* const> body) {
  struct Pending {
    std::span<Expr* const> stmts;
    size_t next = 0;
  };
  std::vector<Pending> pending{{body}};
  while (!pending.empty()) {
    Pending& top = pending.back();
    if (top.next == top.stmts.size()) {
      pending.pop_back();
      continue;
    }
    Expr* stmt = top.stmts[top.next++];
    if (stmt == nullptr)
      continue;
    switch (stmt->kind) {
      case Kind::AssignExpr:
        declareAll(env, static_cast<syntax::AssignExpr*>(stmt)->LHS, variableKind(env), stmt);
        break;
      case Kind::TypedIdent:
        if (auto name = static_cast<syntax::TypedIdent*>(stmt)->GetIdent(); name.ok())
          env.declare(name.value()->Name, variableKind(env), stmt);
        break;
      case Kind::IfStmt: {
        // The true branch is finished before the false one: it goes on the stack last.
        auto* s = static_cast<syntax::IfStmt*>(stmt);
        pending.push_back({s->False});
        pending.push_back({s->True});
        break;
      }
      case Kind::ForStmt: {
        auto* f = static_cast<syntax::ForStmt*>(stmt);
        declareAll(env, f->Vars, KindLocal, stmt);
        pending.push_back({f->Body});
        break;
      }
      default:
        break;
    }
  }
}

// Declares type parameters in a block of their own; returns the number of blocks entered.
template <typename Env>
int declareTypeParams(Env& env, Expr* typeParams, Expr* definition) {
  if (typeParams == nullptr)
    return 0;
  env.enterBlock();
  declareAll(env, typeParams, KindTypeParam, definition);
  return 1;
}

// Pushes node onto the stack and declares what it makes visible to its children; returns the
// number of blocks it entered, which exitNode closes.
template <typename Env>
int enterNode(Env& env, Expr* node) {
  env.Stack.push_back(node);
  switch (node->kind) {
    case Kind::File:
      declareGlobals(env, static_cast<syntax::File*>(node)->Stmt);
      return 0;
    case Kind::DefStmt: {
      auto* d = static_cast<syntax::DefStmt*>(node);
      int blocks = declareTypeParams(env, d->TypeParams, d);
      env.enterBlock();
      env.Function = d;
      declareParams(env, d);
      declareLocalVariables(env, d->Function.Body);
      return blocks + 1;
    }
    case Kind::TypeAliasStmt: {
      auto* t = static_cast<syntax::TypeAliasStmt*>(node);
      return declareTypeParams(env, t->TypeParams, t);
    }
    case Kind::Comprehension: {
      auto* c = static_cast<syntax::Comprehension*>(node);
      env.enterBlock();
      for (Expr* clause : c->Clauses) {
        if (auto* f = syntax::As<syntax::ForClause>(clause))
          declareAll(env, f->Vars, KindLocal, c);
      }
      return 1;
    }
    default:
      return 0;
  }
}

void exitNode(Environment& env, Expr* node, int blocks) {
  if (node->kind == Kind::DefStmt)
    env.Function = nullptr;
  for (; blocks > 0; blocks--)
    env.exitBlock();
  env.Stack.pop_back();
}

}  // namespace

std::optional<NameInfo> Environment::Get(std::string_view name) const {
  for (auto b = Blocks.rbegin(); b != Blocks.rend(); ++b) {
    if (auto it = b->find(name); it != b->end())
      return it->second;
  }
  return std::nullopt;
}

void Environment::declare(std::string_view name, ValueKind kind, syntax::Expr* definition) {
  currentBlock().insert_or_assign(
      name, NameInfo{.ID = nextID, .Name = name, .Kind = kind, .Definition = definition});
  nextID++;
}

void Environment::exitBlock() {
  if (Blocks.empty())
    Fatal("no block to close");
  Blocks.pop_back();
}

Environment NewEnvironment() {
  Environment env;
  env.enterBlock();
  return env;
}

std::vector<Ident*> CollectLValues(Expr* target) {
  std::vector<Ident*> out;
  // Targets nest (a, (b, [c, d])); pending holds what is still to look at, next on top.
  std::vector<Expr*> pending{target};
  auto pushReversed = [&](std::span<Expr* const> items) {
    for (size_t i = items.size(); i > 0; i--)
      pending.push_back(items[i - 1]);
  };
  while (!pending.empty()) {
    Expr* e = pending.back();
    pending.pop_back();
    if (e == nullptr)
      continue;
    switch (e->kind) {
      case Kind::Ident:
        out.push_back(static_cast<Ident*>(e));
        break;
      case Kind::TypedIdent:
        pending.push_back(static_cast<syntax::TypedIdent*>(e)->Ident);
        break;
      case Kind::TupleExpr:
        pushReversed(static_cast<syntax::TupleExpr*>(e)->List);
        break;
      case Kind::ListExpr:
        pushReversed(static_cast<syntax::ListExpr*>(e)->List);
        break;
      default:
        break;
    }
  }
  return out;
}

namespace {

// What enterNode needs of an environment, telling each declaration to a callback instead of
// keeping it.
struct DeclarationLister {
  const std::function<void(std::string_view)>& tell;
  syntax::DefStmt* Function = nullptr;
  std::vector<Expr*> Stack;
  void declare(std::string_view name, ValueKind, Expr*) { tell(name); }
  void enterBlock() {}
};

}  // namespace

void ForEachDeclaredName(Expr* node, const std::function<void(std::string_view)>& f) {
  if (node == nullptr || !OpensScope(node->kind))
    return;
  DeclarationLister lister{.tell = f, .Function = nullptr, .Stack = {}};
  enterNode(lister, node);
}

void WalkOnceWithEnvironment(Expr* node, Environment& env, const EnvironmentCallback& f) {
  if (node == nullptr)
    return;
  int blocks = enterNode(env, node);
  syntax::WalkOnce(node, [&](Expr*& slot) { f(slot, env); });
  exitNode(env, node, blocks);
}

namespace {

// The nodes a whole-tree walk has entered and not yet left, outermost first, in step with the
// enclosing nodes of the walk: the nodes the next visit is not inside are left (post-order)
// before it is visited.
class EnteredNodes {
 public:
  EnteredNodes(Environment& env, const PostVisit& post) : env_(env), post_(post) {}
  void Enter(Expr* node) { entered_.push_back({node, enterNode(env_, node)}); }
  // Leaves all but the outermost depth nodes, the innermost first, calling post after each.
  void LeaveTo(size_t depth) {
    while (entered_.size() > depth) {
      Entered e = entered_.back();
      entered_.pop_back();
      exitNode(env_, e.node, e.blocks);
      if (post_)
        post_(e.node, env_);
    }
  }

 private:
  struct Entered {
    Expr* node;
    int blocks;
  };
  Environment& env_;
  const PostVisit& post_;
  std::vector<Entered> entered_;
};

}  // namespace

void WalkWithEnvironment(Expr*& root, Environment& env, const PreVisit& pre,
                         const PostVisit& post) {
  EnteredNodes entered(env, post);
  // While pre has stopped at a node, its descendants (visited deeper than it) are passed over.
  constexpr size_t kNotSkipping = std::numeric_limits<size_t>::max();
  size_t skipDeeperThan = kNotSkipping;
  syntax::WalkPointers(root, [&](Expr*& slot, syntax::Stack stack) {
    if (stack.size() > skipDeeperThan)
      return;
    skipDeeperThan = kNotSkipping;
    entered.LeaveTo(stack.size());
    if (pre && pre(slot, env) == syntax::WalkControl::kStopTraversal) {
      skipDeeperThan = stack.size();
      if (post && slot != nullptr)
        post(slot, env);
      return;
    }
    if (slot != nullptr)
      entered.Enter(slot);
  });
  entered.LeaveTo(0);
}

void VisitWithEnvironment(syntax::File* f, Environment& env, const PostVisit& pre,
                          const PostVisit& post, const NodeIndex* nodes) {
  if (nodes == nullptr) {
    Expr* root = f;
    WalkWithEnvironment(
        root, env,
        [&](Expr*& slot, Environment& e) {
          if (pre)
            pre(slot, e);
          return syntax::WalkControl::kContinue;
        },
        post);
    return;
  }
  // The record lists the nodes in the order of the walk with their depths: the nodes entered and
  // not yet left are exactly the ones above the next node's depth.
  EnteredNodes entered(env, post);
  for (const NodeIndex::Entry& e : nodes->All()) {
    entered.LeaveTo(e.Depth);
    if (pre)
      pre(e.Node, env);
    entered.Enter(e.Node);
  }
  entered.LeaveTo(0);
}

}  // namespace quendel::warn
