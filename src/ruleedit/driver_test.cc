// Tests of the driver's per-file steps that need no disk (the top-level variables and the
// cleaning and built-in formatting of an edited tree), and of a run ended by a signal.
#include "ruleedit/driver.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file/file.h"
#include "reader/parse.h"

namespace quendel::ruleedit {
namespace {

TEST(GetGlobalVariablesTest, MapsEachTopLevelNameToItsLastAssignment) {
  reader::ParseResult parsed = reader::Parse("pkg/BUILD",
                                             "A = 1\n"
                                             "B: int = 2\n"
                                             "A = 3\n"
                                             "x.y = 4\n"
                                             "[c, d] = [5, 6]\n"
                                             "def f():\n"
                                             "    E = 7\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().Error();
  edit::VarMap vars = getGlobalVariables(parsed.value()->Stmt);
  std::map<std::string, std::string> got;
  for (const auto& [name, assign] : vars) {
    const syntax::LiteralExpr* value = syntax::As<syntax::LiteralExpr>(assign->RHS);
    got[name] = value == nullptr ? "?" : std::string(value->Token);
  }
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"A", "3"}, {"B", "2"}}));
}

TEST(CleanAndTidifyTest, DropsEmptyDeclarationsAndFormats) {
  struct Case {
    std::string_view name;
    std::string_view in;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      // A package() without arguments goes; one that sets something stays.
      {"pkg/BUILD", "package()\ncc_library(name='a')\n", "cc_library(name = \"a\")\n"},
      {"pkg/BUILD", "package(features=['x'])\n", "package(features = [\"x\"])\n"},
      // A use_repo call left with only its extension goes, in module files only.
      {"MODULE.tovel", "use_repo(ext)\nuse_repo(ext, 'r')\n", "use_repo(ext, \"r\")\n"},
      {"pkg/BUILD", "use_repo(ext)\n", "use_repo(ext)\n"},
      // Every statement removed: the empty file.
      {"pkg/BUILD", "package()\n", ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    reader::ParseResult parsed = reader::Parse(c.name, c.in);
    ASSERT_TRUE(parsed.ok()) << parsed.error().Error();
    Result<std::string> got = cleanAndTidify(edit::Options{}, parsed.value().get());
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got.value(), c.want);
  }
}

namespace fs = std::filesystem;

// A terminating signal that arrives while edited files are being written waits for the batch
// being written to end: each file of the batch is replaced whole, no temporary file is left
// beside them, and the run then ends by the signal.
TEST(SignalTest, TerminatingSignalWaitsForTheBatchBeingWritten) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    char tmpl[] = "/tmp/ruleedit_signal_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    std::ofstream(root / "WORKSPACE").flush();
    const std::vector<std::string> packages = {"a", "b", "c", "d"};
    for (const std::string& p : packages) {
      fs::create_directories(root / p);
      std::ofstream(root / p / "BUILD") << "cc_library(name = \"x\")\n";
    }

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(60);
      // The signal arrives after the first file of the batch is written, before the others.
      file::Operations& ops = file::Ops();
      file::WriteFilesFn real = ops.writeFiles;
      ops.writeFiles = [real, sig](const std::vector<file::WriteRequest>& batch) {
        std::vector<Status<file::PathError>> out = real({batch.front()});
        kill(getpid(), sig);
        std::vector<Status<file::PathError>> rest =
            real(std::vector<file::WriteRequest>(batch.begin() + 1, batch.end()));
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
      };
      std::ostringstream out, err;
      edit::Options options;
      options.RootDir = root.string();
      options.OutWriter = &out;
      options.ErrWriter = &err;
      const std::vector<std::string> args = {"add deps //x:y", "//...:all"};
      ExitCode code = Ruleedit(options, args);
      _exit(100 + static_cast<int>(code));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << "signal " << sig << ": status " << status;
    for (const std::string& p : packages) {
      std::ifstream in(root / p / "BUILD");
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_NE(text.str().find("//x:y"), std::string::npos) << p << ": " << text.str();
      for (const fs::directory_entry& e : fs::directory_iterator(root / p))
        EXPECT_EQ(e.path().filename(), "BUILD") << "left behind: " << e.path();
    }
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace quendel::ruleedit
