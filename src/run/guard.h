// The top-level guard of every program: runs the program's whole run and turns what escapes it
// into a message and the run-time error code, then checks that standard output was written.
// The run's own objects are gone by the time the message is written, so the work already done
// has been written out (each object's destructor finishes its part) and the temporary files are
// removed.
#pragma once

#include <exception>
#include <new>
#include <string_view>

#include "run/output.h"

namespace quendel::run {

// Reports an escaped exception on io.Err: "<program>: out of memory" for std::bad_alloc
// (without allocating), else "<program>: internal error: <what>". Standard output is flushed
// first, so the message comes after what was written.
void ReportOutOfMemory(Console& io);
void ReportInternalError(Console& io, const char* what);

// Returns body()'s exit code, or runTimeError when body throws or standard output could not be
// written whole ("<program>: writing standard output: <reason>").
template <typename Code, typename Body>
Code Guard(Console& io, Code runTimeError, Body&& body) {
  Code code = runTimeError;
  try {
    code = body();
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(io);
    return runTimeError;
  } catch (const std::exception& e) {
    ReportInternalError(io, e.what());
    return runTimeError;
  }
  if (!io.FlushOut())
    return runTimeError;
  return code;
}

}  // namespace quendel::run
