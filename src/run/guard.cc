/*
 * Reports exceptions that escaped the run, piece by piece, because joining the text could need
 * memory that has run out.
 */
#include "run/guard.h"

namespace quendel::run {

void ReportOutOfMemory(Console& io) {
  (void)io.Out.Flush();
  io.Err.Write(io.Program);
  io.Err.Write(": out of memory\n");
}

void ReportInternalError(Console& io, const char* what) {
  (void)io.Out.Flush();
  io.Err.Write(io.Program);
  io.Err.Write(": internal error: ");
  io.Err.Write(what);
  io.Err.Write("\n");
}

}  // namespace quendel::run
