// The depprune program: finds the dependencies of Java-family rules that their compiler never
// used. main installs the signal policy and runs the driver (driver.h) under the top-level guard.
#include <string>
#include <vector>

#include "depprune/driver.h"
#include "run/guard.h"
#include "run/output.h"
#include "run/signals.h"

int main(int argc, char** argv) {
  using namespace quendel;
  run::InstallSignalPolicy();
  run::Console io{
      .Program = "depprune", .Out = run::Output::Stdout(), .Err = run::Output::Stderr()};
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  depprune::ExitCode code =
      run::Guard(io, depprune::ExitCode::kFatal, [&] { return depprune::Main(args, io); });
  return static_cast<int>(code);
}
