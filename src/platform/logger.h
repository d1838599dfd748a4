// Logger: the process logger that puts the local date and time ("2006/01/02 15:04:05 ") in front
// of every line it writes. Safe to use from several threads; each message is written whole.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace quendel::platform {

class Logger {
 public:
  // Writes to out (standard error by default). now gives the time to print; tests fix it.
  explicit Logger(std::FILE* out = stderr, std::function<std::time_t()> now = nullptr)
      : out_(out), now_(std::move(now)) {}

  // Writes the date, the time and the message, adding a line end when it has none.
  void Print(std::string_view message);
  // Print, then end the process with exit code 1.
  [[noreturn]] void Fatal(std::string_view message);

  // Returns the line that Print would write for message at time t (local time).
  static std::string FormatLine(std::time_t t, std::string_view message);

 private:
  std::FILE* out_;
  std::function<std::time_t()> now_;
  std::mutex mu_;
};

}  // namespace quendel::platform
