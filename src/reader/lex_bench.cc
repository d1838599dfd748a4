// Lexer throughput: lexes a deterministic generated build-file text of at least 10 MB (loads,
// rule calls with name/srcs/deps lists of labels, comments, select(), strings with escapes,
// indented function definitions) and reports bytes per second.
#include <string>

#include <benchmark/benchmark.h>

#include "base/check.h"
#include "reader/lex.h"
#include "syntax/arena.h"
#include "testing/corpus.h"

namespace quendel::reader {

using namespace syntax;
namespace {

void BM_Lex(benchmark::State& state) {
  static const std::string corpus = testing::GenerateBuildText(10 << 20);
  size_t tokens = 0;
  for (auto _ : state) {
    Arena arena;
    Lexer lx("BUILD", corpus, arena);
    Token tok;
    int k;
    size_t n = 0;
    while ((k = lx.Lex(&tok)) > 0)
      n++;
    if (k == kError)
      Fatal("lex_bench: " + lx.error().Message());
    benchmark::DoNotOptimize(tok);
    tokens = n;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["MB"] = static_cast<double>(corpus.size()) / 1e6;
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendel::reader

BENCHMARK_MAIN();
