// The progress line of a long run on a terminal: "<program>: <done> of <total> files" on
// standard error, shown once the run has gone on for about a second, redrawn at most a few times
// a second as files are done, erased before every message (Output erases its status line before
// each write) and at the end. Nothing is shown when standard error is not a terminal. tidyfmt
// and ruleedit count their files through one Progress from their main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "run/output.h"

namespace quendel::run {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    bool Enabled = false;
    Clock::duration Delay = std::chrono::seconds(1);            // nothing is shown before
    Clock::duration Interval = std::chrono::milliseconds(100);  // between two redraws
    std::function<Clock::time_point()> Now = Clock::now;        // tests replace the clock
  };

  // Shows the progress of io's run over total files when its standard error is a terminal; when
  // standard output is the same kind of terminal, what the run prints there erases the line too.
  Progress(Console& io, size_t total);
  Progress(Console& io, size_t total, Options options);
  ~Progress() { Finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Counts one more file done and redraws the line when it is due.
  void Done();
  // Erases the line for good; later calls of Done show nothing.
  void Finish();

 private:
  Console& io_;
  size_t total_;
  size_t done_ = 0;
  Options options_;
  Clock::time_point start_;
  Clock::time_point lastDraw_{};
  bool outTerminal_ = false;  // standard output is a terminal too (asked once)
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace quendel::run
