#include "tidyfmt/driver.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file/file.h"
#include "run/guard.h"
#include "run/output.h"
#include "run/pool.h"
#include "run/signals.h"
#include "testing/golden.h"
#include "testing/unprivileged.h"

namespace quendel::tidyfmt {
namespace {

TEST(ReaderCountTest, TenthOfTheFilesRoundedUpAtMostAHundred) {
  struct Case {
    size_t files;
    size_t want;
  };
  const Case cases[] = {
      {0, 0}, {1, 1}, {10, 1}, {11, 2}, {25, 3}, {999, 100}, {1000, 100}, {1001, 100}, {2000, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReaderCount(c.files), c.want) << c.files << " files";
  }
}

namespace fs = std::filesystem;

// Runs the program as main does, on the process's outputs.
ExitCode runMain(const std::vector<std::string>& args) {
  run::InstallSignalPolicy();
  run::Console io{.Program = "tidyfmt", .Out = run::Output::Stdout(), .Err = run::Output::Stderr()};
  return run::Guard(io, ExitCode::kRunTime, [&] { return Main(args, io); });
}

// A run ended by SIGINT, SIGTERM or SIGHUP while the diff program runs leaves no temporary file
// and ends by that signal.
TEST(SignalTest, TerminatingSignalRemovesTemporaryFilesAndEndsByTheSignal) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int sig : signals) {
    char tmpl[] = "/tmp/tidyfmt_signal_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    const fs::path tmp = base / "tmp";
    fs::create_directories(tmp);
    const std::string build = (base / "BUILD").string();
    std::ofstream(build) << "x=1\n";

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TMPDIR", tmp.c_str(), 1);
      setenv("TIDYFMT_CONFIG", "off", 1);
      ExitCode code = runMain({"-mode=diff", "-diff_command=sleep 10; true", build});
      _exit(100 + static_cast<int>(code));
    }
    // Wait for diff mode's temporary file: the diff program is running then.
    bool seen = false;
    for (int i = 0; i < 1000 && !seen; ++i) {
      seen = !fs::is_empty(tmp);
      if (!seen)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen) << "no temporary file appeared";
    ASSERT_EQ(kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << "signal " << sig << ": status " << status;
    EXPECT_TRUE(fs::is_empty(tmp))
        << "signal " << sig
        << ": temporary file left behind: " << fs::directory_iterator(tmp)->path();
    fs::remove_all(base);
  }
}

// The system may refuse any of the reader and formatting threads: the run then does with the
// threads that started (the main thread reads the files of a reader that never started, and
// formats them itself when no formatting thread started) and its result is that of a full run.
// The refusals come from the test limit on thread starts, or from the system itself under a
// limit of one process for the user (which binds only an unprivileged user).
TEST(ThreadTest, RefusedThreadsLeaveTheWorkToTheOthers) {
  struct Case {
    std::optional<size_t> allowed;  // thread starts allowed by the test limit
    bool systemLimit;               // a limit of one process: no thread starts
  };
  const Case cases[] = {
      {0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {6, false}, {std::nullopt, true},
  };
  // 25 files: three readers; three formatting threads asked for.
  const size_t kFiles = 25;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.allowed ? std::to_string(*c.allowed) : "unlimited")
                 << " thread starts allowed" << (c.systemLimit ? ", system limit" : ""));
    char tmpl[] = "/tmp/tidyfmt_threads_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    std::vector<std::string> args = {"-mode=fix"};
    for (size_t i = 0; i < kFiles; ++i) {
      const fs::path dir = base / ("p" + std::to_string(i));
      fs::create_directories(dir);
      std::ofstream(dir / "BUILD") << "x=" << i << "\n";
      args.push_back((dir / "BUILD").string());
    }
    // A broken file among them: its exit code is still the run's, whoever reads it.
    std::ofstream(base / "p7" / "BUILD") << "x=(\n";
    testing::GiveToUnprivileged(base.string());

    testing::RunUnprivileged([&] {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // A run that waits for a reader that never started would hang: end it instead.
        alarm(60);
        setenv("TIDYFMT_CONFIG", "off", 1);
        setenv("TIDYFMT_FORMAT_THREADS", "3", 1);
        if (!std::freopen("/dev/null", "w", stderr))
          _exit(98);
        const rlimit one = {1, 1};
        if (c.systemLimit && setrlimit(RLIMIT_NPROC, &one) != 0)
          _exit(99);
        run::LimitThreadStartsForTesting(c.allowed);
        ExitCode code = runMain(args);
        _exit(100 + static_cast<int>(code));
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) &&
                  WEXITSTATUS(status) == 100 + static_cast<int>(ExitCode::kSyntaxError))
          << "wait status " << status;
    });
    for (size_t i = 0; i < kFiles; ++i) {
      const std::string want = i == 7 ? "x=(\n" : "x = " + std::to_string(i) + "\n";
      EXPECT_EQ(testing::ReadFileOrDie((base / ("p" + std::to_string(i)) / "BUILD").string()), want)
          << "file " << i;
    }
    fs::remove_all(base);
  }
}

// A file that another program saves after the run read it and before the fixed text is written
// keeps that program's text: the run names the file, writes nothing over it and ends with the
// run-time error code. The change comes from a reader that lets an editor save the file right
// after each read.
TEST(FixTest, FileChangedAfterItWasReadIsNotWrittenOver) {
  char tmpl[] = "/tmp/tidyfmt_changed_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path base = tmpl;
  const std::string build = (base / "BUILD").string();
  const std::string err = (base / "stderr").string();
  std::ofstream(build) << "x=1\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TIDYFMT_CONFIG", "off", 1);
    if (!std::freopen(err.c_str(), "w", stderr))
      _exit(98);
    file::Ops().readFile = [](const std::string& name) {
      Result<file::Contents, file::PathError> read = file::RealReadFile(name);
      std::ofstream(name, std::ios::app) << "# saved by an editor\n";
      return read;
    };
    const ExitCode code = runMain({"-mode=fix", build});
    std::fflush(stderr);  // a file is buffered, and _exit flushes nothing
    _exit(100 + static_cast<int>(code));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) &&
              WEXITSTATUS(status) == 100 + static_cast<int>(ExitCode::kRunTime))
      << "wait status " << status;
  EXPECT_EQ(testing::ReadFileOrDie(build), "x=1\n# saved by an editor\n");
  EXPECT_EQ(testing::ReadFileOrDie(err),
            "tidyfmt: " + build + ": changed on disk while it was being edited; not written\n");
  fs::remove_all(base);
}

}  // namespace
}  // namespace quendel::tidyfmt
