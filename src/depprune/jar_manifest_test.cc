/*
 * Checks manifest parsing from the smallest step upwards: finding a line break, joining a value
 * from its lines, and reading the value out of a whole jar. The first two work on plain strings;
 * the jar tests build zip bytes in memory, store them in a file::FakeFiles and read them back by
 * name. Error messages are compared in full where depprune words them, and only by their beginning
 * or a part where the text comes from elsewhere.
 */
#include "depprune/jar_manifest.h"

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "depprune/zip_test_util.h"
#include "file/fake.h"

namespace quendel::depprune {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ManifestIndexNewlineTest, FindsTheFirstLineBreak) {
  struct Case {
    std::string_view text;
    size_t end, next;
  };
  const std::vector<Case> cases = {
      {"ab\ncd", 2, 3},   {"ab\rcd", 2, 3},
      {"ab\r\ncd", 2, 4}, {"ab\ncd\r", 2, 3},  // "\n" before the first "\r"
      {"ab\rc\nd", 2, 3},                      // "\r" first, not followed by "\n"
      {"\r\n", 0, 2},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<LineEnd> got = ManifestIndexNewline(c.text);
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, (LineEnd{.End = c.end, .Next = c.next}));
  }
}

TEST(ManifestIndexNewlineTest, TextWithoutLineBreakIsAnError) {
  // The message quotes the text as given, including its leading blank.
  Result<LineEnd> got = ManifestIndexNewline(" //a:b");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message, "no newline in ' //a:b'");
}

TEST(ManifestValueTest, ReadsTheValueAndItsContinuationLines) {
  struct Case {
    std::string_view manifest;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"Manifest-Version: 1.0\nTarget-Label: //a:b\nCreated-By: x\n", "//a:b"},
      {"Target-Label: //a:b\r\nCreated-By: x\r\n", "//a:b"},
      {"Target-Label: //a:b\rCreated-By: x\r", "//a:b"},
      // A continuation line begins with a blank; the text after that blank joins the value.
      {"Target-Label: //very/long/pack\n age:name\nX: y\n", "//very/long/package:name"},
      {"Target-Label: @repo//a\r\n :b\r\n", "@repo//a:b"},
      // No blank after the colon: the value is empty.
      {"Target-Label://a:b\n", ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    // "j.jar" serves only as a name for messages; no such file is set up or needed.
    Result<std::string> got = ManifestValue(c.manifest, "j.jar", "Target-Label");
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ManifestValueTest, Errors) {
  struct Case {
    std::string_view manifest;
    std::string_view want;
  };
  // In the last case the first line is complete and only the continuation lacks its line break.
  // The whole value is refused then, rather than "//a" returned without its rest.
  const std::vector<Case> cases = {
      {"Manifest-Version: 1.0\n", "manifest of jar j.jar contains no key Target-Label"},
      {"Target-Label: //a:b", "bad value for key Target-Label in manifest of jar j.jar"},
      {"Target-Label: //a\n :b", "bad value for key Target-Label in manifest of jar j.jar"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    Result<std::string> got = ManifestValue(c.manifest, "j.jar", "Target-Label");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message, c.want);
  }
}

TEST(JarManifestValueTest, ReadsTheManifestMember) {
  file::FakeFiles files;
  // The line after the label is empty, so it begins with "\r" and not with a blank, which ends the
  // value there.
  files.Set("lib.jar", testutil::JarWithManifest("Manifest-Version: 1.0\r\n"
                                                 "Target-Label: //java/x:lib\r\n\r\n"));
  Result<std::string> got = JarManifestValue("lib.jar", "Target-Label");
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(*got, "//java/x:lib");
}

TEST(JarManifestValueTest, BadJarsGiveErrorsNamingTheJar) {
  // A sound jar, from which the cut cases are made. Its end record takes the last 22 bytes:
  // cutting 30 removes that record and 8 bytes of the central directory, while cutting 5 leaves 17
  // bytes of the record.
  const std::string jar = testutil::JarWithManifest("Manifest-Version: 1.0\nTarget-Label: //a:b\n");
  struct Case {
    std::string name;
    std::string data;
    std::string want;  // the message, or its beginning when it ends with "..."
  };
  const std::vector<Case> cases = {
      {"plain.jar", testutil::StoredZip({{"a/A.class", "x"}}),
       "jar file plain.jar has no manifest"},
      {"text.jar", "Manifest-Version: 1.0\n", "text.jar: ..."},
      // Cut inside the central directory, and inside the end record.
      {"cut.jar", jar.substr(0, jar.size() - 30), "cut.jar: ..."},
      {"cut_end.jar", jar.substr(0, jar.size() - 5), "cut_end.jar: ..."},
      {"nokey.jar", testutil::JarWithManifest("Manifest-Version: 1.0\n"),
       "manifest of jar nokey.jar contains no key Target-Label"},
  };
  ASSERT_FALSE(cases.empty());
  // One set of files serves all cases, since every case has a jar name of its own.
  file::FakeFiles files;
  for (const Case& c : cases)
    files.Set(c.name, c.data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> got = JarManifestValue(c.name, "Target-Label");
    ASSERT_FALSE(got.ok()) << *got;
    if (c.want.ends_with("...")) {
      // What follows the jar's name is libzip's wording, so only the part before the three dots is
      // compared: "text.jar: ..." requires a message that starts with "text.jar: ".
      EXPECT_THAT(got.error().message, StartsWith(c.want.substr(0, c.want.size() - 3)));
    } else {
      EXPECT_EQ(got.error().message, c.want);
    }
  }
}

TEST(JarManifestValueTest, MissingJarIsAReadError) {
  // Left empty, so the read itself fails before any zip code runs. The test asks only that the
  // message names the jar.
  file::FakeFiles files;
  Result<std::string> got = JarManifestValue("gone.jar", "Target-Label");
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().message, HasSubstr("gone.jar"));
}

}  // namespace
}  // namespace quendel::depprune
