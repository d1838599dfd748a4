// Benchmarks of the lint modes over files with many findings of the real checks: the fix mode
// (every finding fixed in the tree), the suggest mode (every fixable finding carries its text
// edit, the printed file included, as the linter prints it when not given) against the report
// mode on the same file, and the report mode on one long chain of divisions. Each case runs at n,
// 2n and 4n findings, so the time ratios between neighbours show whether a mode is linear in the
// number of findings.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "reader/parse.h"
#include "warn/warn.h"

namespace quendel::warn {
namespace {

using Generator = std::function<std::string(int n)>;

// n statements `v<i> = <i> / 7`: one "integer-division" finding each.
std::string divisions(int n) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += "v" + std::to_string(i) + " = " + std::to_string(i) + " / 7\n";
  return s;
}

// One statement `x = 7 / 7 / ... / 7` with n divisions.
std::string divisionChain(int n) {
  std::string s = "x = 7";
  for (int i = 0; i < n; i++)
    s += " / 7";
  return s + "\n";
}

// n loads of one name each that nothing uses: one "load" finding each.
std::string unusedLoads(int n) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += "load(\":m" + std::to_string(i) + ".tvl\", \"s" + std::to_string(i) + "\")\n";
  return s;
}

// n dictionaries of two entries in reverse order: one "unsorted-dict-items" finding each.
std::string smallDicts(int n) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += "d" + std::to_string(i) + " = {\"b\": 1, \"a\": 2}\n";
  return s;
}

// One dictionary of n entries in reverse order: one finding per entry out of place.
std::string reversedDict(int n) {
  std::string s = "d = {\n";
  for (int i = n; i > 0; i--) {
    char key[16];
    std::snprintf(key, sizeof key, "k%07d", i);
    s += std::string("    \"") + key + "\": " + std::to_string(i) + ",\n";
  }
  return s + "}\n";
}

// n rules of a native kind that must be loaded now: one "native-cc-library" finding each.
std::string nativeRules(int n) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += "cc_library(\n    name = \"r" + std::to_string(i) + "\",\n)\n\n";
  return s;
}

void runMode(benchmark::State& state, const std::string& path, const Generator& generate,
             const std::vector<std::string>& categories, LintMode mode) {
  const std::string text = generate(static_cast<int>(state.range(0)));
  size_t findings = 0;
  for (auto _ : state) {
    // Parsing the file and releasing the tree and the findings are not timed.
    state.PauseTiming();
    auto tree = reader::Parse(path, text);
    if (!tree.ok()) {
      state.SkipWithError("generated text does not parse");
      return;
    }
    std::optional<Result<std::vector<Finding>>> got;
    state.ResumeTiming();
    got.emplace(FileWarnings(tree.value().get(), categories, std::nullopt, mode, nullptr));
    state.PauseTiming();
    findings = got->ok() ? got->value().size() : 0;
    got.reset();
    tree = syntax::NewTree();
    state.ResumeTiming();
  }
  state.counters["findings"] = static_cast<double>(findings);
}

void BM_FixIntegerDivisions(benchmark::State& state) {
  runMode(state, "defs.tvl", divisions, {"integer-division"}, LintModeFix);
}
void BM_FixDivisionChain(benchmark::State& state) {
  runMode(state, "defs.tvl", divisionChain, {"integer-division"}, LintModeFix);
}
void BM_ReportDivisionChain(benchmark::State& state) {
  runMode(state, "defs.tvl", divisionChain, {"integer-division"}, LintModeReport);
}
void BM_FixUnusedLoads(benchmark::State& state) {
  runMode(state, "defs.tvl", unusedLoads, {"load"}, LintModeFix);
}
void BM_FixSmallDicts(benchmark::State& state) {
  runMode(state, "defs.tvl", smallDicts, {"unsorted-dict-items"}, LintModeFix);
}
void BM_FixReversedDict(benchmark::State& state) {
  runMode(state, "defs.tvl", reversedDict, {"unsorted-dict-items"}, LintModeFix);
}
void BM_FixDivisionsEveryCategory(benchmark::State& state) {
  runMode(state, "defs.tvl", divisions, AllCategories(), LintModeFix);
}
void BM_ReportIntegerDivisions(benchmark::State& state) {
  runMode(state, "defs.tvl", divisions, {"integer-division"}, LintModeReport);
}
void BM_SuggestIntegerDivisions(benchmark::State& state) {
  runMode(state, "defs.tvl", divisions, {"integer-division"}, LintModeSuggest);
}
void BM_ReportNativeRules(benchmark::State& state) {
  runMode(state, "pkg/BUILD", nativeRules, {"native-cc-library"}, LintModeReport);
}
void BM_SuggestNativeRules(benchmark::State& state) {
  runMode(state, "pkg/BUILD", nativeRules, {"native-cc-library"}, LintModeSuggest);
}

#define FINDINGS(b) BENCHMARK(b)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)
FINDINGS(BM_FixIntegerDivisions);
FINDINGS(BM_FixDivisionChain);
FINDINGS(BM_ReportDivisionChain);
FINDINGS(BM_FixUnusedLoads);
FINDINGS(BM_FixSmallDicts);
FINDINGS(BM_FixReversedDict);
FINDINGS(BM_FixDivisionsEveryCategory);
#define SUGGESTIONS(b) BENCHMARK(b)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)
SUGGESTIONS(BM_ReportIntegerDivisions);
SUGGESTIONS(BM_SuggestIntegerDivisions);
SUGGESTIONS(BM_ReportNativeRules);
SUGGESTIONS(BM_SuggestNativeRules);

}  // namespace
}  // namespace quendel::warn

BENCHMARK_MAIN();
