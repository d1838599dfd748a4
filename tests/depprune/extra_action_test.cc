// The extra-action mode of depprune: the record names the compiled jar; the params file beside it
// ("<jar>-2.params") lists the direct dependencies' jars relative to the working directory, the
// report "<jar without .jar>.jdeps" says which were used, and the labels of the unused ones are
// written to -output_file, one per line.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "depprune/zip_test_util.h"
#include "deps_proto/deps.pb.h"
#include "extra_actions_base_proto/extra_actions_base.pb.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Kind = fyrne_deps::Dependency::Kind;

// Passing nullopt leaves the JavaCompileInfo extension unset, which gives the record of a non-Java
// action; only the owner and the mnemonic are filled in.
std::string record(std::optional<std::string> jar) {
  fyrne::ExtraActionInfo info;
  info.set_owner("//a:a");
  info.set_mnemonic(jar ? "Javac" : "CppCompile");
  if (jar)
    info.MutableExtension(fyrne::JavaCompileInfo::java_compile_info)->set_outputjar(*jar);
  return info.SerializeAsString();
}

// Only the given jars get an entry. A direct dependency left out here is one the compilation never
// mentioned, as libc.jar is in the one_unused case.
std::string report(const std::vector<std::pair<std::string, Kind>>& deps) {
  fyrne_deps::Dependencies d;
  for (const auto& [path, kind] : deps) {
    fyrne_deps::Dependency* dep = d.add_dependency();
    dep->set_path(path);
    dep->set_kind(kind);
  }
  return d.SerializeAsString();
}

// The label in the manifest is what ties a jar path in the params file to the label expected in
// the output.
std::string jar(const std::string& label) {
  return quendel::depprune::testutil::JarWithManifest("Target-Label: " + label + "\n");
}

// Reads in binary so the comparison is byte for byte. A file that cannot be opened yields an empty
// string, not an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The keys of files are paths relative to the case's own temporary directory, and the values are
// raw contents.
struct Case {
  std::string name;
  std::map<std::string, std::string> files;
  int exit;
  std::optional<std::string> want;  // the output file; nothing: it is not written
  std::string wantLog;              // a text the log holds
};

TEST(ExtraActionTest, WritesTheUnusedDependencies) {
  const std::string params =
      "--output\ntovel-out/bin/a/liba.jar\n--direct_dependencies\ntovel-out/bin/b/libb.jar\n"
      "tovel-out/bin/c/libc.jar\n--strict_java_deps\nERROR\n";
  // The label of libc.jar starts with "@@", while the expected output has "@c//c:c", so the cases
  // also cover that shortening.
  const std::map<std::string, std::string> inputs = {
      {"tovel-out/bin/a/liba.jar-2.params", params},
      {"tovel-out/bin/b/libb.jar", jar("//b:b")},
      {"tovel-out/bin/c/libc.jar", jar("@@c//c:c")},
  };
  // insert keeps keys already present, so a file given by a case wins over a shared one of the
  // same path.
  auto with = [&](std::map<std::string, std::string> more) {
    more.insert(inputs.begin(), inputs.end());
    return more;
  };
  // In one_unused, libb.jar is EXPLICIT and libc.jar is absent from the report, so only @c//c:c is
  // written. In all_unused, libb.jar is merely IMPLICIT, which counts as unused too, so both
  // labels appear.
  const std::vector<Case> cases = {
      {"one_unused",
       with({{"x.xa", record("tovel-out/bin/a/liba.jar")},
             {"tovel-out/bin/a/liba.jdeps",
              report({{"tovel-out/bin/b/libb.jar", fyrne_deps::Dependency::EXPLICIT}})}}),
       0, "@c//c:c\n", ""},
      {"all_unused",
       with({{"x.xa", record("tovel-out/bin/a/liba.jar")},
             {"tovel-out/bin/a/liba.jdeps",
              report({{"tovel-out/bin/b/libb.jar", fyrne_deps::Dependency::IMPLICIT}})}}),
       0, "//b:b\n@c//c:c\n", ""},
      {"none_unused",
       with({{"x.xa", record("tovel-out/bin/a/liba.jar")},
             {"tovel-out/bin/a/liba.jdeps",
              report({{"tovel-out/bin/b/libb.jar", fyrne_deps::Dependency::EXPLICIT},
                      {"tovel-out/bin/c/libc.jar", fyrne_deps::Dependency::EXPLICIT}})}}),
       0, "", ""},
      // Without its report nothing is taken for unused; the missing file is logged.
      {"no_report", with({{"x.xa", record("tovel-out/bin/a/liba.jar")}}), 0, "",
       "tovel-out/bin/a/liba.jdeps"},
      {"not_java", with({{"x.xa", record(std::nullopt)}}), 1, std::nullopt,
       "no JavaCompileInfo in x.xa"},
      {"truncated_record", with({{"x.xa", record("tovel-out/bin/a/liba.jar").substr(0, 12)}}), 1,
       std::nullopt, "x.xa: not a valid fyrne.ExtraActionInfo message"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // mkdtemp overwrites the X's in place, so this must be a writable array. A new directory per
    // case keeps an earlier unused.txt from affecting the checks.
    char tmpl[] = "/tmp/depprune_extra_action_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    for (const auto& [name, data] : c.files) {
      fs::create_directories((dir / name).parent_path());
      // The temporary stream is destroyed at the end of the statement, which flushes and closes
      // the file before the program starts.
      std::ofstream(dir / name, std::ios::binary) << data;
    }
    quendel::platform::ProcessOptions po;
    po.Dir = dir.string();
    po.Stdin = "";
    auto r = quendel::platform::RunProcess(
        {QUENDEL_DEPPRUNE, "-extra_action_file=x.xa", "-output_file=unused.txt"}, po);
    // A nonzero exit still gives an ok result, since the cases expecting code 1 go on to compare
    // ExitCode.
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->ExitCode, c.exit) << r->Stderr;
    EXPECT_EQ(r->Stdout, "");
    // An empty wantLog matches any log, so such cases put no condition on standard error.
    EXPECT_THAT(r->Stderr, HasSubstr(c.wantLog));
    if (c.want) {
      EXPECT_EQ(readFile(dir / "unused.txt"), *c.want);
    } else {
      EXPECT_FALSE(fs::exists(dir / "unused.txt"));
    }
    std::error_code ec;
    // The error_code overload reports a failed cleanup through ec, which is ignored, instead of
    // throwing out of the test.
    fs::remove_all(dir, ec);
  }
}

}  // namespace
