// The dated logger: local time formatting and whole-line writes under a lock.
#include "platform/logger.h"

#include <cstdlib>

namespace quendel::platform {

std::string Logger::FormatLine(std::time_t t, std::string_view message) {
  std::tm local{};
  localtime_r(&t, &local);
  // With a four-digit year the stamp takes 20 characters, blank included, plus the terminating
  // null that n leaves out.
  char stamp[32];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp, n);
  line += message;
  if (line.empty() || line.back() != '\n')
    line += '\n';
  return line;
}

void Logger::Print(std::string_view message) {
  // The line is complete before the lock is taken, so the mutex covers just the write and the
  // flush, and now_ runs outside it.
  std::string line = FormatLine(now_ ? now_() : std::time(nullptr), message);
  std::lock_guard<std::mutex> lock(mu_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void Logger::Fatal(std::string_view message) {
  Print(message);
  std::exit(1);
}

}  // namespace quendel::platform
