// The signal policy of every program. SIGPIPE is ignored, so that a closed pipe on an output is
// a write error like any other, and SIGXFSZ too, so that a write past the file size limit fails
// as an error and is cleaned up. On SIGINT, SIGTERM and SIGHUP the run's children are ended, its
// temporary files and directories removed, and the process ends by the signal's default action,
// so the exit status is the signal's. A terminating signal that was ignored when the program
// started (nohup) stays ignored. What is to be cleaned up is recorded in fixed registries that a
// signal handler can walk without allocating.
#pragma once

#include <sys/types.h>

namespace quendel::run {

// Installs the policy (once per process; later calls do nothing). Call it first in main.
void InstallSignalPolicy();

// Records a temporary file to remove on a signal; returns its slot, or -1 when the registry is
// full or the path too long (the file is then only removed by the normal path out).
int RegisterTemp(const char* path);
// Forgets a slot RegisterTemp returned (-1 is ignored).
void UnregisterTemp(int slot);

// Records a temporary directory to remove with everything in it on a signal (entries nested
// deeper than a few levels are left); returns its slot, or -1 as RegisterTemp.
int RegisterTempDir(const char* path);
void UnregisterTempDir(int slot);

// Records a child process to end with SIGTERM on a signal; returns false when the registry is
// full.
bool RegisterChild(pid_t pid);
// Forgets a child RegisterChild recorded (once it has ended).
void UnregisterChild(pid_t pid);

// While one exists, a terminating signal is held back and acted on when the last one ends, so a
// step whose temporary files the registry does not know (the crash-safe write of a file), or one
// that creates what the registry is about to learn, runs to its end first.
class SignalDeferral {
 public:
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;
};

}  // namespace quendel::run
