/*
 * Runs real programs through RunProcess and checks the captured streams, the exit status and the
 * error results. The cases go from small commands to inputs larger than a pipe holds, a child
 * ended by a signal, and calls made from several threads at once. They rely on common Unix tools
 * such as sh, cat and tee being installed.
 */
#include "platform/process.h"

#include <thread>

#include <gtest/gtest.h>
#include <signal.h>

namespace quendel::platform {
namespace {

// An empty optional lets the child inherit standard input, while an empty string gives it a pipe
// that is closed at once, so cat sees end of file and exits.
ProcessOptions withStdin(std::optional<std::string> text) {
  ProcessOptions o;
  o.Stdin = std::move(text);
  return o;
}

TEST(RunProcessTest, CapturesOutputAndStatus) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> stdinText;
    std::string out, err;
    int code;
    std::string status;
  };
  const Case cases[] = {
      {{"/bin/echo", "a b", "c"}, std::nullopt, "a b c\n", "", 0, ""},
      {{"cat"}, "line1\nline2", "line1\nline2", "", 0, ""},
      {{"cat"}, "", "", "", 0, ""},
      {{"sh", "-c", "echo out; echo err >&2; exit 3"},
       std::nullopt,
       "out\n",
       "err\n",
       3,
       "exit status 3"},
      // Arguments pass verbatim: no shell sees them.
      {{"printf", "%s|", "$HOME", "a;b", "'q'", "*"}, std::nullopt, "$HOME|a;b|'q'|*|", "", 0, ""},
      // The positional-parameter form: a command text plus files that never enter it.
      {{"sh", "-c", "printf '<%s>' \"$@\"", "sh", "x y", "$(false)"},
       std::nullopt,
       "<x y><$(false)>",
       "",
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.argv));
    Result<ProcessResult> r = RunProcess(c.argv, withStdin(c.stdinText));
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->Stdout, c.out);
    EXPECT_EQ(r->Stderr, c.err);
    EXPECT_EQ(r->ExitCode, c.code);
    EXPECT_EQ(r->StatusText(), c.status);
    EXPECT_EQ(r->Success(), c.code == 0);
  }
}

TEST(RunProcessTest, MissingProgramIsAnError) {
  Result<ProcessResult> r = RunProcess({"/nonexistent/program-xyz"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "No such file or directory");
  EXPECT_FALSE(RunProcess({}).ok());
}

// One MiB is far more than a Linux pipe holds by default. If the parent wrote all the input before
// reading, tee would block on its full output pipes and stop reading, and both sides would wait
// forever.
TEST(RunProcessTest, LargeInputAndOutputDoNotDeadlock) {
  std::string big(1 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 100)
    big[i] = '\n';
  // The child echoes everything to both streams while we are still writing its input.
  Result<ProcessResult> r = RunProcess({"sh", "-c", "tee /dev/stderr"}, withStdin(big));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Stdout, big);
  EXPECT_EQ(r->Stderr, big);
}

TEST(RunProcessTest, ChildThatIgnoresInputDoesNotKillUs) {
  std::string big(1 << 20, 'y');
  // The program exits without reading, and the input cannot fit in the pipe, so a write fails with
  // EPIPE. RunProcess then drops the rest and still reports exit code 0.
  Result<ProcessResult> r = RunProcess({"true"}, withStdin(big));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ExitCode, 0);
}

TEST(RunProcessTest, SignalEnvDirAndConcurrency) {
  // The shell signals itself through $$, so the process that waitpid reports on is the one that
  // was killed.
  Result<ProcessResult> killed = RunProcess({"sh", "-c", "kill -TERM $$"});
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->Signal, SIGTERM);
  EXPECT_EQ(killed->ExitCode, -1);
  EXPECT_FALSE(killed->Success());

  ProcessOptions onlyEnv;
  onlyEnv.Env = std::vector<std::string>{"ONLY=1"};
  Result<ProcessResult> env = RunProcess({"/bin/sh", "-c", "echo \"$ONLY\""}, onlyEnv);
  ASSERT_TRUE(env.ok());
  EXPECT_EQ(env->Stdout, "1\n");

  ProcessOptions inRoot;
  inRoot.Dir = "/";
  Result<ProcessResult> dir = RunProcess({"pwd"}, inRoot);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir->Stdout, "/\n");

  std::vector<std::thread> threads;
  // Sized before the threads start and written at one index per thread, so the results need no
  // lock.
  std::vector<std::string> outs(8);
  for (size_t i = 0; i < outs.size(); ++i) {
    // The index is captured by value because the loop changes it while earlier threads may still
    // be running.
    threads.emplace_back([&, i] {
      Result<ProcessResult> r = RunProcess({"cat"}, withStdin(std::to_string(i)));
      // A failed run leaves its string empty, which the comparison after the joins then reports.
      if (r.ok())
        outs[i] = r->Stdout;
    });
  }
  for (std::thread& t : threads)
    t.join();
  for (size_t i = 0; i < outs.size(); ++i)
    EXPECT_EQ(outs[i], std::to_string(i));
}

}  // namespace
}  // namespace quendel::platform
