// Printing throughput: a generated package build file of several megabytes (rules with loads,
// lists, select, glob and comments) and a generated extension file with definitions are read
// once, then printed again and again without rewrites; the rate counts the bytes printed.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "base/check.h"
#include "printer/print.h"
#include "reader/parse.h"

namespace quendel::printer {

using namespace syntax;
using namespace reader;
namespace {

// Appends whole rule pairs until the text holds at least minBytes, so the result overshoots by
// less than one pair; the 4096 spare bytes absorb that without a reallocation. The counter i makes
// the target names of each round distinct.
std::string generateBuildFile(size_t minBytes) {
  std::string s;
  s.reserve(minBytes + 4096);
  s += "# Generated package.\n\n";
  s += "load(\"//tools:defs.tvl\", \"cc_binary\", \"cc_library\", \"cc_test\")\n\n";
  char buf[1024];
  for (int i = 0; s.size() < minBytes; ++i) {
    // snprintf cuts off text that does not fit, which would leave a rule half written and the
    // input unparsable: a longer template needs a larger buf. The nine conversions must match the
    // nine arguments.
    std::snprintf(buf, sizeof(buf),
                  "cc_library(\n"
                  "    name = \"lib%d\",\n"
                  "    srcs = glob([\"lib%d/*.cc\"], exclude = [\"lib%d/*_test.cc\"]),\n"
                  "    hdrs = [\"lib%d.h\", \"lib%d_impl.h\"],\n"
                  "    copts = select({\n"
                  "        \"//conditions:default\": [\"-O2\"],\n"
                  "        \":debug\": [\"-O0\", \"-g\"],\n"
                  "    }),\n"
                  "    visibility = [\"//visibility:public\"],  # Shared.\n"
                  "    deps = [\n"
                  "        # Local helpers.\n"
                  "        \":lib%d_base\",\n"
                  "        \"//third_party/zlib\",\n"
                  "    ],\n"
                  ")\n\n"
                  "cc_test(name = \"lib%d_test\", srcs = [\"lib%d_test.cc\"], "
                  "deps = [\":lib%d\"])\n\n",
                  i, i, i, i, i, i, i, i, i);
    s += buf;
  }
  return s;
}

// Grows the text as generateBuildFile does, but with function definitions, so that nested blocks,
// an elif chain, a comprehension and operators that need parentheses are printed too.
std::string generateTvlFile(size_t minBytes) {
  std::string s;
  s.reserve(minBytes + 4096);
  s += "\"\"\"Generated rules.\"\"\"\n\nload(\":private.tvl\", \"helper\")\n\n";
  char buf[1024];
  for (int i = 0; s.size() < minBytes; ++i) {
    // Doubled percent signs come out single, giving "no sources for %s" % name in the generated
    // code. The last argument keeps the elif bound between 0 and 49: rule 137 compares with 37.
    std::snprintf(buf, sizeof(buf),
                  "def rule%d(name, srcs = [], deps = [], **kwargs):\n"
                  "    \"\"\"Defines rule %d.\"\"\"\n"
                  "    copts = [\"-Wall\"] + kwargs.pop(\"copts\", [])\n"
                  "    if not srcs:\n"
                  "        fail(\"no sources for %%s\" %% name)\n"
                  "    elif len(srcs) > %d:\n"
                  "        print(\"many\")\n"
                  "    else:\n"
                  "        pass\n"
                  "    files = [f for f in srcs if f.endswith(\".cc\")]\n"
                  "    for f in files:\n"
                  "        helper(f, x = (1 + 2) * 3, y = not a == b)\n"
                  "    native.cc_library(\n"
                  "        name = name,\n"
                  "        srcs = files,\n"
                  "        copts = copts,\n"
                  "        deps = deps,\n"
                  "        **kwargs\n"
                  "    )\n\n",
                  i, i, i % 50);
    s += buf;
  }
  return s;
}

// Parsing happens before the timed loop, so only printing is measured. The tree belongs to r,
// which must outlive the loop because f merely points into it.
void printBench(benchmark::State& state, FileType type, const std::string& text) {
  ParseResult r = ParseAs(type, "bench", text);
  // Text that does not parse ends the run with the parser's message, as there would be no tree to
  // print.
  if (!r.ok())
    Fatal(r.error().Message());
  const File* f = r.value().get();
  size_t bytes = 0;
  for (auto _ : state) {
    // The string is built and destroyed in every iteration, so its allocation and release count
    // towards the measured time.
    std::string out = FormatString(f);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // The library expects the total over all iterations, not the size of one print, and divides it
  // by the elapsed time.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_PrintBuildFile(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static text, at least 6291456 bytes, is generated only on the first call.
  static const std::string text = generateBuildFile(6 << 20);
  printBench(state, FileTypeBuild, text);
}
BENCHMARK(BM_PrintBuildFile)->Unit(benchmark::kMillisecond);

void BM_PrintTvlFile(benchmark::State& state) {
  static const std::string text = generateTvlFile(6 << 20);
  // This type is not one that IsDeclarative accepts, so layout follows the rules for
  // non-declarative files.
  printBench(state, FileTypeTvl, text);
}
BENCHMARK(BM_PrintTvlFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendel::printer

BENCHMARK_MAIN();
