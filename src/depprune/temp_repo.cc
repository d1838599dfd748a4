// The temporary repository and its removal. The removal walks a directory tree, which a signal
// handler may not do (it allocates and is not async-signal-safe); so the terminating signals are
// blocked everywhere and taken by sigwait on a thread of their own, which removes the directory
// as ordinary code, under the same lock as creation and the normal removal, and then lets the
// signal end the process.
#include "depprune/temp_repo.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace quendel::depprune {

// One argument per line ("multiline"), as the params-file reader expects.
const std::string_view kAspectText = R"(# Explicitly creates a params file for a Javac action.
def _javac_params(target, ctx):
    for action in target.actions:
        if action.mnemonic not in ("Javac", "KotlinCompile"):
            continue
        output = ctx.actions.declare_file(ctx.label.name + ".javac_params")
        args = ctx.actions.args()
        args.set_param_file_format("multiline")
        args.add_all(action.argv)
        ctx.actions.write(
            output = output,
            content = args,
        )
        return [OutputGroupInfo(depprune_outputs = depset([output]))]
    return []

javac_params = aspect(
    implementation = _javac_params,
)
)";

namespace {

// The repository that a signal must remove, guarded by its lock. Never destroyed: the signal
// thread may use it while the process exits.
struct LiveRepo {
  std::mutex mu;
  std::string path;  // empty when none
};

LiveRepo& live() {
  static LiveRepo* repo = new LiveRepo;
  return *repo;
}

sigset_t terminatingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void waitForSignals() {
  sigset_t set = terminatingSignals();
  int sig = 0;
  while (sigwait(&set, &sig) != 0) {
  }
  {
    // Held until the process ends, so that no repository is created after this removal.
    live().mu.lock();
    if (!live().path.empty())
      removeTree(live().path);
  }
  std::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  // A signal whose default action does not end the process never gets here; be sure anyway.
  std::_Exit(128 + sig);
}

// Creates an empty file, or one holding text, with mode 0666 less the file-creation mask.
Status<> writeFile(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return Error{"open " + path + ": " + std::strerror(errno)};
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Error{"write " + path + ": " + std::strerror(err)};
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0)
    return Error{"close " + path + ": " + std::strerror(errno)};
  return {};
}

}  // namespace

void InstallSignalCleanup() {
  sigset_t set = terminatingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(waitForSignals).detach();
}

TempRepo::~TempRepo() {
  Remove();
}

Status<> TempRepo::Create(std::string_view tmpDir) {
  std::lock_guard<std::mutex> lock(live().mu);
  const std::string dir(tmpDir.empty() ? "/tmp" : tmpDir);
  std::string pattern = dir + "/deppruneXXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return Error{"cannot create a temporary directory in " + dir + ": " + std::strerror(errno)};
  live().path = pattern;
  const std::pair<std::string_view, std::string_view> files[] = {
      {"MODULE.tovel", ""}, {"WORKSPACE", ""}, {"BUILD", ""}, {kAspectFile, kAspectText}};
  for (const auto& [name, text] : files) {
    if (Status<> st = writeFile(pattern + "/" + std::string(name), text); !st.ok()) {
      removeTree(pattern);
      live().path.clear();
      return st;
    }
  }
  path_ = pattern;
  return {};
}

void TempRepo::Remove() {
  if (path_.empty())
    return;
  std::lock_guard<std::mutex> lock(live().mu);
  removeTree(path_);
  if (live().path == path_)
    live().path.clear();
  path_.clear();
}

}  // namespace quendel::depprune
