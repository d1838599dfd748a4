// Tests of the load analysis: the names a file uses, and the loads CleanLoads finds with
// repeated, rebound or unused symbols.
#include "loads/loads.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer/print.h"
#include "reader/parse.h"

namespace quendel::loads {
namespace {

// A parse error is recorded as a non-fatal test failure and a new tree is returned in its place,
// so callers can use the result without checking it. Callers must keep the tree alive while they
// read names or cleanups, because these refer to nodes of the tree and its arena.
syntax::Tree parse(const std::string& file, const std::string& source) {
  auto tree = reader::Parse(file, source);
  EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error().Message());
  return tree.ok() ? std::move(tree).value() : syntax::NewTree();
}

TEST(UsedSymbolsTest, CountsUsesNotBindings) {
  struct Case {
    std::string source;
    std::vector<std::string> symbols;  // sorted
    std::vector<std::string> types;    // sorted
  };
  // In "f(name = v)" the identifier name is the LHS of an assignment, so it is a binding and is
  // not listed. In "a[i] = b" the LHS is the whole index expression, so a and i still count as
  // uses. In the type alias the first P is a type parameter, and the P in list[P] is what puts P
  // among the symbols. In the definition x counts through g(x), not through "x: P".
  const std::vector<Case> cases = {
      {"load(\":a.tvl\", \"a\", b = \"c\")\n", {}, {}},
      {"x = y\n", {"y"}, {}},
      {"f(name = v)\n", {"f", "v"}, {}},
      {"x: T = 1\n", {"T"}, {"T"}},
      {"type A[P] = list[P]\n", {"P", "list"}, {"P", "list"}},
      {"def f[P](x: P) -> R:\n    return g(x)\n", {"P", "R", "g", "x"}, {"P", "R"}},
      {"a[i] = b\n", {"a", "b", "i"}, {}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree t = parse("x.tvl", c.source);
    // NameSet is unordered, so the names are copied out and sorted before they are compared with
    // the expected lists.
    auto sorted = [](const NameSet& s) {
      std::vector<std::string> v(s.begin(), s.end());
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(UsedSymbols(t.get())), c.symbols);
    EXPECT_EQ(sorted(UsedTypes(t.get())), c.types);
  }
}

// One row per problem: "<statement index> <problem> <local> <earlier line>", then the printed
// cleaned load of each cleanup ("-" when none remains).
std::vector<std::string> describe(const std::vector<LoadCleanup>& cleanups) {
  std::vector<std::string> rows;
  for (const LoadCleanup& c : cleanups) {
    for (const LoadSymbolProblem& p : c.Problems) {
      // A problem that is neither repeated nor rebound prints as "unused". Such a problem leaves
      // EarlierLine at 0, which is why those rows end in 0, as in "0 unused y 0".
      const char* problem = p.Problem == LoadProblem::kRepeated  ? "repeated"
                            : p.Problem == LoadProblem::kRebound ? "rebound"
                                                                 : "unused";
      rows.push_back(std::to_string(c.Index) + " " + problem + " " + std::string(p.Local->Name) +
                     " " + std::to_string(p.EarlierLine));
    }
    rows.push_back(c.Cleaned == nullptr ? "-" : printer::FormatString(c.Cleaned));
  }
  return rows;
}

TEST(CleanLoadsTest, FindsRepeatedReboundAndUnusedSymbols) {
  struct Case {
    std::string source;
    std::vector<std::string> want;
  };
  // A load without problems yields no cleanup, hence no rows. In the repeated case the second load
  // (index 1) keeps no symbol, so its cleaned load is "-". In the rebound case the module text
  // differs, so x is reported but kept, and the cleaned load equals the original. "@Unused" also
  // checks that the marker matches in any letter case.
  const std::vector<Case> cases = {
      {"load(\":a.tvl\", \"x\")\nx()\n", {}},
      {"load(\":a.tvl\", \"y\", \"x\")\nx()\n", {"0 unused y 0", "load(\":a.tvl\", \"x\")"}},
      {"load(\":a.tvl\", \"x\")\nload(\":a.tvl\", \"x\")\nx()\n", {"1 repeated x 1", "-"}},
      {"load(\":a.tvl\", \"x\")\nload(\":b.tvl\", \"x\")\nx()\n",
       {"1 rebound x 1", "load(\":b.tvl\", \"x\")"}},
      {"load(\":a.tvl\", \"x\")  # @Unused\n", {}},  // the marker keeps the symbol
      {"load(\":a.tvl\", \"T\")\nv: T = 1\n", {}},   // a type use counts
      {"x = 1\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree t = parse("x.tvl", c.source);
    EXPECT_EQ(describe(CleanLoads(t.get())), c.want);
  }
}

// A walk that visits only what CleanLoadsVisiting asks for finds what the whole walk finds.
TEST(CleanLoadsTest, SelectiveWalkFindsWhatTheWholeWalkFinds) {
  const std::vector<std::string> sources = {
      "load(\":a.tvl\", \"x\")\nx()\n",
      "load(\":a.tvl\", \"y\", \"x\")\nx()\n",
      "load(\":a.tvl\", \"x\")\nload(\":a.tvl\", \"x\")\nx()\n",
      "load(\":a.tvl\", \"x\")\nload(\":b.tvl\", \"x\")\nx()\n",
      "load(\":a.tvl\", \"x\")  # @Unused\n",
      "load(\":a.tvl\", \"T\")\nv: T = 1\n",
      // Bindings are no uses: assignments, keyword names, typed names, type parameters.
      "load(\":a.tvl\", \"x\", \"y\", \"z\")\nx = 1\nf(y = 2)\nz: int = 3\n",
      "load(\":a.tvl\", \"T\", \"U\")\ntype T[U] = list\n",
      "load(\":a.tvl\", \"T\", \"U\")\ndef f[T](a: U) -> T:\n    pass\n",
      "load(\":a.tvl\", \"x\", y = \"w\")\ndef f():\n    return [y for q in x]\n",
      "load(\":a.tvl\", \"a\", \"b\")\nload(\":c.tvl\", \"a\")\nc = a.b\n",
  };
  for (const std::string& src : sources) {
    SCOPED_TRACE(src);
    // Each analysis gets its own tree of the same source. The results are compared as described
    // text because their node pointers and cleaned copies belong to different trees.
    syntax::Tree whole = parse("x.tvl", src);
    syntax::Tree part = parse("x.tvl", src);
    std::vector<std::string_view> asked;
    // Passes on the least that SelectiveWalk allows: identifiers with an asked name, and the three
    // node kinds that carry types. The stack goes through unchanged, since telling a binding from
    // a use depends on the enclosing nodes.
    SelectiveWalk only = [&](syntax::File* f, std::span<const std::string_view> names,
                             const std::function<void(syntax::Expr*, syntax::Stack)>& visit) {
      // The span views a list local to CleanLoadsVisiting, so its elements are copied out to be
      // checked after the call. The text they view stays alive with part.
      asked.assign(names.begin(), names.end());
      syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack stack) {
        auto* id = syntax::As<syntax::Ident>(x);
        const bool named =
            id != nullptr && std::find(names.begin(), names.end(), id->Name) != names.end();
        if (named || x->kind == syntax::Kind::TypedIdent ||
            x->kind == syntax::Kind::TypeAliasStmt || x->kind == syntax::Kind::DefStmt)
          visit(x, stack);
      });
    };
    EXPECT_EQ(describe(CleanLoadsVisiting(part.get(), only)), describe(CleanLoads(whole.get())));
    // The names arrive sorted, so a walk may search them by bisection. They are not empty here
    // because every source above loads at least one symbol.
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
    EXPECT_FALSE(asked.empty());
  }
  // Without loads nothing is walked.
  syntax::Tree t = parse("x.tvl", "x = 1\n");
  // Stays false because CleanLoadsVisiting returns before calling the walk when no top-level
  // statement is a load.
  bool walked = false;
  EXPECT_TRUE(
      CleanLoadsVisiting(t.get(), [&](syntax::File*, std::span<const std::string_view>,
                                      const std::function<void(syntax::Expr*, syntax::Stack)>&) {
        walked = true;
      }).empty());
  EXPECT_FALSE(walked);
}

TEST(CleanLoadsTest, CollectsUsesThroughTheWalkGiven) {
  // FileWalk is a plain function pointer, so the lambda cannot capture. The counter is static to
  // be reachable without a capture, and is reset before the call because its value outlives one
  // run of the test.
  static int walks = 0;
  FileWalk counting = [](syntax::File* f,
                         const std::function<void(syntax::Expr*, syntax::Stack)>& visit) {
    walks++;
    syntax::Walk(f, visit);
  };
  syntax::Tree t = parse("x.tvl", "load(\":a.tvl\", \"x\", \"y\")\nx()\n");
  walks = 0;
  EXPECT_EQ(describe(CleanLoads(t.get(), counting)),
            (std::vector<std::string>{"0 unused y 0", "load(\":a.tvl\", \"x\")"}));
  // Symbols and types are gathered by the same visit, so one walk is enough for both.
  EXPECT_EQ(walks, 1);
}

}  // namespace
}  // namespace quendel::loads
