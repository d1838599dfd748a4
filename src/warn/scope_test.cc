// Tests of the scope environment: what each identifier resolves to during a walk, the blocks at
// a given point, the order of visits and the stack, and walks over chains far longer than the
// call stack allows.
#include "warn/scope.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/parse.h"
#include "warn/check_table_test.h"

namespace quendel::warn {
namespace {

using testcases::parse;

using syntax::Expr;
using syntax::WalkControl;

// Turns a kind into the word used in the expected traces. The switch has no default, and the final
// return covers a value that matches no enumerator.
std::string kindName(ValueKind k) {
  switch (k) {
    case KindNone:
      return "None";
    case KindLoaded:
      return "Loaded";
    case KindGlobal:
      return "Global";
    case KindDef:
      return "Def";
    case KindParam:
      return "Param";
    case KindLocal:
      return "Local";
    case KindTypeParam:
      return "TypeParam";
  }
  return "?";
}

// Gives the start of a node's whole span, so a declaring node reports its first token: a loop
// variable declared by a for at 4:9 shows 4:9 even though the variable itself stands at 4:13.
std::string at(const Expr* e) {
  syntax::Position p = syntax::SpanStart(e);
  return std::to_string(p.Line) + ":" + std::to_string(p.LineRune);
}

// Identifiers show their own name and other nodes their kind, so a trace stays readable without
// positions. An identifier spelled like a kind name could not be told apart from such a node.
std::string label(const Expr* e) {
  if (auto* id = syntax::As<syntax::Ident>(e))
    return std::string(id->Name);
  return std::string(syntax::KindName(e->kind));
}

// "name@line:col Kind@line:col" (the position of the declaring node), or "name@line:col -" when
// the name is not declared; prefixed by "f: " while the body of the definition f is walked.
std::string resolve(const syntax::Ident* id, const Environment& env) {
  std::string s;
  // Function is already set while the header of a definition is walked, so parameters and their
  // defaults carry the prefix too, as in "f: z@1:14 Global@7:1".
  if (env.Function != nullptr)
    s = std::string(env.Function->Name) + ": ";
  s += std::string(id->Name) + "@" + at(id);
  std::optional<NameInfo> info = env.Get(id->Name);
  if (!info.has_value())
    return s + " -";
  // Reads Definition without a null check, so it relies on each declared entry naming its
  // declaring node.
  return s + " " + kindName(info->Kind) + "@" + at(info->Definition);
}

// Walks the way a check does with the one-level walk: the callback descends by calling it again.
void walkRecursively(Expr*& root, Environment& env, const PreVisit& pre, const PostVisit& post) {
  // The lambda captures the std::function it is stored in by reference, which is how it can pass
  // itself down for the next level. That holds because visit outlives the call made below.
  EnvironmentCallback visit = [&](Expr*& slot, Environment& e) {
    // A stop still runs post, at once and with the environment the parent left, which is what the
    // whole-tree walk does when pre skips the children.
    if (pre(slot, e) == WalkControl::kStopTraversal) {
      post(slot, e);
      return;
    }
    // slot refers to the parent's own pointer, so a node that pre deleted shows up as null here
    // and gets neither a descent nor a post call.
    if (slot == nullptr)
      return;
    // Descends into whatever pre left in the slot. By the time post runs, this call has restored
    // the environment, so post sees the same blocks and stack as pre did.
    WalkOnceWithEnvironment(slot, e, visit);
    post(slot, e);
  };
  visit(root, env);
}

// Compares a used environment with the shape NewEnvironment gives: one block, no function, empty
// stack. It checks how many blocks remain, not what the global block holds.
void expectRestored(const Environment& env) {
  EXPECT_EQ(env.Blocks.size(), 1u);
  EXPECT_TRUE(env.Stack.empty());
  EXPECT_EQ(env.Function, nullptr);
}

TEST(ScopeTest, IdentifiersResolveDuringWalk) {
  struct Case {
    std::string_view name;
    std::string_view src;
    std::vector<std::string> want;  // one entry per identifier, in walk order
  };
  // In the third case x is both a parameter and assigned in the body. Locals are declared after
  // parameters in the same block, so the assignment's entry replaces the parameter's and even the
  // parameter itself at 1:7 resolves to Local@2:5. In the nested-definition case the last q has no
  // prefix, because leaving inner cleared Function, yet it still resolves through outer's block.
  const std::vector<Case> cases = {
      {"load binds the local name only",
       "load(\":a.tvl\", b = \"c\")\nb(c)\n",
       {"c@1:21 -", "b@1:16 Loaded@1:16", "b@2:1 Loaded@1:16", "c@2:3 -"}},
      {"globals are known before their definition",
       "print(x, g)\na, (b, c) = f()\na[0] = 1\nx = a\ndef g():\n    pass\n",
       {"print@1:1 -", "x@1:7 Global@4:1", "g@1:10 Def@5:1", "a@2:1 Global@2:1", "b@2:5 Global@2:1",
        "c@2:8 Global@2:1", "f@2:13 -", "a@3:1 Global@2:1", "x@4:1 Global@4:1",
        "a@4:5 Global@2:1"}},
      {"parameters, defaults, star parameters, loop variables, augmented assignment",
       "def f(x, y = z, *args, **kw):\n"
       "    x = y\n"
       "    if args:\n"
       "        for i, j in kw:\n"
       "            t += i\n"
       "    return x, t, j, z\n"
       "z = 1\n",
       {"f: x@1:7 Local@2:5", "f: y@1:10 Param@1:10", "f: z@1:14 Global@7:1",
        "f: args@1:18 Param@1:17", "f: kw@1:26 Param@1:24", "f: x@2:5 Local@2:5",
        "f: y@2:9 Param@1:10", "f: args@3:8 Param@1:17", "f: i@4:13 Local@4:9",
        "f: j@4:16 Local@4:9", "f: kw@4:21 Param@1:24", "f: t@5:13 Local@5:13",
        "f: i@5:18 Local@4:9", "f: x@6:12 Local@2:5", "f: t@6:15 Local@5:13", "f: j@6:18 Local@4:9",
        "f: z@6:21 Global@7:1", "z@7:1 Global@7:1"}},
      {"type parameters, typed parameters and the bare star",
       "def f[T](a: T, *, b: T = a) -> T:\n    return b\n",
       {"f: T@1:7 TypeParam@1:1", "f: a@1:10 Param@1:10", "f: T@1:13 TypeParam@1:1",
        "f: b@1:19 Param@1:19", "f: T@1:22 TypeParam@1:1", "f: a@1:26 Param@1:10",
        "f: T@1:32 TypeParam@1:1", "f: b@2:12 Param@1:19"}},
      {"a local is known in the whole body, a global elsewhere",
       "n = 1\ndef f():\n    print(n)\n    n = 2\ndef g():\n    return n\n",
       {"n@1:1 Global@1:1", "f: print@3:5 -", "f: n@3:11 Local@4:5", "f: n@4:5 Local@4:5",
        "g: n@6:12 Global@1:1"}},
      {"comprehension variables are local to the comprehension",
       "y = [y for y in z if y]\nw = [k for k in y]\nk\n",
       {"y@1:1 Global@1:1", "y@1:6 Local@1:5", "y@1:12 Local@1:5", "z@1:17 -", "y@1:22 Local@1:5",
        "w@2:1 Global@2:1", "k@2:6 Local@2:5", "k@2:12 Local@2:5", "y@2:17 Global@1:1", "k@3:1 -"}},
      {"a nested definition sees the enclosing body; leaving it clears the function",
       "def outer(p):\n"
       "    q = 1\n"
       "    def inner(r):\n"
       "        return p, q, r\n"
       "    return q\n",
       {"outer: p@1:11 Param@1:11", "outer: q@2:5 Local@2:5", "inner: r@3:15 Param@3:15",
        "inner: p@4:16 Param@1:11", "inner: q@4:19 Local@2:5", "inner: r@4:22 Param@3:15",
        "q@5:12 Local@2:5"}},
      {"top-level loops and branches declare nothing; lambdas open no scope",
       "for q in r:\n    w = q\nif q:\n    v = 1\nf = lambda v: v + w\n",
       {"q@1:5 -", "r@1:10 -", "w@2:5 -", "q@2:9 -", "q@3:4 -", "v@4:5 -", "f@5:1 Global@5:1",
        "v@5:12 -", "v@5:15 -", "w@5:19 -"}},
  };
  // An empty table would make the loop pass without checking a thing.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    syntax::Tree tree = parse("x.tvl", c.src);
    ASSERT_TRUE(tree);
    Expr* root = tree.get();

    // The same trace from the whole-tree walk, before and after the children, and from the
    // one-level walk used recursively.
    std::vector<std::string> pre, post, recursive;
    Environment env = NewEnvironment();
    // One expected list serves both callbacks: an identifier has no identifiers below it, so its
    // pre and post calls come in the same relative order and see the same environment.
    WalkWithEnvironment(
        root, env,
        [&](Expr*& slot, Environment& e) {
          if (auto* id = syntax::As<syntax::Ident>(slot))
            pre.push_back(resolve(id, e));
          return WalkControl::kContinue;
        },
        [&](Expr* node, Environment& e) {
          if (auto* id = syntax::As<syntax::Ident>(node))
            post.push_back(resolve(id, e));
        });
    EXPECT_EQ(pre, c.want);
    EXPECT_EQ(post, c.want);
    expectRestored(env);

    // A second, fresh environment keeps declarations from the first walk out of the recursive one.
    Environment env2 = NewEnvironment();
    // walkRecursively calls post without testing it, so an empty lambda is passed here rather than
    // null.
    walkRecursively(
        root, env2,
        [&](Expr*& slot, Environment& e) {
          if (auto* id = syntax::As<syntax::Ident>(slot))
            recursive.push_back(resolve(id, e));
          return WalkControl::kContinue;
        },
        [](Expr*, Environment&) {});
    EXPECT_EQ(recursive, c.want);
    expectRestored(env2);
  }
}

// "[name:Kind#ID ...]" per block, outermost first, entries by ID.
std::string dumpBlocks(const Environment& env) {
  std::string out;
  for (const Block& b : env.Blocks) {
    // The map's iteration order is unspecified, so the entries are gathered as pointers and sorted
    // by ID to get a stable text. The pointers stay valid because the blocks are not changed
    // meanwhile.
    std::vector<const NameInfo*> entries;
    for (const auto& [name, info] : b)
      entries.push_back(&info);
    std::sort(entries.begin(), entries.end(),
              [](const NameInfo* x, const NameInfo* y) { return x->ID < y->ID; });
    if (!out.empty())
      out += " ";
    out += "[";
    for (size_t i = 0; i < entries.size(); i++) {
      // A bare star parameter is declared under an empty name and therefore prints as ":Param#3",
      // with nothing before the colon.
      out += (i > 0 ? " " : "") + std::string(entries[i]->Name) + ":" + kindName(entries[i]->Kind) +
             "#" + std::to_string(entries[i]->ID);
    }
    out += "]";
  }
  return out;
}

TEST(ScopeTest, BlocksWhereTheMarkerIsVisited) {
  struct Case {
    std::string_view src;  // uses the identifier "here" once
    std::string_view want;
  };
  // Gaps in the numbering reveal replaced entries. In the second case x = 5 takes ID 7 and x += 6
  // takes 8, so only x:Global#8 remains. In the third, parameter x takes 2 and the local x takes
  // 6, which leaves no #2. The z of the nested definition is absent since it belongs to that
  // definition's own body.
  const std::vector<Case> cases = {
      {"load(\":a.tvl\", b = \"c\", \"d\")\nhere\n", "[b:Loaded#0 d:Loaded#1]"},
      // Index, dot and parenthesised targets bind nothing; a later assignment replaces the
      // entry of the earlier one.
      {"a, (b, c) = f()\na[0] = 1\nx.y = 2\n(p) = 3\n[d, e] = g()\nt: int = 4\ns: str\n"
       "x = 5\nx += 6\ntype A = int\ndef h():\n    pass\nhere\n",
       "[a:Global#0 b:Global#1 c:Global#2 d:Global#3 e:Global#4 t:Global#5 s:Global#6 "
       "x:Global#8 A:Global#9 h:Def#10]"},
      {"def f[T](x, *, y = 1, **kw):\n"
       "    x = 2\n"
       "    here\n"
       "    for i, (j, k) in kw:\n"
       "        if i:\n"
       "            m = 1\n"
       "        else:\n"
       "            n: int\n"
       "    def g():\n"
       "        z = 1\n",
       "[f:Def#0] [T:TypeParam#1] [:Param#3 y:Param#4 kw:Param#5 x:Local#6 i:Local#7 "
       "j:Local#8 k:Local#9 m:Local#10 n:Local#11]"},
      {"[here for a, b in c if a for d in a]", "[] [a:Local#0 b:Local#1 d:Local#2]"},
      {"type A[K, V] = dict[K, here]", "[A:Global#0] [K:TypeParam#1 V:TypeParam#2]"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    syntax::Tree tree = parse("x.tvl", c.src);
    ASSERT_TRUE(tree);
    Expr* root = tree.get();
    std::vector<std::string> got;
    Environment env = NewEnvironment();
    // Leaves out post, which defaults to null.
    WalkWithEnvironment(root, env, [&](Expr*& slot, Environment& e) {
      if (auto* id = syntax::As<syntax::Ident>(slot); id != nullptr && id->Name == "here")
        got.push_back(dumpBlocks(e));
      return WalkControl::kContinue;
    });
    // Comparing whole lists also proves that the marker was visited exactly once; a source that
    // never reached it would give an empty list.
    EXPECT_EQ(got, std::vector<std::string>{std::string(c.want)});
    expectRestored(env);
  }
}

// Each entry holds the callback, the node's label, the number of blocks and the depth of the
// stack. "pre Comprehension 1 2" comes before the comprehension's block opens, while "pre y 2 3"
// sees that block and the stack File, AssignExpr, Comprehension. No "post w" follows "pre w", as a
// deleted node gets no post call.
TEST(ScopeTest, VisitOrderStackAndStop) {
  // The second comprehension is stopped at, and the identifier w is deleted from its slot.
  const std::vector<std::string> want = {
      "pre File 1 0",
      "pre AssignExpr 1 1",
      "pre x 1 2",
      "post x 1 2",
      "pre Comprehension 1 2",
      "pre y 2 3",
      "post y 2 3",
      "pre ForClause 2 3",
      "pre y 2 4",
      "post y 2 4",
      "pre z 2 4",
      "post z 2 4",
      "post ForClause 2 3",
      "post Comprehension 1 2",
      "post AssignExpr 1 1",
      "pre AssignExpr 1 1",
      "pre w 1 2",
      "pre Comprehension 1 2",
      "post Comprehension 1 2",
      "post AssignExpr 1 1",
      "post File 1 0",
  };
  for (bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "one-level walk" : "whole-tree walk");
    // Parsed anew for each kind of walk, because pre deletes a node from the tree.
    syntax::Tree tree = parse("x.tvl", "x = [y for y in z]\nw = [v for v in u]\n");
    ASSERT_TRUE(tree);
    Expr* root = tree.get();
    std::vector<std::string> got;
    std::vector<Expr*> parents;  // the enclosing nodes, kept by the test itself
    int comprehensions = 0;
    auto log = [&](std::string_view what, Expr* node, const Environment& e) {
      got.push_back(std::string(what) + " " + label(node) + " " + std::to_string(e.Blocks.size()) +
                    " " + std::to_string(e.Stack.size()));
      // Compares the nodes themselves, not just the depth that the log line shows.
      EXPECT_EQ(e.Stack, parents) << got.back();
    };
    PreVisit pre = [&](Expr*& slot, Environment& e) {
      log("pre", slot, e);
      // The type test comes first so that only comprehensions are counted. The stopped one is not
      // added to parents, since its children are never visited.
      if (syntax::Is<syntax::Comprehension>(slot) && ++comprehensions == 2)
        return WalkControl::kStopTraversal;
      if (label(slot) == "w") {
        // The node was logged before its slot is cleared. It must not enter parents either, as no
        // post call would come to take it out again.
        slot = nullptr;
        return WalkControl::kContinue;
      }
      parents.push_back(slot);
      return WalkControl::kContinue;
    };
    PostVisit post = [&](Expr* node, Environment& e) {
      // Pops before logging, because post sees a stack that ends at the node's parent. For the
      // stopped comprehension the test fails, as parents still ends at the assignment around it,
      // and nothing is popped.
      if (!parents.empty() && parents.back() == node)
        parents.pop_back();
      log("post", node, e);
    };
    Environment env = NewEnvironment();
    if (recursive)
      walkRecursively(root, env, pre, post);
    else
      WalkWithEnvironment(root, env, pre, post);
    EXPECT_EQ(got, want);
    expectRestored(env);
  }
}

TEST(ScopeTest, LongChainsWalkWithoutRecursion) {
  // Large enough that a walk using call stack for each link would go 20000 levels deep.
  constexpr int kOperands = 20000;
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
      out += s;
    return out;
  };
  struct Case {
    std::string name;
    std::string body;  // the expression returned by def f(a, b)
    int params;        // identifiers that must resolve to the parameters
    int nodes;         // nodes of the expression
  };
  // The operator chain has 20000 operands joined by 19999 operators, hence 39999 nodes. Each call
  // or index link adds two nodes, itself and the identifier b. An attribute link adds only one,
  // since the name after the dot is not an identifier node, so just the leading a resolves to a
  // parameter.
  const std::vector<Case> cases = {
      {"operator chain", "a" + repeat(" + a", kOperands - 1), kOperands, 2 * kOperands - 1},
      {"call chain", "a" + repeat("(b)", kOperands), kOperands + 1, 2 * kOperands + 1},
      {"attribute chain", "a" + repeat(".b", kOperands), 1, kOperands + 1},
      {"index chain", "a" + repeat("[b]", kOperands), kOperands + 1, 2 * kOperands + 1},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    syntax::Tree tree = parse("x.tvl", "def f(a, b):\n    return " + c.body + "\n");
    ASSERT_TRUE(tree);
    Expr* root = tree.get();
    int params = 0, pres = 0, posts = 0;
    size_t deepest = 0;
    Environment env = NewEnvironment();
    WalkWithEnvironment(
        root, env,
        [&](Expr*& slot, Environment& e) {
          pres++;
          deepest = std::max(deepest, e.Stack.size());
          if (auto* id = syntax::As<syntax::Ident>(slot)) {
            std::optional<NameInfo> info = e.Get(id->Name);
            // Adds 1 when the identifier resolves to a parameter and 0 otherwise; the has_value
            // test must come first, before info is dereferenced.
            params += info.has_value() && info->Kind == KindParam;
          }
          return WalkControl::kContinue;
        },
        [&](Expr*, Environment&) { posts++; });
    EXPECT_EQ(params, c.params + 2);  // and the two parameters themselves
    // The File, the definition, its parameters and the end markers of its header, the return.
    EXPECT_EQ(pres, 7 + c.nodes);
    // Nothing is stopped or deleted in this walk, so each pre call has its matching post call.
    EXPECT_EQ(posts, pres);
    // The chain's first operand sits one level below each link of the chain.
    EXPECT_GE(deepest, size_t{kOperands});
    expectRestored(env);
  }
}

TEST(ScopeDeathTest, ClosingMissingBlockEndsTheProcess) {
  Environment env = NewEnvironment();
  // Removes the global block, the only one a new environment has. The second call then finds none,
  // and it runs in a child process, so its end does not take the test down.
  env.exitBlock();
  EXPECT_DEATH(env.exitBlock(), "no block to close");
}

// The names ForEachDeclaredName tells for a node are those the environment holds inside it.
TEST(ForEachDeclaredNameTest, TellsWhatTheEnvironmentDeclaresInside) {
  // The last source has a File that declares no names, so it checks that both sets come out empty.
  const std::vector<std::string> sources = {
      "load(\":a.tvl\", \"x\", y = \"z\")\na, (b, [c]) = 1\nd: int = 2\ndef f(p, *q, r = 1, **s):\n"
      "    t = 1\n    if t:\n        u = 2\n    else:\n        for v, w in x:\n            pass\n"
      "    def g():\n        hidden = 1\n    return [k for k in t if k for m in k]\n",
      "type T[U] = list[U]\ndef h[V](a: V) -> V:\n    b = {k: v for k, v in a}\n",
      "f(x = 1)\n",
  };
  size_t scopes = 0;
  for (const std::string& src : sources) {
    SCOPED_TRACE(src);
    syntax::Tree t = parse("x.tvl", src);
    syntax::Walk(t.get(), [&](syntax::Expr* x, syntax::Stack) {
      if (!OpensScope(x->kind))
        return;
      // Sets, because a name declared twice is reported twice but held by a block only once.
      std::set<std::string_view> told;
      ForEachDeclaredName(x, [&](std::string_view n) { told.insert(n); });
      std::set<std::string_view> held;
      bool seen = false;
      // Starting fresh at each node leaves out what enclosing nodes declare, so held contains the
      // declarations of x alone.
      Environment env = NewEnvironment();
      WalkOnceWithEnvironment(x, env, [&](syntax::Expr*&, Environment& e) {
        // All of x's declarations are made before its first child is visited, so one look is
        // enough.
        if (seen)
          return;
        seen = true;
        // Gathers every block, since a definition puts its type parameters and its body's names in
        // separate ones.
        for (const Block& b : e.Blocks) {
          for (const auto& [name, info] : b)
            held.insert(name);
        }
      });
      // A failed assertion here returns from the lambda only, so the walk goes on to the next
      // node.
      ASSERT_TRUE(seen) << syntax::KindName(x->kind);
      EXPECT_EQ(told, held) << syntax::KindName(x->kind);
      scopes++;
    });
  }
  // Guards against a walk that finds too few scopes to compare. The sources hold nine: four in
  // each of the first two and the File of the third.
  EXPECT_GE(scopes, 8u);
  // Other kinds declare nothing.
  syntax::Tree t = parse("x.tvl", "x = 1\n");
  bool told = false;
  // The global x is declared by the File around the assignment, not by the assignment itself.
  ForEachDeclaredName(t->Stmt[0], [&](std::string_view) { told = true; });
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace quendel::warn
