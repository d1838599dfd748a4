// Stack safety at the nesting limit: for each shape of deep nesting the reader accepts (brackets,
// calls, dictionaries, parentheses, prefix operators, conditional expressions, lambdas,
// comprehensions, blocks), the deepest input that still reads goes through every walk, the
// printer, the rewrite pipeline for every file type, and the linter framework with a check that
// reports and fixes the innermost node, without exhausting the stack. One level more is a
// ParseError. Flat operator and suffix chains have no such limit: chains of ten thousand
// operands go through the same passes on a thread with a small stack, which only passes that
// walk the chains with loops fit in. The test runs in the sanitizer build too, where frames are
// larger.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "format/format.h"
#include "printer/print.h"
#include "reader/parse.h"
#include "rewrite/rewrite.h"
#include "syntax/syntax.h"
#include "syntax/walk.h"
#include "warn/warn.h"

namespace quendel {
namespace {
using namespace syntax;
using namespace reader;
using namespace printer;
using namespace rewrite;
using format::Format;
}  // namespace

namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

std::string blocks(std::string_view head, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += std::string(4 * i, ' ') + std::string(head) + "\n";
  return out + std::string(4 * n, ' ') + "pass\n";
}

// One shape of deep nesting: the text nested n levels deep.
struct Shape {
  const char* name;
  std::function<std::string(int)> text;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"lists", [](int n) { return "x = " + repeat("[", n) + "1" + repeat("]", n) + "\n"; }},
      {"calls",
       [](int n) {
         return "cc_library(deps = " + repeat("f(", n) + "\"//a:b\"" + repeat(")", n) + ")\n";
       }},
      {"dicts", [](int n) { return "x = " + repeat("{\"k\": ", n) + "1" + repeat("}", n) + "\n"; }},
      {"parens", [](int n) { return "x = " + repeat("(", n) + "1" + repeat(")", n) + "\n"; }},
      {"tuples", [](int n) { return "x = " + repeat("(1, ", n) + "1" + repeat(")", n) + "\n"; }},
      {"prefix operators", [](int n) { return "x = " + repeat("-", n) + "1\n"; }},
      {"prefix operators in parentheses",
       [](int n) { return "x = " + repeat("-(", n) + "1" + repeat(")", n) + "\n"; }},
      {"not chain", [](int n) { return "x = " + repeat("not ", n) + "y\n"; }},
      {"conditionals", [](int n) { return "x = " + repeat("a if b else ", n) + "c\n"; }},
      {"lambdas", [](int n) { return "x = " + repeat("lambda: ", n) + "1\n"; }},
      {"comprehensions",
       [](int n) { return "x = " + repeat("[", n) + "1" + repeat(" for y in z]", n) + "\n"; }},
      {"if blocks", [](int n) { return blocks("if x:", n); }},
      {"def and for blocks",
       [](int n) {
         std::string out;
         for (int i = 0; i < n; ++i)
           out += std::string(4 * i, ' ') + (i % 2 == 0 ? "def f():\n" : "for x in y:\n");
         return out + std::string(4 * n, ' ') + "return [1]  # end\n";
       }},
      {"commented lists",
       [](int n) {
         std::string out = "x = ";
         for (int i = 0; i < n; ++i)
           out += "[  # c\n";
         return out + "1" + repeat("]", n) + "\n";
       }},
  };
  return all;
}

// Returns the largest n at most limit for which the shape reads, by bisection (reading is
// monotone in the depth), or 0 when no depth reads.
int deepestReadable(const Shape& s, int limit) {
  int lo = 0, hi = limit;
  while (lo < hi) {
    int mid = lo + (hi - lo + 1) / 2;
    if (ParseDefault("deep.tvl", s.text(mid)).ok()) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// A check that reports the deepest node of the file and replaces it by a new identifier.
warn::CheckFunction deepestNodeCheck() {
  return [](warn::CheckContext& ctx) {
    syntax::File* f = ctx.File;
    Expr** deepest = nullptr;
    size_t depth = 0;
    Expr* root = f;  // the root slot is never the deepest node
    WalkPointers(root, [&](Expr*& slot, Stack stack) {
      if (stack.size() >= depth && slot != f) {
        depth = stack.size();
        deepest = &slot;
      }
    });
    std::vector<warn::LinterFinding> out;
    if (deepest == nullptr)
      return out;
    warn::LinterFinding fd;
    fd.Start = SpanStart(*deepest);
    fd.End = SpanEnd(*deepest);
    fd.Message = "deepest node";
    auto* id = f->arena->New<Ident>();
    id->Name = "deep";
    fd.Replacement.push_back({.Old = deepest, .New = id});
    out.push_back(fd);
    return out;
  };
}

// The limit of brackets and blocks, and of the depth of the tree, that the reader enforces.
constexpr int kLimit = 300;

TEST(DeepTest, EveryShapeReadsCloseToTheLimitAndFailsBeyond) {
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    const int n = deepestReadable(s, kLimit + 10);
    // Each shape spends a few levels on the statement around it, and some shapes two levels of
    // the tree per step; none may read beyond the limit.
    EXPECT_GE(n, kLimit / 2 - 10);
    EXPECT_LE(n, kLimit);
    auto r = ParseDefault("deep.tvl", s.text(n + 1));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().Reason.find("nesting too deep"), std::string::npos) << r.error().Message();
  }
}

TEST(DeepTest, TreesAtTheLimitGoThroughWalksPrinterRewritesAndLinter) {
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    const std::string text = s.text(deepestReadable(s, kLimit));
    for (FileType type :
         {FileTypeDefault, FileTypeBuild, FileTypeTvl, FileTypeModule, FileTypeWorkspace}) {
      SCOPED_TRACE(FileTypeString(type));
      auto r = ParseAs(type, "deep", text);
      ASSERT_TRUE(r.ok()) << r.error().Message();
      File* f = r.value().get();

      // Every walk reaches the innermost node.
      size_t nodes = 0, maxStack = 0;
      Walk(f, [&](Expr*, Stack st) {
        ++nodes;
        maxStack = std::max(maxStack, st.size());
      });
      EXPECT_GT(maxStack, static_cast<size_t>(kLimit / 2 - 10));
      size_t n2 = 0;
      Expr* root = f;
      WalkPointers(root, [&](Expr*&, Stack) { ++n2; });
      EXPECT_EQ(n2, nodes);
      size_t n3 = 0;
      WalkInterruptable(f, [&](Expr*, Stack) {
        ++n3;
        return WalkControl::kContinue;
      });
      EXPECT_EQ(n3, nodes);
      size_t n4 = 0;
      EXPECT_EQ(Edit(f,
                     [&](Expr*, Stack) -> Expr* {
                       ++n4;
                       return nullptr;
                     }),
                f);
      EXPECT_EQ(n4, nodes);
      std::vector<Expr*> stmtStack;
      size_t stmts = 0;
      walkStatements(f, stmtStack, [&](Expr*, Stack) {
        ++stmts;
        return WalkControl::kContinue;
      });
      EXPECT_GE(stmts, 2u);

      // The printer without and with the rewrites; the canonical text reads again and is stable.
      EXPECT_FALSE(FormatString(f).empty());
      const std::string once = Format(f);
      auto again = ParseAs(type, "deep", once);
      ASSERT_TRUE(again.ok()) << again.error().Message();
      EXPECT_EQ(Format(again.value().get()), once);

      // The linter framework: report, suggest (prints the file) and fix the deepest node.
      const warn::Check entries[] = {{.Name = "deepest", .Run = deepestNodeCheck()}};
      const warn::Catalogue checks(entries);
      for (warn::LintMode mode : {warn::LintModeReport, warn::LintModeSuggest, warn::LintModeFix}) {
        auto t = ParseAs(type, "deep", text);
        ASSERT_TRUE(t.ok());
        auto findings =
            warn::FileWarnings(checks, t.value().get(), {"deepest"}, std::nullopt, mode, nullptr);
        ASSERT_TRUE(findings.ok());
        EXPECT_EQ(findings.value().size(), mode == warn::LintModeFix ? 0u : 1u);
        if (mode == warn::LintModeFix) {
          EXPECT_NE(FormatString(t.value().get()).find("deep"), std::string::npos);
        }
      }
    }
  }
}

// Operator and suffix chains as generated command strings write them, each with n operands.
struct Chain {
  const char* name;
  std::string_view head;  // the text before the first operand
  std::string_view first;
  std::string_view more;  // the text that adds one operand
  std::string_view tail;
};

const Chain kChains[] = {
    {"string concatenation", "x = ", "\"a\"", " + \"a\"", "\n"},
    {"and", "x = ", "a", " and a", "\n"},
    {"comparison", "x = ", "a", " < a", "\n"},
    {"remainder", "x = ", "a", " % a", "\n"},
    {"bitwise or", "x = ", "a", " | a", "\n"},
    {"attribute selections", "x = ", "x", ".a", "\n"},
    {"indexes", "x = ", "x", "[0]", "\n"},
    {"slices", "x = ", "x", "[1:]", "\n"},
    {"calls", "x = ", "f", "()", "\n"},
    {"labels in a rule", "cc_library(\n    name = \"x\",\n    deps = ", "\":a\"", " + \"//p:b\"",
     ",\n)\n"},
    {"lists in a rule", "cc_library(\n    name = \"x\",\n    srcs = ", "[\"b\", \"a\"]",
     " + [\"b\", \"a\"]", ",\n)\n"},
    {"commented lines", "x = [\n    \"a\"", "", " +  # c\n    \"b\"", ",\n]\n"},
    {"type union", "def f(x: ", "int", " | int", "):\n    pass\n"},
};

std::string chainText(const Chain& c, int n) {
  return std::string(c.head) + std::string(c.first) + repeat(c.more, n - 1) + std::string(c.tail);
}

constexpr int kChainOperands = 10000;

// Runs body on a thread whose stack holds a few hundred recursive calls at most, far fewer than
// the operands of a chain: a pass that recursed along a chain would overflow it.
void onSmallStack(const std::function<void()>& body) {
  constexpr size_t kStackBytes = 512 * 1024;
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStackBytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
}

TEST(DeepTest, LongChainsReadFormatAndLintWithoutGrowingTheStack) {
  ASSERT_FALSE(std::empty(kChains));
  for (const Chain& c : kChains) {
    SCOPED_TRACE(c.name);
    const std::string text = chainText(c, kChainOperands);
    onSmallStack([&] {
      for (FileType type : {FileTypeDefault, FileTypeBuild}) {
        SCOPED_TRACE(FileTypeString(type));
        auto r = ParseAs(type, "chain", text);
        ASSERT_TRUE(r.ok()) << r.error().Message();
        File* f = r.value().get();

        // The walks reach every operand.
        size_t maxStack = 0;
        Walk(f, [&](Expr*, Stack st) { maxStack = std::max(maxStack, st.size()); });
        EXPECT_GE(maxStack, static_cast<size_t>(kChainOperands - 1));

        // The canonical text reads again and is a fixed point.
        const std::string once = Format(f);
        auto again = ParseAs(type, "chain", once);
        ASSERT_TRUE(again.ok()) << again.error().Message();
        EXPECT_TRUE(Format(again.value().get()) == once);  // too long to print

        const warn::Check entries[] = {{.Name = "deepest", .Run = deepestNodeCheck()}};
        const warn::Catalogue checks(entries);
        for (warn::LintMode mode :
             {warn::LintModeReport, warn::LintModeSuggest, warn::LintModeFix}) {
          auto t = ParseAs(type, "chain", text);
          ASSERT_TRUE(t.ok());
          auto findings =
              warn::FileWarnings(checks, t.value().get(), {"deepest"}, std::nullopt, mode, nullptr);
          ASSERT_TRUE(findings.ok());
          EXPECT_EQ(findings.value().size(), mode == warn::LintModeFix ? 0u : 1u);
        }
      }
    });
  }
}

// A chain does not lift the limit from what its operands nest: brackets and prefix operators
// inside an operand count as anywhere else, and the error names the file and the position.
TEST(DeepTest, NestingInsideChainOperandsKeepsTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    std::string_view message;
  };
  const std::string chain = "x = a" + repeat(" + a", kChainOperands - 1);
  const Case cases[] = {
      {"brackets", chain + " + " + repeat("[", kLimit + 1) + repeat("]", kLimit + 1) + "\n",
       "levels of brackets and blocks"},
      {"prefix operators", chain + " + " + repeat("-", kLimit + 1) + "a\n",
       "levels of expressions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ParseDefault("chain.tvl", c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().Reason.find(c.message), std::string::npos) << r.error().Message();
    EXPECT_EQ(r.error().Filename, "chain.tvl");
    EXPECT_EQ(r.error().Pos.Line, 1);
    EXPECT_GT(r.error().Pos.Byte, 0);
  }
}

}  // namespace
}  // namespace quendel
