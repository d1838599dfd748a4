// Micro-benchmarks of what depprune reads for each target, from memory (the file-access fake):
// the direct dependencies of a params file with 200 jars (each jar's manifest read), and the
// unused set of a dependency report with 500 entries against those 200 jars.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "depprune/inputs.h"
#include "depprune/jar_manifest.h"
#include "depprune/zip_test_util.h"
#include "deps_proto/deps.pb.h"
#include "file/fake.h"

namespace {

using quendel::depprune::DirectDeps;
using quendel::depprune::JarPaths;

constexpr int kJars = 200;
constexpr int kReported = 500;

std::string jarLine(int i) {
  return "tovel-out/k8-fastbuild/bin/third_party/java/lib" + std::to_string(i) + "/liblib" +
         std::to_string(i) + "-hjar.jar";
}

// A manifest as the build tool writes it: a few keys, the label continued on a second line.
std::string manifest(int i) {
  return "Manifest-Version: 1.0\r\nCreated-By: tovel\r\nTarget-Label: //third_party/java/lib" +
         std::to_string(i) + ":lib\r\n " + std::to_string(i) +
         "\r\nInjecting-Rule-Kind: java_library\r\n\r\n";
}

// Fills files with the params file "p.params" and its jars below "/o".
void setUp(quendel::file::FakeFiles& files) {
  std::string params = "--output\ntovel-out/bin/a/liba.jar\n--direct_dependencies\n";
  for (int i = 0; i < kJars; ++i) {
    params += jarLine(i) + "\n";
    files.Set("/o" + jarLine(i).substr(9),
              quendel::depprune::testutil::StoredZip(
                  {{"META-INF/MANIFEST.MF", manifest(i)}, {"p/C.class", std::string(600, 'c')}}));
  }
  params += "--strict_java_deps\nERROR\n";
  files.Set("p.params", params);
}

void BM_DirectDepParams(benchmark::State& state) {
  quendel::file::FakeFiles files;
  setUp(files);
  for (auto _ : state) {
    DirectDeps d = quendel::depprune::DirectDepParams(JarPaths::Prefixed("/o"), {"p.params"},
                                                      [](std::string_view) {});
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations() * kJars);
}
BENCHMARK(BM_DirectDepParams);

void BM_UnusedDeps(benchmark::State& state) {
  quendel::file::FakeFiles files;
  setUp(files);
  DirectDeps direct = quendel::depprune::DirectDepParams(JarPaths::Prefixed("/o"), {"p.params"},
                                                         [](std::string_view) {});
  fyrne_deps::Dependencies report;
  for (int i = 0; i < kReported; ++i) {
    fyrne_deps::Dependency* d = report.add_dependency();
    d->set_path(jarLine(i));
    d->set_kind(i % 3 == 0 ? fyrne_deps::Dependency::EXPLICIT : fyrne_deps::Dependency::IMPLICIT);
    d->add_location()->set_path("src/A" + std::to_string(i) + ".java");
  }
  const std::string bytes = report.SerializeAsString();
  files.Set("t.jdeps", bytes);
  for (auto _ : state) {
    auto unused = quendel::depprune::UnusedDeps("t.jdeps", direct, [](std::string_view) {});
    benchmark::DoNotOptimize(unused);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_UnusedDeps);

}  // namespace

BENCHMARK_MAIN();
