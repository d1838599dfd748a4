// Tests of target resolution: labels interpreted in a workspace made in a temporary directory,
// the build-file keys of single and recursive targets with the ignore file at the workspace root,
// and the selection of rules in parsed files by name, line, kind and "all", with the kind filter.
#include "edit/targets.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "edit/edit_test_util.h"
#include "testing/unprivileged.h"

namespace quendel::edit {
namespace {

namespace fs = std::filesystem;

// A fresh directory (its canonical path, as the working directory reports it), removed with
// everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "targets_test.XXXXXX").string();
    std::error_code ec;
    path_ = ::mkdtemp(tmpl.data()) ? fs::canonical(tmpl, ec).string() : "";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Returns the path of name inside the directory.
  std::string operator/(std::string_view name) const {
    return name.empty() ? path_ : path_ + "/" + std::string(name);
  }
  // Creates a file (and its directories) holding text.
  void File(std::string_view name, std::string_view text = "") const {
    std::string p = *this / name;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p) << text;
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

// Sets $PWD for the life of the object, as a shell does when it enters a directory.
class ScopedPwd {
 public:
  explicit ScopedPwd(const std::string& pwd) {
    if (const char* old = ::getenv("PWD"))
      old_ = old;
    ::setenv("PWD", pwd.c_str(), 1);
  }
  ~ScopedPwd() {
    if (old_.has_value()) {
      ::setenv("PWD", old_->c_str(), 1);
    } else {
      ::unsetenv("PWD");
    }
  }

 private:
  std::optional<std::string> old_;
};

// The workspace "ws" of the resolution tests. The ignore file names "tree/third_party" (relative
// to the workspace root) and, after cleaning, "sub/gone"; its comment and its absolute entry name
// nothing, so "tree/abs" is searched. "tree/link" is a link to a package directory and is not
// searched; "tree/x/BUILD.txt" is not a build-file name.
void makeWorkspace(const TempDir& t) {
  t.File("ws/WORKSPACE",
         "new_local_repository(name = \"ext\", build_file = \"//third:ext.BUILD\")\n");
  t.File("ws/.tovelignore", "# note\n/tree/abs\n tree/third_party/ \r\n\n./sub//inner/../gone\n");
  t.File("ws/third/ext.BUILD");
  t.File("ws/pkg/BUILD.tovel");
  t.File("ws/pkg/BUILD");
  t.Dir("ws/nobuild");
  t.File("ws/files/rules.txt");
  t.File("ws/sub/BUILD");
  t.File("ws/sub/notes.txt");
  t.File("ws/sub/inner/BUCK");
  t.File("ws/tree/BUILD");
  t.File("ws/tree/a/BUILD.tovel");
  t.File("ws/tree/a/BUILD");
  t.File("ws/tree/abs/BUILD");
  t.File("ws/tree/b/c/BUILD");
  t.File("ws/tree/third_party/BUILD");
  t.File("ws/tree/third_party/deep/BUILD");
  t.File("ws/tree/third_party_extra/BUCK");
  t.File("ws/tree/x/BUILD.txt");
  fs::create_directory_symlink("../pkg", t / "ws/tree/link");
}

TEST(InterpretLabelTest, TargetsInAWorkspace) {
  TempDir t;
  makeWorkspace(t);
  const std::string w = t / "ws";
  struct Case {
    std::string cwd;      // the working directory
    std::string rootDir;  // "" for the working directory's workspace
    std::string target;
    TargetLocation want;
  };
  const std::vector<Case> cases = {
      // BUILD.tovel is preferred to BUILD in the same directory.
      {w, "", "//pkg:foo", {w + "/pkg/BUILD.tovel", "", "pkg", "foo"}},
      {w + "/sub", "", "//pkg", {w + "/pkg/BUILD.tovel", "", "pkg", "pkg"}},
      // Without any build file the key is dir/BUILD, which the editor then reports missing.
      {w, "", "//nobuild:foo", {w + "/nobuild/BUILD", "", "nobuild", "foo"}},
      // A package that names a regular file is that file, in its directory's package.
      {w, "", "//files/rules.txt:foo", {w + "/files/rules.txt", "", "files", "foo"}},
      {w, "", "//tree/...:all", {w + "/tree/.../BUILD", "", "tree/...", "all"}},
      // Relative targets are read against the working directory; their package is relative to
      // the workspace root.
      {w + "/sub", "", ":x", {"BUILD", "", "sub", "x"}},
      {w + "/sub", "", "foo", {"BUILD", "", "sub", "foo"}},
      {w + "/sub", "", "inner:x", {"inner/BUCK", "", "sub/inner", "x"}},
      {w + "/sub", "", "notes.txt:x", {"notes.txt", "", "sub", "x"}},
      {w + "/sub", "", "../pkg:y", {"../pkg/BUILD.tovel", "", "pkg", "y"}},
      {w + "/sub/inner", "", "...:all", {".../BUILD", "", "sub/inner/...", "all"}},
      // A repository's build file is the one the workspace file gives it.
      {w, "", "@ext//lib:x", {w + "/third/ext.BUILD", "ext", "lib", "x"}},
      {w, "", "@nope//lib:x", {"", "nope", "lib", "x"}},
      // An explicit root directory stands for the working directory's workspace.
      {t / "", w, "//pkg:foo", {w + "/pkg/BUILD.tovel", "", "pkg", "foo"}},
      {t / "", w + "/sub", "@ext//:x", {w + "/third/ext.BUILD", "ext", "", "x"}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd + " " + c.rootDir + " " + c.target);
    Chdir cd(c.cwd);
    TargetLocation got = InterpretLabelForWorkspaceLocation(c.rootDir, c.target);
    EXPECT_EQ(got.BuildFile, c.want.BuildFile);
    EXPECT_EQ(got.Repository, c.want.Repository);
    EXPECT_EQ(got.Package, c.want.Package);
    EXPECT_EQ(got.Rule, c.want.Rule);
  }
}

TEST(TargetExpressionToBuildFilesTest, SingleAndRecursiveTargets) {
  TempDir t;
  makeWorkspace(t);
  const std::string w = t / "ws";
  // Every build file below "tree" but those below the ignored "tree/third_party"; BUILD and
  // BUILD.tovel of one directory are both keys.
  const std::vector<std::string> treeKept = {
      w + "/tree/BUILD",     w + "/tree/a/BUILD",   w + "/tree/a/BUILD.tovel",
      w + "/tree/abs/BUILD", w + "/tree/b/c/BUILD", w + "/tree/third_party_extra/BUCK",
  };
  struct Case {
    std::string cwd;
    std::string rootDir;
    std::string target;
    bool respectIgnore;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {w, "", "//pkg:foo", true, {w + "/pkg/BUILD.tovel"}},
      // A missing build file is still a key; the editor reports it.
      {w, "", "//nobuild:foo", true, {w + "/nobuild/BUILD"}},
      // Relative keys are made absolute against the working directory.
      {w + "/sub", "", "inner:x", true, {w + "/sub/inner/BUCK"}},
      // A target without a build file gives one empty key.
      {w, "", "@nope//lib:x", true, {""}},
      {w, "", "//tree/...:all", true, treeKept},
      {w, "", "//tree/...", true, treeKept},
      {w,
       "",
       "//tree/...:all",
       false,
       {w + "/tree/BUILD", w + "/tree/a/BUILD", w + "/tree/a/BUILD.tovel", w + "/tree/abs/BUILD",
        w + "/tree/b/c/BUILD", w + "/tree/third_party/BUILD", w + "/tree/third_party/deep/BUILD",
        w + "/tree/third_party_extra/BUCK"}},
      // The ignore file is read at the workspace root and matched relative to it, wherever the
      // search starts.
      {w + "/tree", "", "...:all", true, treeKept},
      {w + "/tree/a", "", "../...:all", true, treeKept},
      {t / "", w, "//tree/...:all", true, treeKept},
      {w + "/sub",
       "",
       "//...:all",
       true,
       {w + "/pkg/BUILD", w + "/pkg/BUILD.tovel", w + "/sub/BUILD", w + "/sub/inner/BUCK",
        w + "/tree/BUILD", w + "/tree/a/BUILD", w + "/tree/a/BUILD.tovel", w + "/tree/abs/BUILD",
        w + "/tree/b/c/BUILD", w + "/tree/third_party_extra/BUCK"}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd + " " + c.rootDir + " " + c.target);
    Chdir cd(c.cwd);
    auto got = targetExpressionToBuildFiles(c.rootDir, c.target, c.respectIgnore);
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got.value(), c.want);
  }
}

// A shell that entered the workspace through a link reports the working directory through it:
// the keys are spelled through the link, and the ignore file still applies.
TEST(TargetExpressionToBuildFilesTest, WorkingDirectoryThroughALink) {
  TempDir t;
  makeWorkspace(t);
  fs::create_directory_symlink(t / "ws", t / "link");
  Chdir cd(t / "ws/tree");
  ScopedPwd pwd(t / "link/tree");
  const std::string l = t / "link";
  auto got = targetExpressionToBuildFiles("", "...:all", true);
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(got.value(),
            (std::vector<std::string>{l + "/tree/BUILD", l + "/tree/a/BUILD",
                                      l + "/tree/a/BUILD.tovel", l + "/tree/abs/BUILD",
                                      l + "/tree/b/c/BUILD", l + "/tree/third_party_extra/BUCK"}));
}

TEST(TargetExpressionToBuildFilesTest, WorkingDirectoryRemoved) {
  TempDir t;
  t.Dir("gone");
  Chdir cd(t / "gone");
  ::rmdir((t / "gone").c_str());
  auto got = targetExpressionToBuildFiles("", "pkg:foo", true);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().message.starts_with("Cannot make path absolute: "))
      << got.error().message;
}

TEST(FindBuildFilesTest, UnlistableDirectoryIsSkipped) {
  testing::RunUnprivileged([] {
    TempDir t;
    t.File("ws/locked/BUILD");
    t.File("ws/open/BUILD");
    ::chmod((t / "ws/locked").c_str(), 0);
    std::vector<std::string> got = findBuildFiles(t / "ws", t / "ws", {});
    ::chmod((t / "ws/locked").c_str(), 0755);
    EXPECT_EQ(got, std::vector<std::string>{t / "ws/open/BUILD"});
  });
}

TEST(FindBuildFilesTest, OnlyRegularFilesAndLinksToThemAreFound) {
  TempDir t;
  t.File("ws/file/BUILD");
  t.File("ws/target/real");
  fs::create_directories(t / "ws/pipe");
  ASSERT_EQ(::mkfifo((t / "ws/pipe/BUILD").c_str(), 0644), 0);
  fs::create_directories(t / "ws/device");
  fs::create_symlink("/dev/zero", t / "ws/device/BUILD");
  fs::create_directories(t / "ws/dangling");
  fs::create_symlink(t / "ws/nothing", t / "ws/dangling/BUILD");
  fs::create_directories(t / "ws/linked");
  fs::create_symlink(t / "ws/target/real", t / "ws/linked/BUILD.tovel");
  fs::create_directories(t / "ws/dir/BUCK");
  std::vector<std::string> got = findBuildFiles(t / "ws", t / "ws", {});
  EXPECT_EQ(got, (std::vector<std::string>{t / "ws/file/BUILD", t / "ws/linked/BUILD.tovel"}));
}

TEST(IgnoreTest, PrefixesAndMatches) {
  TempDir t;
  makeWorkspace(t);
  EXPECT_EQ(getIgnoredPrefixes(t / "ws"),
            (std::vector<std::string>{"tree/third_party", "sub/gone"}));
  EXPECT_TRUE(getIgnoredPrefixes(t / "").empty());

  const std::vector<std::string> ignored = {"tree/third_party", "a"};
  struct Case {
    std::string path, root;
    bool want;
  };
  const std::vector<Case> cases = {
      {"/w/tree/third_party", "/w", true},
      {"/w/tree/third_party/deep/BUILD", "/w", true},
      {"/w/tree/third_party_extra", "/w", false},
      {"/w/tree", "/w", false},
      {"/w/a", "/w", true},
      {"/w/b/a", "/w", false},
      {"w/a/x", "w/", true},
      // A path that cannot be expressed relative to the root is not ignored.
      {"w/a", "/w", false},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.root);
    EXPECT_EQ(shouldIgnorePath(c.path, c.root, ignored), c.want);
    EXPECT_FALSE(shouldIgnorePath(c.path, c.root, {}));
  }
}

// A build file with a rule literally named "all", a rule inside a list (not a top-level call),
// an exports_files call and a dotted callee; the line numbers are those of the text.
constexpr std::string_view kRules =
    "load(\":defs.tvl\", \"my_macro\")\n"  // 1
    "\n"
    "cc_library(\n"  // 3
    "    name = \"lib\",\n"
    "    srcs = [\"lib.cc\"],\n"
    ")\n"
    "\n"
    "cc_test(name = \"all\")\n"  // 8
    "\n"
    "macros = [genrule(name = \"in_list\")]\n"  // 10
    "\n"
    "exports_files([\"data.txt\"])\n"  // 12
    "\n"
    "native.cc_library(name = \"other\")\n"  // 14
    "cc_library(name = \"third\")\n";
constexpr std::string_view kPlain =
    "cc_library(name = \"a\")\n"
    "cc_test(name = \"b\")\n";
constexpr std::string_view kWithPackage =
    "package(default_visibility = [\"//visibility:public\"])\n"
    "cc_library(name = \"a\")\n";

// Returns the one-line renderings of the rules' calls.
std::vector<std::string> renderRules(const std::vector<syntax::Rule>& rules) {
  std::vector<std::string> out;
  for (const syntax::Rule& rule : rules)
    out.push_back(testutil::Render(rule.Call));
  return out;
}

TEST(ExpandTargetsTest, RuleSelectors) {
  const std::string lib = "cc_library(name = \"lib\", srcs = [\"lib.cc\"])";
  const std::string all = "cc_test(name = \"all\")";
  const std::string inList = "genrule(name = \"in_list\")";
  const std::string exports = "exports_files([\"data.txt\"])";
  const std::string other = "native.cc_library(name = \"other\")";
  const std::string third = "cc_library(name = \"third\")";
  struct Case {
    std::string_view source;
    std::string name;
    std::vector<std::string> want;
    std::string wantErr;       // "" when the selection succeeds
    int wantPackageCalls = 0;  // top-level package calls afterwards
  };
  const std::vector<Case> cases = {
      {kRules, "lib", {lib}, "", 0},
      {kRules, "third", {third}, "", 0},
      // "%n" is the rule whose callee is on line n; an integer never fails.
      {kRules, "%3", {lib}, "", 0},
      {kRules, "%4", {}, "", 0},
      {kRules, "%99", {}, "", 0},
      // Only the line selector reaches a rule that is not a top-level call.
      {kRules, "%10", {inList}, "", 0},
      // Kinds compare whole: the dotted callee is a kind of its own.
      {kRules, "%cc_library", {lib, third}, "", 0},
      {kRules, "%native.cc_library", {other}, "", 0},
      {kRules, "%nosuchkind", {}, "", 0},
      // A rule named "all" is selected by its name before "all" can mean every rule.
      {kRules, "all", {all}, "", 0},
      {kRules, "*", {lib, all, inList, exports, other, third}, "", 0},
      {kPlain, "all", {"cc_library(name = \"a\")", "cc_test(name = \"b\")"}, "", 0},
      {kPlain, "*", {"cc_library(name = \"a\")", "cc_test(name = \"b\")"}, "", 0},
      {kRules, "data.txt", {exports}, "", 0},
      // The package declaration is created when the file has none.
      {kRules, "__pkg__", {"package()"}, "", 1},
      {kWithPackage, "__pkg__", {"package(default_visibility = [\"//visibility:public\"])"}, "", 1},
      {kWithPackage, "a", {"cc_library(name = \"a\")"}, "", 1},
      {kRules, "x", {}, "rule 'x' not found", 0},
      {kRules, "...", {}, "rule '...' not found", 0},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    syntax::Tree tree = testutil::ParseOrFail(c.source);
    auto got = expandTargets(tree.get(), c.name);
    if (!c.wantErr.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message, c.wantErr);
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(renderRules(got.value()), c.want);
    }
    EXPECT_EQ(syntax::Rules(tree.get(), "package").size(), size_t(c.wantPackageCalls));
  }
}

TEST(FilterRulesTest, KeepsListedKindsInOrder) {
  syntax::Tree tree = testutil::ParseOrFail(kRules);
  struct Case {
    std::vector<std::string> types;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{},
       {"cc_library(name = \"lib\", srcs = [\"lib.cc\"])", "cc_test(name = \"all\")",
        "genrule(name = \"in_list\")", "exports_files([\"data.txt\"])",
        "native.cc_library(name = \"other\")", "cc_library(name = \"third\")"}},
      {{"cc_test", "cc_library"},
       {"cc_library(name = \"lib\", srcs = [\"lib.cc\"])", "cc_test(name = \"all\")",
        "cc_library(name = \"third\")"}},
      {{"native.cc_library"}, {"native.cc_library(name = \"other\")"}},
      {{"cc"}, {}},
      {{"nosuchkind"}, {}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.types));
    EXPECT_EQ(renderRules(filterRules(c.types, syntax::Rules(tree.get()))), c.want);
  }
}

}  // namespace
}  // namespace quendel::edit
