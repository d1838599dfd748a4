/*
 * Checks the path helpers against tables of inputs and expected results, the regular-file test
 * against real files, and the look-ups against the process environment. The path tests are purely
 * lexical, so their paths need not exist. The file test builds its files, links and pipe inside a
 * fresh directory that its fixture makes and removes. Each loop records its table row with
 * SCOPED_TRACE, so a failure names the input that caused it.
 */
#include "platform/fs.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendel::platform {
namespace {

TEST(PathTest, CleanDirBase) {
  struct Case {
    std::string_view in, clean, dir, base;
  };
  const Case cases[] = {
      {"", ".", ".", "."},
      {"/", "/", "/", "/"},
      {"//", "/", "/", "/"},
      {"a//b/./c/", "a/b/c", "a/b/c", "c"},
      {"./a/./b", "a/b", "a", "b"},
      {"/a/../..", "/", "/a/..", ".."},
      {"/../a", "/a", "/", "a"},
      {"../x/../y", "../y", "../x/..", "y"},
      {"a/b/..", "a", "a/b", ".."},
      {"a/..", ".", "a", ".."},
      {"a/b/../../..", "..", "a/b/../..", ".."},
      {"/a/b/", "/a/b", "/a/b", "b"},
      {"a/b/c", "a/b/c", "a/b", "c"},
      {"/x", "/x", "/", "x"},
      {"/w/BUILD", "/w/BUILD", "/w", "BUILD"},
      {"BUILD", "BUILD", ".", "BUILD"},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CleanPath(c.in), c.clean);
    // The dir column holds the text before the last slash, so it is cleaned before comparing: for
    // "/a/../.." it is "/a/..", which becomes "/". A trailing slash counts for DirName but not for
    // BaseName, so "/a/b/" gives "/a/b" and "b".
    EXPECT_EQ(DirName(c.in), CleanPath(c.dir));
    EXPECT_EQ(BaseName(c.in), c.base);
  }
}

TEST(PathTest, Join) {
  struct Case {
    std::string_view a, b, want;
  };
  // Two empty parts give "", not the "." that CleanPath would return.
  const Case cases[] = {
      {"a/", "/b", "a/b"},    {"ws", "//third_party/foo.BUILD", "ws/third_party/foo.BUILD"},
      {"/ws/", "a", "/ws/a"}, {"/w", "../x", "/x"},
      {"", "b", "b"},         {"a/./", "", "a"},
      {"", "", ""},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + std::string(c.b));
    EXPECT_EQ(JoinPath(c.a, c.b), c.want);
  }
}

TEST(PathTest, Rel) {
  struct Case {
    std::string_view base, target;
    std::optional<std::string> want;
  };
  // "/ws" is a textual prefix of "/wsx/y", but the next character is "x", not "/", so RelPath
  // compares elements and climbs once.
  const Case cases[] = {
      {"ws", "ws", "."},
      {"ws", "ws/a/b", "a/b"},
      {"/ws/a", "/ws/a/b/x.tvl", "b/x.tvl"},
      {"/ws/a", "/ws/c", "../c"},
      {"a", "b/c", "../b/c"},
      {".", "a", "a"},
      {"/ws", "ws", std::nullopt},  // one absolute, one not
      {"../x", "y", std::nullopt},  // would climb out through ".."
      {"/", "/ws/x", "ws/x"},
      {"/ws", "/wsx/y", "../wsx/y"},  // a prefix, not a parent
      {"/ws/", "/ws/a//b", "a/b"},
      {"ws/./a", "ws/a/b/../c", "c"},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " -> " + std::string(c.target));
    EXPECT_EQ(RelPath(c.base, c.target), c.want);
  }
}

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so root_ is set only after the call.
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/platform-fs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    // Passing an error code keeps a failed removal from throwing.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void write(const std::string& rel, const std::string& data = "x") {
    std::filesystem::create_directories(std::filesystem::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel) << data;
  }
  std::string root_;
};

TEST_F(TempDir, IsRegularFileFollowsLinks) {
  write("f");
  std::filesystem::create_directories(root_ + "/d");
  // Relative link targets resolve from the link's own directory, so "f" means the file under
  // root_.
  ASSERT_EQ(::symlink("f", (root_ + "/to_f").c_str()), 0);
  ASSERT_EQ(::symlink("d", (root_ + "/to_d").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (root_ + "/dangling").c_str()), 0);
  // stat does not open the pipe, so the check cannot block waiting for a writer.
  ASSERT_EQ(::mkfifo((root_ + "/pipe").c_str(), 0644), 0);
  struct Case {
    std::string name;
    bool want;
  };
  const Case cases[] = {
      {"f", true},     {"to_f", true},     {"d", false},   {"to_d", false}, {"dangling", false},
      {"pipe", false}, {"missing", false}, {"f/x", false}, {"", false},  // the directory itself
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsRegularFile(root_ + "/" + c.name), c.want);
  }
}

TEST(EnvTest, LookupDistinguishesUnsetFromEmpty) {
  // The final 1 replaces a value inherited from the caller's environment.
  setenv("PLATFORM_FS_TEST_EMPTY", "", 1);
  unsetenv("PLATFORM_FS_TEST_UNSET");
  EXPECT_EQ(LookupEnv("PLATFORM_FS_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(LookupEnv("PLATFORM_FS_TEST_UNSET"), std::nullopt);
  Result<std::string> wd = Getwd();
  ASSERT_TRUE(wd.ok());
  EXPECT_EQ(wd.value(), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace quendel::platform
