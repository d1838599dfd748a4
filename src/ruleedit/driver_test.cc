// Tests of the driver's per-file steps that need no disk (the top-level variables and the
// cleaning and built-in formatting of an edited tree), and of a run ended by a signal.
#include "ruleedit/driver.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file/file.h"
#include "reader/parse.h"
#include "run/guard.h"
#include "run/output.h"
#include "run/signals.h"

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
  ASSERT_TRUE(parsed.ok()) << parsed.error().Message();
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
    ASSERT_TRUE(parsed.ok()) << parsed.error().Message();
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
      run::InstallSignalPolicy();
      std::string out, err;
      run::Output outText(&out), errText(&err);
      run::Console io{.Program = "ruleedit", .Out = outText, .Err = errText};
      edit::Options options;
      options.RootDir = root.string();
      const std::vector<std::string> args = {"add deps //x:y", "//...:all"};
      ExitCode code = Ruleedit(options, args, io);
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

// A worker that fails (out of memory, here on reading one of the files) ends the run with the
// program's message and the run-time code instead of leaving the collecting thread waiting for
// its result; the files edited before are written.
TEST(RuleeditTest, FailingWorkerEndsTheRun) {
  char tmpl[] = "/tmp/ruleedit_fault_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  std::ofstream(root / "WORKSPACE").flush();
  for (const char* p : {"a", "b", "c"}) {
    fs::create_directories(root / p);
    std::ofstream(root / p / "BUILD") << "cc_library(name = \"x\")\n";
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    // A run that waits for a result that never comes would hang: end it instead.
    alarm(30);
    file::Operations& ops = file::Ops();
    file::Operations real = ops;
    ops.readFile = [real](const std::string& name) -> Result<file::Contents, file::PathError> {
      if (name.ends_with("/b/BUILD"))
        throw std::bad_alloc();
      return real.readFile(name);
    };
    std::string out, err;
    run::Output outText(&out), errText(&err);
    run::Console io{.Program = "ruleedit", .Out = outText, .Err = errText};
    edit::Options options;
    options.RootDir = root.string();
    options.NumIO = 1;  // one worker: the files are edited in order
    const std::vector<std::string> args = {"add deps //x:y", "//...:all"};
    ExitCode code = run::Guard(io, ExitCode::kFailed, [&] { return Ruleedit(options, args, io); });
    if (write(fds[1], err.data(), err.size()) != static_cast<ssize_t>(err.size()))
      _exit(99);
    _exit(100 + static_cast<int>(code));
  }
  close(fds[1]);
  std::string err;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100 + static_cast<int>(ExitCode::kFailed))
      << "wait status " << status;
  EXPECT_NE(err.find("fixed " + (root / "a" / "BUILD").string() + "\n"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("ruleedit: out of memory\n")) << err;
  std::ifstream in(root / "a" / "BUILD");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("//x:y"), std::string::npos) << text.str();
  fs::remove_all(root);
}

// Print records reach standard output as their files complete, not when the run ends: a later
// file is read only once the records of an earlier one have arrived at the other end of the
// pipe, and a run that kept its records until the end would wait here in vain.
TEST(RuleeditTest, RecordsAreWrittenAsTheirFilesComplete) {
  char tmpl[] = "/tmp/ruleedit_records_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  std::ofstream(root / "WORKSPACE").flush();
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  {
    // More than a stdio buffer of records, so that they leave it without a flush.
    std::ofstream a(root / "a" / "BUILD");
    for (int i = 0; i < 400; ++i)
      a << "cc_library(name = \"a_rule_with_a_long_name_" << i << "\")\n";
  }
  std::ofstream(root / "b" / "BUILD") << "cc_library(name = \"b\")\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    int fds[2];
    if (pipe(fds) != 0)
      _exit(90);
    std::mutex mu;
    std::condition_variable cv;
    std::string received;
    std::thread drain([&] {
      char buf[4096];
      for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        std::lock_guard<std::mutex> lock(mu);
        received.append(buf, static_cast<size_t>(n));
        cv.notify_all();
      }
    });
    bool arrivedFirst = false;
    file::Operations& ops = file::Ops();
    file::Operations real = ops;
    ops.readFile = [&](const std::string& name) -> Result<file::Contents, file::PathError> {
      if (name.ends_with("/b/BUILD")) {
        std::unique_lock<std::mutex> lock(mu);
        arrivedFirst = cv.wait_for(lock, std::chrono::seconds(10), [&] {
          return received.find("a_rule_with_a_long_name_10\n") != std::string::npos;
        });
      }
      return real.readFile(name);
    };
    std::FILE* pipeOut = fdopen(fds[1], "w");
    if (pipeOut == nullptr)
      _exit(91);
    std::string err;
    ExitCode code;
    {
      run::Output out(pipeOut), errText(&err);
      run::Console io{.Program = "ruleedit", .Out = out, .Err = errText};
      edit::Options options;
      options.RootDir = root.string();
      options.NumIO = 1;  // one worker: a is edited, then b
      const std::vector<std::string> args = {"print name", "//a:all", "//b:all"};
      code = Ruleedit(options, args, io);
      (void)out.Flush();
    }
    std::fclose(pipeOut);
    drain.join();
    if (code != ExitCode::kSuccess || !received.ends_with("\nb\n"))
      _exit(92);
    _exit(arrivedFirst ? 0 : 93);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "92: the run failed, 93: a's records came only at the end";
  fs::remove_all(root);
}

}  // namespace
}  // namespace quendel::ruleedit
