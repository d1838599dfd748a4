// The registries are static arrays with an atomic "in use" flag per slot; an entry is complete
// before its slot is marked in use, so the handler never sees half a path. The handler calls only
// async-signal-safe functions: kill, waitpid, nanosleep, open, getdents64, unlinkat, close,
// signal and raise.
#include "run/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace quendel::run {
namespace {

constexpr int kSlots = 1024;
constexpr int kDirSlots = 16;
constexpr int kChildSlots = 64;
constexpr size_t kPathMax = 1024;
// How long (in ticks of 10 ms) the handler waits for the children it ended.
constexpr int kChildWaitTicks = 100;
// How deep below a temporary directory the handler removes entries.
constexpr int kMaxDepth = 6;

char paths[kSlots][kPathMax];
std::atomic<int> used[kSlots];  // 0 free, 1 being filled, 2 in use
char dirPaths[kDirSlots][kPathMax];
std::atomic<int> dirUsed[kDirSlots];
std::atomic<pid_t> children[kChildSlots];  // 0 when free
std::atomic<int> deferrals{0};
std::atomic<int> pending{0};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The linux_dirent64 record that getdents64 fills.
struct Dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Removes the entries of the open directory dirFd, then closes it.
void removeEntries(int dirFd, int depth) {
  alignas(8) char buf[2048];
  for (;;) {
    long n = syscall(SYS_getdents64, dirFd, buf, sizeof buf);
    if (n <= 0)
      break;
    for (long off = 0; off < n;) {
      const Dirent64* d = reinterpret_cast<const Dirent64*>(buf + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        continue;
      if (unlinkat(dirFd, name, 0) == 0 || errno != EISDIR)
        continue;
      if (depth < kMaxDepth) {
        int sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0)
          removeEntries(sub, depth + 1);
      }
      unlinkat(dirFd, name, AT_REMOVEDIR);
    }
  }
  close(dirFd);
}

void removeTree(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0)
    removeEntries(fd, 0);
  rmdir(path);
}

// Ends the recorded children and waits a little for them, so that none outlives the run.
void endChildren() {
  bool any = false;
  for (std::atomic<pid_t>& c : children) {
    if (pid_t pid = c.load(); pid > 0) {
      kill(pid, SIGTERM);
      any = true;
    }
  }
  if (!any)
    return;
  const struct timespec tick = {0, 10 * 1000 * 1000};
  for (int i = 0; i < kChildWaitTicks; ++i) {
    bool left = false;
    for (std::atomic<pid_t>& c : children) {
      pid_t pid = c.load();
      if (pid <= 0)
        continue;
      if (waitpid(pid, nullptr, WNOHANG) == 0)
        left = true;
      else
        c.store(0);
    }
    if (!left)
      return;
    nanosleep(&tick, nullptr);
  }
}

void cleanupAndRaise(int sig) {
  const int saved = errno;
  endChildren();
  for (int i = 0; i < kSlots; ++i) {
    if (used[i].load() == 2)
      unlink(paths[i]);
  }
  for (int i = 0; i < kDirSlots; ++i) {
    if (dirUsed[i].load() == 2)
      removeTree(dirPaths[i]);
  }
  errno = saved;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

extern "C" void onSignal(int sig) {
  if (deferrals.load() > 0) {
    int none = 0;
    pending.compare_exchange_strong(none, sig);
    return;
  }
  cleanupAndRaise(sig);
}

template <size_t N>
int registerPath(char (&into)[N][kPathMax], std::atomic<int> (&state)[N], const char* path) {
  if (std::strlen(path) >= kPathMax)
    return -1;
  for (size_t i = 0; i < N; ++i) {
    // Claimed first, published second: the handler reads a slot only once its path is whole.
    int free = 0;
    if (!state[i].compare_exchange_strong(free, 1))
      continue;
    std::strcpy(into[i], path);
    state[i].store(2);
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void InstallSignalPolicy() {
  static const bool installed = [] {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
      sigaddset(&sa.sa_mask, s);
    for (int s : kSignals) {
      // A signal the caller chose to ignore (nohup) stays ignored.
      struct sigaction old;
      if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        continue;
      sigaction(s, &sa, nullptr);
    }
    return true;
  }();
  (void)installed;
}

int RegisterTemp(const char* path) {
  return registerPath(paths, used, path);
}

void UnregisterTemp(int slot) {
  if (slot >= 0 && slot < kSlots)
    used[slot].store(0);
}

int RegisterTempDir(const char* path) {
  return registerPath(dirPaths, dirUsed, path);
}

void UnregisterTempDir(int slot) {
  if (slot >= 0 && slot < kDirSlots)
    dirUsed[slot].store(0);
}

bool RegisterChild(pid_t pid) {
  for (std::atomic<pid_t>& c : children) {
    pid_t none = 0;
    if (c.compare_exchange_strong(none, pid))
      return true;
  }
  return false;
}

void UnregisterChild(pid_t pid) {
  for (std::atomic<pid_t>& c : children) {
    pid_t was = pid;
    if (c.compare_exchange_strong(was, 0))
      return;
  }
}

SignalDeferral::SignalDeferral() {
  deferrals.fetch_add(1);
}

SignalDeferral::~SignalDeferral() {
  if (deferrals.fetch_sub(1) == 1) {
    if (int sig = pending.exchange(0); sig != 0)
      cleanupAndRaise(sig);
  }
}

}  // namespace quendel::run
