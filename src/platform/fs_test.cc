#include "platform/fs.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace quendel::platform {
namespace {

TEST(PathTest, CleanJoinDirBase) {
  struct Case {
    std::string_view in, clean, dir, base;
  };
  const Case cases[] = {
      {"", ".", ".", "."},
      {"/", "/", "/", "/"},
      {"a//b/./c/", "a/b/c", "a/b/c", "c"},
      {"/a/../..", "/", "/a/..", ".."},
      {"../x/../y", "../y", "../x/..", "y"},
      {"a/b/..", "a", "a/b", ".."},
      {"/w/BUILD", "/w/BUILD", "/w", "BUILD"},
      {"BUILD", "BUILD", ".", "BUILD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CleanPath(c.in), c.clean);
    EXPECT_EQ(DirName(c.in), CleanPath(c.dir));
    EXPECT_EQ(BaseName(c.in), c.base);
  }
  EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(JoinPath("", ""), "");
  EXPECT_EQ(JoinPath("/w", "../x"), "/x");
}

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/platform-fs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void write(const std::string& rel, const std::string& data = "x") {
    std::filesystem::create_directories(std::filesystem::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel) << data;
  }
  std::string root_;
};

TEST_F(TempDir, ReadFileAndIsRegularFile) {
  write("f", std::string("a\0b", 3));
  std::filesystem::create_symlink(root_ + "/f", root_ + "/link");
  std::filesystem::create_symlink(root_ + "/missing", root_ + "/dangling");
  Result<std::string> data = ReadFile(root_ + "/link");
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data.value(), std::string("a\0b", 3));
  Result<std::string> missing = ReadFile(root_ + "/missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "open " + root_ + "/missing: No such file or directory");
  EXPECT_TRUE(IsRegularFile(root_ + "/f"));
  EXPECT_TRUE(IsRegularFile(root_ + "/link"));
  EXPECT_FALSE(IsRegularFile(root_ + "/dangling"));
  EXPECT_FALSE(IsRegularFile(root_));
}

TEST(EnvTest, LookupDistinguishesUnsetFromEmpty) {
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
