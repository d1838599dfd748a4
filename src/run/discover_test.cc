/*
 * Checks the name test against a table and the directory expansion against real trees. Each
 * expansion test gets a fresh directory under /tmp, fills it with small files, links or special
 * files, and compares the returned paths, or the failure's message, with strings built from the
 * same root. Whole vectors are compared, so order counts as much as content.
 */
#include "run/discover.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "testing/unprivileged.h"

namespace quendel::run {
namespace {

TEST(IsQuendelFileTest, NamesAndExtensions) {
  struct Case {
    std::string_view name;
    bool want;
  };
  // The near misses fix the borders of the rule: "BUILDX.oss" fails because the prefix includes
  // the dot, "WORKSPACE.tvlmodx" because that name must match whole, and ".tvl" passes with
  // nothing before the extension.
  const Case cases[] = {
      {"BUILD", true},
      {"WORKSPACE", true},
      {"WORKSPACE.tvlmod", true},
      {"foo.BUILD", true},
      {"BUILD.tovel", true},
      {"MODULE.tovel", true},
      {"x.qdl", true},
      {"x.pwl", true},
      {"defs.tvl", true},
      {"BUILD.oss", true},
      {"WORKSPACE.foo.oss", true},
      {"build", false},
      {"BUILD.txt", false},
      {"x.TVL", false},
      {"notes.oss", false},
      {"BUILDX.oss", false},
      {"MODULE", false},
      {"", false},
      {".tvl", true},
      {"WORKSPACE.tvlmodx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsQuendelFile(c.name), c.want) << c.name;
  }
}

class ExpandDirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen suffix over the six X characters, so the template must be a
    // writable array and dir_ is taken from it afterwards.
    char tmpl[] = "/tmp/expand_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Makes missing parent directories first, so a test can name a nested file directly. The unnamed
  // stream closes at the end of its statement.
  void touch(const std::string& rel) {
    std::filesystem::path p = std::filesystem::path(dir_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x = 1\n";
  }
  std::string dir_;
};

TEST_F(ExpandDirectoriesTest, WalksInLexicalOrderAndSkipsGit) {
  touch("a/BUILD");
  touch("a/b.tvl");
  touch("a/c.txt");
  touch(".git/x.tvl");
  touch("z/sub/.git/BUILD");
  touch("z/sub/WORKSPACE");
  touch("B/BUILD.tovel");
  Result<std::vector<std::string>> got = ExpandDirectories({dir_});
  ASSERT_TRUE(got.ok()) << got.error().message;
  // Names compare by byte value, so "B" (0x42) comes before "a" (0x61).
  std::vector<std::string> want = {dir_ + "/B/BUILD.tovel", dir_ + "/a/BUILD", dir_ + "/a/b.tvl",
                                   dir_ + "/z/sub/WORKSPACE"};
  EXPECT_EQ(got.value(), want);
}

// A tree wide enough to be listed on several threads is walked, and its listings are seen, in the
// same lexical order, depth first, as a narrow one; an unreadable directory deep in it is the
// failure, as the walk meets it.
TEST_F(ExpandDirectoriesTest, WideTreeKeepsTheDepthFirstOrder) {
  std::vector<std::string> want, wantListed;
  wantListed.push_back(dir_);
  for (int i = 0; i < 60; ++i) {
    // Counting from 100 keeps three digits in each name, d100 to d159, so lexical order equals
    // creation order; plain numbers would put d10 before d2.
    const std::string d = "d" + std::to_string(100 + i);
    wantListed.push_back(dir_ + "/" + d);
    for (int j = 0; j < 3; ++j) {
      const std::string e = d + "/e" + std::to_string(j);
      touch(e + "/BUILD");
      wantListed.push_back(dir_ + "/" + e);
      want.push_back(dir_ + "/" + e + "/BUILD");
    }
    // x.tvl sorts after e0 to e2, so its path follows the three BUILD files of the subdirectories:
    // the walk finishes a subdirectory before it takes the next entry.
    touch(d + "/x.tvl");
    want.push_back(dir_ + "/" + d + "/x.tvl");
  }
  // A plain vector without a lock: the test counts on the callback never running on two threads at
  // once. It expects 241 listings: the root, 60 directories and 180 below them.
  std::vector<std::string> listed;
  Result<std::vector<std::string>> got = ExpandDirectories(
      {dir_}, [&](const std::string& d, const std::vector<std::string>&) { listed.push_back(d); });
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(got.value(), want);
  EXPECT_EQ(listed, wantListed);

  testing::GiveToUnprivileged(dir_);
  testing::RunUnprivileged([&] {
    std::filesystem::path blocked = std::filesystem::path(dir_) / "d150" / "e1";
    std::filesystem::permissions(blocked, std::filesystem::perms::none);
    Result<std::vector<std::string>> failed = ExpandDirectories({dir_});
    // Restored before the assertions, because a failed ASSERT returns at once and would leave a
    // directory that its owner cannot list.
    std::filesystem::permissions(blocked, std::filesystem::perms::owner_all);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "open " + blocked.string() + ": Permission denied");
  });
}

TEST_F(ExpandDirectoriesTest, KeepsFileArgumentsAndArgumentOrder) {
  touch("notes.txt");
  touch("d/BUILD");
  // The result is neither sorted nor freed of duplicates, and the trailing slash of "/d/" is not
  // doubled. notes.txt stays although the walk would pass over its name.
  Result<std::vector<std::string>> got =
      ExpandDirectories({dir_ + "/notes.txt", dir_ + "/d/", dir_ + "/notes.txt"});
  ASSERT_TRUE(got.ok()) << got.error().message;
  std::vector<std::string> want = {dir_ + "/notes.txt", dir_ + "/d/BUILD", dir_ + "/notes.txt"};
  EXPECT_EQ(got.value(), want);
}

TEST_F(ExpandDirectoriesTest, SymbolicLinks) {
  touch("real/BUILD");
  touch("target.txt");
  std::filesystem::create_directory(dir_ + "/w");
  // The link's name passes the name test, so only the kind of its target can keep it out.
  std::filesystem::create_directory_symlink(dir_ + "/real", dir_ + "/w/dir.tvl");
  std::filesystem::create_directory_symlink(dir_ + "/real", dir_ + "/w/linkdir");
  std::filesystem::create_symlink(dir_ + "/nowhere", dir_ + "/w/dangling.tvl");
  // The link's own name decides, not the target's: target.txt would fail the name test.
  std::filesystem::create_symlink(dir_ + "/target.txt", dir_ + "/w/file.tvl");
  Result<std::vector<std::string>> got = ExpandDirectories({dir_ + "/w"});
  ASSERT_TRUE(got.ok()) << got.error().message;
  // Links to directories are neither added nor followed; a dangling link is not added.
  std::vector<std::string> want = {dir_ + "/w/file.tvl"};
  EXPECT_EQ(got.value(), want);
}

// The walk takes regular files and links to regular files; a FIFO, a socket or a device with a
// build file's name, or a link to one, is skipped. Named as an argument, a FIFO is kept.
TEST_F(ExpandDirectoriesTest, OnlyRegularFilesAndLinksToThemAreFound) {
  touch("w/reg/BUILD");
  touch("target.txt");
  std::filesystem::create_directories(dir_ + "/w/fifo");
  ASSERT_EQ(mkfifo((dir_ + "/w/fifo/BUILD").c_str(), 0644), 0);
  std::filesystem::create_directories(dir_ + "/w/sock");
  const std::string sockPath = dir_ + "/w/sock/BUILD";
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path has a fixed size; strictly less leaves room for the terminating zero byte that the
  // copy includes.
  ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
  // Closing the descriptor leaves the socket's entry in the file system, where the walk meets it.
  close(sock);
  std::filesystem::create_directories(dir_ + "/w/links");
  std::filesystem::create_symlink(dir_ + "/w/fifo/BUILD", dir_ + "/w/links/fifo.tvl");
  std::filesystem::create_symlink(dir_ + "/w/sock/BUILD", dir_ + "/w/links/sock.tvl");
  std::filesystem::create_symlink("/dev/null", dir_ + "/w/links/null.tvl");
  std::filesystem::create_symlink(dir_ + "/target.txt", dir_ + "/w/links/reg.tvl");

  struct Case {
    std::string arg;
    std::vector<std::string> want;
  };
  // The first row walks the tree; the others name a FIFO directly or through a link and get the
  // argument back unchanged.
  const Case cases[] = {
      {dir_ + "/w", {dir_ + "/w/links/reg.tvl", dir_ + "/w/reg/BUILD"}},
      {dir_ + "/w/fifo/BUILD", {dir_ + "/w/fifo/BUILD"}},
      {dir_ + "/w/links/fifo.tvl", {dir_ + "/w/links/fifo.tvl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    Result<std::vector<std::string>> got = ExpandDirectories({c.arg});
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got.value(), c.want);
  }
}

TEST_F(ExpandDirectoriesTest, MissingArgumentFails) {
  Result<std::vector<std::string>> got = ExpandDirectories({dir_ + "/missing"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message, "stat " + dir_ + "/missing: No such file or directory");
}

// Root reads every directory: the files are made and listed by an unprivileged user, which is
// given the test's directory.
TEST_F(ExpandDirectoriesTest, UnreadableDirectoryFails) {
  testing::GiveToUnprivileged(dir_);
  testing::RunUnprivileged([&] {
    touch("locked/BUILD");
    std::filesystem::permissions(dir_ + "/locked", std::filesystem::perms::none);
    Result<std::vector<std::string>> got = ExpandDirectories({dir_});
    std::filesystem::permissions(dir_ + "/locked", std::filesystem::perms::owner_all);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message, "open " + dir_ + "/locked: Permission denied");
  });
}

}  // namespace
}  // namespace quendel::run
