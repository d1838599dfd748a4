// The temporary repository and its removal. A terminating signal that arrives while the
// repository is being created waits for the creation to end, so that the signal policy's
// removal finds it whole.
#include "depprune/temp_repo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "platform/fs.h"
#include "run/signals.h"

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

void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// Creates an empty file, or one holding text, with mode 0666 less the file-creation mask.
Status<> writeFile(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return Error{"open " + path + ": " + platform::ErrnoText(errno)};
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Error{"write " + path + ": " + platform::ErrnoText(err)};
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0)
    return Error{"close " + path + ": " + platform::ErrnoText(errno)};
  return {};
}

}  // namespace

TempRepo::~TempRepo() {
  Remove();
}

Status<> TempRepo::Create(std::string_view tmpDir) {
  run::SignalDeferral hold;
  const std::string dir(tmpDir.empty() ? "/tmp" : tmpDir);
  std::string pattern = dir + "/deppruneXXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return Error{"cannot create a temporary directory in " + dir + ": " +
                 platform::ErrnoText(errno)};
  const int slot = run::RegisterTempDir(pattern.c_str());
  const std::pair<std::string_view, std::string_view> files[] = {
      {"MODULE.tovel", ""}, {"WORKSPACE", ""}, {"BUILD", ""}, {kAspectFile, kAspectText}};
  for (const auto& [name, text] : files) {
    if (Status<> st = writeFile(pattern + "/" + std::string(name), text); !st.ok()) {
      run::UnregisterTempDir(slot);
      removeTree(pattern);
      return st;
    }
  }
  path_ = pattern;
  slot_ = slot;
  return {};
}

void TempRepo::Remove() {
  if (path_.empty())
    return;
  // Forgotten by the signal policy first: a signal now finds nothing half removed.
  run::UnregisterTempDir(slot_);
  slot_ = -1;
  removeTree(path_);
  path_.clear();
}

}  // namespace quendel::depprune
