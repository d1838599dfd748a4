// Lexer throughput: lexes a deterministic generated build-file text of at least 10 MB (loads,
// rule calls with name/srcs/deps lists of labels, comments, select(), strings with escapes,
// indented function definitions) and reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/check.h"
#include "build/arena.h"
#include "build/lex.h"

namespace quendel::build {
namespace {

// A small deterministic generator (linear congruential), so every run lexes the same text.
class Gen {
 public:
  // Takes the upper 31 bits of the new state, as the low bits of such a generator repeat after
  // short periods. n must not be zero; the result lies in 0 to n - 1.
  uint32_t Next(uint32_t n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

 private:
  uint64_t state_ = 42;
};

// Appends whole packages until the text holds at least minBytes, so it ends at a package boundary,
// somewhat past the limit. The choices come from one generator: an added or moved g.Next call
// changes the text generated after it.
std::string makeCorpus(size_t minBytes) {
  static const char* const kKinds[] = {"cc_library", "cc_test", "java_library", "py_binary",
                                       "genrule", "filegroup"};
  static const char* const kWords[] = {"base", "net", "util", "proto", "server", "client",
                                       "storage", "http", "json", "crypto", "time", "strings"};
  Gen g;
  std::string out;
  // The slack is for the overshoot of the last package; a longer one just makes the string grow.
  out.reserve(minBytes + 4096);
  char buf[256];
  int pkg = 0;
  while (out.size() < minBytes) {
    pkg++;
    out += "# Build rules of package number ";
    out += std::to_string(pkg);
    out += ".\n\n";
    out += "load(\"//tools/build_defs:rules.tvl\", \"custom_rule\", \"helper\")\n";
    out += "load(\"@rules_proto//proto:defs.tvl\", \"proto_library\")\n\n";
    out += "package(default_visibility = [\"//visibility:public\"])\n\n";
    // Gives 4 to 11 rules; below, srcs gets 1 to 6 entries and deps 1 to 8.
    int rules = 4 + static_cast<int>(g.Next(8));
    for (int r = 0; r < rules; r++) {
      const char* kind = kKinds[g.Next(6)];
      const char* w = kWords[g.Next(12)];
      std::snprintf(buf, sizeof buf, "%s(\n    name = \"%s_%d\",\n", kind, w, r);
      out += buf;
      out += "    srcs = [\n";
      int srcs = 1 + static_cast<int>(g.Next(6));
      for (int s = 0; s < srcs; s++) {
        std::snprintf(buf, sizeof buf, "        \"%s_%s%d.cc\",\n", w, kWords[g.Next(12)], s);
        out += buf;
      }
      out += "    ],\n";
      if (g.Next(3) == 0) {
        // The corpus itself keeps the backslashes before the quotes and the t, so the lexer meets
        // escapes inside strings.
        out += "    copts = [\"-DNAME=\\\"value\\\"\", \"-Wno-unused\\tx\"],  # escaped\n";
      }
      out += "    deps = [\n";
      int deps = 1 + static_cast<int>(g.Next(8));
      for (int d = 0; d < deps; d++) {
        if (g.Next(4) == 0) {
          std::snprintf(buf, sizeof buf, "        \":%s_%d\",\n", kWords[g.Next(12)], d);
        } else {
          std::snprintf(buf, sizeof buf, "        \"//%s/%s:%s\",  # dep %d\n",
                        kWords[g.Next(12)], kWords[g.Next(12)], kWords[g.Next(12)], d);
        }
        out += buf;
      }
      out += "    ]";
      if (g.Next(4) == 0) {
        out += " + select({\n        \"//conditions:linux\": [\"//os:linux\"],\n"
               "        \"//conditions:default\": [],\n    })";
      }
      out += ",\n    visibility = [\"//visibility:private\"],\n)\n\n";
    }
    if (g.Next(2) == 0) {
      out += "def helper_macro(name, srcs = [], **kwargs):\n"
             "    \"\"\"Wraps a rule.\n\n    Args:\n      name: the name.\n    \"\"\"\n"
             "    if not srcs:\n        srcs = [name + \".cc\"]\n"
             "    for s in srcs:\n        if s.endswith(\".h\"):\n            continue\n"
             "    native.cc_library(name = name, srcs = srcs, **kwargs)\n"
             "    return len(srcs) * 2 + 0x1F - 1e-3\n\n";
    }
  }
  return out;
}

// Lexes the whole corpus once an iteration. Arena and lexer are new each time, so no pass profits
// from an earlier one, and freeing the arena is part of the measured time.
void BM_Lex(benchmark::State& state) {
  // Static, so the corpus is built once even when the library calls this function several times to
  // settle the iteration count.
  static const std::string corpus = makeCorpus(10 << 20);
  size_t tokens = 0;
  for (auto _ : state) {
    Arena arena;
    Lexer lx("BUILD", corpus, arena);
    Token tok;
    int k;
    size_t n = 0;
    while ((k = lx.Lex(&tok)) > 0) n++;
    // The loop also stops on an error, which must end the run: a partly lexed corpus would show
    // too high a speed.
    if (k == kError) Fatal("lex_bench: " + lx.error().Error());
    benchmark::DoNotOptimize(tok);
    tokens = n;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["MB"] = static_cast<double>(corpus.size()) / 1e6;
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendel::build

BENCHMARK_MAIN();
