// Tests of the print commands, run through the command registry on one rule of a parsed build
// file: the text line of the record they fill and what they write on the error writer.
#include "edit/cmd_print.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api_proto/api.pb.h"
#include "edit/command.h"
#include "edit/edit_test_util.h"
#include "edit/output.h"

namespace quendel::edit {
namespace {

struct Visit {
  bool ok = false;
  bool returnedFile = false;
  int fields = 0;
  std::string line;  // the record's text line; "" when it has no fields
  std::string err;   // what went to the error writer
};

// Parses source as pkg/BUILD, selects the rule named target, and runs the command (its tokens,
// name first) through the registry as the run would, in package pkg.
Visit runCommand(std::string_view source, std::string_view target, const Command& command,
                 std::string_view pkg = "pkg") {
  Visit run;
  syntax::Tree tree = testutil::ParseOrFail(source);
  std::optional<Rule> rule = FindRuleByName(tree.get(), target);
  EXPECT_TRUE(rule.has_value()) << "no rule " << target;
  const CommandInfo* info = FindCommand(command.at(0));
  EXPECT_NE(info, nullptr) << command.at(0);
  if (!rule || info == nullptr)
    return run;
  EXPECT_TRUE(info->PerRule);
  EXPECT_TRUE(info->ReadOnly);

  std::ostringstream err;
  Options options;
  options.ErrWriter = &err;
  Record record;
  CmdEnvironment env;
  env.File = tree.get();
  env.Rule = &*rule;
  env.Pkg = pkg;
  env.Args = std::span<const std::string>(command).subspan(1);
  env.output = &record;
  Result<syntax::File*> got = info->Fn(options, env);
  run.ok = got.ok();
  run.returnedFile = got.ok() && got.value() != nullptr;
  run.fields = record.fields_size();
  if (record.fields_size() > 0)
    run.line = FormatRecord(record);
  run.err = err.str();
  return run;
}

constexpr std::string_view kFooWithDeps = R"(cc_library(
    name = "foo",
    deps = [
        ":a",
        "//x:y",
    ],
)
)";

constexpr std::string_view kValues = R"(load(":defs.tvl", "LIST")

cc_library(
    name = "foo",
    srcs = ["a.cc"],
    spaced = "a b.cc",
    hdr = "a.h",
    said = 'say "hi" now',
    linkstatic = 1,
    testonly = True,
    empty = [],
    mixed = [":a", LIST],
    sel = select({"//c:a": [":b"]}),
    plus = [":a"] + select({"//c:a": [":b"]}),
    lists = [":a"] + [":b"],
    kind = "attribute",
    path = "attribute",
)

package(default_visibility = ["//visibility:public"])
)";

TEST(CmdPrintTest, RecordLines) {
  struct Case {
    std::string name;
    std::string_view source;
    std::string target;
    Command command;
    std::string want;  // the record's text line, "" for a record without fields
    std::string pkg = "pkg";
  };
  const std::vector<Case> cases = {
      {"name and kind by default",
       R"(cc_library(name = "foo"))",
       "foo",
       {"print"},
       "foo cc_library\n"},
      {"label and list", kFooWithDeps, "foo", {"print", "label", "deps"}, "//pkg:foo [:a //x:y]\n"},
      {"label named like the package",
       R"(cc_library(name = "foo"))",
       "foo",
       {"print", "label"},
       "//x/foo\n",
       "x/foo"},
      {"dotted kind",
       R"(native.cc_library(name = "foo"))",
       "foo",
       {"print", "kind", "name"},
       "native.cc_library foo\n"},
      {"list of strings", kValues, "foo", {"print", "srcs"}, "[a.cc]\n"},
      {"string without a space is bare", kValues, "foo", {"print", "hdr"}, "a.h\n"},
      {"string with a space is quoted", kValues, "foo", {"print", "spaced"}, "\"a b.cc\"\n"},
      {"quoted string escapes quotes",
       kValues,
       "foo",
       {"print", "said"},
       "\"say \\\"hi\\\" now\"\n"},
      {"number and identifier", kValues, "foo", {"print", "linkstatic", "testonly"}, "1 True\n"},
      {"empty list", kValues, "foo", {"print", "empty"}, "[]\n"},
      // A value printed as source is laid out as at the top level of a build file, where a
      // bracketed sequence of two or more items is written one item per line.
      {"list with a non-string prints its source",
       kValues,
       "foo",
       {"print", "mixed"},
       "[\n    \":a\",\n    LIST,\n]\n"},
      {"select prints its source",
       kValues,
       "foo",
       {"print", "sel"},
       "select({\"//c:a\": [\":b\"]})\n"},
      {"concatenation prints its source",
       kValues,
       "foo",
       {"print", "plus"},
       "[\":a\"] + select({\"//c:a\": [\":b\"]})\n"},
      {"all lists leave the select out", kValues, "foo", {"print_all_lists", "plus"}, "[:a]\n"},
      {"all lists join the lists", kValues, "foo", {"print_all_lists", "lists"}, "[:a :b]\n"},
      {"all lists of a select alone",
       kValues,
       "foo",
       {"print_all_lists", "sel"},
       "select({\"//c:a\": [\":b\"]})\n"},
      {"all lists with a non-string",
       kValues,
       "foo",
       {"print_all_lists", "mixed"},
       "[\n    \":a\",\n    LIST,\n]\n"},
      {"all lists of a plain list", kValues, "foo", {"print_all_lists", "srcs"}, "[a.cc]\n"},
      {"lines and path",
       kValues,
       "foo",
       {"print", "startline", "endline", "path"},
       "3 18 pkg/BUILD\n"},
      {"item names win over attributes",
       kValues,
       "foo",
       {"print", "kind", "path"},
       "cc_library pkg/BUILD\n"},
      {"attrs",
       kValues,
       "foo",
       {"print", "attrs"},
       "[name srcs spaced hdr said linkstatic testonly empty mixed sel plus lists kind path]\n"},
      {"rule prints the call",
       kFooWithDeps,
       "foo",
       {"print", "rule"},
       "cc_library(\n    name = \"foo\",\n    deps = [\n        \":a\",\n        \"//x:y\",\n"
       "    ],\n)\n"},
      {"label of a rule without a name", kValues, "__pkg__", {"print", "label"}, ""},
      {"no label drops every field", kValues, "__pkg__", {"print", "kind", "label"}, ""},
      {"a rule without a name still has a kind",
       kValues,
       "__pkg__",
       {"print", "kind", "name"},
       "package \n"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Visit run = runCommand(c.source, c.target, c.command, c.pkg);
    EXPECT_TRUE(run.ok);
    EXPECT_FALSE(run.returnedFile);
    EXPECT_EQ(run.line, c.want);
    EXPECT_EQ(run.fields == 0, c.want.empty());
    EXPECT_EQ(run.err, "");
  }
}

// A missing attribute is not a failure: the field reads "(missing)" and the error writer names
// the rule and the attribute.
TEST(CmdPrintTest, MissingAttribute) {
  struct Case {
    Command command;
    std::string want;
    std::string wantErr;
  };
  const std::vector<Case> cases = {
      {{"print", "nosuch"}, "(missing)\n", "rule \"//pkg:foo\" has no attribute \"nosuch\"\n"},
      {{"print_all_lists", "name", "a", "deps", "b"},
       "foo (missing) [:a //x:y] (missing)\n",
       "rule \"//pkg:foo\" has no attribute \"a\"\nrule \"//pkg:foo\" has no attribute \"b\"\n"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Visit run = runCommand(kFooWithDeps, "foo", c.command);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.line, c.want);
    EXPECT_EQ(run.err, c.wantErr);
  }
}

TEST(CmdPrintTest, FailsWithoutRuleOrRecord) {
  for (std::string_view name : {"print", "print_all_lists"}) {
    SCOPED_TRACE(name);
    Options options;
    CmdEnvironment env;
    Result<syntax::File*> got = FindCommand(name)->Fn(options, env);
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().Message().find(name), std::string::npos) << got.error().Message();
  }
}

}  // namespace
}  // namespace quendel::edit
