// Whole-file formatting throughput with the canonical rewrites: a generated package build file
// of several megabytes (rules with unsorted lists, labels to shorten, loads out of place, select
// and glob) is read, rewritten and printed on every iteration; the rate counts input bytes. A
// second benchmark formats one rule whose deps list holds 100,000 labels, to show that sorting
// stays n log n.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "base/check.h"
#include "format/format.h"
#include "printer/print.h"
#include "reader/parse.h"

namespace quendel::format {

using namespace syntax;
using namespace reader;
using namespace printer;
namespace {

std::string generateBuildFile(size_t minBytes) {
  std::string s;
  s.reserve(minBytes + 4096);
  s += "\"\"\"Generated package.\"\"\"\n\n";
  s += "load(\"//tools:defs.tvl\", \"cc_test\", \"cc_library\")\n\n";
  char buf[2048];
  for (int i = 0; s.size() < minBytes; ++i) {
    std::snprintf(buf, sizeof(buf),
                  "cc_library(\n"
                  "    deps = [\n"
                  "        \"//third_party/zlib:zlib\",\n"
                  "        \":lib%d_base\",\n"
                  "        \"@com_example//net/http:http\",\n"
                  "        \"//base/strings:strings\",\n"
                  "        \":lib%d_base\",\n"
                  "    ],\n"
                  "    srcs = ([\"lib%d_b.cc\", \"lib%d_a.cc\"]) +\n"
                  "        glob([\"lib%d/*.cc\"], exclude = [\"lib%d/*_test.cc\"]),\n"
                  "    name = \"lib%d\",\n"
                  "    hdrs = [\"lib%d_impl.h\", \"lib%d.h\"],\n"
                  "    copts = select({\n"
                  "        \"//conditions:default\": [\"-O2\"],\n"
                  "        \":debug\": [\"-O0\", \"-g\"],\n"
                  "    }),\n"
                  "    visibility = [\"//visibility:public\"],  # Shared.\n"
                  ")\n\n"
                  "load(\"//tools:more%d.tvl\", \"z%d\", \"a%d\")\n\n"
                  "cc_test(deps = [\":lib%d\"], srcs = [\"lib%d_test.cc\"], "
                  "name = \"lib%d_test\", size = \"small\")\n\n",
                  i, i, i, i, i, i, i, i, i, i % 50, i, i, i, i, i);
    s += buf;
  }
  return s;
}

std::string generateLongList(int n) {
  std::string s = "cc_library(\n    name = \"big\",\n    deps = [\n";
  s.reserve(static_cast<size_t>(n) * 40);
  // A fixed pseudo-random order, so that the sort has real work to do.
  uint32_t x = 12345;
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    char buf[96];
    std::snprintf(buf, sizeof(buf), "        \"//pkg%u/sub:t%u\",\n", (x >> 8) % 5000, x % 997);
    s += buf;
  }
  s += "    ],\n)\n";
  return s;
}

void BM_FormatBuildFileWithRewrites(benchmark::State& state) {
  const std::string text = generateBuildFile(4 << 20);
  for (auto _ : state) {
    ParseResult r = ParseBuild("pkg/BUILD", text);
    if (!r.ok())
      Fatal(r.error().Message());
    std::string out = Format(r.value().get());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FormatBuildFileWithRewrites)->Unit(benchmark::kMillisecond);

// The same, with the check a program makes before the canonical text replaces a file: the text
// is read back. Its cost is the difference to the benchmark above.
void BM_FormatBuildFileAndReadBack(benchmark::State& state) {
  const std::string text = generateBuildFile(4 << 20);
  for (auto _ : state) {
    ParseResult r = ParseBuild("pkg/BUILD", text);
    if (!r.ok())
      Fatal(r.error().Message());
    std::string out = Format(r.value().get());
    if (ReadBackError(FileTypeBuild, "pkg/BUILD", out))
      Fatal("the canonical text does not read back");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FormatBuildFileAndReadBack)->Unit(benchmark::kMillisecond);

void BM_FormatLongLabelList(benchmark::State& state) {
  const std::string text = generateLongList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ParseResult r = ParseBuild("pkg/BUILD", text);
    if (!r.ok())
      Fatal(r.error().Message());
    std::string out = Format(r.value().get());
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FormatLongLabelList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendel::format

BENCHMARK_MAIN();
