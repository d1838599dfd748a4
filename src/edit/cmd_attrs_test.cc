// Tests of the attribute commands, run through the command registry on a parsed build file of
// package pkg: the statements left afterwards, whether the file was handed back for writing, and
// the error.
#include "edit/cmd_attrs.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "edit/cmd_test_util.h"
#include "edit/command.h"
#include "edit/edit_test_util.h"
#include "printer/print.h"

namespace quendel::edit {
namespace {

// Feeds tables of rows to check, which parses a row's source, runs one command on it and compares
// the outcome. A row takes one of two paths: with err set only the start of the error is compared,
// otherwise the returned file pointer and the rendered statements are. Rows are filled by
// position, so one that sets err, target or shorten has to spell out the fields before it.
// CopyKeepsCommentsAndSharesNoNodes stays outside the tables because it runs two commands in a row
// on one tree and has to see comments and layout.
struct Case {
  std::string_view source;
  Command command;                // name first
  // Owns its text because some rows build it by concatenation; a view would be left pointing into
  // a destroyed temporary.
  std::string want;               // the statements afterwards, rendered; unused on an error
  // Error rows give true here only to reach err by position; check returns before it looks at this
  // field.
  bool returned = true;           // whether the file is handed back
  std::string_view err = "";      // the start of the expected error; empty: success
  std::string_view target = "a";  // the rule visited (ignored by commands that are not per rule)
  bool shorten = true;            // label shortening
};

// Runs the command as the run would (the shared runner of cmd_test_util.h): once on the rule
// named target, or once with no rule. An expected error is matched by its start.
void check(const Case& c) {
  // All rows of a test go through the same EXPECT lines, so these traces are what tells the
  // failing row from the others.
  SCOPED_TRACE(c.source);
  SCOPED_TRACE(c.command.at(0));
  // A named local, so that it lives through both the run and the comparison below; an unnamed
  // temporary would be destroyed at the end of this line.
  testutil::ScopedSwitches switches(c.shorten, true);
  testutil::CmdRun run;
  testutil::RunCmd({.source = c.source, .command = c.command, .target = c.target}, run);
  if (run.file == nullptr)
    return;  // the runner failed already
  if (!c.err.empty()) {
    // Must be an ASSERT: it leaves check when the command succeeded, so the next line does not ask
    // a successful result for its error.
    ASSERT_FALSE(run.got.ok());
    // A row may give only the beginning of the message; the full text is printed when the match
    // fails.
    EXPECT_TRUE(run.got.error().Message().starts_with(c.err)) << run.got.error().Message();
    return;
  }
  ASSERT_TRUE(run.got.ok()) << run.got.error().Message();
  // Success has two forms: a file pointer, or null when the command has nothing to hand back for
  // writing.
  EXPECT_EQ(run.got.value() != nullptr, c.returned);
  // Every statement of the file is rendered, not just the visited rule, so a change to a
  // neighbouring rule fails the row too.
  EXPECT_EQ(testutil::RenderStmts(run.file->Stmt), c.want);
}

// An empty table would pass without testing anything, hence the first line. An ASSERT that fails
// inside check only leaves check, so the remaining rows still run.
void checkAll(const std::vector<Case>& cases) {
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases)
    check(c);
}

// The first two rows differ in label shortening: with it "//pkg:b" becomes ":b" in package pkg,
// without it the label stays as typed. The suffix after the colon in "deps:expr" makes SOME_LIST
// an unquoted element of the list, and a suffix that is not known, such as "list", is an error.
TEST(CmdAttrsTest, Add) {
  checkAll({
      // Labels of the own package are shortened; values go in sorted.
      {R"(cc_library(name = "a", deps = [":c"]))",
       {"add", "deps", "//pkg:b", ":a"},
       R"(cc_library(name = "a", deps = [":a", ":b", ":c"]))"},
      {R"(cc_library(name = "a"))",
       {"add", "deps", "//pkg:b"},
       R"(cc_library(name = "a", deps = ["//pkg:b"]))",
       true,
       "",
       "a",
       false},
      {R"(cc_library(name = "a", deps = [":a"]))",
       {"add", "deps:expr", "SOME_LIST"},
       R"(cc_library(name = "a", deps = [SOME_LIST, ":a"]))"},
      // "args" keeps the order given; a value already there is not added again.
      {R"(sh_binary(name = "a", args = ["c"]))",
       {"add", "args", "b", "a", "c"},
       R"(sh_binary(name = "a", args = ["c", "b", "a"]))"},
      // A value present in every branch of a select moves out of it.
      {R"(cc_library(name = "a", deps = select({"//c": [":x"], "//d": []})))",
       {"add", "deps", ":x"},
       R"(cc_library(name = "a", deps = [":x"]))"},
      {R"(cc_library(name = "a"))",
       {"add", "deps:list", "x"},
       "",
       true,
       R"(unknown attr type: "list")"},
  });
}

// Values are matched as labels, so "//pkg:a" removes ":a". A list that loses its last value takes
// its attribute with it, as deps does in the first row and data in the last. Without values the
// whole attribute goes, whatever its value is, here the name FOO. With "*" and no values
// everything but name goes. Removing an attribute that is not there succeeds but returns no file.
TEST(CmdAttrsTest, Remove) {
  checkAll({
      {R"(cc_library(name = "a", srcs = ["a.cc"], deps = [":a"]))",
       {"remove", "deps", "//pkg:a"},
       R"(cc_library(name = "a", srcs = ["a.cc"]))"},
      {R"(cc_library(name = "a", deps = [":b", ":c"]))",
       {"remove", "deps", "//pkg:b"},
       R"(cc_library(name = "a", deps = [":c"]))"},
      {R"(cc_library(name = "a", deps = FOO))", {"remove", "deps"}, R"(cc_library(name = "a"))"},
      {R"(cc_library(name = "a"))", {"remove", "deps"}, R"(cc_library(name = "a"))", false},
      {R"(cc_library(name = "a", srcs = ["a.cc"], testonly = True))",
       {"remove", "*"},
       R"(cc_library(name = "a"))"},
      {R"(cc_library(name = "a", srcs = ["x", "y"], data = ["x"]))",
       {"remove", "*", "x"},
       R"(cc_library(name = "a", srcs = ["y"]))"},
  });
}

// The comparison is with the whole value: a list holding just the given label is not equal to it,
// while the plain string is. Strings compare as labels, so ":m" equals "//pkg:m" in package pkg,
// and names such as True compare by their text. A row without a match expects a null file, since
// nothing was changed.
TEST(CmdAttrsTest, RemoveIfEqual) {
  checkAll({
      {R"(cc_library(name = "a", visibility = ["//visibility:public"]))",
       {"remove_if_equal", "visibility", "//visibility:public"},
       R"(cc_library(name = "a", visibility = ["//visibility:public"]))",
       false},
      {R"(cc_library(name = "a", visibility = "//visibility:public"))",
       {"remove_if_equal", "visibility", "//visibility:public"},
       R"(cc_library(name = "a"))"},
      {R"(cc_library(name = "a", main = ":m"))",
       {"remove_if_equal", "main", "//pkg:m"},
       R"(cc_library(name = "a"))"},
      {R"(cc_library(name = "a", testonly = True))",
       {"remove_if_equal", "testonly", "True"},
       R"(cc_library(name = "a"))"},
      {R"(cc_library(name = "a", testonly = True))",
       {"remove_if_equal", "testonly", "False"},
       R"(cc_library(name = "a", testonly = True))",
       false},
  });
}

// The attribute decides the form of the value. For srcs and visibility even a single value gives a
// list, main gets a shortened label string, testonly takes the first value and drops the rest, and
// the unfamiliar my_attr gets x without quotes. A glob call typed as the value stays a call
// instead of becoming a list element.
TEST(CmdAttrsTest, Set) {
  // With no value given, a list attribute becomes [] and name becomes None, but kind and the
  // ":expr" form have no such fallback and fail. Setting kind changes the function that is called,
  // from cc_library to cc_test, and leaves the attributes alone.
  checkAll({
      {R"(cc_library(name = "a"))",
       {"set", "srcs", "a.cc", "b.cc"},
       R"(cc_library(name = "a", srcs = ["a.cc", "b.cc"]))"},
      {R"(cc_library(name = "a", srcs = ["x.cc"]))",
       {"set", "srcs", "glob([\"*.cc\"])"},
       R"(cc_library(name = "a", srcs = glob(["*.cc"])))"},
      {R"(cc_library(name = "a"))",
       {"set", "visibility", "//visibility:public"},
       R"(cc_library(name = "a", visibility = ["//visibility:public"]))"},
      {R"(cc_library(name = "a"))",
       {"set", "main", "//pkg:m"},
       R"(cc_library(name = "a", main = ":m"))"},
      {R"(cc_library(name = "a"))",
       {"set", "testonly", "True", "ignored"},
       R"(cc_library(name = "a", testonly = True))"},
      {R"(cc_library(name = "a"))",
       {"set", "my_attr", "x"},
       R"(cc_library(name = "a", my_attr = x))"},
      {R"(cc_library(name = "a"))",
       {"set", "copts:expr", "COPTS"},
       R"(cc_library(name = "a", copts = COPTS))"},
      {R"(cc_library(name = "a", deps = [":b"]))",
       {"set", "deps"},
       R"(cc_library(name = "a", deps = []))"},
      {R"(cc_library(name = "a", srcs = []))",
       {"set", "name"},
       R"(cc_library(name = None, srcs = []))"},
      {R"(cc_library(name = "a", srcs = []))",
       {"set", "kind", "cc_test"},
       R"(cc_test(name = "a", srcs = []))"},
      {R"(cc_library(name = "a"))", {"set", "kind"}, "", true, "no kind given"},
      {R"(cc_library(name = "a"))", {"set", "copts:expr"}, "", true, "no expression given"},
  });
}

// An attribute that is present keeps its value, even False, and the file is still handed back. The
// name kind is refused, and the error lists the arguments after the command name in brackets.
TEST(CmdAttrsTest, SetIfAbsent) {
  checkAll({
      {R"(cc_library(name = "a", testonly = False))",
       {"set_if_absent", "testonly", "True"},
       R"(cc_library(name = "a", testonly = False))"},
      {R"(cc_library(name = "a"))",
       {"set_if_absent", "testonly", "True"},
       R"(cc_library(name = "a", testonly = True))"},
      {R"(cc_library(name = "a"))",
       {"set_if_absent", "kind", "cc_test"},
       "",
       true,
       "setting 'kind' is not allowed for set_if_absent. Got [kind cc_test]"},
  });
}

// A replaced label is matched in the plain list and in the select branches alike, and "//pkg:new"
// is written back as ":new". The string srcs = "a.cc" comes back as a list, because srcs is a list
// attribute, whereas for main the quotes have to be part of the arguments. With "*" both srcs and
// data are searched, and z takes the place of x without a new sort.
TEST(CmdAttrsTest, ReplaceAndSubstitute) {
  // The substitute pattern captures "a" from "a.cc", so "${1}_test.cc" gives "a_test.cc", while
  // "b.h" does not match and stays. A match inside the string is enough: replacing x by y turns
  // "x.py" into "y.py". The lone "(" is an unclosed group, so the pattern itself is rejected.
  checkAll({
      {R"(cc_library(name = "a", deps = [":old"] + select({"//c": [":old", ":x"]})))",
       {"replace", "deps", "//pkg:old", "//pkg:new"},
       R"(cc_library(name = "a", deps = [":new"] + select({"//c": [":new", ":x"]})))"},
      {R"(cc_library(name = "a", srcs = "a.cc"))",
       {"replace", "srcs", "a.cc", "b.cc"},
       R"(cc_library(name = "a", srcs = ["b.cc"]))"},
      {R"(cc_library(name = "a", main = "m.py"))",
       {"replace", "main", "\"m.py\"", "\"n.py\""},
       R"(cc_library(name = "a", main = "n.py"))"},
      {R"(cc_library(name = "a", srcs = ["x"], data = ["x", "y"]))",
       {"replace", "*", "x", "z"},
       R"(cc_library(name = "a", srcs = ["z"], data = ["z", "y"]))"},
      {R"(cc_library(name = "a", srcs = ["a.cc", "b.h"]))",
       {"substitute", "srcs", "(.*)\\.cc", "${1}_test.cc"},
       R"(cc_library(name = "a", srcs = ["a_test.cc", "b.h"]))"},
      {R"(cc_library(name = "a", main = "x.py"))",
       {"substitute", "main", "x", "y"},
       R"(cc_library(name = "a", main = "y.py"))"},
      {R"(cc_library(name = "a", main = "x.py"))",
       {"substitute", "main", "(", "y"},
       "",
       true,
       "error parsing regexp"},
  });
}

// Renaming onto an existing attribute fails even when both lists are empty. Moving "*" empties
// srcs, so srcs disappears and hdrs is created. Moving only "a.h" puts it ahead of "b.h" in the
// existing list. A value that srcs does not hold leaves the rule alone and returns no file.
TEST(CmdAttrsTest, RenameAndMove) {
  checkAll({
      {R"(cc_library(name = "a", deps = [":b"]))",
       {"rename", "deps", "runtime_deps"},
       R"(cc_library(name = "a", runtime_deps = [":b"]))"},
      {R"(cc_library(name = "a", deps = [], data = []))",
       {"rename", "deps", "data"},
       "",
       true,
       "attribute data already exists"},
      {R"(cc_library(name = "a", srcs = ["a.h"]))",
       {"move", "srcs", "hdrs", "*"},
       R"(cc_library(name = "a", hdrs = ["a.h"]))"},
      {R"(cc_library(name = "a", srcs = ["a.cc", "a.h"], hdrs = ["b.h"]))",
       {"move", "srcs", "hdrs", "a.h"},
       R"(cc_library(name = "a", srcs = ["a.cc"], hdrs = ["a.h", "b.h"]))"},
      {R"(cc_library(name = "a", srcs = ["a.cc"]))",
       {"move", "srcs", "hdrs", "x.h"},
       R"(cc_library(name = "a", srcs = ["a.cc"]))",
       false},
  });
}

// Each successful row expects rule b unchanged at the end of the output, which shows that copying
// does not take the attribute away from its source.
TEST(CmdAttrsTest, CopyAndCopyNoOverwrite) {
  const std::string_view two = R"(cc_library(name = "a", deps = [":x"])
cc_library(name = "b", deps = [":y"], visibility = V))";
  // Wrapped in std::string where it is appended below, because std::string has no operator+ that
  // takes a string_view.
  const std::string_view b = R"(cc_library(name = "b", deps = [":y"], visibility = V))";
  checkAll({
      {two, {"copy", "deps", "b"}, R"(cc_library(name = "a", deps = [":y"]); )" + std::string(b)},
      {two,
       {"copy", "visibility", "b"},
       R"(cc_library(name = "a", deps = [":x"], visibility = V); )" + std::string(b)},
      // Only an attribute the rule lacks is copied without overwriting; the file comes back
      // either way.
      {two,
       {"copy_no_overwrite", "deps", "b"},
       R"(cc_library(name = "a", deps = [":x"]); )" + std::string(b)},
      {two,
       {"copy_no_overwrite", "visibility", "b"},
       R"(cc_library(name = "a", deps = [":x"], visibility = V); )" + std::string(b)},
      {two, {"copy", "deps", "nosuch"}, "", true, "could not find rule 'nosuch'"},
      {two, {"copy", "srcs", "b"}, "", true, "rule 'b' does not have attribute 'srcs'"},
  });
}

// The copy keeps the value's comments and shares no node with the original: a later edit of the
// copy leaves the source rule alone.
TEST(CmdAttrsTest, CopyKeepsCommentsAndSharesNoNodes) {
  syntax::Tree tree = testutil::ParseOrFail(R"(cc_library(name = "a")

cc_library(
    name = "b",
    deps = [
        # why
        ":y",
    ],
)
)");
  std::optional<Rule> a = FindRuleByName(tree.get(), "a");
  // Checked before env.Rule is set, since dereferencing an empty optional is undefined. The
  // optional itself must outlive the loop, because env.Rule points into it.
  ASSERT_TRUE(a);
  Options options;
  CmdEnvironment env;
  env.File = tree.get();
  env.Rule = &*a;
  env.Pkg = "pkg";
  // Both commands use the same env and tree, so the add works on the list that the copy has just
  // put into rule a.
  for (const Command& c : {Command{"copy", "deps", "b"}, Command{"add", "deps", ":z"}}) {
    // Commands see their arguments without the command name. The span only borrows from c, which
    // lives through the call below.
    env.Args = std::span<const std::string>(c).subspan(1);
    ASSERT_TRUE(FindCommand(c[0])->Fn(options, env).ok());
  }
  // Formatted output is compared here because it shows the comments. If the two rules shared the
  // list, ":z" would turn up under b as well; if the comment were lost, "# why" would be missing
  // under a.
  EXPECT_EQ(printer::FormatString(tree.get()), R"(cc_library(
    name = "a",
    deps = [
        # why
        ":y",
        ":z",
    ],
)

cc_library(
    name = "b",
    deps = [
        # why
        ":y",
    ],
)
)");
}

// The delete rows work on rule a, the default target. The rows for new name their neighbour in the
// arguments instead.
TEST(CmdAttrsTest, DeleteAndNew) {
  // Two cc_library rules with a py_binary between them, so that the place of a new rule can be
  // told from its kind. With no position a cc_library lands after b. With "before" and a neighbour
  // that does not exist the command still succeeds, and the py_binary lands right after p rather
  // than at the end.
  const std::string_view three =
      R"(cc_library(name = "a")
py_binary(name = "p")
cc_library(name = "b"))";
  checkAll({
      {three, {"delete"}, R"(py_binary(name = "p"); cc_library(name = "b"))"},
      // A rule that is the right side of an assignment stays.
      {R"(X = cc_library(name = "a"))", {"delete"}, R"(X = cc_library(name = "a"))"},
      {three,
       {"new", "cc_library", "n"},
       R"(cc_library(name = "a"); py_binary(name = "p"); cc_library(name = "b"); )"
       R"(cc_library(name = "n"))"},
      {three,
       {"new", "cc_library", "n", "before", "p"},
       R"(cc_library(name = "a"); cc_library(name = "n"); py_binary(name = "p"); )"
       R"(cc_library(name = "b"))"},
      {three,
       {"new", "java_library", "n", "after", "a"},
       R"(cc_library(name = "a"); java_library(name = "n"); py_binary(name = "p"); )"
       R"(cc_library(name = "b"))"},
      {three,
       {"new", "py_binary", "n", "before", "nosuch"},
       R"(cc_library(name = "a"); py_binary(name = "p"); py_binary(name = "n"); )"
       R"(cc_library(name = "b"))"},
      {three,
       {"new", "cc_library", "n", "under", "p"},
       "",
       true,
       "Unknown relative operator 'under'; allowed: 'before', 'after'"},
      {three, {"new", "cc_library", "b"}, "", true, "rule 'b' already exists"},
  });
}

}  // namespace
}  // namespace quendel::edit
