// The forked child of RunUnprivileged reports through its exit status: 0 when the body added no
// failed check, 1 when it did, 2 when root could not be given up. Its standard output (where
// GoogleTest prints failures) and standard error go to a pipe the parent reads to the end.
#include "testing/unprivileged.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quendel::testing {
namespace {

constexpr int kChildPassed = 0;
constexpr int kChildFailed = 1;
constexpr int kChildStillRoot = 2;

// Returns the number of failed checks recorded so far in the running test.
int failedParts() {
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i)
    failed += result->GetTestPartResult(i).failed() ? 1 : 0;
  return failed;
}

// Gives up root and runs body; returns the child's exit status.
int runChild(const std::function<void()>& body) {
  // Supplementary groups first, then the group, then the user: once the user is changed the
  // process may no longer change the other two.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedGid) != 0 ||
      ::setuid(kUnprivilegedUid) != 0) {
    std::fprintf(stderr, "giving up root: %s\n", std::strerror(errno));
    return kChildStillRoot;
  }
  int before = failedParts();
  body();
  return failedParts() > before ? kChildFailed : kChildPassed;
}

std::string describe(int status) {
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case kChildPassed:
        return "passed";
      case kChildFailed:
        return "failed a check";
      case kChildStillRoot:
        return "could not give up root";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status))
    return std::string("was killed by signal ") + strsignal(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

}  // namespace

void RunUnprivileged(const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0) << "pipe: " << std::strerror(errno);
  // Whatever is still buffered would otherwise be printed by both processes.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    int status = runChild(body);
    std::fflush(nullptr);
    // _exit: the child must not run the parent's exit handlers or GoogleTest's end of run.
    ::_exit(status);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    FAIL() << "fork: " << std::strerror(errno);
  }
  std::string printed;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    printed.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kChildPassed) {
    ADD_FAILURE() << "the body run as uid " << kUnprivilegedUid << " " << describe(status)
                  << "; it printed:\n"
                  << printed;
  }
}

void GiveToUnprivileged(const std::string& path) {
  if (::geteuid() != 0)
    return;
  namespace fs = std::filesystem;
  auto give = [](const fs::path& p) {
    EXPECT_EQ(::lchown(p.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0)
        << "chown " << p.string() << ": " << std::strerror(errno);
  };
  give(path);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    give(it->path());
  }
  EXPECT_FALSE(ec) << "listing " << path << ": " << ec.message();
}

}  // namespace quendel::testing
