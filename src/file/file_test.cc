// Tests of the real file operations on disk, in a temporary directory: whole reads, crash-safe
// writes (permission bits, symbolic links, failures that must leave the original intact) and
// the opener of files to read.
#include "file/file.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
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

// A file system of a few pages mounted on a fresh directory for the life of the object (mounting
// needs root; ok() tells whether it worked and why() why not).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(size_t bytes) {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0,
                ("size=" + std::to_string(bytes)).c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (mounted_)
      ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  std::string operator/(std::string_view name) const { return dir_ / name; }
  // Fills the free space with a file named "filler".
  void fill() const {
    int fd = ::open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// Lines "line N\n" from 1 to n.
std::string numberedLines(int n, std::string_view word = "line") {
  std::string out;
  for (int i = 1; i <= n; ++i)
    out += std::string(word) + " " + std::to_string(i) + "\n";
  return out;
}

// A file that must be rewritten in place (it has a second name, or its name is too long for a
// temporary name beside it) and cannot grow (a full disk, a file-size limit) keeps every byte of
// its old text, and its other name sees the same. A shorter text takes no new space and is
// written even on a full disk.
TEST(WriteFileTest, InPlaceRewriteThatCannotGrowKeepsTheOldText) {
  const std::string longName(NAME_MAX - 4, 'b');
  const std::string old = numberedLines(3000);
  const std::string longer = numberedLines(3000, "a longer line");
  const std::string shorter = numberedLines(100);
  struct Case {
    std::string name, other;  // other: a second name of the same file, or empty
    bool fullDisk;            // else a file-size limit just above the old size
    std::string text;
    bool wantWritten;
  };
  const Case cases[] = {
      {"BUILD", "BUILD.link", true, longer, false},  {longName, "", true, longer, false},
      {"BUILD", "BUILD.link", false, longer, false}, {longName, "", false, longer, false},
      {"BUILD", "BUILD.link", true, shorter, true},  {longName, "", false, shorter, true},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 10) + (c.fullDisk ? " full disk " : " size limit ") +
                 std::to_string(c.text.size()));
    SmallTmpfs fs(256 << 10);
    if (!fs.ok())
      GTEST_SKIP() << "cannot mount a small tmpfs to fill: " << fs.why();
    put(fs / c.name, old, 0640);
    if (!c.other.empty()) {
      ASSERT_EQ(::link((fs / c.name).c_str(), (fs / c.other).c_str()), 0);
    }
    const ino_t ino = statOf(fs / c.name).st_ino;
    Status<PathError> st;
    if (c.fullDisk) {
      fs.fill();
      st = RealWriteFileMode(fs / c.name, c.text, 0644);
      ::unlink((fs / "filler").c_str());
    } else {
      struct rlimit saved;
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
      auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = saved;
      small.rlim_cur = old.size() + 100;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      st = RealWriteFileMode(fs / c.name, c.text, 0644);
      ::setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, oldHandler);
    }
    const std::string want = c.wantWritten ? c.text : old;
    EXPECT_EQ(st.ok(), c.wantWritten) << (st.ok() ? "written" : st.error().Message());
    if (!st.ok()) {
      EXPECT_EQ(st.error().Op, "write");
      EXPECT_EQ(st.error().Code,
                c.fullDisk ? std::errc::no_space_on_device : std::errc::file_too_large);
    }
    // Compared by size first, so that a failure does not print thousands of lines.
    const std::string got = get(fs / c.name);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_EQ(statOf(fs / c.name).st_ino, ino);
    EXPECT_EQ(permOf(fs / c.name), 0640u);
    if (!c.other.empty()) {
      EXPECT_TRUE(get(fs / c.other) == want);
    }
  }
}

// What another program does to a file between its read and its write makes the write fail with
// "changed on disk", leaving the other program's file as it made it; a file left alone is
// written. It holds for a file replaced by a rename and for one rewritten in place (it has a
// second name).
TEST(WriteFileTest, FileChangedSinceItWasReadIsNotWritten) {
  struct Case {
    std::string name;
    std::function<void(const std::string&)> change;  // null: left alone
  };
  const Case cases[] = {
      {"left alone", nullptr},
      {"rewritten longer", [](const std::string& p) { put(p, "theirs, a longer text\n"); }},
      {"rewritten in place with its size and time kept",
       [](const std::string& p) {
         // Only the change time tells: wait for the clock to move past the read.
         struct stat before = statOf(p);
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         std::ofstream(p, std::ios::binary | std::ios::in) << "THEIRS";
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, p.c_str(), times, 0);
       }},
      {"replaced by a rename with the same text",
       [](const std::string& p) {
         put(p + ".new", get(p));
         ::rename((p + ".new").c_str(), p.c_str());
       }},
      {"touched",
       [](const std::string& p) {
         const struct timespec times[2] = {{.tv_sec = 1000, .tv_nsec = 0},
                                           {.tv_sec = 1000, .tv_nsec = 0}};
         ::utimensat(AT_FDCWD, p.c_str(), times, 0);
       }},
      {"removed", [](const std::string& p) { ::unlink(p.c_str()); }},
  };
  ASSERT_FALSE(std::empty(cases));
  for (bool inPlace : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (inPlace ? ", in place" : ", by rename"));
      TempDir dir;
      const std::string path = dir / "BUILD";
      put(path, "theirs\n");
      if (inPlace) {
        ASSERT_EQ(::link(path.c_str(), (dir / "other").c_str()), 0);
      }
      Result<Contents, PathError> read = RealReadFile(path);
      ASSERT_TRUE(read.ok());
      if (c.change)
        c.change(path);
      const std::string theirs = c.change ? get(path) : "";
      const bool existed = fs::exists(path);
      std::vector<Status<PathError>> st =
          RealWriteFiles({{.Name = path, .Data = "ours\n", .ReadAs = read->Info}});
      ASSERT_EQ(st.size(), 1u);
      if (!c.change) {
        EXPECT_TRUE(st[0].ok()) << st[0].error().Message();
        EXPECT_EQ(get(path), "ours\n");
        continue;
      }
      ASSERT_FALSE(st[0].ok());
      EXPECT_TRUE(st[0].error().IsChanged());
      EXPECT_EQ(st[0].error().Message(),
                path + ": changed on disk while it was being edited; not written");
      EXPECT_EQ(fs::exists(path), existed);
      if (existed) {
        EXPECT_EQ(get(path), theirs);
      }
      std::vector<std::string> left = names(dir.path());
      std::erase(left, "BUILD");
      std::erase(left, "other");
      EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
    }
  }
}

// A file named twice in one batch, both read as the same version, is written once: the same new
// text twice succeeds twice, a different second text is an edit of the replaced version.
TEST(WriteFilesTest, FileReadOnceAndNamedTwice) {
  TempDir dir;
  fs::create_directory(dir / "pkg");
  fs::create_directory_symlink(dir / "pkg", dir / "linked");
  struct Case {
    std::string second;
    bool wantSecondOk;
  };
  const Case cases[] = {{"new\n", true}, {"other\n", false}};
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    put(dir / "pkg/BUILD", "old\n");
    Result<Contents, PathError> read = RealReadFile(dir / "pkg/BUILD");
    ASSERT_TRUE(read.ok());
    std::vector<Status<PathError>> st =
        RealWriteFiles({{.Name = dir / "pkg/BUILD", .Data = "new\n", .ReadAs = read->Info},
                        {.Name = dir / "linked/BUILD", .Data = c.second, .ReadAs = read->Info}});
    ASSERT_EQ(st.size(), 2u);
    EXPECT_TRUE(st[0].ok()) << st[0].error().Message();
    EXPECT_EQ(st[1].ok(), c.wantSecondOk);
    if (!st[1].ok()) {
      EXPECT_TRUE(st[1].error().IsChanged()) << st[1].error().Message();
    }
    EXPECT_EQ(get(dir / "pkg/BUILD"), "new\n");
    EXPECT_EQ(names(dir / "pkg"), std::vector<std::string>{"BUILD"});
  }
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
