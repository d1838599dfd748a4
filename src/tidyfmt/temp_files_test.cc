/*
 * Checks TempFile against a real directory. The fixture makes a fresh directory for each test and
 * points TMPDIR at it, so the number of entries there shows which files exist, and the tests
 * compare that with the list TempFile keeps. TMPDIR, the file-size limit and signal handling
 * belong to the whole process, so what a test changes has to be put back.
 */
#include "tidyfmt/temp_files.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "file/file.h"
#include "platform/fs.h"
#include "testing/unprivileged.h"

namespace quendel::tidyfmt {
namespace {

class TempFileTest : public ::testing::Test {
 protected:
  // WriteTemp looks TMPDIR up on each call, so setting it here, or again within a test, decides
  // where the next file goes.
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/tempfile-XXXXXX";
    // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_ = platform::LookupEnv("TMPDIR");
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      // A variable that was unset before is removed again, not left set to an empty value.
      unsetenv("TMPDIR");
    }
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  size_t count() {
    // The empty braces make a default directory_iterator, which is the end of any listing.
    // Subdirectories count as one entry and are not entered.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  std::string dir_;
  std::optional<std::string> old_;
};

TEST_F(TempFileTest, WritesRecordsAndCleans) {
  TempFile t;
  // The empty text skips the write loop but must still leave a recorded file.
  const std::string texts[] = {"", "one\n", std::string(100000, 'z')};
  for (const std::string& text : texts) {
    Result<std::string> name = t.WriteTemp(text);
    ASSERT_TRUE(name.ok()) << name.error().message;
    EXPECT_EQ(platform::DirName(name.value()), dir_);
    EXPECT_EQ(platform::BaseName(name.value()).rfind("tidyfmt-tmp-", 0), 0u);
    EXPECT_EQ(file::RealReadFile(name.value()).value().Data, text);
  }
  EXPECT_EQ(t.Files().size(), 3u);
  EXPECT_EQ(count(), 3u);
  ASSERT_TRUE(t.Clean().ok());
  EXPECT_TRUE(t.Files().empty());
  EXPECT_EQ(count(), 0u);
}

TEST_F(TempFileTest, DestructorRemovesWhatCleanDidNot) {
  {
    // The inner scope ends the object's life before the files are counted.
    TempFile t;
    ASSERT_TRUE(t.WriteTemp("a").ok());
    ASSERT_TRUE(t.WriteTemp("b").ok());
    EXPECT_EQ(count(), 2u);
  }
  EXPECT_EQ(count(), 0u);
}

TEST_F(TempFileTest, CreationFailureIsReported) {
  // TearDown restores TMPDIR, so the missing directory affects this test alone.
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  TempFile t;
  Result<std::string> name = t.WriteTemp("x");
  ASSERT_FALSE(name.ok());
  EXPECT_EQ(name.error().message, "creating temporary file: No such file or directory");
  EXPECT_TRUE(t.Files().empty());
}

TEST_F(TempFileTest, WriteFailureLeavesNoFile) {
  // A file-size limit below the data's length makes the write fail midway.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Copying the old limits keeps the hard limit, so the soft one can be raised again.
  struct rlimit small = old;
  small.rlim_cur = 10;
  // By default this signal ends the process; ignored, it lets write return an error.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  TempFile t;
  Result<std::string> name = t.WriteTemp(std::string(1000, 'q'));
  // Restored before the assertions, because a failing ASSERT returns at once and would leave the
  // limit in force.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  ASSERT_FALSE(name.ok());
  EXPECT_EQ(name.error().message.rfind("writing temporary file: ", 0), 0u) << name.error().message;
  EXPECT_TRUE(t.Files().empty());
  EXPECT_EQ(count(), 0u);
}

// Permissions do not bind root: the files are made and cleaned by an unprivileged user, which
// is given the test's directory.
TEST_F(TempFileTest, CleanStopsAtTheFirstFailure) {
  testing::GiveToUnprivileged(dir_);
  testing::RunUnprivileged([&] {
    TempFile t;
    std::string sub = dir_ + "/sub";
    std::filesystem::create_directory(sub);
    setenv("TMPDIR", sub.c_str(), 1);
    ASSERT_TRUE(t.WriteTemp("a").ok());
    setenv("TMPDIR", dir_.c_str(), 1);
    ASSERT_TRUE(t.WriteTemp("b").ok());
    // Removing a file needs write permission on its directory, so "a" cannot be unlinked.
    std::filesystem::permissions(
        sub, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(t.Clean().ok());
    // The failure hits the first file, so "b" is not tried and both stay listed.
    EXPECT_EQ(t.Files().size(), 2u);
    // With the permission back, a second Clean finishes the job.
    std::filesystem::permissions(sub, std::filesystem::perms::owner_all);
    EXPECT_TRUE(t.Clean().ok());
    EXPECT_TRUE(t.Files().empty());
  });
}

}  // namespace
}  // namespace quendel::tidyfmt
