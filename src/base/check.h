// Fatal ends the process for programming errors (an unknown node kind) and the few leaf cases
// that are allowed to end the process.
#pragma once

#include <string_view>

namespace quendel {

// Prints the message to standard error and aborts. Never returns.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace quendel
