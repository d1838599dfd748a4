#include "tidyfmt/lint.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reader/parse.h"
#include "warn/repo_names.h"

namespace quendel::tidyfmt {
namespace {

TEST(LintTest, OffModeRunsNoCheckAndChangesNothing) {
  // Category names are only checked when a check runs: an unknown name is harmless when off.
  auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
  ASSERT_TRUE(tree.ok());
  Result<std::vector<warn::Finding>> got =
      Lint(tree.value().get(), config::LintMode::kOff, {"no-such-check"}, true);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got.value().empty());
  EXPECT_EQ(tree.value()->Stmt.size(), 1u);
}

TEST(LintTest, NoEnabledCategoriesGiveNoFindings) {
  for (config::LintMode mode : {config::LintMode::kWarn, config::LintMode::kFix}) {
    auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
    ASSERT_TRUE(tree.ok());
    tree.value()->WorkspaceRoot = "/nonexistent";
    Result<std::vector<warn::Finding>> got = Lint(tree.value().get(), mode, {}, false);
    ASSERT_TRUE(got.ok()) << static_cast<int>(mode);
    EXPECT_TRUE(got.value().empty()) << static_cast<int>(mode);
  }
}

TEST(LintTest, UnknownCategoryIsAnErrorWhenLinting) {
  for (config::LintMode mode : {config::LintMode::kWarn, config::LintMode::kFix}) {
    auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
    ASSERT_TRUE(tree.ok());
    Result<std::vector<warn::Finding>> got =
        Lint(tree.value().get(), mode, {"no-such-check"}, false);
    ASSERT_FALSE(got.ok()) << static_cast<int>(mode);
    EXPECT_EQ(got.error().Message(), "unexpected warning \"no-such-check\"")
        << static_cast<int>(mode);
  }
}

namespace fs = std::filesystem;

// A workspace in a fresh directory: WORKSPACE and the given regular files, and named pipes at
// the given paths.
struct Workspace {
  Workspace(const std::vector<std::pair<std::string, std::string>>& files,
            const std::vector<std::string>& pipes) {
    char tmpl[] = "/tmp/tidyfmt_lint_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
      ADD_FAILURE() << "mkdtemp";
    root = tmpl;
    std::ofstream(root / "WORKSPACE") << "";
    for (const auto& [path, text] : files) {
      fs::create_directories((root / path).parent_path());
      std::ofstream(root / path) << text;
    }
    for (const std::string& path : pipes) {
      fs::create_directories((root / path).parent_path());
      if (mkfifo((root / path).c_str(), 0600) != 0)
        ADD_FAILURE() << "mkfifo " << path;
      fifos.push_back((root / path).string());
    }
  }
  ~Workspace() { fs::remove_all(root); }

  // Runs body; when it has not ended after a while (it waits for a writer on a pipe), fails and
  // opens every pipe for writing once so that the reader sees its end and body can end.
  void Within(const std::function<void()>& body) const {
    std::future<void> done = std::async(std::launch::async, body);
    while (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "blocked on a named pipe";
      for (const std::string& fifo : fifos) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
          close(fd);
      }
    }
    done.get();
  }

  fs::path root;
  std::vector<std::string> fifos;
};

// A named pipe (or anything else that is not a regular file) where the linter reads another file
// counts as a file that is not there: the lint neither blocks nor fails.
TEST(LintTest, OtherFilesThatAreNotRegularFilesAreAbsent) {
  struct Case {
    std::string name;
    std::string path;  // of the linted file
    std::string source;
    std::vector<std::string> categories;
  };
  const Case cases[] = {
      {"loaded pipe",
       "app/defs.tvl",
       "load(\"//lib:fifo.tvl\", \"f\")\n\ndef g(name):\n    f(name = name)\n",
       {"deprecated-function", "tvl-visibility", "unnamed-macro"}},
      {"loaded pipe",
       "app/BUILD",
       "load(\"//lib:fifo.tvl\", \"f\")\n\nf(1)\n",
       {"positional-args", "tvl-visibility"}},
      {"module file pipe", "app/BUILD", "cc_library(name = \"a\")\n", {"native-cc-library"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.path);
    for (config::LintMode mode : {config::LintMode::kWarn, config::LintMode::kFix}) {
      Workspace ws({{c.path, c.source}}, {"lib/fifo.tvl", "MODULE.tovel"});
      auto tree = reader::Parse(c.path, c.source);
      ASSERT_TRUE(tree.ok());
      syntax::File* f = tree.value().get();
      const std::string root = ws.root.string();
      f->WorkspaceRoot = root;
      const size_t slash = c.path.rfind('/');
      f->Pkg = std::string_view(c.path).substr(0, slash);
      f->Label = std::string_view(c.path).substr(slash + 1);
      ws.Within([&] {
        Result<std::vector<warn::Finding>> got = Lint(f, mode, c.categories, false);
        EXPECT_TRUE(got.ok()) << got.error().Message();
      });
    }
  }
}

TEST(ReadWorkspaceFileTest, ReadsOnlyRegularFilesAndLinksToThem) {
  Workspace ws({{"MODULE.tovel", "include(\"//:deps.MODULE.tovel\")\n"}, {"lib/a.tvl", "A = 1\n"}},
               {"deps.MODULE.tovel", "lib/fifo.tvl"});
  const std::string root = ws.root.string();
  fs::create_symlink("a.tvl", ws.root / "lib" / "link.tvl");
  fs::create_symlink("fifo.tvl", ws.root / "lib" / "fifo_link.tvl");
  ws.Within([&] {
    Result<std::string> a = ReadWorkspaceFile(root, "lib/a.tvl");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.value(), "A = 1\n");
    Result<std::string> link = ReadWorkspaceFile(root, "lib/link.tvl");
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(link.value(), "A = 1\n");
    for (const char* absent : {"lib/fifo.tvl", "lib/fifo_link.tvl", "lib", "lib/none.tvl"}) {
      Result<std::string> r = ReadWorkspaceFile(root, absent);
      ASSERT_FALSE(r.ok()) << absent;
      EXPECT_NE(r.error().Message().find(root + "/" + absent), std::string::npos)
          << r.error().Message();
    }
    // A module file whose include is a pipe: the mapping of repository names is empty.
    warn::FileReader reader([&](std::string_view path) { return ReadWorkspaceFile(root, path); });
    warn::RepoNameMap m = warn::ExtractModuleToApparentNameMapping(
        [&](std::string_view path) { return reader.GetFile("", path); });
    EXPECT_TRUE(m.names.empty());
  });
}

}  // namespace
}  // namespace quendel::tidyfmt
