// Micro-benchmarks of label parsing and shortening over a mix of typical label texts.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "labels/labels.h"

namespace {

// Built once, on the first call; later calls return the same vector, so the timed loops pay no
// construction cost for the inputs.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = {
      "//foo/bar:baz", "@repo//third_party/lib:lib",           ":local",  "//foo/bar",
      "name.cc",       "@@canonical~1.2//pkg/sub:target_name", "//:root", "@r",
  };
  return t;
}

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& t : texts())
      benchmark::DoNotOptimize(quendel::labels::Parse(t));
  }
  // One iteration parses the whole list, so the count is multiplied by its size and the reported
  // rate is per label text.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts().size()));
}
BENCHMARK(BM_Parse);

void BM_Shorten(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& t : texts()) {
      // Package "foo/bar" makes "//foo/bar:baz" shorten to ":baz" and "//foo/bar" to ":bar", while
      // ":local" and "name.cc" come back as plain copies without being parsed.
      benchmark::DoNotOptimize(quendel::labels::Shorten(t, "foo/bar"));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts().size()));
}
BENCHMARK(BM_Shorten);

}  // namespace

BENCHMARK_MAIN();
