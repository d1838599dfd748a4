// The scope environment of the linter's checks: which names are defined at each node of a file,
// and by what (a load, a top-level variable or definition, a parameter, a local variable, a type
// parameter). A name the environment does not know is not defined in the file: it is a built-in
// or a symbol that is global in the language.
//
// The model. An Environment is a stack of blocks, the file's global block first. Walking a node
// declares what the node makes visible to its children: a File declares all its globals up front,
// a definition opens a block for its type parameters and one for its body (parameters, then
// every local variable of the body, wherever it is assigned), a type alias opens one for its type
// parameters and a comprehension one for its loop variables. So a use finds its name even when
// the binding comes later in the text; checks that care about order track it themselves. The
// environment is restored when the walk leaves the node. WalkOnceWithEnvironment does this for
// one level, like syntax::WalkOnce; WalkWithEnvironment walks a whole tree with an explicit stack,
// so long operator and suffix chains cost no call stack.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "syntax/syntax.h"
#include "syntax/walk.h"
#include "warn/nodes.h"

namespace quendel::warn {

// What kind of thing a declared name is.
enum ValueKind : int32_t {
  KindNone = 0,       // never produced by the environment
  KindLoaded = 1,     // a local name bound by a load statement
  KindGlobal = 2,     // a top-level variable or typed declaration, a type alias
  KindDef = 3,        // a top-level function definition
  KindParam = 4,      // a parameter of the function being walked
  KindLocal = 5,      // a variable assigned or a loop variable inside a function, or a
                      // comprehension's loop variable
  KindTypeParam = 6,  // a type parameter of a definition or a type alias
};

// One declaration. ID numbers the declarations of one environment from 0 in declaration order.
struct NameInfo {
  int ID = 0;
  std::string_view Name;
  ValueKind Kind = KindNone;
  syntax::Expr* Definition = nullptr;  // the node that declares the name
};

// The names declared at one level. Declaring a name again replaces its entry.
using Block = std::unordered_map<std::string_view, NameInfo>;

struct Environment {
  std::vector<Block> Blocks;            // innermost last; the first is the global block
  syntax::DefStmt* Function = nullptr;  // the definition whose body is being walked
  int nextID = 0;                       // the ID the next declaration gets
  std::vector<syntax::Expr*> Stack;     // from the walk's root down to the node being walked

  // Returns the entry of name in the innermost block that holds it; nullopt when none does.
  std::optional<NameInfo> Get(std::string_view name) const;

  // Returns the innermost block.
  Block& currentBlock() { return Blocks.back(); }
  // Declares name in the current block with the next ID, replacing an entry of the same name.
  void declare(std::string_view name, ValueKind kind, syntax::Expr* definition);
  // Appends an empty block.
  void enterBlock() { Blocks.emplace_back(); }
  // Removes the innermost block; ends the process with "no block to close" when there is none.
  void exitBlock();
};

// Returns an environment with one empty block, no function, nextID 0 and an empty stack.
Environment NewEnvironment();

// Returns the identifiers an assignment target binds, in order: an identifier, the identifier of
// a typed identifier, and those of the elements of a tuple or list target, at any depth. Other
// targets (an index, a dot expression, a parenthesised target) bind nothing.
std::vector<syntax::Ident*> CollectLValues(syntax::Expr* target);

// Whether entering a node of kind k can declare names: a file, a definition, a type alias and a
// comprehension.
inline bool OpensScope(syntax::Kind k) {
  return k == syntax::Kind::File || k == syntax::Kind::DefStmt ||
         k == syntax::Kind::TypeAliasStmt || k == syntax::Kind::Comprehension;
}

// Calls f(name) for every declaration that entering node makes for its children, in order (a
// name declared twice comes twice): exactly the names a walk with the environment adds on
// entering node. A name is visible at a node when some node enclosing it declares it.
void ForEachDeclaredName(syntax::Expr* node, const std::function<void(std::string_view)>& f);

using EnvironmentCallback = std::function<void(syntax::Expr*& slot, Environment& env)>;

// Pushes node onto env.Stack, declares what node makes visible to its children, calls f once
// for each direct child slot in the order of syntax::WalkOnce, then restores env. Does not
// descend further: f calls it again on the child to do so (before its own work for post-order,
// after it for pre-order). Leaving a definition sets env.Function to null, also inside an
// enclosing definition. Such recursion costs call stack per level, and operator and suffix chains
// run thousands of levels deep: walk whole files with WalkWithEnvironment.
void WalkOnceWithEnvironment(syntax::Expr* node, Environment& env, const EnvironmentCallback& f);

// Called before a node's children; kStopTraversal skips them.
using PreVisit = std::function<syntax::WalkControl(syntax::Expr*& slot, Environment& env)>;
// Called after a node's children (or right after pre when pre skipped them).
using PostVisit = std::function<void(syntax::Expr* node, Environment& env)>;

// Walks the tree under root depth-first, with env updated exactly as nested calls of
// WalkOnceWithEnvironment would: pre and post (either may be null) see env as the node's parent
// left it, with env.Stack ending at the parent. pre may replace the node in its slot; the walk
// then descends into the replacement, and a null replacement skips the node. Uses an explicit
// stack and time linear in the size of the tree.
void WalkWithEnvironment(syntax::Expr*& root, Environment& env, const PreVisit& pre,
                         const PostVisit& post = nullptr);

// The same walk of a whole file for visits that only look: pre (before a node's children) and
// post (after them) see every node and env exactly as WalkWithEnvironment gives them, but can
// neither replace a node nor skip its children. Either may be null. Reads nodes, a record of the
// file's nodes (nodes.h), when given, which costs far less than walking the tree.
void VisitWithEnvironment(syntax::File* f, Environment& env, const PostVisit& pre,
                          const PostVisit& post, const NodeIndex* nodes = nullptr);

}  // namespace quendel::warn
