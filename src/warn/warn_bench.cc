// Benchmark of the linter framework's own cost over a generated build file: running a check that
// reports every call (report mode, so every finding goes through the suppression test), with and
// without suppression comments in the file.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "reader/parse.h"
#include "syntax/walk.h"
#include "testing/corpus.h"
#include "warn/warn.h"

namespace quendel::warn {
namespace {

Catalogue everyCallChecks() {
  CheckFunction everyCall = [](CheckContext& ctx) {
    syntax::File* f = ctx.File;
    std::vector<LinterFinding> out;
    syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack) {
      if (syntax::Is<syntax::CallExpr>(x)) {
        LinterFinding w;
        w.Start = syntax::SpanStart(x);
        w.End = syntax::SpanEnd(x);
        w.Message = "a call";
        out.push_back(std::move(w));
      }
    });
    return out;
  };
  const Check entries[] = {{.Name = "every-call", .Run = everyCall}};
  return Catalogue(entries);
}

void runBench(benchmark::State& state, const std::string& text) {
  auto tree = reader::ParseBuild("pkg/BUILD", text);
  if (!tree.ok()) {
    state.SkipWithError("generated text does not parse");
    return;
  }
  const Catalogue checks = everyCallChecks();
  size_t findings = 0;
  for (auto _ : state) {
    Result<std::vector<Finding>> got = FileWarnings(checks, tree.value().get(), {"every-call"},
                                                    std::nullopt, LintModeReport, nullptr);
    findings = got.ok() ? got.value().size() : 0;
    benchmark::DoNotOptimize(got);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void BM_ReportEveryCall(benchmark::State& state) {
  runBench(state, testing::GenerateBuildText(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_ReportEveryCall)->Arg(64 << 10)->Arg(1 << 20);

void BM_ReportEveryCallWithDisableComments(benchmark::State& state) {
  // A suppression comment for another category above the file and every few lines, so that
  // every finding must be compared against many commented nodes.
  std::string text = testing::GenerateBuildText(static_cast<size_t>(state.range(0)));
  std::string withComments = "# tidyfmt: disable=print\n\n";
  size_t lines = 0;
  for (char c : text) {
    withComments += c;
    if (c == '\n' && ++lines % 50 == 0)
      withComments += "# tidyfmt: disable=load\n";
  }
  runBench(state, withComments);
}
BENCHMARK(BM_ReportEveryCallWithDisableComments)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace
}  // namespace quendel::warn

BENCHMARK_MAIN();
