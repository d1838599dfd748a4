// The tidyfmt program: formats and lints Quendel build files. main installs the signal policy
// and runs the driver (driver.h) under the top-level guard.
#include <string>
#include <vector>

#include "run/guard.h"
#include "run/output.h"
#include "run/signals.h"
#include "tidyfmt/driver.h"

int main(int argc, char** argv) {
  using namespace quendel;
  run::InstallSignalPolicy();
  run::Console io{.Program = "tidyfmt", .Out = run::Output::Stdout(), .Err = run::Output::Stderr()};
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tidyfmt::ExitCode code =
      run::Guard(io, tidyfmt::ExitCode::kRunTime, [&] { return tidyfmt::Main(args, io); });
  return static_cast<int>(code);
}
