// Progress: the timing of the line; Output does the drawing and the erasing.
#include "run/progress.h"

#include <string>

namespace quendel::run {

namespace {

Progress::Options onTerminal(Console& io) {
  Progress::Options o;
  o.Enabled = io.Err.IsTerminal();
  return o;
}

}  // namespace

Progress::Progress(Console& io, size_t total) : Progress(io, total, onTerminal(io)) {}

Progress::Progress(Console& io, size_t total, Options options)
    : io_(io), total_(total), options_(std::move(options)), start_(options_.Now()) {
  outTerminal_ = options_.Enabled && io_.Out.IsTerminal();
  if (outTerminal_)
    io_.Out.ClearsStatusOf(&io_.Err);
}

void Progress::Done() {
  ++done_;
  if (!options_.Enabled || finished_)
    return;
  const Clock::time_point now = options_.Now();
  if (now - start_ < options_.Delay || (drawn_ && now - lastDraw_ < options_.Interval))
    return;
  // What the run printed on standard output comes before the line.
  if (outTerminal_)
    (void)io_.Out.Flush();
  std::string line;
  line.append(io_.Program).append(": ").append(std::to_string(done_));
  line.append(" of ").append(std::to_string(total_)).append(" files");
  io_.Err.ShowStatus(line);
  lastDraw_ = now;
  drawn_ = true;
}

void Progress::Finish() {
  if (finished_)
    return;
  finished_ = true;
  if (drawn_)
    io_.Err.ClearStatus();
  if (outTerminal_)
    io_.Out.ClearsStatusOf(nullptr);
}

}  // namespace quendel::run
