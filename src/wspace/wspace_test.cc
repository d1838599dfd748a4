// Tests of workspace discovery on a real file system, in temporary directories: markers at
// several levels, symbolic links, non-executable and non-regular markers, unreadable parents,
// and the split of file paths.
#include "wspace/wspace.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/fake.h"
#include "testing/unprivileged.h"

namespace quendel::wspace {
namespace {

namespace fs = std::filesystem;

// A fresh directory (its canonical path, so that it compares with the working directory),
// removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "wspace_test.XXXXXX").string();
    std::error_code ec;
    path_ = ::mkdtemp(tmpl.data()) ? fs::canonical(tmpl, ec).string() : "";
  }
  ~TempDir() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_directory(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
    fs::remove_all(path_, ec);
  }
  // Returns the path of name inside the directory.
  std::string operator/(std::string_view name) const {
    return name.empty() ? path_ : path_ + "/" + std::string(name);
  }
  // Creates a file (and its directories) with the given permission bits.
  void File(std::string_view name, mode_t perm = 0644) const {
    std::string p = *this / name;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p) << "# " << name << "\n";
    ::chmod(p.c_str(), perm);
  }
  void Dir(std::string_view name) const { fs::create_directories(*this / name); }

 private:
  std::string path_;
};

// Changes the working directory for the life of the object.
class Chdir {
 public:
  explicit Chdir(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~Chdir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(FindTest, MarkersAtSeveralLevels) {
  TempDir t;
  t.File("ws/WORKSPACE");
  t.File("ws/a/BUILD");
  t.Dir("ws/a/b/c");
  t.File("ws/nested/MODULE.tovel");
  t.Dir("ws/nested/d");
  struct Case {
    std::string dir;
    std::span<const Marker> markers;
    std::string want;
  };
  const Case cases[] = {
      {t / "ws/a/b/c", WorkspaceMarkers, t / "ws"},
      {t / "ws/a/b/c", PackageMarkers, t / "ws/a"},
      {t / "ws/a", PackageMarkers, t / "ws/a"},
      {t / "ws", WorkspaceMarkers, t / "ws"},
      {t / "ws/nested/d", WorkspaceMarkers, t / "ws/nested"},  // the nearest root wins
      {t / "ws/a/b/c/", WorkspaceMarkers, t / "ws"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    auto got = Find(c.dir, c.markers);
    ASSERT_TRUE(got.ok()) << got.error().Message();
    EXPECT_EQ(got.value(), c.want);
  }
}

TEST(FindTest, MarkerTests) {
  TempDir t;
  t.File("plain/pants", 0644);  // not executable: no root
  t.File("exec/pants", 0744);   // owner may execute: a root
  t.Dir("dir/WORKSPACE");       // a directory is not a marker
  t.File("both/MODULE.tovel");
  t.File("both/WORKSPACE");
  t.File("target/REPO.tovel");
  t.Dir("linked");
  ASSERT_EQ(::symlink((t / "target/REPO.tovel").c_str(), (t / "linked/WORKSPACE").c_str()), 0);
  t.Dir("dangling");
  ASSERT_EQ(::symlink("missing", (t / "dangling/WORKSPACE").c_str()), 0);
  t.File("buck/.buckconfig");
  t.File("tovel/WORKSPACE.tovel");
  // The temporary directory itself is the outer root for the cases that find none below it.
  t.File("WORKSPACE");
  struct Case {
    std::string dir, want;
  };
  const Case cases[] = {
      {t / "plain", t / ""},    {t / "exec", t / "exec"},     {t / "dir", t / ""},
      {t / "both", t / "both"}, {t / "linked", t / "linked"},  // a link to a regular file counts
      {t / "dangling", t / ""},                                // a dangling link does not exist
      {t / "buck", t / "buck"}, {t / "tovel", t / "tovel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    auto got = Find(c.dir, WorkspaceMarkers);
    ASSERT_TRUE(got.ok()) << got.error().Message();
    EXPECT_EQ(got.value(), c.want);
  }
}

TEST(FindTest, SearchEndsWithoutResult) {
  for (std::string_view dir : {"", "/", ".", "C:\\", "no/such/dir", "nosuchdir"}) {
    SCOPED_TRACE(dir);
    auto got = Find(dir, WorkspaceMarkers);
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().IsNotExist());
  }
}

// Permission bits do not stop root: the search runs as an unprivileged user, which also owns
// the directories it makes.
TEST(FindTest, PermissionErrorStopsSearch) {
  testing::RunUnprivileged([] {
    TempDir t;
    t.File("ws/WORKSPACE");
    t.Dir("ws/locked/inner");
    ::chmod((t / "ws/locked").c_str(), 0600);  // no search permission below it
    auto got = Find(t / "ws/locked/inner", WorkspaceMarkers);
    ::chmod((t / "ws/locked").c_str(), 0755);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Code, std::errc::permission_denied);
    EXPECT_EQ(got.error().Path, t / "ws/locked/inner/.buckconfig");
  });
}

TEST(FindWorkspaceRootTest, RootAndRelativePath) {
  TempDir t;
  t.File("ws/WORKSPACE");
  t.Dir("ws/a/b");
  t.Dir("none");
  EXPECT_EQ(FindWorkspaceRoot(t / "ws/a/b"), std::make_pair(t / "ws", std::string("a/b")));
  EXPECT_EQ(FindWorkspaceRoot(t / "ws"), std::make_pair(t / "ws", std::string()));
  {
    Chdir cd(t / "ws/a");
    EXPECT_EQ(FindWorkspaceRoot(""), std::make_pair(t / "ws", std::string("a")));
  }
  {
    Chdir cd(t / "none");
    EXPECT_EQ(FindWorkspaceRoot(""), std::make_pair(std::string(), std::string()));
  }
  // Going up from "none" reaches no marker before the file-system root.
  EXPECT_EQ(FindWorkspaceRoot(t / "none"), std::make_pair(std::string(), std::string()));
}

TEST(SplitFilePathTest, RootPackageAndName) {
  TempDir t;
  t.File("ws/WORKSPACE");
  t.File("ws/a/BUILD");
  t.File("ws/a/b/x.tvl");
  t.File("ws/BUILD.tovel");
  t.File("ws/c/d/y.tvl");
  t.File("up/BUILD");  // a package marker above the workspace root
  t.File("up/inner/MODULE.tovel");
  t.File("up/inner/e/z.tvl");
  t.File("loose/f.tvl");
  t.File("up/inner/g/BUILD.tovel");
  struct Case {
    std::string path;
    FilePath want;
  };
  const Case cases[] = {
      {t / "ws/a/b/x.tvl", {t / "ws", "a", "b/x.tvl"}},
      {t / "ws/a/BUILD", {t / "ws", "a", "BUILD"}},
      {t / "ws/c/d/y.tvl", {t / "ws", "", "c/d/y.tvl"}},  // only the root's own marker
      {t / "ws/WORKSPACE", {t / "ws", "", "WORKSPACE"}},
      {t / "up/inner/e/z.tvl", {t / "up/inner", "", "e/z.tvl"}},
      {t / "up/inner/g/BUILD.tovel", {t / "up/inner", "g", "BUILD.tovel"}},
      {t / "loose/f.tvl", {}},
  };
  // One cache shared by every case, asked twice, answers as the uncached search does.
  MarkerCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path + " round " + std::to_string(round));
      for (MarkerCache* mc : {static_cast<MarkerCache*>(nullptr), &cache}) {
        FilePath got = SplitFilePath(c.path, mc);
        EXPECT_EQ(got.WorkspaceRoot, c.want.WorkspaceRoot);
        EXPECT_EQ(got.Pkg, c.want.Pkg);
        EXPECT_EQ(got.Label, c.want.Label);
      }
    }
  }
}

TEST(SplitFilePathTest, CacheLooksAtEachDirectoryOnce) {
  TempDir t;
  t.File("ws/WORKSPACE");
  t.File("ws/a/BUILD");
  t.File("ws/a/b/x.tvl");
  MarkerCache cache;
  EXPECT_EQ(SplitFilePath(t / "ws/a/b/x.tvl", &cache).Label, "b/x.tvl");
  // Once looked at, a directory's answer comes from the cache, not the disk.
  ASSERT_EQ(::unlink((t / "ws/a/BUILD").c_str()), 0);
  EXPECT_EQ(SplitFilePath(t / "ws/a/b/y.tvl", &cache).Label, "b/y.tvl");
  EXPECT_EQ(SplitFilePath(t / "ws/a/b/y.tvl").Label, "a/b/y.tvl");
}

TEST(SplitFilePathTest, ListingsSpareLooksWithoutChangingAnswers) {
  TempDir t;
  t.File("ws/WORKSPACE");
  t.File("ws/a/BUILD");
  t.File("ws/a/b/x.tvl");
  MarkerCache cache;
  // Listings as a directory walk gives them: sorted names of all entries.
  cache.NoteListing(WorkspaceMarkers, t / "ws", {"WORKSPACE", "a"});
  cache.NoteListing(PackageMarkers, t / "ws", {"WORKSPACE", "a"});
  cache.NoteListing(WorkspaceMarkers, t / "ws/a", {"BUILD", "b"});
  cache.NoteListing(PackageMarkers, t / "ws/a", {"BUILD", "b"});
  cache.NoteListing(WorkspaceMarkers, t / "ws/a/b", {"x.tvl"});
  cache.NoteListing(PackageMarkers, t / "ws/a/b", {"x.tvl"});
  // Listed names are still looked at; unlisted markers are taken as absent.
  EXPECT_EQ(cache.Get(WorkspaceMarkers, t / "ws"), std::nullopt);
  EXPECT_EQ(cache.Get(PackageMarkers, t / "ws/a"), std::nullopt);
  EXPECT_EQ(cache.Get(WorkspaceMarkers, t / "ws/a"), std::optional<bool>(false));
  EXPECT_EQ(cache.Get(PackageMarkers, t / "ws/a/b"), std::optional<bool>(false));
  FilePath got = SplitFilePath(t / "ws/a/b/x.tvl", &cache);
  EXPECT_EQ(got.WorkspaceRoot, t / "ws");
  EXPECT_EQ(got.Pkg, "a");
  EXPECT_EQ(got.Label, "b/x.tvl");
  // A directory listed without its markers is taken at its word, even when a marker appears.
  t.File("ws/a/b/BUILD");
  EXPECT_EQ(SplitFilePath(t / "ws/a/b/x.tvl", &cache).Pkg, "a");
}

TEST(SplitFilePathTest, RelativePath) {
  TempDir t;
  t.File("ws/WORKSPACE");
  t.File("ws/a/BUILD");
  t.File("ws/a/b/x.tvl");
  Chdir cd(t / "");
  FilePath got = SplitFilePath("ws/a/b/x.tvl");
  EXPECT_EQ(got.WorkspaceRoot, "ws");
  EXPECT_EQ(got.Pkg, "a");
  EXPECT_EQ(got.Label, "b/x.tvl");
  // A bare name has the directory ".", where the search never looks.
  Chdir cd2(t / "ws");
  got = SplitFilePath("WORKSPACE");
  EXPECT_EQ(got.WorkspaceRoot, "");
  EXPECT_EQ(got.Pkg, "");
  EXPECT_EQ(got.Label, "");
}

TEST(FindRepoBuildFilesTest, BuildFilesByRepository) {
  file::FakeFiles fake;
  fake.Set("ws/WORKSPACE", R"(
new_http_archive(name = "dup", build_file = "//late:dup.BUILD")
git_repository(name = "tp", build_file = "//third_party:foo.BUILD")
git_repository(name = "nobuild", remote = "x")
new_local_repository(name = "local", build_file = "local.BUILD", path = "/opt")
new_local_repository(name = "empty", build_file = "")
new_local_repository(name = "notstring", build_file = Label("//x:y"))
new_git_repository(name = "dup", build_file = "early:dup.BUILD")
new_git_repository(name = "twice", build_file = "one")
new_git_repository(name = "twice", build_file = "two")
http_archive(name = "other", build_file = "//other:BUILD")
native.new_local_repository(name = "dotted", build_file = "d")

def macro():
    new_local_repository(name = "inmacro", build_file = "//m:m.BUILD")
)");
  auto got = FindRepoBuildFiles("ws");
  ASSERT_TRUE(got.ok()) << got.error().message;
  const std::map<std::string, std::string> want = {
      {"tp", "ws/third_party/foo.BUILD"},
      {"local", "ws/local.BUILD"},
      {"inmacro", "ws/m/m.BUILD"},
      {"dup", "ws/late/dup.BUILD"},  // the kinds are read in a fixed order; the last kind wins
      {"twice", "ws/two"},
  };
  EXPECT_EQ(got.value(), want);
}

TEST(FindRepoBuildFilesTest, JoinCollapsesSeparators) {
  file::FakeFiles fake;
  fake.Set("/ws/WORKSPACE", "git_repository(name = \"r\", build_file = \"a//b::c\")\n");
  auto got = FindRepoBuildFiles("/ws/");
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(got.value(), (std::map<std::string, std::string>{{"r", "/ws/a/b/c"}}));
}

TEST(FindRepoBuildFilesTest, ReadAndParseErrors) {
  file::FakeFiles fake;
  fake.Set("bad/WORKSPACE", "git_repository(name = \"r\",\n");
  auto missing = FindRepoBuildFiles("none");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("none/WORKSPACE"), std::string::npos);
  auto bad = FindRepoBuildFiles("bad");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().message.starts_with("bad/WORKSPACE:")) << bad.error().message;
}

}  // namespace
}  // namespace quendel::wspace
