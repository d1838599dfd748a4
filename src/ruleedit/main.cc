// The ruleedit program: the batch editor of Quendel build files. main installs the signal policy
// and runs the driver (driver.h) under the top-level guard.
#include <string>
#include <vector>

#include "ruleedit/driver.h"
#include "run/guard.h"
#include "run/output.h"
#include "run/signals.h"

int main(int argc, char** argv) {
  using namespace quendel;
  run::InstallSignalPolicy();
  run::Console io{
      .Program = "ruleedit", .Out = run::Output::Stdout(), .Err = run::Output::Stderr()};
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ruleedit::ExitCode code =
      run::Guard(io, ruleedit::ExitCode::kFailed, [&] { return ruleedit::Main(args, io); });
  return static_cast<int>(code);
}
