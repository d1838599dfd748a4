/*
 * Prints the view by its length, needing no terminator, and flushes before aborting.
 */
#include "base/check.h"

#include <cstdio>
#include <cstdlib>

namespace quendel {

void Fatal(std::string_view message) {
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace quendel
