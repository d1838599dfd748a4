// Benchmark of the scope environment's whole-tree walk, resolving every identifier: over
// generated build files, and over one long operator chain inside a definition, where the walk must
// stay linear in the number of operands.
#include <string>

#include <benchmark/benchmark.h>

#include "reader/parse.h"
#include "testing/corpus.h"
#include "warn/scope.h"

namespace quendel::warn {
namespace {

// Walks the tree once per iteration and counts the identifiers the environment knows.
void walkAndResolve(benchmark::State& state, reader::ParseResult& tree) {
  if (!tree.ok()) {
    state.SkipWithError("generated text does not parse");
    return;
  }
  size_t known = 0;
  for (auto _ : state) {
    known = 0;
    syntax::Expr* root = tree.value().get();
    Environment env = NewEnvironment();
    WalkWithEnvironment(root, env, [&](syntax::Expr*& slot, Environment& e) {
      if (auto* id = syntax::As<syntax::Ident>(slot))
        known += e.Get(id->Name).has_value();
      return syntax::WalkControl::kContinue;
    });
    benchmark::DoNotOptimize(known);
  }
  state.counters["known"] = static_cast<double>(known);
}

void BM_WalkGeneratedBuildFile(benchmark::State& state) {
  const std::string text = testing::GenerateBuildText(static_cast<size_t>(state.range(0)));
  reader::ParseResult tree = reader::ParseBuild("pkg/BUILD", text);
  walkAndResolve(state, tree);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WalkGeneratedBuildFile)->Arg(64 << 10)->Arg(1 << 20);

void BM_WalkOperatorChain(benchmark::State& state) {
  std::string text = "def f(a):\n    return a";
  for (int64_t i = 1; i < state.range(0); i++)
    text += " + a";
  text += "\n";
  reader::ParseResult tree = reader::ParseTvl("chain.tvl", text);
  walkAndResolve(state, tree);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WalkOperatorChain)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

}  // namespace
}  // namespace quendel::warn

BENCHMARK_MAIN();
