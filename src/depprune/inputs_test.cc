/*
 * Exercises the functions that turn build outputs into depprune's data: jar paths from params
 * lines, direct dependencies from params files, unused labels from a jdeps report, and the output
 * jar from an extra-action record. The tests that read files first put the contents into a
 * file::FakeFiles, then call the function with the same path and compare the result. Jars are
 * built in memory with a chosen label, reports and records are serialized protobuf messages, and a
 * Log gathers what the function reports, so that silence can be checked as well as messages.
 */
#include "depprune/inputs.h"

#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "depprune/zip_test_util.h"
#include "deps_proto/deps.pb.h"
#include "extra_actions_base_proto/extra_actions_base.pb.h"
#include "file/fake.h"

namespace quendel::depprune {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Labels = std::set<std::string>;

// The line break after the label matters: ManifestValue rejects a value whose line has none, so
// without it the jar would count as one without a label.
std::string jar(const std::string& label) {
  return testutil::JarWithManifest("Manifest-Version: 1.0\nTarget-Label: " + label + "\n");
}

// Collects the logged messages.
struct Log {
  // Copies of the messages, because a string_view passed to the function need not outlive the
  // call.
  std::vector<std::string> lines;
  // The returned function holds a pointer to this Log, so the Log must outlive it and must not be
  // moved while it is in use.
  LogFn fn() {
    return [this](std::string_view m) { lines.emplace_back(m); };
  }
};

// With a prefix, the leading "tovel-out" of the line is replaced by the prefix: "/o/tovel-out" and
// "tovel-out/k8/bin/a/liba.jar" give "/o/tovel-out/k8/bin/a/liba.jar", with "tovel-out" once and
// not twice. Paths as written pass through unchanged.
TEST(JarFileTest, NamesTheJarOfALine) {
  struct Case {
    JarPaths paths;
    std::string line, want;
  };
  const std::vector<Case> cases = {
      {JarPaths::Prefixed("/o/tovel-out"), "tovel-out/k8/bin/a/liba.jar",
       "/o/tovel-out/k8/bin/a/liba.jar"},
      // Without the beginning "tovel-out" the line is appended as it is, with no separator.
      {JarPaths::Prefixed("/o"), "ext/b.jar", "/oext/b.jar"},
      {JarPaths::Written(), "tovel-out/k8/bin/a/liba.jar", "tovel-out/k8/bin/a/liba.jar"},
  };
  // Guards against a table that has become empty, with which the loop would pass without checking
  // anything.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(JarFile(c.paths, c.line), c.want);
  }
}

TEST(DirectDepParamsTest, ReadsTheJarsAfterTheMarker) {
  struct Case {
    std::string name;
    std::string params;
    DirectDeps want;
  };
  // In "lines_until_next_flag", c.jar stands both before the marker and after the next flag, and
  // it has a readable label. Its absence from the wanted map therefore shows that both ends of the
  // section are respected.
  const std::vector<Case> cases = {
      {"no_marker", "--output\ntovel-out/bin/a.jar\n", {}},
      {"marker_at_end", "--direct_dependencies", {}},
      {"lines_until_next_flag",
       "--classpath\ntovel-out/bin/c.jar\n--direct_dependencies\ntovel-out/bin/a.jar\n"
       "tovel-out/bin/b.jar\n--strict_java_deps\ntovel-out/bin/c.jar\n",
       {{"tovel-out/bin/a.jar", "//a:a"}, {"tovel-out/bin/b.jar", "@b//x:b"}}},
      {"crlf_and_no_final_break",
       "--direct_dependencies\r\ntovel-out/bin/a.jar\r\ntovel-out/bin/r.jar",
       {{"tovel-out/bin/a.jar", "//a:a"}, {"tovel-out/bin/r.jar", "@r//y:r"}}},
      // "@//" and "@@" lose their first character; a jar without the key, or missing, is left out.
      {"canonical_labels_and_bad_jars",
       "--direct_dependencies\ntovel-out/bin/main.jar\ntovel-out/bin/r.jar\n"
       "tovel-out/bin/nokey.jar\ntovel-out/bin/gone.jar\n",
       {{"tovel-out/bin/main.jar", "//m:main"}, {"tovel-out/bin/r.jar", "@r//y:r"}}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for every case, so that the p.params of one case cannot reach the next.
    file::FakeFiles files;
    // The prefix "/o" takes the place of "tovel-out", so the params line "tovel-out/bin/a.jar" is
    // looked up here as "/o/bin/a.jar".
    files.Set("/o/bin/a.jar", jar("//a:a"));
    files.Set("/o/bin/b.jar", jar("@b//x:b"));
    files.Set("/o/bin/c.jar", jar("//c:c"));
    files.Set("/o/bin/main.jar", jar("@//m:main"));
    files.Set("/o/bin/r.jar", jar("@@r//y:r"));
    files.Set("/o/bin/nokey.jar", testutil::JarWithManifest("Manifest-Version: 1.0\n"));
    files.Set("p.params", c.params);
    Log log;
    // The keys of the result are the paths as the params file writes them, not the prefixed paths
    // that were opened. UnusedDeps compares such keys with the paths in a jdeps report.
    EXPECT_EQ(DirectDepParams(JarPaths::Prefixed("/o"), {"p.params"}, log.fn()), c.want);
    // Nothing may be logged, even in the case where one jar lacks the key and another is missing:
    // such jars are dropped silently.
    EXPECT_THAT(log.lines, ElementsAre());
  }
}

TEST(DirectDepParamsTest, JarPathsAsWrittenAreRelativeToTheWorkingDirectory) {
  file::FakeFiles files;
  // Stored under the very path of the params line, since no prefix is put in front of it here.
  files.Set("tovel-out/bin/a.jar", jar("//a:a"));
  files.Set("a.jar-2.params", "--direct_dependencies\ntovel-out/bin/a.jar\n");
  Log log;
  EXPECT_EQ(DirectDepParams(JarPaths::Written(), {"a.jar-2.params"}, log.fn()),
            (DirectDeps{{"tovel-out/bin/a.jar", "//a:a"}}));
}

TEST(DirectDepParamsTest, ReadErrorsAreLoggedOnlyWhenNoFileCouldBeRead) {
  file::FakeFiles files;
  files.Set("/o/bin/a.jar", jar("//a:a"));
  files.Set("good.params", "--direct_dependencies\ntovel-out/bin/a.jar\n");

  Log some;
  // The missing file comes first, so its error cannot be logged at once: whether it is reported
  // depends on the files that follow.
  EXPECT_EQ(DirectDepParams(JarPaths::Prefixed("/o"), {"gone1.params", "good.params"}, some.fn()),
            (DirectDeps{{"tovel-out/bin/a.jar", "//a:a"}}));
  EXPECT_THAT(some.lines, ElementsAre());

  Log all;
  EXPECT_EQ(DirectDepParams(JarPaths::Prefixed("/o"), {"gone1.params", "gone2.params"}, all.fn()),
            DirectDeps{});
  // An ASSERT, because the two lines below index the vector and would read past its end if fewer
  // messages had arrived.
  ASSERT_EQ(all.lines.size(), 2u);
  EXPECT_THAT(all.lines[0], HasSubstr("gone1.params"));
  EXPECT_THAT(all.lines[1], HasSubstr("gone2.params"));
}

// A line over the limit stops the reading of that file but keeps what was found before it.
TEST(DirectDepParamsTest, OverlongLineEndsTheFile) {
  file::FakeFiles files;
  files.Set("/o/bin/a.jar", jar("//a:a"));
  files.Set("/o/bin/b.jar", jar("//b:b"));
  // 65537 is one byte more than the limit of 65536 named in the message. b.jar has a valid label,
  // so only the long line before it can be the reason that it is absent from the result.
  files.Set("long.params", "--direct_dependencies\ntovel-out/bin/a.jar\n" +
                               std::string(65537, 'x') + "\ntovel-out/bin/b.jar\n");
  Log log;
  EXPECT_EQ(DirectDepParams(JarPaths::Prefixed("/o"), {"long.params"}, log.fn()),
            (DirectDeps{{"tovel-out/bin/a.jar", "//a:a"}}));
  // Logged although the file yielded a dependency, unlike a missing params file that stands next
  // to a readable one.
  EXPECT_THAT(log.lines, ElementsAre("reading long.params: line longer than 65536 bytes"));
}

// Returns the bytes of a jdeps report with the given dependencies, in order. Both path and kind
// are set on every entry; kind is a required field, so a report without it would be refused.
std::string jdeps(const std::vector<std::pair<std::string, fyrne_deps::Dependency::Kind>>& deps) {
  fyrne_deps::Dependencies d;
  d.set_rule_label("//t:t");
  d.set_success(true);
  for (const auto& [path, kind] : deps) {
    fyrne_deps::Dependency* dep = d.add_dependency();
    dep->set_path(path);
    dep->set_kind(kind);
  }
  return d.SerializeAsString();
}

TEST(UnusedDepsTest, LabelsWithoutAnExplicitlyUsedJar) {
  using fyrne_deps::Dependency;
  // Two jars share the label "//a", so that the cases can tell a used jar from a used target:
  // "//a" is unused only if neither jar is explicitly used.
  const DirectDeps direct = {
      {"bin/a.jar", "//a"}, {"bin/a-hjar.jar", "//a"}, {"bin/b.jar", "//b"}, {"bin/c.jar", "//c"}};
  struct Case {
    std::string name;
    std::string report;
    Labels want;
  };
  const std::vector<Case> cases = {
      {"nothing_reported", jdeps({}), {"//a", "//b", "//c"}},
      {"explicit_uses",
       jdeps({{"bin/a.jar", Dependency::EXPLICIT}, {"bin/b.jar", Dependency::EXPLICIT}}),
       {"//c"}},
      // One of two jars of the same target used: the target is used.
      {"one_jar_of_two", jdeps({{"bin/a-hjar.jar", Dependency::EXPLICIT}}), {"//b", "//c"}},
      {"other_kinds",
       jdeps({{"bin/a.jar", Dependency::IMPLICIT},
              {"bin/b.jar", Dependency::UNUSED},
              {"bin/c.jar", Dependency::INCOMPLETE}}),
       {"//a", "//b", "//c"}},
      {"path_not_direct", jdeps({{"bin/z.jar", Dependency::EXPLICIT}}), {"//a", "//b", "//c"}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file::FakeFiles files;
    files.Set("t.jdeps", c.report);
    Log log;
    // The result is a set of labels, so "//a" appears once although two of its jars are unused.
    EXPECT_EQ(UnusedDeps("t.jdeps", direct, log.fn()), c.want);
    EXPECT_THAT(log.lines, ElementsAre());
  }
}

TEST(UnusedDepsTest, BadReportsAreLoggedAndGiveNothing) {
  // A report that parses as it stands; the truncated case takes three bytes off its end, so the
  // cut is the only thing wrong with it.
  const std::string good = jdeps({{"bin/a.jar", fyrne_deps::Dependency::EXPLICIT}});
  fyrne_deps::Dependencies noKind;
  // The kind stays unset on purpose. The case below serializes this message with
  // SerializePartialAsString, which skips the check for required fields.
  noKind.add_dependency()->set_path("bin/a.jar");
  struct Case {
    std::string name;
    std::optional<std::string> report;  // nothing: the file is missing
    std::string want;                   // the logged message
  };
  const std::string invalid = "t.jdeps: not a valid fyrne_deps.Dependencies message";
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "stat t.jdeps: No such file or directory"},
      {"truncated", good.substr(0, good.size() - 3), invalid},
      {"text", "dependency { path: \"bin/a.jar\" kind: EXPLICIT }\n", invalid},
      // The first dependency lacks its required kind.
      {"required_kind_missing", noKind.SerializePartialAsString(),
       "t.jdeps: fyrne_deps.Dependencies message lacks dependency[0].kind"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file::FakeFiles files;
    // Without a report no file is set, which leads to the stat error.
    if (c.report)
      files.Set("t.jdeps", *c.report);
    Log log;
    // A valid report without dependencies would make "//b" unused. The empty set shows that an
    // unreadable report is not mistaken for one that uses nothing, which would suggest deleting
    // needed deps.
    EXPECT_EQ(UnusedDeps("t.jdeps", {{"bin/b.jar", "//b"}}, log.fn()), Labels{});
    EXPECT_THAT(log.lines, ElementsAre(c.want));
  }
}

// Tells apart a record without the Java extension, which is an error, and one whose extension
// names no jar, which gives an empty path.
TEST(GetJarPathTest, ReadsTheOutputJarOfTheJavaCompilation) {
  fyrne::ExtraActionInfo withJar;
  withJar.set_owner("//a:a");
  withJar.set_mnemonic("Javac");
  withJar.MutableExtension(fyrne::JavaCompileInfo::java_compile_info)
      ->set_outputjar("tovel-out/bin/a/liba.jar");
  fyrne::ExtraActionInfo emptyJava;
  // Calling MutableExtension is enough to make the extension present, though no field in it is
  // set.
  emptyJava.MutableExtension(fyrne::JavaCompileInfo::java_compile_info);
  fyrne::ExtraActionInfo notJava;
  notJava.set_mnemonic("CppCompile");
  const std::string whole = withJar.SerializeAsString();

  struct Case {
    std::string name;
    std::optional<std::string> record;
    std::string want;  // the jar, or the error's text when it starts with "error: "
  };
  const std::vector<Case> cases = {
      {"java", whole, "tovel-out/bin/a/liba.jar"},
      {"java_without_jar", emptyJava.SerializeAsString(), ""},
      {"not_java", notJava.SerializeAsString(), "error: no JavaCompileInfo in x.xa"},
      {"truncated", whole.substr(0, whole.size() - 4),
       "error: x.xa: not a valid fyrne.ExtraActionInfo message"},
      {"missing", std::nullopt, "error: stat x.xa: No such file or directory"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file::FakeFiles files;
    if (c.record)
      files.Set("x.xa", *c.record);
    Result<std::string> got = GetJarPath("x.xa");
    if (c.want.starts_with("error: ")) {
      ASSERT_FALSE(got.ok()) << *got;
      // Drops the seven characters of "error: ", which mark the case in the table and are not part
      // of the message.
      EXPECT_EQ(got.error().message, c.want.substr(7));
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(*got, c.want);
    }
  }
}

}  // namespace
}  // namespace quendel::depprune
