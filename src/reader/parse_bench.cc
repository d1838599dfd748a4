// Parsing throughput: reads a deterministic generated build-file text of at least 10 MB into a
// tree (lexing, grammar, comment attachment and the arena included) and reports bytes per
// second.
#include <string>

#include <benchmark/benchmark.h>

#include "base/check.h"
#include "reader/parse.h"
#include "testing/corpus.h"

namespace quendel::reader {

using namespace syntax;
namespace {

void BM_Parse(benchmark::State& state) {
  static const std::string corpus = testing::GenerateBuildText(10 << 20);
  for (auto _ : state) {
    ParseResult r = ParseBuild("BUILD", corpus);
    if (!r.ok())
      Fatal("parse_bench: " + r.error().Message());
    benchmark::DoNotOptimize(r->get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
  state.counters["MB"] = static_cast<double>(corpus.size()) / 1e6;
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendel::reader

BENCHMARK_MAIN();
