// Tests of the load checks: unused and repeated loaded symbols with the fix's output, symbols
// loaded from places the tables forbid, and modules under internal or private directories loaded
// from outside their parent.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer/print.h"
#include "reader/parse.h"
#include "tables/tables.h"
#include "warn/check_table_test.h"
#include "warn/warn.h"

namespace quendel::warn {
namespace {

using testcases::parse;

// "line:col: message" of each finding of category.
std::vector<std::string> report(syntax::File* f, const std::string& category, FileReader* reader) {
  auto got = FileWarnings(f, {category}, std::nullopt, LintModeReport, reader);
  EXPECT_TRUE(got.ok());
  std::vector<std::string> out;
  if (!got.ok())
    return out;
  for (const Finding& finding : got.value())
    out.push_back(std::to_string(finding.Start.Line) + ":" +
                  std::to_string(finding.Start.LineRune) + ": " + finding.Message);
  return out;
}

const std::string kDisable = "\nTo disable the warning, add '@unused' in a comment.";

std::string unused(const std::string& name) {
  return "Loaded symbol \"" + name + "\" is unused. Please remove it." + kDisable;
}

// The longer message of .tvl and default files, which may re-export a loaded symbol.
std::string unusedReexport(const std::string& local, const std::string& loaded) {
  return unused(local) +
         "\nIf you want to re-export a symbol, use the following pattern:\n\n    load(..., _" +
         local + " = \"" + loaded + "\", ...)\n    " + local + " = _" + local + "\n";
}

TEST(LoadWarningTest, ReportsAndRemovesUnusedAndRepeatedSymbols) {
  struct Case {
    std::string file;
    std::string source;
    std::vector<std::string> want;
    std::string fixed;  // the printed file after the fix; empty: unchanged
  };
  const std::vector<Case> cases = {
      {"BUILD",
       "load(\":a.tvl\", \"x\", \"y\")\n\nx()\n",
       {"1:22: " + unused("y")},
       "load(\":a.tvl\", \"x\")\n\nx()\n"},
      // The remaining symbols are sorted.
      {"BUILD",
       "load(\":a.tvl\", \"b\", \"c\", \"a\")\n\na(b)\n",
       {"1:22: " + unused("c")},
       "load(\":a.tvl\", \"a\", \"b\")\n\na(b)\n"},
      // A load whose every symbol is unused goes.
      {"BUILD",
       "load(\":a.tvl\", \"x\")\nload(\":b.tvl\", \"y\")\n\ny()\n",
       {"1:17: " + unused("x")},
       "load(\":b.tvl\", \"y\")\n\ny()\n"},
      {"BUILD",
       "load(\":a.tvl\", \"x\")\nload(\":a.tvl\", \"x\", \"z\")\n\nx(z)\n",
       {"2:17: Symbol \"x\" has already been loaded on line 1. Please remove it."},
       "load(\":a.tvl\", \"x\")\nload(\":a.tvl\", \"z\")\n\nx(z)\n"},
      // Another module (or symbol) under the same local name is reported and kept.
      {"BUILD",
       "load(\":a.tvl\", \"x\")\nload(\":b.tvl\", \"x\")\n\nx()\n",
       {"2:17: A different symbol \"x\" has already been loaded on line 1. Please use a "
        "different local name."},
       ""},
      {"BUILD", "load(\":a.tvl\", x = \"y\", z = \"y\")\n\nx(z)\n", {}, ""},
      // Keyword names and assigned names are no uses.
      {"BUILD",
       "load(\":a.tvl\", \"name\", \"v\")\n\nf(name = 1)\n\nv = 2\n",
       {"1:17: " + unused("name"), "1:25: " + unused("v")},
       "f(name = 1)\n\nv = 2\n"},
      // A type annotation is a use.
      {"x.tvl", "load(\":t.tvl\", \"T\")\n\ndef f(x: T):\n    return x\n", {}, ""},
      {"x.tvl",
       "load(\":a.tvl\", my = \"x\")\n\nx = 1\n",
       {"1:16: " + unusedReexport("my", "x")},
       "x = 1\n"},
      // "@unused" on the load keeps every symbol; on a symbol's line, that symbol.
      {"BUILD", "# @Unused\nload(\":a.tvl\", \"x\", \"y\")\n", {}, ""},
      {"BUILD",
       "load(\n    \":a.tvl\",\n    \"x\",  # @unused\n    \"y\",\n)\n",
       {"4:6: " + unused("y")},
       ""},
      {"BUILD", "load(\":a.tvl\", \"x\")  # tidyfmt: disable=load\n", {}, ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ":\n" + c.source);
    syntax::Tree t = parse(c.file, c.source);
    EXPECT_EQ(report(t.get(), "load", nullptr), c.want);
    if (c.source.find("@unused") != std::string::npos && !c.want.empty())
      continue;  // the fix of a multi-line load is shown by the cases above
    ASSERT_TRUE(FixWarnings(t.get(), {"load"}, false, nullptr).ok());
    EXPECT_EQ(printer::FormatString(t.get()), c.fixed.empty() ? c.source : c.fixed);
  }
}

TEST(AllowedSymbolLoadLocationsTest, ReportsSymbolsLoadedFromElsewhere) {
  tables::AllowedSymbolLoadLocations = {
      {"x", {"//a:x.tvl"}}, {"y", {"//b:y.tvl", "//a:y.tvl"}}, {"q\"n", {"//a:x.tvl"}}};
  struct Case {
    std::string source;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"load(\"//a:x.tvl\", \"x\")\nload(\"//b:y.tvl\", \"y\")\n", {}},
      {"load(\"//c:x.tvl\", \"x\", \"z\")\n",
       {"1:20: Symbol \"x\" must be loaded from //a:x.tvl."}},
      // The loaded name counts, not the local one.
      {"load(\"//c:x.tvl\", w = \"x\", x = \"y\")\n",
       {"1:24: Symbol \"x\" must be loaded from //a:x.tvl.",
        "1:33: Symbol \"y\" must be loaded from one of the allowed locations: //a:y.tvl, "
        "//b:y.tvl."}},
      // The name is quoted as a literal, with backslash escapes.
      {"load(\"//c:x.tvl\", w = \"q\\\"n\")\n",
       {"1:24: Symbol \"q\\\"n\" must be loaded from //a:x.tvl."}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree t = parse("BUILD", c.source);
    EXPECT_EQ(report(t.get(), "allowed-symbol-load-locations", nullptr), c.want);
  }
  tables::ResetBuiltinTables();
}

TEST(TvlVisibilityTest, ComparesWholePackageComponents) {
  struct Case {
    std::string pkg;  // of the file BUILD that loads
    std::string module;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"app", "//lib/internal:defs.tvl", true},
      {"lib", "//lib/internal:defs.tvl", false},
      {"lib/sub", "//lib/internal/x:defs.tvl", false},
      {"lib/internal", "//lib/internal:defs.tvl", false},
      // A package whose name merely begins like the allowed one is outside it.
      {"library", "//lib/internal:defs.tvl", true},
      {"lib", "//lib/private/x:defs.tvl", false},
      {"app", "//lib/private/x:defs.tvl", true},
      {"app", "@other//lib/internal:defs.tvl", true},
      {"lib", "@other//lib/internal:defs.tvl", false},
      // A file under javatests may load what its java twin may.
      {"javatests/lib", "//java/lib/internal:defs.tvl", false},
      {"javatests/app", "//java/lib/internal:defs.tvl", true},
      {"app", "//lib/internals:defs.tvl", false},
      {"app", "//lib:internal.tvl", false},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pkg + " loads " + c.module);
    syntax::Tree t = parse(c.pkg + "/BUILD", "load(\"" + c.module + "\", \"x\")\n\nx()\n");
    t->Pkg = t.arena().Str(c.pkg);
    t->Label = "BUILD";
    t->WorkspaceRoot = "/ws";
    std::string prefix = c.module.substr(c.module.find("//"));
    prefix = prefix.substr(0, std::min(prefix.find("/internal"), prefix.find("/private")));
    std::vector<std::string> want;
    if (c.reported)
      want.push_back("1:6: Module \"" + c.module +
                     "\" can only be loaded from files located inside \"" + prefix +
                     "\", not from \"//" + c.pkg + "/BUILD\".");
    EXPECT_EQ(report(t.get(), "tvl-visibility", nullptr), want);
  }
}

TEST(TvlVisibilityTest, AcceptsFilesThatDeclareTheirVisibility) {
  const std::map<std::string, std::string, std::less<>> files = {
      {"lib/internal/open.tvl", "visibility([\"//app/...\"])\n\ndef x():\n    pass\n"},
      {"lib/internal/closed.tvl", "def x():\n    pass\n"},
      {"lib/internal/broken.tvl", "visibility(\n"},
  };
  FileReader reader = NewFileReader([&](std::string_view path) -> Result<std::string> {
    auto it = files.find(path);
    if (it == files.end())
      return Error{"no such file"};
    return it->second;
  });
  struct Case {
    std::string module;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"//lib/internal:open.tvl", false},
      {"//lib/internal:closed.tvl", true},
      {"//lib/internal:broken.tvl", true},
      {"//lib/internal:missing.tvl", true},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    syntax::Tree t = parse("app/BUILD", "load(\"" + c.module + "\", \"x\")\n\nx()\n");
    t->Pkg = "app";
    t->Label = "BUILD";
    t->WorkspaceRoot = "/ws";
    EXPECT_EQ(report(t.get(), "tvl-visibility", &reader).size(), c.reported ? 1u : 0u);
    // Without a reader no loaded file declares anything.
    EXPECT_EQ(report(t.get(), "tvl-visibility", nullptr).size(), 1u);
  }
}

TEST(TvlVisibilityTest, NeedsTheWorkspaceRoot) {
  syntax::Tree t = parse("app/BUILD", "load(\"//lib/internal:d.tvl\", \"x\")\n\nx()\n");
  t->Pkg = "app";
  t->Label = "BUILD";
  EXPECT_TRUE(report(t.get(), "tvl-visibility", nullptr).empty());
  t->WorkspaceRoot = "/ws";
  EXPECT_EQ(report(t.get(), "tvl-visibility", nullptr).size(), 1u);
}

}  // namespace
}  // namespace quendel::warn
