// Tests of the comment commands, run through the command registry on rule "a" of a build file
// in package pkg: the file printed afterwards, or the record that print_comment fills and its
// error.
#include "edit/cmd_comments.h"

#include <gtest/gtest.h>

#include "edit/cmd_test_util.h"

namespace quendel::edit {
namespace {

using testutil::CheckCmds;

// Here srcs prints on one line and deps on several, so one source serves both placements of a
// comment. It is already in printed form, which lets the rows where nothing changes expect it back
// as it is.
constexpr std::string_view kRule = R"(cc_library(
    name = "a",
    srcs = ["a.cc"],
    deps = [
        ":b",
        ":c",
    ],
)
)";

// The double backslash in "One\\nTwo" is C++ escaping: the command receives a backslash and an n,
// as if typed in a shell, and does the splitting itself. The rows on srcs share one source and
// differ in the preference or the text, so each shows a single condition moving the comment above
// the name. In the first row "# Old." is gone, because a new comment replaces the list instead of
// adding to it.
TEST(CmdCommentsTest, Comment) {
  CheckCmds({
      // The rule's comment goes above its call, replacing what was there.
      {.source = "# Old.\ncc_library(name = \"a\")\n",
       .command = {"comment", "Keep this"},
       .want = "# Keep this\ncc_library(name = \"a\")\n",
       .printed = true},
      {.source = "cc_library(name = \"a\")\n",
       .command = {"comment", "One\\nTwo"},
       .want = "# One\n# Two\ncc_library(name = \"a\")\n",
       .printed = true},
      // An attribute on one line takes the comment at the end of its line...
      {.source = kRule,
       .command = {"comment", "srcs", "Needed"},
       .want = R"(cc_library(
    name = "a",
    srcs = ["a.cc"],  # Needed
    deps = [
        ":b",
        ":c",
    ],
)
)",
       .printed = true},
      // ...unless end-of-line comments are off, the text has two lines or the attribute spans
      // several lines: then above its name.
      {.source = kRule,
       .command = {"comment", "srcs", "Needed"},
       .want = R"(cc_library(
    name = "a",
    # Needed
    srcs = ["a.cc"],
    deps = [
        ":b",
        ":c",
    ],
)
)",
       .eolComments = false,
       .printed = true},
      {.source = kRule,
       .command = {"comment", "srcs", "First\\nSecond"},
       .want = R"(cc_library(
    name = "a",
    # First
    # Second
    srcs = ["a.cc"],
    deps = [
        ":b",
        ":c",
    ],
)
)",
       .printed = true},
      {.source = kRule,
       .command = {"comment", "deps", "Why"},
       .want = R"(cc_library(
    name = "a",
    srcs = ["a.cc"],
    # Why
    deps = [
        ":b",
        ":c",
    ],
)
)",
       .printed = true},
      // A value is found as a label of the package.
      {.source = kRule,
       .command = {"comment", "deps", "//pkg:c", "Why"},
       .want = R"(cc_library(
    name = "a",
    srcs = ["a.cc"],
    deps = [
        ":b",
        ":c",  # Why
    ],
)
)",
       .printed = true},
      {.source = kRule,
       .command = {"comment", "deps", ":b", "Why"},
       .want = R"(cc_library(
    name = "a",
    srcs = ["a.cc"],
    deps = [
        # Why
        ":b",
        ":c",
    ],
)
)",
       .eolComments = false,
       .printed = true},
      // A missing attribute or value changes nothing.
      {.source = kRule,
       .command = {"comment", "nosuch", "Why"},
       .want = std::string(kRule),
       .printed = true},
      {.source = kRule,
       .command = {"comment", "deps", ":zz", "Why"},
       .want = std::string(kRule),
       .printed = true},
  });
}

// Each row keeps some comments outside the target, or has a target that does not exist, to show
// how far the clearing reaches. With no arguments the comments above and behind the call both go.
// With srcs the comments inside deps stay, and with "//pkg:b" the tail of ":c" stays. An attribute
// that is not there leaves even the rule's own comment in place.
TEST(CmdCommentsTest, RemoveComment) {
  CheckCmds({
      {.source = "# Above.\ncc_library(name = \"a\")  # Tail.\n",
       .command = {"remove_comment"},
       .want = "cc_library(name = \"a\")\n",
       .printed = true},
      {.source = R"(cc_library(
    name = "a",
    # Above srcs.
    srcs = ["a.cc"],  # Tail.
    deps = [
        # Above b.
        ":b",  # Tail b.
        ":c",  # Tail c.
    ],
)
)",
       .command = {"remove_comment", "srcs"},
       .want = R"(cc_library(
    name = "a",
    srcs = ["a.cc"],
    deps = [
        # Above b.
        ":b",  # Tail b.
        ":c",  # Tail c.
    ],
)
)",
       .printed = true},
      {.source = R"(cc_library(
    name = "a",
    deps = [
        # Above b.
        ":b",  # Tail b.
        ":c",  # Tail c.
    ],
)
)",
       .command = {"remove_comment", "deps", "//pkg:b"},
       .want = R"(cc_library(
    name = "a",
    deps = [
        ":b",
        ":c",  # Tail c.
    ],
)
)",
       .printed = true},
      {.source = "# Above.\ncc_library(name = \"a\")\n",
       .command = {"remove_comment", "nosuch"},
       .want = "# Above.\ncc_library(name = \"a\")\n",
       .printed = true},
  });
}

TEST(CmdCommentsTest, CommentsText) {
  struct Case {
    std::vector<std::string_view> tokens;
    std::string want;
  };
  // In the first row "# One " is trimmed to "One", "#two" loses its mark and "##three" keeps its
  // second one. The second row ends in a space because the separator is added before the empty
  // text of "#". No comments at all give an empty string.
  const std::vector<Case> cases = {
      {{"# One ", "#two", "##three"}, "One two #three"},
      {{"no hash", "#"}, "no hash "},
      {{"# a\nb"}, "a b"},
      {{}, ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    std::vector<syntax::Comment> comments;
    // The tokens are views of string literals, so they stay valid for the call below.
    for (std::string_view t : c.tokens)
      comments.push_back({.Start = {}, .Token = t});
    EXPECT_EQ(commentsText(comments), c.want);
  }
}

// Each comment has its own wording, so text taken from the wrong node or in the wrong order shows
// up in the result. The element ":c" has none on purpose, for the row that expects an empty field.
constexpr std::string_view kCommented = R"(# Above a.
# Second line.
cc_library(
    name = "a",
    # About deps.
    deps = [
        # About b.
        ":b",  # Tail b.
        ":c",
    ],
)
)";

// Rows without an error expect a null file, because printing changes nothing, and rows with one
// still expect a field in the record.
TEST(CmdCommentsTest, PrintComment) {
  struct Case {
    std::string_view source;
    Command command;
    std::vector<std::string> fields;  // the text of each field; "(missing)" and "(item)" for errors
    std::string err = "";             // the command's error; empty: success
  };
  // For the rule itself the first field is there even without a comment above it, so a call with
  // only a tail gives "" and then "Tail.". For an attribute or a value the texts are joined into
  // one field. When both the attribute and a value are asked for and the attribute is missing, the
  // missing attribute is what gets reported.
  const std::vector<Case> cases = {
      {kCommented, {"print_comment"}, {"Above a. Second line."}},
      {"cc_library(name = \"a\")  # Tail.\n", {"print_comment"}, {"", "Tail."}},
      {"cc_library(name = \"a\")\n", {"print_comment"}, {""}},
      {kCommented, {"print_comment", "deps"}, {"About deps."}},
      {kCommented, {"print_comment", "deps", "//pkg:b"}, {"About b. Tail b."}},
      {kCommented, {"print_comment", "deps", ":c"}, {""}},
      {kCommented,
       {"print_comment", "nosuch"},
       {"(missing)"},
       R"(rule "//pkg:a" has no attribute "nosuch")"},
      {kCommented,
       {"print_comment", "nosuch", ":b"},
       {"(missing)"},
       R"(rule "//pkg:a" has no attribute "nosuch")"},
      {kCommented,
       {"print_comment", "deps", ":zz"},
       {"(item)"},
       R"(attribute "deps" has no value ":zz")"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Several rows share kCommented and the command name, so only the arguments tell them apart in
    // a failure message.
    SCOPED_TRACE(testing::PrintToString(c.command));
    testutil::CmdRun run;
    testutil::RunCmd({.source = c.source, .command = c.command}, run);
    // Here the error must match in full, so a change to the wording of a message needs a change in
    // the table.
    if (c.err.empty()) {
      ASSERT_TRUE(run.got.ok()) << run.got.error().Message();
      EXPECT_EQ(run.got.value(), nullptr);
    } else {
      ASSERT_FALSE(run.got.ok());
      EXPECT_EQ(run.got.error().Message(), c.err);
    }
    // Flattens the record to plain strings, so that one comparison covers the number of fields,
    // their order and their text.
    std::vector<std::string> fields;
    for (const auto& f : run.record.fields()) {
      // Only MISSING has a name of its own; any other error code is shown as "(item)".
      if (f.has_error())
        fields.push_back(f.error() == f.MISSING ? "(missing)" : "(item)");
      else
        fields.push_back(f.text());
    }
    // Placed after both branches because the record has to be right when the command fails, too.
    EXPECT_EQ(fields, c.fields);
  }
}

}  // namespace
}  // namespace quendel::edit
