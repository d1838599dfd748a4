// The quendel-lsp program: the language server for Quendel files over standard input and
// output. main installs the signal policy and runs the driver (driver.h) under the top-level
// guard.
#include <string>
#include <vector>

#include "lsp/driver.h"
#include "run/guard.h"
#include "run/output.h"
#include "run/signals.h"

int main(int argc, char** argv) {
  using namespace quendel;
  run::InstallSignalPolicy();
  run::Console io{
      .Program = "quendel-lsp", .Out = run::Output::Stdout(), .Err = run::Output::Stderr()};
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  lsp::ExitCode code = run::Guard(io, lsp::ExitCode::kFailure, [&] { return lsp::Main(args, io); });
  return static_cast<int>(code);
}
