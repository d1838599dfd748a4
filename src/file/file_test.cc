// Tests of the real file operations on disk, in a temporary directory: whole reads, crash-safe
// writes (permission bits, symbolic links, failures that must leave the original intact) and
// the opener of files to read.
#include "file/file.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "testing/unprivileged.h"

namespace quendel::file {
namespace {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "file_test.XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : "";
  }
  ~TempDir() {
    std::error_code ec;
    // Give back write permission that a test took away, so removal works.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_directory(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void put(const std::string& path, std::string_view data, mode_t perm = 0644) {
  std::ofstream(path, std::ios::binary) << data;
  ::chmod(path.c_str(), perm);
}

std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t permOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Returns the names in dir, to check that no temporary file is left behind.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Sets the file-creation mask for the life of the object.
class Umask {
 public:
  explicit Umask(mode_t m) : old_(::umask(m)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(ReadFileTest, ReadsContentAndStatus) {
  TempDir dir;
  put(dir / "BUILD", "cc_library(name = \"x\")\n", 0640);
  auto got = RealReadFile(dir / "BUILD");
  ASSERT_TRUE(got.ok()) << got.error().Message();
  EXPECT_EQ(got->Data, "cc_library(name = \"x\")\n");
  EXPECT_TRUE(got->Info.IsRegular());
  EXPECT_EQ(got->Info.Perm(), 0640u);
  EXPECT_EQ(got->Info.Size, 23);
}

// Whole contents whatever their size, from a regular file (read into storage of its size) and
// from a pipe (grown as it delivers), across the sizes where storage would have to grow.
TEST(ReadAllTest, RegularFilesAndPipes) {
  TempDir dir;
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{300001}}) {
    SCOPED_TRACE(size);
    std::string want(size, '\0');
    for (size_t i = 0; i < size; ++i)
      want[i] = static_cast<char>('a' + i % 26);
    put(dir / "f", want);
    int fd = ::open((dir / "f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto got = ReadAll(fd);
    ::close(fd);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), want);

    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::thread writer([&] {
      size_t off = 0;
      while (off < want.size()) {
        ssize_t n = ::write(p[1], want.data() + off, want.size() - off);
        if (n <= 0)
          break;
        off += static_cast<size_t>(n);
      }
      ::close(p[1]);
    });
    auto piped = ReadAll(p[0]);
    writer.join();
    ::close(p[0]);
    ASSERT_TRUE(piped.ok());
    EXPECT_EQ(piped.value(), want);
  }
  auto bad = ReadAll(-1);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), std::errc::bad_file_descriptor);
}

TEST(ReadFileTest, FollowsSymbolicLinks) {
  TempDir dir;
  const std::string data("a\0b", 3);  // a NUL byte is content like any other
  put(dir / "real", data);
  ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
  auto got = RealReadFile(dir / "link");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->Data, data);
  EXPECT_TRUE(got->Info.IsRegular());
}

TEST(ReadFileTest, Failures) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
  struct Case {
    std::string name, op;
    bool notExist;
  };
  const Case cases[] = {
      {dir / "missing", "stat", true},
      {dir / "dangling", "stat", true},  // the status is taken after following the link
      {dir / "sub", "read", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = RealReadFile(c.name);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Op, c.op);
    EXPECT_EQ(got.error().IsNotExist(), c.notExist);
    EXPECT_NE(got.error().Message().find(c.name), std::string::npos);
  }
}

// Permission bits do not stop root: the tests of refused accesses run as an unprivileged user,
// which also owns the directory and the files they make.
TEST(ReadFileTest, UnreadableFile) {
  testing::RunUnprivileged([] {
    TempDir dir;
    put(dir / "secret", "x", 0200);
    auto got = RealReadFile(dir / "secret");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Op, "open");
    EXPECT_EQ(got.error().Code, std::errc::permission_denied);
  });
}

TEST(WriteFileTest, NewFileGetsModeLessMask) {
  TempDir dir;
  Umask mask(027);
  struct Case {
    std::string name;
    mode_t mode, want;
  };
  const Case cases[] = {
      {"a", 0644, 0640},
      {"b", 0777, 0750},
      {"c", 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RealWriteFileMode(dir / c.name, "data\n", c.mode).ok());
    EXPECT_EQ(get(dir / c.name), "data\n");
    EXPECT_EQ(permOf(dir / c.name), c.want);
  }
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(WriteFileTest, ExistingFileKeepsPermissionBits) {
  TempDir dir;
  Umask mask(022);
  for (mode_t perm : {0600, 0755, 0664}) {
    SCOPED_TRACE(perm);
    put(dir / "BUILD", "old contents that are longer than the new ones\n", perm);
    auto st = RealWriteFileMode(dir / "BUILD", "new\n", 0644);
    ASSERT_TRUE(st.ok()) << st.error().Message();
    EXPECT_EQ(get(dir / "BUILD"), "new\n");  // replaced whole, nothing of the old tail left
    EXPECT_EQ(permOf(dir / "BUILD"), perm);
  }
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"BUILD"});
}

TEST(WriteFileTest, SymbolicLinkTargetIsReplacedAndLinkStays) {
  TempDir dir;
  fs::create_directories(dir / "real/pkg");
  fs::create_directories(dir / "ws/pkg");
  put(dir / "real/pkg/BUILD", "old\n", 0600);
  // ws/pkg/BUILD -> link2 -> ../../real/pkg/BUILD: a chain with relative targets.
  ASSERT_EQ(::symlink("../../real/pkg/BUILD", (dir / "ws/pkg/link2").c_str()), 0);
  ASSERT_EQ(::symlink("link2", (dir / "ws/pkg/BUILD").c_str()), 0);

  auto st = RealWriteFileMode(dir / "ws/pkg/BUILD", "new\n", 0644);
  ASSERT_TRUE(st.ok()) << st.error().Message();
  EXPECT_EQ(get(dir / "real/pkg/BUILD"), "new\n");
  EXPECT_EQ(permOf(dir / "real/pkg/BUILD"), 0600u);
  EXPECT_TRUE(fs::is_symlink(dir / "ws/pkg/BUILD"));
  EXPECT_TRUE(fs::is_symlink(dir / "ws/pkg/link2"));
  EXPECT_EQ(fs::read_symlink(dir / "ws/pkg/BUILD").string(), "link2");
  EXPECT_EQ(names(dir / "real/pkg"), std::vector<std::string>{"BUILD"});
  EXPECT_EQ(names(dir / "ws/pkg"), (std::vector<std::string>{"BUILD", "link2"}));
}

TEST(WriteFileTest, DanglingLinkCreatesItsTarget) {
  TempDir dir;
  Umask mask(022);
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_TRUE(RealWriteFileMode(dir / "link", "x", 0644).ok());
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(get(dir / "target"), "x");
  EXPECT_EQ(permOf(dir / "target"), 0644u);
}

TEST(WriteFileTest, LinkLoopFails) {
  TempDir dir;
  ASSERT_EQ(::symlink("b", (dir / "a").c_str()), 0);
  ASSERT_EQ(::symlink("a", (dir / "b").c_str()), 0);
  auto st = RealWriteFileMode(dir / "a", "x", 0644);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Code, std::errc::too_many_symbolic_link_levels);
  EXPECT_TRUE(fs::is_symlink(dir / "a"));
}

TEST(WriteFileTest, DirectoryIsNotOverwritten) {
  TempDir dir;
  fs::create_directory(dir / "BUILD");
  auto st = RealWriteFileMode(dir / "BUILD", "x", 0644);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Code, std::errc::is_a_directory);
  EXPECT_TRUE(fs::is_directory(dir / "BUILD"));
}

// A directory that refuses new names still lets a file that may be written be rewritten in
// place; the file keeps its inode and no temporary file appears.
TEST(WriteFileTest, ReadOnlyDirectoryRewritesInPlace) {
  testing::RunUnprivileged([] {
    TempDir dir;
    fs::create_directory(dir / "pkg");
    put(dir / "pkg/BUILD", "original, longer than the new text\n", 0666);
    const ino_t ino = statOf(dir / "pkg/BUILD").st_ino;
    ::chmod((dir / "pkg").c_str(), 0555);
    auto st = RealWriteFileMode(dir / "pkg/BUILD", "new\n", 0644);
    ::chmod((dir / "pkg").c_str(), 0755);
    ASSERT_TRUE(st.ok()) << st.error().Message();
    EXPECT_EQ(get(dir / "pkg/BUILD"), "new\n");
    EXPECT_EQ(statOf(dir / "pkg/BUILD").st_ino, ino);
    EXPECT_EQ(permOf(dir / "pkg/BUILD"), 0666u);
    EXPECT_EQ(names(dir / "pkg"), std::vector<std::string>{"BUILD"});
  });
}

// What the replacement cannot keep makes the write go into the existing file: other names of
// the file see the new text, and a name too long to have a temporary name beside it works.
TEST(WriteFileTest, HardLinksAndLongNamesRewriteInPlace) {
  TempDir dir;
  const std::string longName(NAME_MAX - 4, 'b');
  struct Case {
    std::string name, other;  // other: a second name of the same file, or empty
  };
  const Case cases[] = {
      {"BUILD", "BUILD.link"},
      {longName, ""},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(dir / c.name, "old, longer than the new text\n", 0640);
    if (!c.other.empty()) {
      ASSERT_EQ(::link((dir / c.name).c_str(), (dir / c.other).c_str()), 0);
    }
    const ino_t ino = statOf(dir / c.name).st_ino;
    auto st = RealWriteFileMode(dir / c.name, "new\n", 0644);
    ASSERT_TRUE(st.ok()) << st.error().Message();
    EXPECT_EQ(get(dir / c.name), "new\n");
    EXPECT_EQ(statOf(dir / c.name).st_ino, ino);
    EXPECT_EQ(permOf(dir / c.name), 0640u);
    if (!c.other.empty()) {
      EXPECT_EQ(get(dir / c.other), "new\n");
    }
    fs::remove(dir / c.name);
    if (!c.other.empty())
      fs::remove(dir / c.other);
    EXPECT_TRUE(names(dir.path()).empty());
  }
}

TEST(WriteFileTest, ExtendedAttributesAreKept) {
  TempDir dir;
  put(dir / "BUILD", "old\n");
  const std::string value = "kept value";
  if (::setxattr((dir / "BUILD").c_str(), "user.quendel", value.data(), value.size(), 0) != 0)
    GTEST_SKIP() << "the file system refuses user attributes: " << std::strerror(errno);
  auto st = RealWriteFileMode(dir / "BUILD", "new\n", 0644);
  ASSERT_TRUE(st.ok()) << st.error().Message();
  EXPECT_EQ(get(dir / "BUILD"), "new\n");
  char got[64] = {};
  ssize_t n = ::getxattr((dir / "BUILD").c_str(), "user.quendel", got, sizeof got);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), value);
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"BUILD"});
}

// The owner and the group are kept: by the replacement when the process may give them (root),
// else by writing into the existing file.
TEST(WriteFileTest, OwnerAndGroupAreKept) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "files of other users can be made only by root";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  struct Case {
    uid_t uid;
    gid_t gid;
    bool unprivileged;  // written by an unprivileged user, who may not give the file away
  };
  const Case cases[] = {
      {testing::kUnprivilegedUid, testing::kUnprivilegedGid, false},
      {1234, 4321, true},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    put(dir / "BUILD", "old, longer than the new text\n", 0666);
    ASSERT_EQ(::chown((dir / "BUILD").c_str(), c.uid, c.gid), 0);
    ::chmod((dir / "BUILD").c_str(), 0666);
    const ino_t ino = statOf(dir / "BUILD").st_ino;
    auto write = [&] {
      auto st = RealWriteFileMode(dir / "BUILD", "new\n", 0644);
      EXPECT_TRUE(st.ok()) << st.error().Message();
    };
    if (c.unprivileged) {
      testing::RunUnprivileged(write);
    } else {
      write();
    }
    struct stat st = statOf(dir / "BUILD");
    EXPECT_EQ(get(dir / "BUILD"), "new\n");
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    // Only a process that may give the file away replaces it.
    EXPECT_EQ(st.st_ino == ino, c.unprivileged);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"BUILD"});
  }
}

TEST(WriteFileTest, ReadOnlyFileIsRefused) {
  testing::RunUnprivileged([] {
    TempDir dir;
    put(dir / "BUILD", "original\n", 0444);
    auto st = RealWriteFileMode(dir / "BUILD", "new\n", 0644);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().Code, std::errc::permission_denied);
    EXPECT_EQ(get(dir / "BUILD"), "original\n");
    EXPECT_EQ(permOf(dir / "BUILD"), 0444u);
  });
}

// The file-size limit makes the kernel refuse a write partway through the new content, as a
// full disk would; the original must survive and no temporary file may stay behind.
TEST(WriteFileTest, FailureMidwayLeavesOriginalIntact) {
  TempDir dir;
  put(dir / "BUILD", "original\n", 0640);
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto st = RealWriteFileMode(dir / "BUILD", std::string(100000, 'x'), 0644);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Op, "write");
  EXPECT_EQ(st.error().Code, std::errc::file_too_large);
  EXPECT_NE(st.error().Message().find(dir / "BUILD"), std::string::npos);
  EXPECT_EQ(get(dir / "BUILD"), "original\n");
  EXPECT_EQ(permOf(dir / "BUILD"), 0640u);
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"BUILD"});
}

// A batch writes each file as a single write would, in order: a failure fails only its own file,
// and a file named twice, even through a linked directory, ends with the later content. Files of
// a batch are written side by side; many of them in one directory each get their own text.
TEST(WriteFilesTest, BatchWritesEachFileAndReportsEachFailure) {
  TempDir dir;
  Umask mask(022);
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b/BUILD");
  fs::create_directories(dir / "many");
  fs::create_directory_symlink("a", dir / "c");
  put(dir / "a/BUILD", "old a\n", 0600);
  std::vector<WriteRequest> batch = {
      {.Name = dir / "a/BUILD", .Data = "first\n", .Mode = 0644},
      {.Name = dir / "b/BUILD", .Data = "x", .Mode = 0644},  // a directory
      {.Name = dir / "b/new", .Data = "new\n", .Mode = 0666},
      {.Name = dir / "a/BUILD", .Data = "second\n", .Mode = 0644},
      {.Name = dir / "c/BUILD", .Data = "third\n", .Mode = 0644},
  };
  const size_t fixed = batch.size();
  std::vector<std::string> manyNames, manyTexts;
  for (int i = 0; i < 40; ++i) {
    manyNames.push_back(dir / ("many/f" + std::to_string(i)));
    manyTexts.push_back("text " + std::to_string(i) + "\n");
    put(manyNames.back(), "old\n");
  }
  for (size_t i = 0; i < manyNames.size(); ++i)
    batch.push_back({.Name = manyNames[i], .Data = manyTexts[i], .Mode = 0644});

  std::vector<Status<PathError>> st = RealWriteFiles(batch);
  ASSERT_EQ(st.size(), batch.size());
  EXPECT_TRUE(st[0].ok());
  ASSERT_FALSE(st[1].ok());
  EXPECT_EQ(st[1].error().Code, std::errc::is_a_directory);
  EXPECT_EQ(st[1].error().Path, dir / "b/BUILD");
  EXPECT_TRUE(st[2].ok());
  EXPECT_TRUE(st[3].ok());
  EXPECT_TRUE(st[4].ok());
  EXPECT_EQ(get(dir / "a/BUILD"), "third\n");
  EXPECT_EQ(permOf(dir / "a/BUILD"), 0600u);
  EXPECT_TRUE(fs::is_symlink(dir / "c"));
  EXPECT_EQ(get(dir / "b/new"), "new\n");
  EXPECT_EQ(permOf(dir / "b/new"), 0644u);
  EXPECT_EQ(names(dir / "a"), std::vector<std::string>{"BUILD"});
  EXPECT_EQ(names(dir / "b"), (std::vector<std::string>{"BUILD", "new"}));
  for (size_t i = 0; i < manyNames.size(); ++i) {
    SCOPED_TRACE(manyNames[i]);
    EXPECT_TRUE(st[fixed + i].ok());
    EXPECT_EQ(get(manyNames[i]), manyTexts[i]);
  }
  EXPECT_EQ(names(dir / "many").size(), manyNames.size());
}

TEST(SlotsTest, WriteFileCallsWriteFileModeSlotWith0644) {
  Operations saved = Ops();
  std::string gotName, gotData;
  mode_t gotMode = 0;
  Ops().writeFileMode = [&](const std::string& name, std::string_view data, mode_t mode) {
    gotName = name;
    gotData = std::string(data);
    gotMode = mode;
    return Status<PathError>();
  };
  Status<PathError> st = WriteFile("pkg/BUILD", "abc");
  Ops() = saved;
  EXPECT_TRUE(st.ok());
  EXPECT_EQ(gotName, "pkg/BUILD");
  EXPECT_EQ(gotData, "abc");
  EXPECT_EQ(gotMode, 0644u);
}

TEST(SlotsTest, DefaultSlotsReachTheDisk) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "f", "through the slots").ok());
  auto got = ReadFile(dir / "f");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->Data, "through the slots");
  auto in = OpenReadFile(dir / "f");
  ASSERT_TRUE(in.ok()) << in.error().Message();
  std::string line;
  std::getline(**in, line);
  EXPECT_EQ(line, "through the slots");
}

TEST(OpenReadFileTest, FailureIsReturnedNamingTheFile) {
  TempDir dir;
  put(dir / "f", "x");
  struct Case {
    std::string name;
    std::errc want;
  };
  const Case cases[] = {
      {"/nonexistent/commands.txt", std::errc::no_such_file_or_directory},
      {dir / "f/commands.txt", std::errc::not_a_directory},  // a path through a plain file
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = RealOpenReadFile(c.name);
    ASSERT_FALSE(in.ok());
    EXPECT_EQ(in.error().Message(),
              "open " + c.name + ": " + std::make_error_code(c.want).message());
  }
}

}  // namespace
}  // namespace quendel::file
