/*
 * Checks the pure and file-reading parts of the driver: shell quoting, the printed ruleedit lines,
 * and the walk from a parsed build file to those lines. The quoting is tested twice, once as exact
 * text and once by letting a real shell split the line and comparing the words that come out. The
 * PrintCommands tests put build files into file::FakeFiles under the path that the TargetFile
 * carries, and collect output in a string stream and log messages in Logged. The last test parses
 * the aspect text with the reader.
 */
#include "depprune/driver.h"

#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "depprune/temp_repo.h"
#include "file/fake.h"
#include "platform/process.h"
#include "reader/parse.h"

namespace quendel::depprune {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

TEST(ShellWordTest, QuotesOnlyWhatAShellWouldRead) {
  struct Case {
    std::string word, want;
  };
  // An empty word must become '' or it would vanish from the command line. In "it's" the quote
  // closes, an escaped quote follows and a new quote opens: 'it'\''s'. The tilde is quoted because
  // it is outside the plain set and a shell would expand it.
  const std::vector<Case> cases = {
      {"//a/b:c", "//a/b:c"},
      {":lib", ":lib"},
      {"@ext//q:lib", "@ext//q:lib"},
      {"/usr/bin/tovel-7.0", "/usr/bin/tovel-7.0"},
      {"", "''"},
      {"//a:b c", "'//a:b c'"},
      {"//a:$(x)", "'//a:$(x)'"},
      {"//a:it's", "'//a:it'\\''s'"},
      {"~/tovel", "'~/tovel'"},
  };
  // Without this, an emptied table would let the loop pass with nothing checked.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ShellWord(c.word), c.want);
  }
}

TEST(CommandsTest, OrdinaryLabelsPrintUnquoted) {
  EXPECT_EQ(MoveToRuntimeCommand(":lib", "//a/b:c"),
            "ruleedit 'move deps runtime_deps :lib' //a/b:c\n");
  // This command is in double quotes, not single ones, so that the shell runs the $(...) query and
  // puts its result into the argument.
  EXPECT_EQ(AddExportsCommand("tovel", "@ext//q:lib", "//a/b:c"),
            "ruleedit \"add deps $(tovel query 'labels(exports, @ext//q:lib)' | tr '\\n' ' ')\" "
            "//a/b:c\n");
  EXPECT_EQ(RemoveCommand("//a/b:d", "//a/b:c"), "ruleedit 'remove deps //a/b:d' //a/b:c\n");
}

// Runs a printed command line in a shell, with ruleedit a function that prints its arguments
// one per line, and "tool" a function that prints its own after "tool:".
std::string shellWords(const std::string& line) {
  platform::ProcessOptions po;
  po.Stdin = "";
  // The functions are defined ahead of the line in the same script, so they take the place of real
  // commands. printf repeats its format for each argument, which makes the word boundaries
  // visible.
  auto r = platform::RunProcess(
      {"/bin/sh", "-c",
       "ruleedit() { printf '%s\\n' \"$@\"; }; tool() { printf 'tool:%s,' \"$@\"; }; " + line});
  if (!r.ok())
    return "error: " + r.error().message;
  // Error output is appended so that a complaint from the shell also breaks the comparison.
  return r->Stdout + r->Stderr;
}

TEST(CommandsTest, LinesReachRuleeditAsTheWordsMeant) {
  struct Case {
    std::string dep, target;
  };
  // If quoting failed, $(touch gone), `b` and $HOME would be expanded and the original text would
  // be missing from the result.
  const std::vector<Case> cases = {
      {":lib", "//a/b:c"},
      {"//x:it's", "//a:b c"},
      {"//x:$(touch gone)", "//a:`b`"},
      {"//x:\"q\" \\ ;|&*", "//a:$HOME"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dep + " " + c.target);
    EXPECT_EQ(shellWords(MoveToRuntimeCommand(c.dep, c.target)),
              "move deps runtime_deps " + c.dep + "\n" + c.target + "\n");
    EXPECT_EQ(shellWords(RemoveCommand(c.dep, c.target)),
              "remove deps " + c.dep + "\n" + c.target + "\n");
    // The tool's output, line ends turned into blanks, follows "add deps ".
    EXPECT_EQ(shellWords(AddExportsCommand("tool", c.dep, c.target)),
              "add deps tool:query,tool:labels(exports, " + c.dep + "),\n" + c.target + "\n");
  }
}

// The function from fn() holds a pointer to this object, so the object must stay in place while
// the function is in use.
struct Logged {
  std::vector<std::string> lines;
  LogFn fn() {
    return [this](std::string_view m) { lines.emplace_back(m); };
  }
};

constexpr std::string_view kBuild = R"(java_library(
    name = "a",
    deps = [
        ":b",
        "//p:c",  # Runtime dep
        "//q:d",
    ] + select({
        "//cond:x": ["//s:e"],
        "//conditions:default": [],
    }),
)

java_library(name = "nodeps")
)";

TEST(PrintCommandsTest, PrintsTheCommandsOfUnusedDepsInListOrder) {
  file::FakeFiles files;
  files.Set("p/BUILD", std::string(kBuild));
  std::ostringstream out;
  Logged log;
  TargetFile t{.BuildFile = "p/BUILD", .Repository = "", .Package = "p", .Rule = "a"};
  // "//q:d" is in deps but not in the unused set, and "//other:z" is in the set but not in deps;
  // neither prints anything or logs a message.
  EXPECT_TRUE(
      PrintCommands(out, log.fn(), "tovel", "//p:a", t, {"//p:b", "//p:c", "//s:e", "//other:z"}));
  EXPECT_EQ(out.str(),
            "ruleedit \"add deps $(tovel query 'labels(exports, //p:b)' | tr '\\n' ' ')\" //p:a\n"
            "ruleedit 'remove deps :b' //p:a\n"
            "ruleedit 'move deps runtime_deps //p:c' //p:a\n"
            "ruleedit \"add deps $(tovel query 'labels(exports, //s:e)' | tr '\\n' ' ')\" //p:a\n"
            "ruleedit 'remove deps //s:e' //p:a\n");
  EXPECT_THAT(log.lines, ElementsAre());
}

TEST(PrintCommandsTest, DepsOfATargetInAnotherRepositoryNameThatRepository) {
  file::FakeFiles files;
  files.Set(
      "base/external/ext/q/BUILD",
      "java_library(\n"
      "    name = \"t\",\n"
      "    deps = [\":lib\", \"//q:other\", \"@ext//q:third\", \"//x:main\", \"@y//q:lib\"],\n"
      ")\n");
  std::ostringstream out;
  Logged log;
  TargetFile t{
      .BuildFile = "base/external/ext/q/BUILD", .Repository = "ext", .Package = "q", .Rule = "t"};
  // Labels without a repository are read in the target's own: ":lib" becomes "@ext//q:lib" and
  // "//x:main" becomes "@ext//x:main". The latter therefore does not match the unused "//x:main"
  // and prints nothing.
  EXPECT_TRUE(PrintCommands(out, log.fn(), "tovel", "@ext//q:t", t,
                            {"@ext//q:lib", "@ext//q:other", "@ext//q:third", "//x:main"}));
  EXPECT_EQ(out.str(),
            "ruleedit \"add deps $(tovel query 'labels(exports, @ext//q:lib)' | tr '\\n' ' ')\" "
            "@ext//q:t\n"
            "ruleedit 'remove deps :lib' @ext//q:t\n"
            "ruleedit \"add deps $(tovel query 'labels(exports, @ext//q:other)' | tr '\\n' ' ')\" "
            "@ext//q:t\n"
            "ruleedit 'remove deps //q:other' @ext//q:t\n"
            "ruleedit \"add deps $(tovel query 'labels(exports, @ext//q:third)' | tr '\\n' ' ')\" "
            "@ext//q:t\n"
            "ruleedit 'remove deps @ext//q:third' @ext//q:t\n");
}

TEST(PrintCommandsTest, FailuresAreLoggedAndPrintNothing) {
  struct Case {
    std::string name;
    TargetFile target;
    std::string wantStart, wantEnd;  // the log line's beginning and end
  };
  const std::vector<Case> cases = {
      {"missing_file",
       {.BuildFile = "gone/BUILD", .Repository = "", .Package = "gone", .Rule = "a"},
       "stat gone/BUILD: No such file or directory when parsing gone/BUILD",
       ""},
      // The position is just past the token the grammar could not take.
      {"syntax_error",
       {.BuildFile = "bad/BUILD", .Repository = "", .Package = "bad", .Rule = "a"},
       "bad/BUILD:1:22: syntax error near ) when parsing bad/BUILD",
       ""},
      {"no_rule",
       {.BuildFile = "p/BUILD", .Repository = "", .Package = "p", .Rule = "zz"},
       "zz not found in p/BUILD",
       ""},
      {"no_deps",
       {.BuildFile = "p/BUILD", .Repository = "", .Package = "p", .Rule = "nodeps"},
       "no deps attribute for nodeps in p/BUILD",
       ""},
  };
  ASSERT_FALSE(cases.empty());
  file::FakeFiles files;
  files.Set("p/BUILD", std::string(kBuild));
  // The ")" stands in column 21, so the position just past it is 1:22.
  files.Set("bad/BUILD", "java_library(name = )\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    Logged log;
    EXPECT_FALSE(PrintCommands(out, log.fn(), "tovel", "//x:a", c.target, {"//p:b"}));
    EXPECT_EQ(out.str(), "");
    // Stops the test here on a wrong count, since the next lines index the first entry.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], StartsWith(c.wantStart));
    EXPECT_THAT(log.lines[0], EndsWith(c.wantEnd));
  }
}

TEST(AspectTest, ParsesAsAnExtensionFile) {
  reader::ParseResult tree = reader::ParseTvl(std::string(kAspectFile), kAspectText);
  EXPECT_TRUE(tree.ok()) << tree.error().Message();
}

}  // namespace
}  // namespace quendel::depprune
