// The terminal test of the diff-program choice: standard output counts as a terminal when it is
// a character device.
#pragma once

namespace quendel::differ {

// Tells whether standard output is a character device; a failed status query gives false.
bool StdoutIsTerminal();

}  // namespace quendel::differ
