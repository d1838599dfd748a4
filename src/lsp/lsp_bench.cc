// Benchmarks of the language server as a client meets it, in-process: the diagnostics after a
// one-character change in a 2,000-line build file with every category on, formatting a 1 MB
// file, initialize, and the memory held with 100 open 2,000-line documents.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "lsp/server.h"
#include "testing/corpus.h"

namespace quendel::lsp {
namespace {

constexpr std::string_view kRoot = "file:///lsp-bench-ws";

// Generated build text of at least the given number of lines.
std::string buildLines(size_t lines) {
  size_t bytes = 64 << 10;
  while (true) {
    std::string text = testing::GenerateBuildText(bytes);
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
      return text;
    bytes *= 2;
  }
}

// The number of entries of a message's result, or of its diagnostics.
size_t entries(const Json& m) {
  if (const Json* r = Member(m, "result"); r != nullptr && r->is_array())
    return r->size();
  if (const Json* d = Path(m, {"params", "diagnostics"}); d != nullptr && d->is_array())
    return d->size();
  return 0;
}

// A server with every category on, initialized. What it sends is encoded, as the program does
// before writing it, and counted.
struct Bench {
  explicit Bench(std::string warnings = "all")
      : server(
            {},
            [this](const Json& m) {
              bytes += Encode(m).size();
              last = entries(m);
              ++sent;
            },
            nullptr) {
    server.Handle(Json{{"jsonrpc", "2.0"},
                       {"id", 1},
                       {"method", "initialize"},
                       {"params",
                        {{"processId", nullptr},
                         {"rootUri", std::string(kRoot)},
                         {"capabilities", Json::object()},
                         {"initializationOptions", {{"warnings", warnings}}}}}});
    server.Handle(Json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
  }
  void open(const std::string& uri, const std::string& text) {
    server.Handle(
        Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}});
  }
  void publish() { server.PublishDue(Clock::now() + std::chrono::hours(1)); }

  size_t last = 0;   // entries of the last message sent
  size_t bytes = 0;  // bytes encoded
  size_t sent = 0;
  Server server;
};

size_t lineCount(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

void BM_DiagnosticsAfterOneCharacterChange(benchmark::State& state) {
  const std::string text = buildLines(static_cast<size_t>(state.range(0)));
  Bench b;
  const std::string uri = std::string(kRoot) + "/pkg/BUILD";
  b.open(uri, text);
  b.publish();
  int64_t version = 1;
  size_t diagnostics = 0;
  for (auto _ : state) {
    // Type one character at the end of the first line, or take it away again.
    Json change = {{"range",
                    {{"start", {{"line", 0}, {"character", 0}}},
                     {"end", {{"line", 0}, {"character", version % 2 ? 0 : 1}}}}},
                   {"text", version % 2 ? "#" : ""}};
    ++version;
    b.server.Handle(Json{{"jsonrpc", "2.0"},
                         {"method", "textDocument/didChange"},
                         {"params",
                          {{"textDocument", {{"uri", uri}, {"version", version}}},
                           {"contentChanges", Json::array({change})}}}});
    b.publish();
    diagnostics = b.last;
  }
  state.counters["lines"] = static_cast<double>(lineCount(text));
  state.counters["diagnostics"] = static_cast<double>(diagnostics);
}
BENCHMARK(BM_DiagnosticsAfterOneCharacterChange)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Formatting(benchmark::State& state) {
  const std::string text = testing::GenerateBuildText(static_cast<size_t>(state.range(0)));
  Bench b;
  const std::string uri = std::string(kRoot) + "/pkg/BUILD";
  b.open(uri, text);
  size_t edits = 0;
  int id = 2;
  for (auto _ : state) {
    b.server.Handle(Json{{"jsonrpc", "2.0"},
                         {"id", id++},
                         {"method", "textDocument/formatting"},
                         {"params", {{"textDocument", {{"uri", uri}}}}}});
    edits = b.last;
  }
  state.counters["edits"] = static_cast<double>(edits);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Formatting)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_Initialize(benchmark::State& state) {
  for (auto _ : state) {
    Bench b;
    benchmark::DoNotOptimize(b.sent);
  }
}
BENCHMARK(BM_Initialize)->Unit(benchmark::kMicrosecond);

// The resident set size of this process in MB.
double residentMB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

void BM_OpenDocuments(benchmark::State& state) {
  const std::string text = buildLines(2000);
  const size_t n = static_cast<size_t>(state.range(0));
  double before = 0, after = 0;
  for (auto _ : state) {
    before = residentMB();
    Bench b;
    for (size_t i = 0; i < n; ++i)
      b.open(std::string(kRoot) + "/p" + std::to_string(i) + "/BUILD", text);
    b.publish();
    after = residentMB();
    benchmark::DoNotOptimize(b.sent);
  }
  state.counters["rss_mb"] = after;
  state.counters["added_mb"] = after - before;
}
BENCHMARK(BM_OpenDocuments)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendel::lsp

BENCHMARK_MAIN();
