// Tests of the cleanup fixes, run through the "fix" command of the registry: the statements
// afterwards, rendered on one line.
#include "edit/fix.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "edit/cmd_test_util.h"
#include "printer/print.h"
#include "reader/parse.h"

namespace quendel::edit {
namespace {

using testutil::CheckCmds;
using testutil::CmdCase;

TEST(FixTest, SelectsRuleOrFileFixes) {
  const std::string_view source =
      "load(\":d.tvl\", \"u\")\npackage()\ncc_test(name = \"a\", testonly = 1)\n"
      "cc_library(name = \"b\", srcs = [\"x\"] + [\"y\"])\n";
  CheckCmds({
      // On an ordinary rule only the rule fixes run, on that rule alone.
      {source,
       {"fix"},
       R"(load(":d.tvl", u); package(); cc_test(name = "a"); )"
       R"(cc_library(name = "b", srcs = ["x"] + ["y"]))"},
      // On the package declaration every fix runs on the whole file.
      {source,
       {"fix"},
       R"(package(); cc_test(name = "a"); cc_library(name = "b", srcs = ["x", "y"]))",
       "",
       "__pkg__"},
      // Named fixes run alone: here one file fix and no rule fix.
      {source,
       {"fix", "unusedLoads"},
       R"(package(); cc_test(name = "a", testonly = 1); )"
       R"(cc_library(name = "b", srcs = ["x"] + ["y"]))",
       "",
       "__pkg__"},
      // An unknown name selects nothing and is no error.
      {source,
       {"fix", "nosuchfix"},
       R"(load(":d.tvl", u); package(); cc_test(name = "a", testonly = 1); )"
       R"(cc_library(name = "b", srcs = ["x"] + ["y"]))",
       "",
       "__pkg__"},
  });
}

TEST(FixTest, ReturnsTheFileOnlyWhenSomethingChanged) {
  struct Case {
    std::string_view source;
    Command command;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"cc_test(name = \"a\", testonly = 1)\n", {"fix"}, true},
      {"cc_test(name = \"a\", testonly = 1)\n", {"fix", "mergeLiteralLists"}, false},
      {"cc_test(name = \"a\")\n", {"fix"}, false},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    testutil::CmdRun run;
    testutil::RunCmd({.source = c.source, .command = c.command}, run);
    ASSERT_TRUE(run.got.ok());
    EXPECT_EQ(run.got.value() != nullptr, c.changed);
  }
}

TEST(FixTest, SortGlob) {
  CheckCmds({
      {R"(cc_library(name = "a", srcs = glob(["b.cc", "a.cc"], exclude = ["z"]) + x))",
       {"fix", "sortGlob"},
       R"(cc_library(name = "a", srcs = glob(["a.cc", "b.cc"], exclude = ["z"]) + x))"},
      {R"(cc_library(name = "a", srcs = glob()))",
       {"fix", "sortGlob"},
       R"(cc_library(name = "a", srcs = glob()))"},
  });
}

TEST(FixTest, SplitOptions) {
  CheckCmds({
      {R"(cc_library(name = "a", copts = ["-Wall  -Werror", "-O2"], linkopts = ["-a -b"]))",
       {"fix", "splitOptions"},
       R"(cc_library(name = "a", copts = ["-Wall", "-Werror", "-O2"], linkopts = ["-a", "-b"]))"},
      // The apostrophe-quote sequence and "$(location" keep an element whole; so does any
      // other attribute.
      {R"x(cc_library(name = "a", copts = ["-DNAME='\"x y\"'", "-I$(location x) -g"]))x",
       {"fix", "splitOptions"},
       // (the test rendering shows values unescaped)
       R"x(cc_library(name = "a", copts = ["-DNAME='"x y"'", "-I$(location x) -g"]))x"},
      {R"(cc_library(name = "a", copts = ["-DA='x y'"], args = ["a b"]))",
       {"fix", "splitOptions"},
       R"(cc_library(name = "a", copts = ["-DA='x", "y'"], args = ["a b"]))"},
  });
}

TEST(FixTest, ShortenLabels) {
  CheckCmds({
      {R"(cc_library(name = "a", deps = ["//pkg:a", "//other:other", "x"], main = "//pkg:m"))",
       {"fix", "shortenLabels"},
       R"(cc_library(name = "a", deps = [":a", "//other", "x"], main = "//pkg:m"))"},
      {R"(package_group(name = "a", packages = ["//pkg:pkg"], deps = ["//pkg:g"]))",
       {"fix", "shortenLabels"},
       R"(package_group(name = "a", packages = ["//pkg:pkg"], deps = [":g"]))"},
  });
}

TEST(FixTest, RemoveVisibility) {
  CheckCmds({
      {"package(default_visibility = [\"//a\", \"//b\"])\n"
       "cc_library(name = \"a\", visibility = [\"//b\", \"//a\"])\n",
       {"fix", "removeVisibility"},
       R"(package(default_visibility = ["//a", "//b"]); cc_library(name = "a"))"},
      {"package(default_visibility = V)\ncc_library(name = \"a\", visibility = V)\n",
       {"fix", "removeVisibility"},
       R"(package(default_visibility = V); cc_library(name = "a"))"},
      {"package(default_visibility = [\"//a\"])\n"
       "cc_library(name = \"a\", visibility = [\"//a\", \"//b\"])\n",
       {"fix", "removeVisibility"},
       R"(package(default_visibility = ["//a"]); cc_library(name = "a", visibility = ["//a", "//b"]))"},
      {R"(cc_library(name = "a", visibility = ["//a"]))",
       {"fix", "removeVisibility"},
       R"(cc_library(name = "a", visibility = ["//a"]))"},
  });
}

TEST(FixTest, RemoveTestOnly) {
  CheckCmds({
      // Tests default to testonly; only the numeric literal counts.
      {R"(cc_test(name = "a", testonly = 1))", {"fix", "removeTestOnly"}, R"(cc_test(name = "a"))"},
      {R"(cc_test(name = "a", testonly = True))",
       {"fix", "removeTestOnly"},
       R"(cc_test(name = "a", testonly = True))"},
      {R"(test_suite(name = "a", testonly = 0))",
       {"fix", "removeTestOnly"},
       R"(test_suite(name = "a", testonly = 0))"},
      // Other rules outside javatests/ default to not testonly.
      {R"(cc_library(name = "a", testonly = 0))",
       {"fix", "removeTestOnly"},
       R"(cc_library(name = "a"))"},
      {R"(cc_library(name = "a", testonly = 1))",
       {"fix", "removeTestOnly"},
       R"(cc_library(name = "a", testonly = 1))"},
      // The package's default decides for them when it is 1 or 0; any other value does nothing.
      {"package(default_testonly = 1)\ncc_library(name = \"a\", testonly = 1)\n",
       {"fix", "removeTestOnly"},
       R"(package(default_testonly = 1); cc_library(name = "a"))"},
      {"package(default_testonly = 1)\ncc_library(name = \"a\", testonly = 0)\n",
       {"fix", "removeTestOnly"},
       R"(package(default_testonly = 1); cc_library(name = "a", testonly = 0))"},
      {"package(default_testonly = True)\ncc_library(name = \"a\", testonly = 0)\n",
       {"fix", "removeTestOnly"},
       R"(package(default_testonly = True); cc_library(name = "a", testonly = 0))"},
  });
}

TEST(FixTest, GenruleRenameDepsTools) {
  CheckCmds({
      {R"(genrule(name = "a", deps = [":x"]))",
       {"fix", "genruleRenameDepsTools"},
       R"(genrule(name = "a", tools = [":x"]))"},
      // A rename that cannot happen is silent.
      {R"(genrule(name = "a", deps = [":x"], tools = [":y"]))",
       {"fix", "genruleRenameDepsTools"},
       R"(genrule(name = "a", deps = [":x"], tools = [":y"]))"},
      {R"(cc_library(name = "a", deps = [":x"]))",
       {"fix", "genruleRenameDepsTools"},
       R"(cc_library(name = "a", deps = [":x"]))"},
  });
}

TEST(ExplicitHeuristicLabelsTest, WrapsNamedLabels) {
  struct Case {
    std::string_view text;
    std::set<std::string, std::less<>> labels;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"cat foo.txt > $@", {"foo.txt"}, "cat $(location foo.txt) > $@"},
      // A label right after "location" is left alone, and only that one.
      {"$(location foo.txt)", {"foo.txt"}, "$(location foo.txt)"},
      {"$(locations foo.txt) foo.txt", {"foo.txt"}, "$(locations foo.txt) $(location foo.txt)"},
      // A run that names a label only with ":" in front takes it.
      {"run x", {":x"}, "run $(location :x)"},
      // Only whole runs of label characters count.
      {"a-b a/c", {"a", "c"}, "a-b a/c"},
      {"", {"a"}, ""},
      // A label that stands inside any make variable is an argument of it already.
      {"$(execpath :tool) in.txt", {":tool", "in.txt"}, "$(execpath :tool) $(location in.txt)"},
      {"$(execpaths tool) $(rootpath in.txt) $(rootpaths in.txt)",
       {":tool", "in.txt"},
       "$(execpaths tool) $(rootpath in.txt) $(rootpaths in.txt)"},
      {"$(rlocationpath :tool) $(rlocationpaths :tool)",
       {":tool"},
       "$(rlocationpath :tool) $(rlocationpaths :tool)"},
      {"$(location :tool) $(locations :tool) $(location\t:tool)",
       {":tool"},
       "$(location :tool) $(locations :tool) $(location\t:tool)"},
      // After the variable closes, labels are wrapped again; "$$" is the shell's dollar sign, so
      // "$$(...)" is a command substitution of the shell and no make variable.
      {"$(execpath :tool) > $@; cat $$(dirname in.txt)",
       {":tool", "in.txt"},
       "$(execpath :tool) > $@; cat $$(dirname $(location in.txt))"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases)
    EXPECT_EQ(explicitHeuristicLabels(c.text, c.labels), c.want) << c.text;
}

TEST(FixTest, GenruleFixHeuristicLabels) {
  CheckCmds({
      {R"(genrule(name = "a", srcs = ["in.txt"], tools = [":gen"], cmd = "gen in.txt" + " x"))",
       {"fix", "genruleFixHeuristicLabels"},
       R"x(genrule(name = "a", srcs = ["in.txt"], tools = [":gen"], cmd = "$(location :gen) $(location in.txt)" + " x"))x"},
      {R"(genrule(name = "a", srcs = ["in.txt"], tools = [":gen"], cmd = "$(execpath :gen) in.txt"))",
       {"fix", "genruleFixHeuristicLabels"},
       R"x(genrule(name = "a", srcs = ["in.txt"], tools = [":gen"], cmd = "$(execpath :gen) $(location in.txt)"))x"},
      {R"(cc_library(name = "a", srcs = ["in.txt"], cmd = "in.txt"))",
       {"fix", "genruleFixHeuristicLabels"},
       R"(cc_library(name = "a", srcs = ["in.txt"], cmd = "in.txt"))"},
  });
}

TEST(FixTest, MovePackageToTop) {
  CheckCmds({
      // Comments, strings, assignments and loads keep their places before the declaration.
      {"load(\":d.tvl\", \"r\")\nx = 1\nr(name = \"a\")\npackage()\n",
       {"fix", "movePackageToTop"},
       R"(load(":d.tvl", r); x = 1; package(); r(name = "a"))",
       "",
       "__pkg__"},
      {"r(name = \"a\")\nx = 1\npackage()\n",
       {"fix", "movePackageToTop"},
       R"(package(); r(name = "a"); x = 1)",
       "",
       "__pkg__"},
      {"x = 1\npackage()\nr(name = \"a\")\n",
       {"fix", "movePackageToTop"},
       R"(x = 1; package(); r(name = "a"))",
       "",
       "__pkg__"},
  });
}

TEST(FixTest, SortExportsFiles) {
  CheckCmds({
      {"package()\nexports_files([\"b\", \"a\"])\nexports_files()\n",
       {"fix", "sortExportsFiles"},
       R"(package(); exports_files(["a", "b"]); exports_files())",
       "",
       "__pkg__"},
  });
}

TEST(FixTest, Varref) {
  CheckCmds({
      {R"x(genrule(name = "a", cmd = varref("CC") + " x", outs = [varref(1)]))x",
       {"fix", "varref"},
       R"x(genrule(name = "a", cmd = "$(CC)" + " x", outs = [varref(1)]))x"},
  });
}

TEST(FixTest, MergeLiteralLists) {
  CheckCmds({
      {R"(cc_library(name = "a", srcs = ["a"] + ["b"]))",
       {"fix", "mergeLiteralLists"},
       R"(cc_library(name = "a", srcs = ["a", "b"]))"},
      // Chains of literals merge completely.
      {R"(cc_library(name = "a", srcs = ["a"] + ["b"] + ["c"]))",
       {"fix", "mergeLiteralLists"},
       R"(cc_library(name = "a", srcs = ["a", "b", "c"]))"},
      {R"(cc_library(name = "a", srcs = ["a"] + x + ["b"]))",
       {"fix", "mergeLiteralLists"},
       R"(cc_library(name = "a", srcs = ["a"] + x + ["b"]))"},
  });
}

TEST(FixTest, UnusedLoads) {
  CheckCmds({
      {"load(\"//x:defs.tvl\", \"a\", \"b\")\npackage()\nb(name = \"n\")\n",
       {"fix", "unusedLoads"},
       R"(load("//x:defs.tvl", b); package(); b(name = "n"))",
       "",
       "__pkg__"},
      // Kept symbols are sorted by local name.
      {"load(\"//x:defs.tvl\", \"d\", \"e\", \"c\")\npackage()\nc(name = d)\n",
       {"fix", "unusedLoads"},
       R"(load("//x:defs.tvl", c, d); package(); c(name = d))",
       "",
       "__pkg__"},
      // A repeated load of one name from one module goes.
      {"load(\"//x:defs.tvl\", \"b\")\nload(\"//x:defs.tvl\", \"b\")\npackage()\nb()\n",
       {"fix", "unusedLoads"},
       R"(load("//x:defs.tvl", b); package(); b())",
       "",
       "__pkg__"},
      // "@unused" keeps the whole load.
      {"load(\"//x:defs.tvl\", \"a\")  # @UNUSED\npackage()\n",
       {"fix", "unusedLoads"},
       R"(load("//x:defs.tvl", a); package())",
       "",
       "__pkg__"},
      // An emptied load leaves its comments behind as a comment block.
      {"# Header.\nload(\"//x:defs.tvl\", \"a\")\npackage()\n",
       {"fix", "unusedLoads"},
       "# Header.; package()",
       "",
       "__pkg__"},
  });
}

TEST(FixTest, UsePlusEqual) {
  struct Case {
    std::string_view stmt;
    std::string want;     // the statement afterwards, rendered
    std::string_view op;  // its operator when it is an assignment
  };
  const std::vector<Case> cases = {
      {"x.append(y)", "x = [y]", "+="},         {"x.extend([y])", "x = [y]", "+="},
      {"x.append(y, z)", "x.append(y, z)", ""}, {"f(x).append(y)", "f(x).append(y)", ""},
      {"x.insert(y)", "x.insert(y)", ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stmt);
    testutil::CmdRun run;
    std::string source = "package()\n" + std::string(c.stmt) + "\n";
    testutil::RunCmd({.source = source, .command = {"fix", "usePlusEqual"}, .target = "__pkg__"},
                     run);
    ASSERT_TRUE(run.got.ok());
    ASSERT_EQ(run.file->Stmt.size(), 2u);
    EXPECT_EQ(testutil::RenderStmts(std::span<syntax::Expr* const>(&run.file->Stmt[1], 1)), c.want);
    const auto* assign = syntax::As<syntax::AssignExpr>(run.file->Stmt[1]);
    EXPECT_EQ(assign != nullptr ? assign->Op : "", c.op);
  }
}

TEST(FixTest, MoveLicenses) {
  CheckCmds({
      {"package(licenses = [\"old\"])\nlicenses([\"notice\"])\nlicenses()\n",
       {"fix", "moveLicenses"},
       R"(package(licenses = ["notice"]); licenses())",
       "",
       "__pkg__"},
  });
}

// Whatever a fix does, its output reads again and the formatter leaves it as it is.
TEST(FixTest, OutputReadsBackFormatted) {
  const std::vector<std::string_view> sources = {
      "# Header.\nload(\"//x:defs.tvl\", \"a\", \"b\")\npackage(default_testonly = 1)\n"
      "b(name = \"n\", testonly = 1, srcs = glob([\"z\", \"y\"]) + [\"a\"] + [\"b\"])\n",
      "load(\"//x:defs.tvl\", \"a\")  # keep\n\ngenrule(\n    name = \"g\",\n"
      "    deps = [\":t\"],  # tools\n    copts = [\"-a -b\"],  # split\n"
      "    srcs = [varref(\"X\")],  # var\n)\n\nexports_files([\"b\", \"a\"])  # sorted\n"
      "x.append(y)  # add\n\n# Licences.\nlicenses([\"notice\"])  # why\n",
      "genrule(\n    name = \"g\",\n    srcs = [\"in\"],\n    cmd = \"cp in $@\",  # copy\n)\n\n"
      "# The package.\npackage(default_visibility = [\"//a\"])  # all\n",
  };
  ASSERT_FALSE(sources.empty());
  for (std::string_view source : sources) {
    SCOPED_TRACE(source);
    testutil::CmdRun run;
    testutil::RunCmd({.source = source, .command = {"fix"}, .target = "__pkg__"}, run);
    ASSERT_TRUE(run.got.ok());
    ASSERT_NE(run.got.value(), nullptr);
    std::string text = printer::FormatString(run.file);
    auto again = reader::Parse("pkg/BUILD", text);
    ASSERT_TRUE(again.ok()) << text;
    EXPECT_EQ(printer::FormatString(again.value().get()), text);
  }
}

}  // namespace
}  // namespace quendel::edit
