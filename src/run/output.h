// Checked output: every program writes its standard output and standard error through an Output,
// which keeps the first failure of any write or flush (a full disk, a closed pipe) so that the
// program can report it once and end with its run-time error code instead of claiming success.
// Writes of one piece are whole whatever other threads write. An Output can also keep its text in
// memory, for tests, and lend an std::ostream to libraries that write to a stream. On a terminal
// it can show a status line (progress.h), which every later write erases first, so that the
// status line never mixes with what the program prints.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quendel::run {

class Output {
 public:
  // The process's standard output (buffered) and standard error (unbuffered).
  static Output& Stdout();
  static Output& Stderr();
  // Text appended to *sink (tests).
  explicit Output(std::string* sink);
  explicit Output(std::FILE* f);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes text in one piece; a failure is kept for Flush.
  void Write(std::string_view text);
  Output& operator<<(std::string_view text) {
    Write(text);
    return *this;
  }
  // Flushes what is buffered. Returns the reason of the first failure of any write or flush so
  // far ("No space left on device"), or nothing when all succeeded.
  std::optional<std::string> Flush();
  // A stream whose every write goes through Write (and is checked the same way).
  std::ostream& Stream();

  // Whether the output is a terminal (never for text kept in memory).
  bool IsTerminal() const;
  // Shows line as the status line, in place of the one shown before: a carriage return, the
  // line, and the terminal's erase-to-end-of-line. Until ClearStatus or the next Write erases it
  // (a carriage return and an erase), the cursor stays at the end of the status line.
  void ShowStatus(std::string_view line);
  void ClearStatus();
  // Every write of this output first erases the status line of other (standard output and
  // standard error on one terminal). other must outlive this output's writes.
  void ClearsStatusOf(Output* other) { statusOf_.store(other); }

 private:
  std::mutex mu_;
  std::FILE* file_ = nullptr;
  std::string* sink_ = nullptr;
  int errno_ = 0;  // the first failure
  bool statusShown_ = false;
  std::atomic<Output*> statusOf_ = nullptr;  // set while other threads may write
  // Writes text under the lock already held; a failure is kept.
  void writeLocked(std::string_view text);
  struct StreamHolder;
  std::unique_ptr<StreamHolder> stream_;
};

// A program's name and its two outputs, as every part of a program that writes receives them.
struct Console {
  std::string_view Program;
  Output& Out;
  Output& Err;

  // Writes "<program>: <message>\n" to Err.
  void Error(std::string_view message);
  // Flushes Out. On a failure, reports "<program>: writing standard output: <reason>" on Err
  // (once for the whole run, also for several calls) and returns false.
  bool FlushOut();
  // FlushOut with the failure reported as prefix + reason instead.
  bool FlushOut(std::string_view prefix);

  bool Reported = false;  // a failure of Out was reported
};

}  // namespace quendel::run
