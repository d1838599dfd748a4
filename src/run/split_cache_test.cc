/*
 * Checks that SplitCache answers as the uncached wspace::SplitFilePath does, and that it believes
 * the listings it is given. Each test builds a small tree in a temporary directory and puts its
 * paths through one cache, so answers for later files can come from what earlier ones left behind.
 */
#include "run/split_cache.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <stdlib.h>

namespace quendel::run {
namespace {

namespace fs = std::filesystem;

// std::tie holds references, so the result must not outlive fp.
auto fields(const wspace::FilePath& fp) {
  return std::tie(fp.WorkspaceRoot, fp.Pkg, fp.Label);
}

class SplitCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "split_cache_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = fs::canonical(tmpl).string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void touch(const std::string& rel) {
    fs::path p = fs::path(dir_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x = 1\n";
  }
  std::string dir_;
};

TEST_F(SplitCacheTest, AgreesWithSplitFilePathForEveryFileOfADirectory) {
  touch("ws/WORKSPACE");
  touch("ws/BUILD");
  touch("ws/pkg/BUILD");
  touch("ws/pkg/sub/a.tvl");
  touch("ws/pkg/sub/b.tvl");
  touch("loose/c.tvl");
  // The first file of a directory fills its entry and later ones reuse it: for ws/pkg/sub the
  // stored "sub/" plus "b.tvl" gives "sub/b.tvl". nothere.tvl and d.tvl are never created, as a
  // split needs only the path.
  const std::string files[] = {
      "ws/pkg/sub/a.tvl", "ws/pkg/sub/b.tvl", "ws/pkg/BUILD", "ws/pkg/sub/a.tvl",
      "ws/BUILD",         "ws/nothere.tvl",   "loose/c.tvl",  "loose/d.tvl",
  };
  ASSERT_FALSE(std::empty(files));
  SplitCache cache;
  for (const std::string& rel : files) {
    const std::string abs = dir_ + "/" + rel;
    SCOPED_TRACE(abs);
    wspace::FilePath want = wspace::SplitFilePath(abs);
    EXPECT_EQ(fields(cache.Split(abs)), fields(want));
  }
  wspace::FilePath b = cache.Split(dir_ + "/ws/pkg/sub/b.tvl");
  EXPECT_EQ(b.WorkspaceRoot, dir_ + "/ws");
  EXPECT_EQ(b.Pkg, "pkg");
  EXPECT_EQ(b.Label, "sub/b.tvl");
}

TEST_F(SplitCacheTest, ListingWithoutMarkerNamesSparesTheLookup) {
  touch("ws/WORKSPACE");
  touch("ws/pkg/BUILD");
  SplitCache cache;
  // The listing is taken at its word: it names no package marker, so pkg is no package.
  cache.Listed(dir_ + "/ws/pkg", {"a.tvl", "notes.txt"});
  // pkg/BUILD does exist on disk, so an actual lookup would give package "pkg" and label "a.tvl".
  wspace::FilePath fp = cache.Split(dir_ + "/ws/pkg/a.tvl");
  EXPECT_EQ(fp.WorkspaceRoot, dir_ + "/ws");
  EXPECT_EQ(fp.Pkg, "");
  EXPECT_EQ(fp.Label, "pkg/a.tvl");
}

}  // namespace
}  // namespace quendel::run
