// The number of processors a program may use: the CPUs its affinity mask allows, bounded by the
// quota of its control group (cgroup v2 "cpu.max", or v1 "cpu.cfs_quota_us" over
// "cpu.cfs_period_us") when one is set. Every thread count of the programs derives from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quendel::run {

// Returns the processors the calling thread may run on, bounded by the control group's quota;
// at least 1, at most limit.
size_t Cpus(size_t limit);

// Returns the processors a quota allows, rounded up: "max 100000" (no quota) gives nothing,
// "150000 100000" gives 2. Text that is not a quota gives nothing.
std::optional<size_t> CpusOfQuota(std::string_view cpuMax);

}  // namespace quendel::run
