#include "tidyfmt/driver.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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
      ExitCode code = Main({"-mode=diff", "-diff_command=sleep 5; true", build}, {});
      _exit(100 + static_cast<int>(code));
    }
    // Wait for diff mode's temporary file: the diff program is running then.
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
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

}  // namespace
}  // namespace quendel::tidyfmt
