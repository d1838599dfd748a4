#include "run/signals.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quendel::run {
namespace {

namespace fs = std::filesystem;

// Tells whether process pid is gone (or a zombie no one has reaped yet).
bool gone(pid_t pid) {
  if (kill(pid, 0) != 0)
    return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, comm, state;
  stat >> pidText >> comm >> state;
  return state == "Z";
}

// On a terminating signal the registered child is ended, the registered temporary directory is
// removed with what it holds, and the process ends by the signal.
TEST(SignalPolicyTest, SignalEndsChildrenRemovesTemporariesAndEndsByTheSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    char tmpl[] = "/tmp/run_signal_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "a" / "b");
    std::ofstream(dir / "a" / "b" / "f") << "x";
    std::ofstream(dir / "top") << "y";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallSignalPolicy();
      pid_t sleeper = fork();
      if (sleeper == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(97);
      }
      RegisterChild(sleeper);
      RegisterTempDir(dir.c_str());
      if (write(ready[1], &sleeper, sizeof sleeper) != sizeof sleeper)
        _exit(98);
      pause();
      _exit(99);
    }
    close(ready[1]);
    pid_t sleeper = 0;
    ASSERT_EQ(read(ready[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    close(ready[0]);
    ASSERT_EQ(kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_FALSE(fs::exists(dir));
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = gone(sleeper);
      if (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "the child process outlived the signal";
    if (!ended)
      kill(sleeper, SIGKILL);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

// A signal ignored when the program started (nohup) stays ignored.
TEST(SignalPolicyTest, IgnoredSignalStaysIgnored) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGHUP, SIG_IGN);
    InstallSignalPolicy();
    raise(SIGHUP);
    _exit(7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "status " << status;
}

// A signal that arrives during a deferral acts when the deferral ends.
TEST(SignalPolicyTest, DeferralHoldsTheSignalBack) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    InstallSignalPolicy();
    {
      SignalDeferral hold;
      raise(SIGTERM);
      // Still running here: the signal waits for the end of the deferral.
      if (write(fds[1], "d", 1) != 1)
        _exit(5);
    }
    _exit(6);
  }
  close(fds[1]);
  char got = 0;
  EXPECT_EQ(read(fds[0], &got, 1), 1);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}

}  // namespace
}  // namespace quendel::run
