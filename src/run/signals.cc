// The registry is a static array of fixed-size path buffers with an atomic "in use" flag each;
// the handler only reads them and calls unlink, signal and raise, which are async-signal-safe.
#include "run/signals.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace quendel::run {
namespace {

constexpr int kSlots = 1024;
constexpr size_t kPathMax = 1024;

char paths[kSlots][kPathMax];
std::atomic<bool> used[kSlots];
std::atomic<int> deferrals{0};
std::atomic<int> pending{0};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void cleanupAndRaise(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (used[i].load())
      unlink(paths[i]);
  }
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

}  // namespace

void InstallSignalCleanup() {
  static const bool installed = [] {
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
  if (std::strlen(path) >= kPathMax)
    return -1;
  // Temporary files are recorded on one thread; the path is complete before the slot is marked
  // in use, so the handler never sees half a path.
  for (int i = 0; i < kSlots; ++i) {
    if (used[i].load())
      continue;
    std::strcpy(paths[i], path);
    used[i].store(true);
    return i;
  }
  return -1;
}

void UnregisterTemp(int slot) {
  if (slot < 0 || slot >= kSlots)
    return;
  used[slot].store(false);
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
