// Tests of the shared record of a file's nodes: it must give exactly what walking the tree gives
// (nodes, order, enclosing nodes, per kind), notice when the tree changed under it, and the
// environment walk over it must see what the walk over the tree sees.
#include "warn/nodes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/parse.h"
#include "warn/check_table_test.h"
#include "warn/scope.h"
#include "warn/types.h"
#include "warn/warn.h"

namespace quendel::warn {
namespace {

using testcases::parse;

using syntax::Expr;

// A chain of operators and suffixes longer than a recursive walk would like.
std::string longChain() {
  std::string s = "z = a";
  for (int i = 0; i < 500; i++)
    s += " + a.b(c)[0]";
  return s + "\n";
}

// Sources with every way a node holds children: statement bodies, argument lists, dictionary
// entries and comprehension clauses (handed through temporary slots), load symbols, type
// parameters, long chains.
const std::vector<std::string> kSources = {
    "",
    "x = 1\n",
    "load(\":a.tvl\", \"b\", c = \"d\")\n"
    "def f(a, *, b: int = 2, **kw) -> str:\n"
    "    \"\"\"Doc.\"\"\"\n"
    "    for i in a:\n"
    "        if i:\n"
    "            return {k: v for k, v in kw.items() if k}\n"
    "        else:\n"
    "            pass\n"
    "    return [x + 1 for x in b][0:2:1]\n",
    "cc_library(\n    name = \"a\",  # c\n    deps = [\":b\"] + select({\"//c\": [\":d\"]}),\n)\n",
    "y = lambda a: (a, -a, not a) if a else {1, 2}\ntype T[U] = list[U]\n",
    longChain(),
};

struct Visit {
  Expr* node;
  std::vector<Expr*> stack;
  friend bool operator==(const Visit&, const Visit&) = default;
};

std::vector<Visit> walked(Expr* root) {
  std::vector<Visit> out;
  syntax::Walk(root, [&](Expr* x, syntax::Stack stack) {
    out.push_back({x, std::vector<Expr*>(stack.begin(), stack.end())});
  });
  return out;
}

TEST(NodeIndexTest, RecordGivesWhatTheWalkGives) {
  for (const std::string& src : kSources) {
    SCOPED_TRACE(src);
    syntax::Tree tree = parse("x.tvl", src);
    ASSERT_TRUE(tree);
    const std::vector<Visit> want = walked(tree.get());
    ASSERT_FALSE(want.empty());
    NodeIndex index(tree.get());
    std::vector<Visit> got;
    index.Walk([&](Expr* x, syntax::Stack stack) {
      got.push_back({x, std::vector<Expr*>(stack.begin(), stack.end())});
    });
    EXPECT_EQ(got, want);
    // The nodes with comments are listed apart.
    std::vector<Expr*> commented;
    for (const Visit& v : want) {
      if (!v.node->Comments.empty())
        commented.push_back(v.node);
    }
    EXPECT_EQ(std::vector<Expr*>(index.Commented().begin(), index.Commented().end()), commented);
    // Each entry's parent links give its enclosing nodes.
    std::vector<Expr*> stack;
    for (size_t i = 0; i < want.size(); i++) {
      index.StackOf(i, stack);
      EXPECT_EQ(stack, want[i].stack) << i;
    }
    for (size_t k = 0; k < kKindCount; ++k) {
      const auto kind = static_cast<syntax::Kind>(k);
      std::vector<Expr*> ofKind;
      for (const Visit& v : want) {
        if (v.node->kind == kind)
          ofKind.push_back(v.node);
      }
      std::span<Expr* const> recorded = index.OfKind(kind);
      EXPECT_EQ(std::vector<Expr*>(recorded.begin(), recorded.end()), ofKind)
          << syntax::KindName(kind);
      // Each node of the kind is at its place in the whole record.
      std::span<const uint32_t> places = index.PlacesOfKind(kind);
      ASSERT_EQ(places.size(), recorded.size()) << syntax::KindName(kind);
      for (size_t i = 0; i < places.size(); i++) {
        ASSERT_LT(places[i], index.All().size());
        EXPECT_EQ(index.All()[places[i]].Node, recorded[i]) << syntax::KindName(kind);
        if (i > 0) {
          EXPECT_LT(places[i - 1], places[i]) << syntax::KindName(kind);
        }
      }
    }
    EXPECT_TRUE(index.Matches(tree.get()));
  }
}

TEST(NodeIndexTest, NodesOfSomeKindsComeInWalkOrder) {
  using syntax::Kind;
  size_t seen = 0;
  for (const std::string& src : kSources) {
    syntax::Tree tree = parse("x.tvl", src);
    ASSERT_TRUE(tree);
    NodeIndex index(tree.get());
    auto check = [&](std::initializer_list<Kind> kinds) {
      std::vector<Expr*> want;
      ForEachNode(index, [&](Expr* x) {
        if (std::find(kinds.begin(), kinds.end(), x->kind) != kinds.end())
          want.push_back(x);
      });
      std::vector<Expr*> got;
      ForEachOfKinds(index, kinds, [&](Expr* x) { got.push_back(x); });
      EXPECT_EQ(got, want) << src;
      seen += got.size();
    };
    check({Kind::BinaryExpr, Kind::AssignExpr});
    check({Kind::ForStmt, Kind::ForClause, Kind::CallExpr});
    check({Kind::DefStmt, Kind::Comprehension, Kind::TypeAliasStmt, Kind::Ident});
    check({Kind::CallExpr});
    check({Kind::EllipsisExpr});
  }
  EXPECT_GT(seen, 0u);
}

TEST(NodeIndexTest, ChangedTreeNoLongerMatches) {
  syntax::Tree tree = parse("x.tvl", "x = [1, 2]\ny = f(x)\n");
  ASSERT_TRUE(tree);
  syntax::File* f = tree.get();
  NodeIndex index(f);
  auto* list = syntax::As<syntax::ListExpr>(syntax::As<syntax::AssignExpr>(f->Stmt[0])->RHS);
  ASSERT_NE(list, nullptr);
  // A replaced leaf, a removed element, a dropped statement: each is noticed.
  Expr* first = list->List[0];
  list->List[0] = list->List[1];
  EXPECT_FALSE(index.Matches(f));
  list->List[0] = first;
  EXPECT_TRUE(index.Matches(f));
  list->List.erase(1);
  EXPECT_FALSE(index.Matches(f));
  NodeIndex shorter(f);
  f->Stmt.erase(1);
  EXPECT_FALSE(shorter.Matches(f));
}

// The context of a lint run records the nodes once, the helpers give over the record what they
// give over the tree, and after a fix the record is made again from the changed tree.
TEST(NodeIndexTest, ContextRecordsOnceUntilInvalidated) {
  syntax::Tree tree = parse("x.tvl", "x = f(1)\n");
  ASSERT_TRUE(tree);
  syntax::File* f = tree.get();
  CheckContext ctx(f, nullptr, LintModeReport);
  auto calls = [&](auto&& from) {
    std::vector<Expr*> out;
    ForEachOf<syntax::CallExpr>(from, [&](syntax::CallExpr* c) { out.push_back(c); });
    return out;
  };
  auto all = [&](auto&& from) {
    std::vector<Expr*> out;
    ForEachNode(from, [&](Expr* x) { out.push_back(x); });
    return out;
  };
  const std::vector<Expr*> callsBefore = calls(f);
  const std::vector<Expr*> allBefore = all(f);
  ASSERT_EQ(callsBefore.size(), 1u);
  const NodeIndex* first = &ctx.Nodes();
  EXPECT_EQ(&ctx.Nodes(), first);
  EXPECT_EQ(calls(ctx.Nodes()), callsBefore);
  EXPECT_EQ(all(ctx.Nodes()), allBefore);
  EXPECT_TRUE(AnyOf<syntax::CallExpr>(ctx.Nodes(), [](syntax::CallExpr*) { return true; }));
  std::vector<Visit> viaRecord;
  WalkFile(ctx.Nodes(), [&](Expr* x, syntax::Stack stack) {
    viaRecord.push_back({x, std::vector<Expr*>(stack.begin(), stack.end())});
  });
  EXPECT_EQ(viaRecord, walked(f));
  const TypeMap* types = &ctx.Types();
  EXPECT_EQ(&ctx.Types(), types);

  // After a fix the record is dropped and made again from the changed tree.
  auto* assign = syntax::As<syntax::AssignExpr>(f->Stmt[0]);
  assign->RHS = syntax::As<syntax::CallExpr>(assign->RHS)->List[0];
  ctx.Invalidate();
  EXPECT_TRUE(calls(ctx.Nodes()).empty());
  EXPECT_FALSE(AnyOf<syntax::CallExpr>(ctx.Nodes(), [](syntax::CallExpr*) { return true; }));
  EXPECT_EQ(all(ctx.Nodes()).size(), allBefore.size() - 2);  // the call and its callee are gone
  EXPECT_EQ(all(ctx.Nodes()), all(f));
  EXPECT_EQ(ctx.Types().Of(assign->RHS), Type::Int);
}

// Logs every visit of an environment walk with what the environment holds then.
struct EnvLog {
  std::vector<std::string> lines;
  void add(std::string_view what, Expr* node, const Environment& env) {
    std::string line = std::string(what) + " " + std::string(syntax::KindName(node->kind));
    if (auto* id = syntax::As<syntax::Ident>(node)) {
      std::optional<NameInfo> info = env.Get(id->Name);
      line += " " + std::string(id->Name) + "=" +
              (info ? std::to_string(info->ID) + "/" + std::to_string(info->Kind) : "-");
    }
    line += " blocks=" + std::to_string(env.Blocks.size()) +
            " stack=" + std::to_string(env.Stack.size()) +
            " fn=" + (env.Function ? std::string(env.Function->Name) : "-");
    lines.push_back(line);
  }
};

TEST(NodeIndexTest, EnvironmentVisitSeesWhatTheEnvironmentWalkSees) {
  for (const std::string& src : kSources) {
    SCOPED_TRACE(src);
    syntax::Tree tree = parse("x.tvl", src);
    ASSERT_TRUE(tree);
    syntax::File* f = tree.get();
    EnvLog want;
    {
      Environment env = NewEnvironment();
      Expr* root = f;
      WalkWithEnvironment(
          root, env,
          [&](Expr*& slot, Environment& e) {
            want.add("pre", slot, e);
            return syntax::WalkControl::kContinue;
          },
          [&](Expr* node, Environment& e) { want.add("post", node, e); });
    }
    ASSERT_FALSE(want.lines.empty());
    for (bool shared : {false, true}) {
      SCOPED_TRACE(shared ? "over the record" : "over the tree");
      std::optional<NodeIndex> record;
      if (shared)
        record.emplace(f);
      EnvLog got;
      Environment env = NewEnvironment();
      VisitWithEnvironment(
          f, env, [&](Expr* node, Environment& e) { got.add("pre", node, e); },
          [&](Expr* node, Environment& e) { got.add("post", node, e); },
          record ? &*record : nullptr);
      EXPECT_EQ(got.lines, want.lines);
      EXPECT_EQ(env.Blocks.size(), 1u);
      EXPECT_TRUE(env.Stack.empty());
    }
  }
}

TEST(TypeMapTest, RecordsReplacesAndGrows) {
  // Nodes of a real tree as keys: 700 statements give thousands of nodes, enough to make the
  // table grow several times.
  std::string src;
  for (int i = 0; i < 700; i++)
    src += "x" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  syntax::Tree tree = parse("x.tvl", src);
  ASSERT_TRUE(tree);
  std::vector<Expr*> nodes;
  syntax::Walk(tree.get(), [&](Expr* x, syntax::Stack) { nodes.push_back(x); });
  ASSERT_FALSE(nodes.empty());
  TypeMap types;
  EXPECT_EQ(types.Of(nodes[0]), Type::Unknown);
  EXPECT_EQ(types.Of(nullptr), Type::Unknown);
  EXPECT_FALSE(types.MayHold(Type::Int));
  for (size_t i = 0; i < nodes.size(); i++)
    types.Set(nodes[i], i % 2 == 0 ? Type::Int : Type::String);
  types.Set(nodes[1], Type::Unknown);  // not recorded: the earlier type stays
  types.Set(nodes[2], Type::Depset);   // replaces
  types.Set(nullptr, Type::Bool);      // ignored
  EXPECT_EQ(types.size(), nodes.size());
  for (size_t i = 3; i < nodes.size(); i++)
    ASSERT_EQ(types.Of(nodes[i]), i % 2 == 0 ? Type::Int : Type::String) << i;
  EXPECT_EQ(types.Of(nodes[1]), Type::String);
  EXPECT_EQ(types.Of(nodes[2]), Type::Depset);
  EXPECT_TRUE(types.MayHold(Type::Depset));
  EXPECT_FALSE(types.MayHold(Type::Bool));
  EXPECT_FALSE(types.MayHold(Type::Dict));
}

}  // namespace
}  // namespace quendel::warn
