// The affinity mask comes from sched_getaffinity; the quota from the control group named in
// /proc/self/cgroup, and from each of its parents, the smallest quota winning.
#include "run/cpus.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include <sched.h>

namespace quendel::run {
namespace {

std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<long long> number(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
    s.remove_suffix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size())
    return std::nullopt;
  return v;
}

std::optional<size_t> quotaCpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0)
    return std::nullopt;
  return static_cast<size_t>((quota + period - 1) / period);
}

void keepSmaller(std::optional<size_t>& best, std::optional<size_t> got) {
  if (got && (!best || *got < *best))
    best = got;
}

// The smallest quota on the way from the group's directory up to the hierarchy's root.
std::optional<size_t> groupQuota() {
  std::optional<std::string> groups = readSmallFile("/proc/self/cgroup");
  if (!groups)
    return std::nullopt;
  std::optional<size_t> best;
  std::istringstream lines(*groups);
  std::string line;
  while (std::getline(lines, line)) {
    // "hierarchy-id:controllers:path"; v2 has id 0 and no controllers.
    size_t a = line.find(':');
    size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos)
      continue;
    std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    const bool v2 = controllers.empty();
    if (!v2 && ("," + controllers + ",").find(",cpu,") == std::string::npos)
      continue;
    const std::string root = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/" + controllers;
    for (;;) {
      const std::string dir = root + (path == "/" ? "" : path);
      if (v2) {
        if (std::optional<std::string> max = readSmallFile(dir + "/cpu.max"))
          keepSmaller(best, CpusOfQuota(*max));
      } else {
        std::optional<std::string> quota = readSmallFile(dir + "/cpu.cfs_quota_us");
        std::optional<std::string> period = readSmallFile(dir + "/cpu.cfs_period_us");
        if (quota && period) {
          std::optional<long long> q = number(*quota), p = number(*period);
          if (q && p)
            keepSmaller(best, quotaCpus(*q, *p));
        }
      }
      if (path.empty() || path == "/")
        break;
      size_t slash = path.rfind('/');
      path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
  }
  return best;
}

}  // namespace

std::optional<size_t> CpusOfQuota(std::string_view cpuMax) {
  size_t blank = cpuMax.find(' ');
  if (blank == std::string_view::npos)
    return std::nullopt;
  std::optional<long long> quota = number(cpuMax.substr(0, blank));
  std::optional<long long> period = number(cpuMax.substr(blank + 1));
  if (!quota || !period)
    return std::nullopt;
  return quotaCpus(*quota, *period);
}

size_t Cpus(size_t limit) {
  size_t n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    n = static_cast<size_t>(CPU_COUNT(&set));
  if (n == 0)
    n = 1;
  // The quota is read once: it does not change under a running program in practice, and a
  // program asks for its thread counts several times.
  static const std::optional<size_t> quota = groupQuota();
  if (quota && *quota < n)
    n = *quota;
  if (n < 1)
    n = 1;
  return n > limit ? (limit == 0 ? 1 : limit) : n;
}

}  // namespace quendel::run
