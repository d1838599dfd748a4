// The quendel-lsp program: the language server for Quendel files over standard input and
// output. main installs the signal policy, parses the flags into the options of a session and
// runs it (driver.h) under the top-level guard.
#include <string>
#include <vector>

#include "lsp/driver.h"
#include "platform/flags.h"
#include "run/guard.h"
#include "run/output.h"
#include "run/signals.h"

namespace {

using quendel::lsp::ExitCode;

ExitCode parseAndRun(const std::vector<std::string>& args, quendel::run::Console& io) {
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
      io.Err << "Usage of quendel-lsp:\n" << fs.Defaults();
      return ExitCode::kSuccess;
    }
    io.Err << st.error().Message() << "\nUsage of quendel-lsp:\n" << fs.Defaults();
    return ExitCode::kUsage;
  }
  if (!fs.Args().empty()) {
    io.Error("unexpected argument " + fs.Args().front());
    return ExitCode::kUsage;
  }
  return quendel::lsp::Run(opts, io);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quendel;
  run::InstallSignalPolicy();
  run::Console io{
      .Program = "quendel-lsp", .Out = run::Output::Stdout(), .Err = run::Output::Stderr()};
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return static_cast<int>(
      run::Guard(io, lsp::ExitCode::kFailure, [&] { return parseAndRun(args, io); }));
}
