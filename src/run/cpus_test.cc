/*
 * Checks the quota arithmetic on literal strings, and the processor count against the thread's
 * real affinity mask, which is narrowed to one CPU and then put back.
 */
#include "run/cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace quendel::run {
namespace {

TEST(CpusTest, QuotaRoundsUpAndMaxMeansNone) {
  struct Case {
    std::string_view text;
    std::optional<size_t> want;
  };
  // Half a period still counts as one processor: (50000 + 99999) / 100000 = 1. A zero period is
  // turned away before the division.
  const Case cases[] = {
      {"max 100000\n", std::nullopt}, {"100000 100000\n", 1},     {"150000 100000\n", 2},
      {"600000 100000", 6},           {"50000 100000\n", 1},      {"", std::nullopt},
      {"12", std::nullopt},           {"x 100000", std::nullopt}, {"100000 0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CpusOfQuota(c.text), c.want);
  }
}

// The count follows the CPUs the thread may run on, not the machine's: restricted to one CPU
// (as under taskset), it is 1.
TEST(CpusTest, FollowsTheAffinityMask) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  int first = -1;
  for (int i = 0; i < CPU_SETSIZE && first < 0; ++i) {
    if (CPU_ISSET(i, &old))
      first = i;
  }
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const size_t restricted = Cpus(64);
  // The mask is restored before the checks because the later calls are compared with the CPUs in
  // old.
  ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
  EXPECT_EQ(restricted, 1u);

  // A control group quota can push the count below the mask's, so only bounds hold here.
  const size_t all = Cpus(1024);
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, static_cast<size_t>(CPU_COUNT(&old)));
  EXPECT_EQ(Cpus(1), 1u);
}

}  // namespace
}  // namespace quendel::run
