/*
 * Exercises the choice of a diff program and its launch through a real shell. The choice is
 * checked against a made-up environment, so the variables of the process running the tests have no
 * influence on it. The launch tests use commands that redirect into the file named by
 * DIFFER_TEST_OUT, which the child inherits from the test process, and reading that file back
 * shows which arguments arrived. The fixture therefore sets the variable before a test body calls
 * Show or run, and afterwards clears it and removes the scratch directory.
 */
#include "differ/diff.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace quendel::differ {
namespace {

// Builds a Differ without going through Find, so the test alone fixes the command and the mode.
Differ withCmd(std::string cmd, bool multi = false) {
  Differ d;
  d.Cmd = std::move(cmd);
  d.MultiDiff = multi;
  return d;
}

// The lambda holds its own copy of the map, so the returned environment outlives the argument. A
// missing key gives nullopt and a key with an empty value gives an empty string, which lets the
// table tell unset from empty.
FindEnvironment fakeEnv(std::map<std::string, std::string> vars, bool terminal) {
  return {.Getenv = [vars](const char* name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end())
              return std::nullopt;
            return it->second;
          },
          .StdoutIsTerminal = terminal};
}

TEST(FindTest, ChoosesFromEnvironment) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> vars;
    bool terminal;
    std::string cmd;
    bool multi;
    bool usedEnv;
  };
  // DISPLAY counts only together with a terminal: ":0" on a terminal gives tkdiff and usedEnv
  // true, the same value without one gives the unified diff and false. TIDYFMT_MULTIDIFF set to
  // "1" needs neither, because it settles the mode before the display is considered.
  const Case cases[] = {
      {"nothing set", {}, false, "diff --unified", false, false},
      {"terminal without display", {}, true, "diff --unified", false, false},
      {"display without terminal", {{"DISPLAY", ":0"}}, false, "diff --unified", false, false},
      {"terminal and display", {{"DISPLAY", ":0"}}, true, "tkdiff", true, true},
      {"empty display", {{"DISPLAY", ""}}, true, "diff --unified", false, false},
      {"command", {{"TIDYFMT_DIFF", "meld"}}, true, "meld", false, true},
      {"empty command is unset", {{"TIDYFMT_DIFF", ""}}, false, "diff --unified", false, false},
      {"tkdiff command on a display",
       {{"TIDYFMT_DIFF", "/opt/TkDiff -b"}, {"DISPLAY", ":0"}},
       true,
       "/opt/TkDiff -b",
       true,
       true},
      {"tkdiff command without terminal",
       {{"TIDYFMT_DIFF", "tkdiff"}, {"DISPLAY", ":0"}},
       false,
       "tkdiff",
       false,
       true},
      {"multidiff 1", {{"TIDYFMT_MULTIDIFF", "1"}}, false, "tkdiff", true, true},
      {"multidiff 0 beats display",
       {{"TIDYFMT_MULTIDIFF", "0"}, {"DISPLAY", ":0"}},
       true,
       "diff --unified",
       false,
       true},
      {"multidiff 0 beats tkdiff",
       {{"TIDYFMT_MULTIDIFF", "0"}, {"TIDYFMT_DIFF", "tkdiff"}, {"DISPLAY", ":0"}},
       true,
       "tkdiff",
       false,
       true},
      {"multidiff yes is ignored",
       {{"TIDYFMT_MULTIDIFF", "yes"}},
       false,
       "diff --unified",
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [d, used] = Find(fakeEnv(c.vars, c.terminal));
    EXPECT_EQ(d.Cmd, c.cmd);
    EXPECT_EQ(d.MultiDiff, c.multi);
    EXPECT_EQ(used, c.usedEnv);
    EXPECT_TRUE(d.Args.empty());
  }
}

class DifferRunTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/differ-XXXXXX";
    // mkdtemp overwrites the X characters in place, so tmpl holds the real directory name only
    // after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    out_ = dir_ + "/out";
    setenv("DIFFER_TEST_OUT", out_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DIFFER_TEST_OUT");
    // With an error_code, remove_all reports a failed cleanup there instead of throwing out of the
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Gives an empty string when the command has not created the file.
  std::string output() {
    std::ifstream in(out_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, out_;
};

TEST_F(DifferRunTest, FileNamesArePositionalParameters) {
  // The shell's printf repeats its format until the arguments run out, so each file name comes
  // back in its own pair of brackets.
  Differ d = withCmd("printf '[%s]' >\"$DIFFER_TEST_OUT\"");
  // Names full of shell syntax arrive verbatim and run nothing.
  ASSERT_TRUE(d.Show("a b", "$(touch pwned); `x` 'q' \"d\" ;|&").ok());
  EXPECT_EQ(output(), "[a b][$(touch pwned); `x` 'q' \"d\" ;|&]");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(DifferRunTest, CommandTextMayUseQuotesAndPipes) {
  // run appends "$@" to this text, so the trailing f becomes a call of the function with the two
  // files as $1 and $2.
  Differ d = withCmd("f() { cat \"$1\" \"$2\" | tr a-z A-Z >\"$DIFFER_TEST_OUT\"; }; f");
  std::ofstream(dir_ + "/old") << "one\n";
  std::ofstream(dir_ + "/new") << "two\n";
  ASSERT_TRUE(d.Show(dir_ + "/old", dir_ + "/new").ok());
  EXPECT_EQ(output(), "ONE\nTWO\n");
}

TEST_F(DifferRunTest, StatusAndStartFailures) {
  struct Case {
    std::string cmd;
    std::string wantError;  // empty: success
  };
  // In "exit 1; :" the appended file names attach to the final colon, which is not reached, so
  // exit sees only its 1. The FC case bypasses the shell and relies on no program of that name
  // being found, which makes it a start failure rather than an exit status.
  const Case cases[] = {
      {"true", ""},
      {"exit 1; :", "exit status 1"},
      {"sh -c 'exit 7'", "exit status 7"},
      {"FC", "tidyfmt: FC: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    Differ d = withCmd(c.cmd);
    Status<> st = d.Show("/dev/null", "/dev/null");
    if (c.wantError.empty()) {
      // The message is evaluated only when the expectation fails, so error() is not called on a
      // success.
      EXPECT_TRUE(st.ok()) << st.error().message;
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().message, c.wantError);
    }
  }
}

TEST_F(DifferRunTest, ColonRunsNothing) {
  Differ d = withCmd(":");
  EXPECT_TRUE(d.Show("/nonexistent/a", "/nonexistent/b").ok());
  EXPECT_TRUE(d.run("exit 1", {"x"}).ok());  // the Differ's own command decides
}

TEST_F(DifferRunTest, MultiFileModeCollectsPairsForOneRun) {
  Differ d = withCmd("printf '<%s>' >\"$DIFFER_TEST_OUT\"", true);
  ASSERT_TRUE(d.Show("a", "b").ok());
  ASSERT_TRUE(d.Show("c d", "e").ok());
  EXPECT_EQ(d.Args, (std::vector<std::string>{":", "a", "b", ":", "c d", "e"}));
  EXPECT_FALSE(std::filesystem::exists(out_));  // nothing ran yet
  ASSERT_TRUE(d.run(d.Cmd, d.Args).ok());
  EXPECT_EQ(output(), "<:><a><b><:><c d><e>");
}

// A relative file name that begins with "-" reaches the program as a name, never as an option.
TEST_F(DifferRunTest, NamesBeginningWithDashAreNotOptions) {
  struct Case {
    std::string oldName, newName;
    std::string want;  // what the program receives
  };
  // Only the first character matters: "-" alone becomes "./-", while "a/-b/BUILD" and "/-c" pass
  // unchanged because their dash comes later.
  const Case cases[] = {
      {"-q.tvl", "/tmp/new", "[./-q.tvl][/tmp/new]"},
      {"--unified", "-", "[./--unified][./-]"},
      {"a/-b/BUILD", "/-c", "[a/-b/BUILD][/-c]"},
      {"./-d", "x-y", "[./-d][x-y]"},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldName + " " + c.newName);
    Differ single = withCmd("printf '[%s]' >\"$DIFFER_TEST_OUT\"");
    ASSERT_TRUE(single.Show(c.oldName, c.newName).ok());
    EXPECT_EQ(output(), c.want);
    Differ multi = withCmd(single.Cmd, true);
    ASSERT_TRUE(multi.Show(c.oldName, c.newName).ok());
    // The redirection truncates the output file, so this run replaces what the single run wrote.
    // The extra "[:]" is the separator Show puts before the pair.
    ASSERT_TRUE(multi.run(multi.Cmd, multi.Args).ok());
    EXPECT_EQ(output(), "[:]" + c.want);
  }
}

}  // namespace
}  // namespace quendel::differ
