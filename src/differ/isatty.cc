// StdoutIsTerminal on fstat.
#include "differ/isatty.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quendel::differ {

bool StdoutIsTerminal() {
  struct stat st;
  return fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace quendel::differ
