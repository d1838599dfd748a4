// The tidyfmt program: formats and lints Quendel build files. main passes the arguments and the
// version and source revision stamped in at configure time to the driver (driver.h).
#include <string>
#include <vector>

#include "tidyfmt/driver.h"

#ifndef QUENDEL_VERSION
#define QUENDEL_VERSION "redacted"
#endif
#ifndef QUENDEL_REVISION
#define QUENDEL_REVISION "redacted"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  quendel::tidyfmt::ExitCode code =
      quendel::tidyfmt::Main(args, {.Version = QUENDEL_VERSION, .Revision = QUENDEL_REVISION});
  return static_cast<int>(code);
}
