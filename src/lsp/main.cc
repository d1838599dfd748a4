// The quendel-lsp program: the language server for Quendel files over standard input and
// output. main parses the flags into the options of a session and runs it (driver.h).
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "lsp/driver.h"
#include "platform/flags.h"

#ifndef QUENDEL_VERSION
#define QUENDEL_VERSION "redacted"
#endif
#ifndef QUENDEL_REVISION
#define QUENDEL_REVISION "redacted"
#endif

namespace {

using quendel::lsp::ExitCode;

ExitCode run(const std::vector<std::string>& args) {
  quendel::lsp::Options opts;
  bool stdio = true;
  quendel::platform::FlagSet fs("quendel-lsp");
  fs.Bool("version", &opts.Version, "print the version of quendel-lsp");
  fs.Bool("stdio", &stdio, "talk to the client over standard input and output (the only way)");
  fs.Int("debounce_ms", &opts.DebounceMs,
         "milliseconds after a document's last change before its diagnostics are computed");
  fs.Int("watch_ms", &opts.WatchMs, "milliseconds between looks for the client's process");
  if (quendel::Status<quendel::platform::FlagError> st = fs.Parse(args); !st.ok()) {
    if (st.error().Help) {
      std::fprintf(stderr, "Usage of quendel-lsp:\n%s", fs.Defaults().c_str());
      return ExitCode::kSuccess;
    }
    std::fprintf(stderr, "%s\nUsage of quendel-lsp:\n%s", st.error().Message().c_str(),
                 fs.Defaults().c_str());
    return ExitCode::kUsage;
  }
  if (!fs.Args().empty()) {
    std::fprintf(stderr, "quendel-lsp: unexpected argument %s\n", fs.Args().front().c_str());
    return ExitCode::kUsage;
  }
  return quendel::lsp::Run(opts, {.Version = QUENDEL_VERSION, .Revision = QUENDEL_REVISION});
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // (The programs' shared top-level guard would take this place.)
  try {
    return static_cast<int>(run(args));
  } catch (const std::bad_alloc&) {
    std::fputs("quendel-lsp: out of memory\n", stderr);
    return static_cast<int>(ExitCode::kFailure);
  }
}
