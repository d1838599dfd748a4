// Tests of type detection and of the checks built on it: a table of expressions and the type
// detected for them, and per category a table of small files with the findings expected
// (line:column spans and messages) and the text after the fixes.
#include "warn/types.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer/print.h"
#include "reader/parse.h"
#include "syntax/walk.h"
#include "warn/check_table_test.h"
#include "warn/warn.h"

namespace quendel::warn {
namespace {

using testcases::parse;

// The target is compared with printed text, so it has to be spelled as the printer writes the
// node, not as the source happens to space it.
struct TypeCase {
  std::string source;
  std::string target;  // the printed form of the node looked at
  int nth;             // which such node in pre-order; -1 for the last
  Type want;
};

// Three tests read this table: a row added for DetectTypes is also run through the comparison with
// LocalType and the check of MayDetect. Rows that want Unknown matter as much as the others, since
// they pin where detection must not guess. In the row x = 1, f(x = "s") with nth 1, node 0 is the
// assigned variable and node 1 the keyword name, which has no type although a variable x exists.
std::vector<TypeCase> typeCases() {
  return {
      {"{}", "{}", 0, Type::Dict},
      {"x = {}\nx", "x", -1, Type::Dict},
      {"{k: 1 for k in y}", "{k: 1 for k in y}", 0, Type::Dict},
      {"[k for k in y]", "[k for k in y]", 0, Type::List},
      {"[1]", "[1]", 0, Type::List},
      {"\"s\"", "\"s\"", 0, Type::String},
      {"7", "7", 0, Type::Int},
      {"0x1F", "0x1F", 0, Type::Int},
      {"0o17", "0o17", 0, Type::Int},
      {"7.0", "7.0", 0, Type::Float},
      {"1e3", "1e3", 0, Type::Float},
      {"None", "None", 0, Type::None},
      {"True", "True", 0, Type::Bool},
      {"False", "False", 0, Type::Bool},
      {"(1)", "(1)", 0, Type::Int},
      {"int(x)", "int(x)", 0, Type::Int},
      {"str(1)", "str(1)", 0, Type::String},
      {"bool(1)", "bool(1)", 0, Type::Bool},
      {"dict()", "dict()", 0, Type::Dict},
      {"list()", "list()", 0, Type::List},
      {"float(1)", "float(1)", 0, Type::Float},
      {"depset()", "depset()", 0, Type::Depset},
      {"f()", "f()", 0, Type::Unknown},
      {"x[0]", "x[0]", 0, Type::Unknown},
      {"1 and 2", "1 and 2", 0, Type::Unknown},
      {"-1", "-1", 0, Type::Unknown},
      {"x < y", "x < y", 0, Type::Bool},
      {"1 == 2", "1 == 2", 0, Type::Bool},
      {"x not in y", "x not in y", 0, Type::Bool},
      {"x + 1", "x + 1", 0, Type::Int},
      {"[] + x", "[] + x", 0, Type::List},
      {"x | depset()", "x | depset()", 0, Type::Depset},
      {"x - y", "x - y", 0, Type::Unknown},
      {"a = \"s\"\na % b", "a % b", 0, Type::String},
      {"5 % \"s\"", "5 % \"s\"", 0, Type::Int},
      {"x % \"s\"", "x % \"s\"", 0, Type::String},
      {"x % 5", "x % 5", 0, Type::Unknown},
      {"\"s\" % 5", "\"s\" % 5", 0, Type::String},
      // The rule context and its actions.
      {"def f(ctx):\n    ctx.actions.args()\n", "ctx", 0, Type::Ctx},
      {"def f(ctx):\n    ctx.actions.args()\n", "ctx.actions", 0, Type::CtxActions},
      {"def f(ctx):\n    ctx.actions.args()\n", "ctx.actions.args()", 0, Type::Args},
      {"def f(c):\n    c.actions.args()\n", "c.actions.args()", 0, Type::Unknown},
      {"ctx.actions", "ctx.actions", 0, Type::Unknown},
      {"def f(ctx):\n    ctx.actions\n    ctx = g()\n", "ctx.actions", 0, Type::Unknown},
      {"def f(ctx):\n    ctx = 1\n    ctx\n", "ctx", -1, Type::Int},
      // Variables have the type of the assignment visited last.
      {"f(x)\nx = 1\n", "x", 0, Type::Unknown},
      {"x = 1\nx = \"s\"\nx", "x", -1, Type::String},
      {"x = 1\nx = f()\nx", "x", -1, Type::Int},
      {"x = 1\nx %= [1]\nx", "x", -1, Type::Int},
      {"x = 1\nx %= \"s\"\nx", "x", -1, Type::String},
      {"x = 1\ndef g():\n    x = []\nx", "x", -1, Type::Int},
      {"def g():\n    x = []\n    x\n", "x", -1, Type::List},
      {"x: T = \"s\"\nx", "x", -1, Type::String},
      // Keyword names are not variables, and keyword arguments assign nothing.
      {"x = 1\nf(x = \"s\")\n", "x", 1, Type::Unknown},
      {"x = 1\nf(x = \"s\")\nx", "x", -1, Type::Int},
  };
}

TEST(DetectTypes, TypeOfExpression) {
  const std::vector<TypeCase> cases = typeCases();
  ASSERT_FALSE(cases.empty());
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.source + " @ " + c.target);
    // The matches and the type map both hold pointers to nodes of this tree, so it has to outlive
    // them.
    syntax::Tree t = parse("pkg/defs.tvl", c.source);
    std::vector<const syntax::Expr*> matches;
    // Nodes are picked by their printed text instead of a position. "(1)" and "1" print
    // differently, so a row can ask for the parenthesised expression or for the literal inside it.
    syntax::Walk(t.get(), [&](syntax::Expr* x, syntax::Stack) {
      if (x->kind != syntax::Kind::File && x->kind != syntax::Kind::End &&
          printer::FormatString(x) == c.target)
        matches.push_back(x);
    });
    // Taking back() of an empty vector is undefined, so a target that no node prints as ends the
    // test here.
    ASSERT_FALSE(matches.empty());
    // at() checks the index, so an nth beyond the matches throws instead of reading past the end.
    const syntax::Expr* node = c.nth < 0 ? matches.back() : matches.at(static_cast<size_t>(c.nth));
    TypeMap types = DetectTypes(t.get());
    // Names are compared rather than enum values, so that a failure prints words such as "list"
    // and not a number.
    EXPECT_EQ(TypeName(types.Of(node)), TypeName(c.want));
  }
}

// Where LocalType decides a type, it is the type the detection gives: on every node of the files
// of the table above and of a few more; and it decides the types that need no variable.
TEST(LocalType, AgreesWithTheDetectionWhereItDecides) {
  std::vector<std::string> sources;
  for (const TypeCase& c : typeCases())
    sources.push_back(c.source);
  // Builds a sum of 201 ones. Addition groups to the left, so the tree is 200 operators deep, far
  // beyond the 48 levels LocalType descends, while DetectTypes still finds Int.
  std::string chain = "1";
  for (int i = 0; i < 200; i++)
    chain += " + 1";
  // These add mixtures the table lacks: typed values of keyword arguments, nested parentheses, a
  // parenthesised ctx, a method of ctx.actions other than args, and None or True as an operand. In
  // 1 + None the left side decides Int locally; None + 1 is left undecided because None is an
  // identifier.
  const std::vector<std::string> more = {
      "f(x = {}, y = [1] + [2], z = \"a\" % 3)\n",
      "x = [1]\ny = x + {}\nz = ({} + [])\n",
      "def f(ctx):\n    a = ctx.actions.args()\n    (ctx).actions\n    ctx.actions.run()\n",
      "x = ((1) + 2) * \"s\"\ny = 1 < 2\nz = not 1\nw = 1 if x else \"s\"\n",
      "glob([\"*.cc\"]) + select({\"//c\": [\"a\"]}) + [\"b\"]\n",
      "None + 1\nTrue | 1\n1 + None\n",
      chain + "\n",
  };
  sources.insert(sources.end(), more.begin(), more.end());
  for (const std::string& src : sources) {
    SCOPED_TRACE(src);
    syntax::Tree t = parse("pkg/defs.tvl", src);
    const TypeMap types = DetectTypes(t.get());
    syntax::Walk(t.get(), [&](syntax::Expr* x, syntax::Stack) {
      // Undecided nodes are passed over, so this loop alone would accept a LocalType that never
      // decides anything. The table below pins which expressions it has to decide.
      if (std::optional<Type> local = LocalType(x)) {
        EXPECT_EQ(TypeName(*local), TypeName(types.Of(x))) << printer::FormatString(x);
      }
    });
  }
  struct Case {
    std::string source;  // one expression statement
    // Empty means undecided, which differs from Type::Unknown: f() + g() is decided to have no
    // type, while x + 1 depends on x.
    std::optional<Type> want;
  };
  // The pairs show the effect of operand order. In 1 + x the left side settles the type before x
  // is looked at. In f() % x the left side is Unknown, so the result rests on x and stays empty.
  // In select({}) + ["a"] the unknown call gives way to the list on the right.
  const Case cases[] = {
      {"{}", Type::Dict},
      {"[] + x", Type::List},
      {"glob([]) + [\"a\"]", Type::List},
      {"select({}) + [\"a\"]", Type::List},
      {"f() + g()", Type::Unknown},
      {"x + 1", std::nullopt},
      {"1 + x", Type::Int},
      {"f() % x", std::nullopt},
      {"\"s\" % x", Type::String},
      {"(x)", std::nullopt},
      {"x.actions", std::nullopt},
      {"x.other", Type::Unknown},
      {"x.actions.args()", std::nullopt},
      {"depset(x)", Type::Depset},
      {"None", std::nullopt},
      {"x[0]", Type::Unknown},
      {chain, std::nullopt},  // too deep to decide alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree t = parse("pkg/defs.tvl", c.source + "\n");
    // Stmt[0] is read next, and a source that parsed into several statements would test only its
    // first.
    ASSERT_EQ(t->Stmt.size(), 1u);
    std::optional<Type> got = LocalType(t->Stmt[0]);
    // Must stop on a mismatch: the lines below dereference both optionals after testing only got.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(TypeName(*got), TypeName(*c.want));
    }
  }
}

// MayDetect is false only where the detection gives no node the type.
TEST(MayDetect, FalseOnlyWhenNoNodeHasTheType) {
  // These are the types for which MayDetect can answer false; for the others it returns true
  // without looking at the nodes.
  const Type kinds[] = {Type::Depset, Type::Dict, Type::Int, Type::String};
  std::vector<std::string> sources;
  for (const TypeCase& c : typeCases())
    sources.push_back(c.source);
  // Files made of names alone, without literals or constructor calls, where a false answer is
  // expected for all four types.
  sources.push_back("x = y + z\n");
  sources.push_back("f(a, b = c)\n");
  for (const std::string& src : sources) {
    SCOPED_TRACE(src);
    syntax::Tree t = parse("pkg/defs.tvl", src);
    const TypeMap types = DetectTypes(t.get());
    // Built from the same tree as the types, since the map finds a type by node address.
    const NodeIndex nodes(t.get());
    for (Type k : kinds) {
      bool held = false;
      ForEachNode(nodes, [&](syntax::Expr* x) { held = held || types.Of(x) == k; });
      // Only this direction is required. MayDetect may be true with no such node, as for Dict in a
      // file whose one comprehension is a list, so the opposite case is not a failure.
      if (held) {
        EXPECT_TRUE(MayDetect(nodes, k)) << TypeName(k);
      }
    }
  }
  struct Case {
    std::string source;
    Type type;
    bool want;
  };
  // Pins the exact answers, including true ones that detection does not bear out: [a for a in b]
  // answers true for Dict. x.depset() answers false because its callee is not a plain name, and
  // List is true even for x = y + z.
  const Case cases[] = {
      {"x = y + z\n", Type::Depset, false},  {"x = y + z\n", Type::Dict, false},
      {"x = y + z\n", Type::Int, false},     {"x = y + z\n", Type::String, false},
      {"x = y + z\n", Type::List, true},     {"depset()\n", Type::Depset, true},
      {"x.depset()\n", Type::Depset, false}, {"{}\n", Type::Dict, true},
      {"dict()\n", Type::Dict, true},        {"[a for a in b]\n", Type::Dict, true},
      {"f(1)\n", Type::Int, true},           {"int()\n", Type::Int, true},
      {"f(\"\")\n", Type::String, true},     {"str()\n", Type::String, true},
  };
  for (const Case& c : cases) {
    syntax::Tree t = parse("pkg/defs.tvl", c.source);
    EXPECT_EQ(MayDetect(NodeIndex(t.get()), c.type), c.want) << c.source << TypeName(c.type);
  }
}

// The messages are compared in full, so a change to a check's wording has to be repeated in these
// constants.
const std::string kDepsetIteration =
    "Depset iteration is deprecated, use the \"to_list()\" method instead.";
const std::string kDepsetUnion = "Depsets should be joined using the \"depset()\" constructor.";
const std::string kDictConcatenation = "Dictionary concatenation is deprecated.";
const std::string kNamedDefault =
    "Named argument \"default\" not allowed, use a positional (unnamed) argument";
const std::string kDivision =
    "The \"/\" operator for integer division is deprecated in favor of \"//\".";
const std::string kDivisionAssign =
    "The \"/=\" operator for integer division is deprecated in favor of \"//=\".";
const std::string kListAppend =
    "Prefer using \".append()\" to adding a single element list. NOTE: This does not work if the "
    "target is a select, hence this warning can safely be ignored or suppressed.";
const std::string kStringIteration = "String iteration is deprecated.";

std::string describe(const Finding& f) {
  return std::to_string(f.Start.Line) + ":" + std::to_string(f.Start.LineRune) + "-" +
         std::to_string(f.End.Line) + ":" + std::to_string(f.End.LineRune) + " " + f.Category +
         ": " + f.Message;
}

TEST(TypeChecks, FindingsAndFixes) {
  // One category runs per row, so findings of other checks on the same source do not appear. Most
  // sources mix lines that must be reported with similar ones that must not.
  struct Case {
    std::string category;
    std::string source;
    std::vector<std::string> want;  // "line:col-line:col category: message", in order
    std::string fixed;              // the file after -lint=fix; empty when nothing changes
    // Compared with each finding of the row, so one row cannot mix findings with and without a
    // fix; with no findings expected it has no effect.
    bool fixable;                   // the findings carry a fix
  };
  const std::vector<Case> cases = {
      {"depset-iteration",
       "x = depset()\nfor y in x:\n    pass\n",
       {"2:10-2:11 depset-iteration: " + kDepsetIteration},
       "x = depset()\nfor y in x.to_list():\n    pass\n",
       true},
      {"depset-iteration",
       "x = depset()\ny = list(x)\nz = sorted(x)\n",
       {"2:10-2:11 depset-iteration: " + kDepsetIteration,
        "3:12-3:13 depset-iteration: " + kDepsetIteration},
       "x = depset()\ny = x.to_list()\nz = sorted(x.to_list())\n",
       true},
      {"depset-iteration",
       "x = depset()\nif 1 in x:\n    pass\nz = zip(x, [1])\nn = len(x, 2)\nm = max(x, key = f)\n",
       {"2:9-2:10 depset-iteration: " + kDepsetIteration,
        "4:9-4:10 depset-iteration: " + kDepsetIteration},
       "x = depset()\nif 1 in x.to_list():\n    pass\nz = zip(x.to_list(), [1])\nn = len(x, 2)\n"
       "m = max(x, key = f)\n",
       true},
      {"depset-iteration",
       "d = depset()\ny = [a for a in d]\n",
       {"2:17-2:18 depset-iteration: " + kDepsetIteration},
       "d = depset()\ny = [a for a in d.to_list()]\n",
       true},
      {"depset-iteration", "x = []\nfor y in x:\n    pass\nz = list(x)\n", {}, "", true},
      {"depset-union",
       "a = depset()\nb = a + [1]\nc = [1] | a\nd = a.union([3])\ne = [].union(a)\n"
       "f = [] + []\ng = [].union()\nh = a - a\na += [2]\n",
       {"2:5-2:12 depset-union: " + kDepsetUnion, "3:5-3:12 depset-union: " + kDepsetUnion,
        "4:5-4:17 depset-union: " + kDepsetUnion, "5:5-5:16 depset-union: " + kDepsetUnion,
        "9:1-9:9 depset-union: " + kDepsetUnion},
       "",
       false},
      {"dict-concatenation",
       "d = {}\ne = d + {\"k\": 1}\nf = [] + d\ng = d | d\nd += {}\nh = [] + []\n",
       {"2:5-2:17 dict-concatenation: " + kDictConcatenation,
        "3:5-3:11 dict-concatenation: " + kDictConcatenation,
        "5:1-5:8 dict-concatenation: " + kDictConcatenation},
       "",
       false},
      {"dict-method-named-arg",
       "x = {}\nx.get(\"k\", default = 1)\ny.get(\"k\", default = 1)\n"
       "x.pop(\"k\", default = None)\nx.keys(default = 1)\nx.get(\"k\", fallback = 1)\n",
       {"2:12-2:23 dict-method-named-arg: " + kNamedDefault,
        "4:12-4:26 dict-method-named-arg: " + kNamedDefault},
       "",
       false},
      {"integer-division",
       "a = 7 / 2\nb = 7.0 / 2\nc = 1\nc /= 2\nd = 0x10 / c\ne = x / 2\n",
       {"1:5-1:10 integer-division: " + kDivision, "4:1-4:7 integer-division: " + kDivisionAssign,
        "5:5-5:13 integer-division: " + kDivision},
       "a = 7 // 2\nb = 7.0 / 2\nc = 1\nc //= 2\nd = 0x10 // c\ne = x / 2\n",
       true},
      {"list-append",
       "x = []\nx += [y]  # note\nx += [y, z]\nx += y\nx = [y]\n",
       {"2:1-2:9 list-append: " + kListAppend},
       "x = []\nx.append(y)  # note\nx += [y, z]\nx += y\nx = [y]\n",
       true},
      // A number before ".append" would read as another number: reported without a fix.
      {"list-append", "0 += [y]\n", {"1:1-1:9 list-append: " + kListAppend}, "", false},
      {"string-iteration",
       "s = \"ab\"\nfor c in s:\n    pass\nt = [c for c in \"xy\"]\nu = max(s)\n"
       "v = zip([1], s)\nw = len(s)\nm = max(s, \"b\")\n",
       {"2:10-2:11 string-iteration: " + kStringIteration,
        "4:17-4:21 string-iteration: " + kStringIteration,
        "5:9-5:10 string-iteration: " + kStringIteration,
        "6:14-6:15 string-iteration: " + kStringIteration},
       "",
       false},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category + ":\n" + c.source);
    syntax::Tree t = parse("pkg/defs.tvl", c.source);
    // Reporting runs before fixing on the same tree, so the positions are those of the source as
    // written. It also means that reporting must leave the tree unchanged, or the comparison of
    // the fixed text would fail.
    auto found = FileWarnings(t.get(), {c.category}, std::nullopt, LintModeReport, nullptr);
    ASSERT_TRUE(found.ok());
    std::vector<std::string> got;
    for (const Finding& f : found.value()) {
      got.push_back(describe(f));
      EXPECT_EQ(f.AutoFixable, c.fixable);
    }
    // Compares whole lists, so an extra finding, a missing one or a different order fails the row.
    EXPECT_EQ(got, c.want);

    // Runs for rows without a fix as well, where the file must come out as it went in.
    ASSERT_TRUE(FixWarnings(t.get(), {c.category}, false, nullptr).ok());
    // With an empty fixed text the source itself is expected, so such a source has to be written
    // in the printer's own format already.
    EXPECT_EQ(printer::FormatString(t.get()), c.fixed.empty() ? c.source : c.fixed);
  }
}

}  // namespace
}  // namespace quendel::warn
