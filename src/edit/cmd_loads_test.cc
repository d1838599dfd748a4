// Tests of the load commands, run once per file through the command registry: the statements
// afterwards (loads rendered with their symbols), or the error and an unchanged file.
#include "edit/cmd_loads.h"

#include <gtest/gtest.h>

#include "edit/cmd_test_util.h"

namespace quendel::edit {
namespace {

using testutil::CheckCmds;

TEST(CmdLoadsTest, SplitLoadArgs) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> from;
    std::vector<std::string> to;
  };
  const Case cases[] = {
      {{"a", "x=y", "p=q=r", "=s"}, {"a", "y", "q=r", "s"}, {"a", "x", "p", ""}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    auto [from, to] = splitLoadArgs(c.args);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
  }
}

TEST(CmdLoadsTest, NewLoad) {
  CheckCmds({
      // Symbols join the last load of the module, skipping local names it binds already.
      {"load(\"//tools:defs.tvl\", \"other\")\nload(\"//tools:defs.tvl\", \"my_rule\")\n"
       "cc_library(name = \"a\")\n",
       {"new_load", "//tools:defs.tvl", "my_rule", "x"},
       R"(load("//tools:defs.tvl", other); load("//tools:defs.tvl", my_rule, x); )"
       R"(cc_library(name = "a"))"},
      // The module is taken as typed; "to=from" binds the local name to the loaded symbol.
      {"cc_library(name = \"a\")\n",
       {"new_load", ":defs.tvl", "x=y", "z"},
       R"(load(":defs.tvl", x = "y", z); cc_library(name = "a"))"},
      // A new load goes after the leading comments and the docstring, on one line.
      {"# Header.\n\n\"\"\"Doc.\"\"\"\n\ncc_library(name = \"a\")\n",
       {"new_load", "//tools:defs.tvl", "my_rule", "b"},
       "# Header.\n\n\"\"\"Doc.\"\"\"\n\nload(\"//tools:defs.tvl\", \"my_rule\", \"b\")\n\n"
       "cc_library(name = \"a\")\n",
       "",
       "a",
       "pkg/BUILD",
       true,
       true,
       true},
  });
}

TEST(CmdLoadsTest, ReplaceLoad) {
  CheckCmds({
      // x leaves its old module, whose load goes when it held nothing else; the new load comes
      // first in the file.
      {"load(\"//old:defs.tvl\", \"x\")\nload(\"//keep:k.tvl\", \"w\", \"y\")\n"
       "cc_library(name = \"a\")\n",
       {"replace_load", "//new:defs.tvl", "x", "y"},
       R"(load("//new:defs.tvl", x, y); load("//keep:k.tvl", w); cc_library(name = "a"))"},
      // Matching is by local name; the symbols join an existing load of the new module.
      {"load(\"//old:defs.tvl\", x = \"orig\")\nload(\"//new:defs.tvl\", \"z\")\n",
       {"replace_load", "//new:defs.tvl", "x=renamed"},
       R"(load("//new:defs.tvl", z, x = "renamed"))"},
  });
}

TEST(CmdLoadsTest, SubstituteLoad) {
  CheckCmds({
      {"load(\"//old/a:defs.tvl\", \"x\")\nload(\"//other:old.tvl\", \"y\")\n",
       {"substitute_load", "^//old/(.*)", "//new/${1}"},
       R"(load("//new/a:defs.tvl", x); load("//other:old.tvl", y))"},
      // Only the first match of each module is replaced.
      {"load(\"//o:o.tvl\", \"x\")\n", {"substitute_load", "o", "n"}, R"(load("//n:o.tvl", x))"},
      {"load(\"//old:defs.tvl\", \"x\")\n",
       {"substitute_load", "(x", "y"},
       R"(load("//old:defs.tvl", x))",
       "error parsing regexp: missing ): (x"},
  });
}

}  // namespace
}  // namespace quendel::edit
