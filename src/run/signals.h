// Cleanup on SIGINT, SIGTERM and SIGHUP: the temporary files of a run are recorded in a fixed
// registry that a signal handler can walk without allocating; the handler removes them and ends
// the process by the signal's default action, so the exit status is the signal's. SIGXFSZ is
// ignored, so that a write past the file size limit fails as an error and is cleaned up.
#pragma once

namespace quendel::run {

// Installs the handlers (once per process).
void InstallSignalCleanup();

// Records a temporary file to remove on a signal; returns its slot, or -1 when the registry is
// full or the path too long (the file is then only removed by the normal path out).
int RegisterTemp(const char* path);
// Forgets a slot RegisterTemp returned (-1 is ignored).
void UnregisterTemp(int slot);

// While one exists, a terminating signal is held back and acted on when the last one ends, so a
// step whose temporary files the registry does not know (the crash-safe write of a file) runs to
// its end first.
class SignalDeferral {
 public:
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;
};

}  // namespace quendel::run
