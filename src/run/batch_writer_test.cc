#include "run/batch_writer.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "file/file.h"
#include "platform/fs.h"
#include "testing/unprivileged.h"

namespace quendel::run {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BatchWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/batch_writer_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Outcomes come in the order queued, however the batches fall, in either mode; a failure is
// reported for its own file and the others are written.
TEST_F(BatchWriterTest, WritesEveryFileAndReportsInQueueOrder) {
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "in place");
    const size_t n = BatchWriter::kBatchFiles * 2 + 3;
    std::vector<std::pair<size_t, bool>> done;
    {
      BatchWriter w({.Background = background, .SymlinkSafety = true, .WorkingDir = ""},
                    [&](size_t tag, const Status<file::PathError>& st) {
                      done.push_back({tag, st.ok()});
                    });
      for (size_t i = 0; i < n; ++i) {
        // File 5 lies in a directory that does not exist.
        fs::path p = i == 5 ? dir_ / "missing" / "f" : dir_ / ("f" + std::to_string(i));
        EXPECT_EQ(w.Queue(p.string(), "text " + std::to_string(i) + "\n", i), std::nullopt);
      }
    }  // the destructor writes the rest
    ASSERT_EQ(done.size(), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(done[i].first, i);
      EXPECT_EQ(done[i].second, i != 5) << i;
      if (i != 5) {
        EXPECT_EQ(slurp(dir_ / ("f" + std::to_string(i))), "text " + std::to_string(i) + "\n");
      }
    }
  }
}

// While the disk is busy with one batch, the caller queues further full batches without waiting
// for it; they are written one after the other, and reported in queue order.
TEST_F(BatchWriterTest, FullBatchesWaitWhileOneIsWritten) {
  file::Operations saved = file::Ops();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<size_t> batchSizes;
  file::Ops().writeFiles = [&](const std::vector<file::WriteRequest>& batch) {
    if (batchSizes.empty())
      released.wait();
    batchSizes.push_back(batch.size());
    return std::vector<Status<file::PathError>>(batch.size());
  };
  const size_t n = BatchWriter::kBatchFiles * (BatchWriter::kWaitingBatches + 1) + 7;
  std::vector<size_t> done;
  {
    BatchWriter w({.Background = true, .SymlinkSafety = false, .WorkingDir = ""},
                  [&](size_t tag, const Status<file::PathError>&) { done.push_back(tag); });
    // The first batch's write is held until every file is queued: queueing must not wait for it.
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(w.Queue((dir_ / ("f" + std::to_string(i))).string(), "x", i), std::nullopt);
    EXPECT_TRUE(done.empty());
    release.set_value();
    w.Flush();
  }
  file::Ops() = saved;
  std::vector<size_t> wantSizes(BatchWriter::kWaitingBatches + 1, BatchWriter::kBatchFiles);
  wantSizes.push_back(7);
  EXPECT_EQ(batchSizes, wantSizes);
  ASSERT_EQ(done.size(), n);
  for (size_t i = 0; i < n; ++i)
    EXPECT_EQ(done[i], i);
}

// A link whose target lies outside the workspace of the link is refused with one message, before
// anything is queued; a link inside it is written through, and the link stays.
TEST_F(BatchWriterTest, SymbolicLinkOutsideTheWorkspaceIsRefused) {
  fs::create_directories(dir_ / "ws" / "pkg");
  fs::create_directories(dir_ / "outside");
  std::ofstream(dir_ / "ws" / "WORKSPACE");
  std::ofstream(dir_ / "outside" / "BUILD") << "old\n";
  std::ofstream(dir_ / "ws" / "real") << "old\n";
  fs::create_symlink(dir_ / "outside" / "BUILD", dir_ / "ws" / "pkg" / "BUILD");
  fs::create_symlink(dir_ / "ws" / "real", dir_ / "ws" / "pkg" / "inside");
  const std::string outside = (dir_ / "ws" / "pkg" / "BUILD").string();
  const std::string inside = (dir_ / "ws" / "pkg" / "inside").string();
  const std::string real = fs::canonical(dir_).string();

  size_t written = 0;
  BatchWriter w({.Background = false, .SymlinkSafety = true, .WorkingDir = ""},
                [&](size_t, const Status<file::PathError>& st) { written += st.ok() ? 1 : 0; });
  std::optional<Error> refused = w.Queue(outside, "new\n", 0);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->Message(), "not writing " + outside + ": it resolves to " + real +
                                    "/outside/BUILD, outside the workspace " +
                                    (dir_ / "ws").string() +
                                    " (-disable_symlink_safety allows writing it)");
  EXPECT_EQ(w.Queue(inside, "new\n", 1), std::nullopt);
  w.Flush();
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(slurp(dir_ / "outside" / "BUILD"), "old\n");
  EXPECT_EQ(slurp(dir_ / "ws" / "real"), "new\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "ws" / "pkg" / "inside"));

  BatchWriter unsafe(
      {.Background = false, .SymlinkSafety = false, .WorkingDir = ""},
      [&](size_t, const Status<file::PathError>& st) { written += st.ok() ? 1 : 0; });
  EXPECT_EQ(unsafe.Queue(outside, "new\n", 2), std::nullopt);
  unsafe.Flush();
  EXPECT_EQ(slurp(dir_ / "outside" / "BUILD"), "new\n");
}

// The cache answers as realpath does, for each kind of path, asked in an order that puts the
// directories in the cache before the paths through links that pass them; a second round asks
// everything again from the cache.
TEST_F(BatchWriterTest, RealPathCacheAnswersAsRealpath) {
  fs::create_directories(dir_ / "a" / "b");
  fs::create_directories(dir_ / "elsewhere" / "c");
  std::ofstream(dir_ / "a" / "b" / "BUILD");
  std::ofstream(dir_ / "elsewhere" / "c" / "BUILD");
  std::ofstream(dir_ / "elsewhere" / "target");
  std::ofstream(dir_ / "a" / "notdir");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "a" / "dirlink");
  fs::create_directory_symlink("../elsewhere/c", dir_ / "a" / "rellink");
  fs::create_symlink(dir_ / "elsewhere" / "target", dir_ / "a" / "b" / "filelink");
  fs::create_symlink(dir_ / "missing", dir_ / "a" / "dangling");
  const std::string d = dir_.string();
  const std::vector<std::string> names = {
      d + "/a/b/BUILD",               // no link on the way
      d + "/a/b/../b/BUILD",          // a ".." component
      d + "/a/dirlink/c/BUILD",       // a link to a directory on the way
      d + "/a/rellink/BUILD",         // a relative link to a directory
      d + "/a/dirlink/../a/b/BUILD",  // ".." after a link: resolved after the link
      d + "/a/b/filelink",            // the file is a link
      d + "/a/dangling",              // a link to nothing
      d + "/a/b/missing",             // no such file
      d + "/a/nodir/BUILD",           // no such directory
      d + "/a/notdir/BUILD",          // a file where a directory should be
      d + "//a/./b//BUILD",           // an unclean path
      "/",
  };
  RealPathCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      EXPECT_EQ(cache.RealPath(name, ""), platform::RealPath(name)) << name << " round " << round;
    }
  }
  // A relative name is resolved from the current directory, which wd must name.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_ / "a");
  const std::string cur = (dir_ / "a").string();
  for (const std::string name :
       {"b/BUILD", "dirlink/c/BUILD", "./b/filelink", "../a/b/BUILD", "missing"}) {
    EXPECT_EQ(cache.RealPath(name, cur), platform::RealPath(name)) << name;
    EXPECT_EQ(cache.RealPath(name, d), platform::RealPath(name)) << name << " from another wd";
  }
  fs::current_path(cwd);
}

}  // namespace
}  // namespace quendel::run
