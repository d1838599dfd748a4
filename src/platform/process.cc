// posix_spawn-based process execution: pipes for the captured streams and for standard input,
// a poll loop that feeds input and drains both outputs together (so a child that writes much
// to one stream while we write to another cannot dead-lock), and waitpid for the status.
// SIGPIPE from a child that stops reading its input is blocked on this thread and consumed.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/fs.h"

extern char** environ;

namespace quendel::platform {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
  void closeEnd(int i) {
    if (fd[i] >= 0)
      close(fd[i]);
    fd[i] = -1;
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
};

// Writes to a pipe whose reader may be gone without letting SIGPIPE end the process: the signal
// is blocked on this thread for the write and a pending one raised by it is consumed.
ssize_t writeNoSigpipe(int fd, const char* data, size_t n) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t w = write(fd, data, n);
  int err = errno;
  if (w < 0 && err == EPIPE && !wasPending) {
    struct timespec zero = {0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return w;
}

}  // namespace

std::string ProcessResult::StatusText() const {
  if (Signal != 0)
    return "signal: " + std::string(strsignal(Signal));
  if (ExitCode != 0)
    return "exit status " + std::to_string(ExitCode);
  return "";
}

Result<ProcessResult> RunProcess(const std::vector<std::string>& argv,
                                 const ProcessOptions& options) {
  if (argv.empty())
    return Error{"no program given"};
  Pipe in, out, err;
  if ((options.Stdin && !in.open()) || (options.CaptureStdout && !out.open()) ||
      (options.CaptureStderr && !err.open())) {
    return Error{"pipe: " + ErrnoText(errno)};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the target descriptor, so only these three reach the child.
  if (options.Stdin)
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  if (options.CaptureStdout)
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  if (options.CaptureStderr)
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  if (!options.Dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.Dir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  if (options.Env) {
    for (const std::string& e : *options.Env)
      envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(),
                        options.Env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0)
    return Error{ErrnoText(rc)};
  if (options.Started)
    options.Started(pid);

  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);

  ProcessResult result;
  size_t written = 0;
  const std::string input = options.Stdin.value_or("");
  if (options.Stdin && input.empty())
    in.closeEnd(1);
  if (in.fd[1] >= 0)
    fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  char buf[65536];
  while (in.fd[1] >= 0 || out.fd[0] >= 0 || err.fd[0] >= 0) {
    struct pollfd fds[3];
    int n = 0;
    int idxIn = -1, idxOut = -1, idxErr = -1;
    if (in.fd[1] >= 0) {
      idxIn = n;
      fds[n++] = {in.fd[1], POLLOUT, 0};
    }
    if (out.fd[0] >= 0) {
      idxOut = n;
      fds[n++] = {out.fd[0], POLLIN, 0};
    }
    if (err.fd[0] >= 0) {
      idxErr = n;
      fds[n++] = {err.fd[0], POLLIN, 0};
    }
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (idxIn >= 0 && fds[idxIn].revents != 0) {
      ssize_t w = writeNoSigpipe(in.fd[1], input.data() + written, input.size() - written);
      if (w > 0)
        written += static_cast<size_t>(w);
      // The child may stop reading early; the rest of the input is then dropped.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        in.closeEnd(1);
      }
    }
    auto drain = [&](int idx, Pipe& p, std::string& into) {
      if (idx < 0 || fds[idx].revents == 0)
        return;
      ssize_t r = read(p.fd[0], buf, sizeof buf);
      if (r > 0) {
        into.append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        p.closeEnd(0);
      }
    };
    drain(idxOut, out, result.Stdout);
    drain(idxErr, err, result.Stderr);
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      const int err = errno;
      if (options.Ended)
        options.Ended(pid);
      return Error{"wait: " + ErrnoText(err)};
    }
  }
  if (options.Ended)
    options.Ended(pid);
  if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.ExitCode = -1;
    result.Signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace quendel::platform
