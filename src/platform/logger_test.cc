/*
 * Fixes both the time zone and the clock, so that the logger's output can be compared byte for
 * byte. Formatting is checked directly, printing through a temporary file, and the fatal path in a
 * child process.
 */
#include "platform/logger.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace quendel::platform {
namespace {

TEST(LoggerTest, PrefixesLocalDateAndTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
  struct Case {
    std::string_view message, want;
  };
  const Case cases[] = {
      {"hello", "2023/11/14 22:13:20 hello\n"},
      {"done\n", "2023/11/14 22:13:20 done\n"},
      {"", "2023/11/14 22:13:20 \n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Logger::FormatLine(t, c.message), c.want);

  // POSIX counts this offset as hours to add to local time to reach UTC, so -2 lies east: 22:13:20
  // becomes 00:13:20 on the next day.
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC
  tzset();
  EXPECT_EQ(Logger::FormatLine(t, "x"), "2023/11/15 00:13:20 x\n");
  unsetenv("TZ");
  tzset();
}

TEST(LoggerTest, PrintWritesWholeLines) {
  setenv("TZ", "UTC", 1);
  tzset();
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Logger log(f, [] { return std::time_t{0}; });
  log.Print("first");
  log.Print("second\n");
  std::rewind(f);
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "1970/01/01 00:00:00 first\n1970/01/01 00:00:00 second\n");
  unsetenv("TZ");
  tzset();
}

TEST(LoggerDeathTest, FatalExitsWithOne) {
  // The death test matches its pattern against the child's standard error, so the logger has to
  // write there.
  Logger log(stderr, [] { return std::time_t{0}; });
  EXPECT_EXIT(log.Fatal("boom"), testing::ExitedWithCode(1), "boom");
}

}  // namespace
}  // namespace quendel::platform
