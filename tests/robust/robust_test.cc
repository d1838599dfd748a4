// tidyfmt on damaged inputs: truncated, byte-flipped and spliced copies of the example files and
// plain binary data, made by a fixed pseudo-random generator (about two hundred cases, the same
// on every run). Each case is a file in a fresh directory, formatted in fix mode (half of the
// cases with lint fixes; every fifth case is also checked in check mode first). The program must
// end by exit, never by a signal, with a code from the documented set (0 to 4); the directory
// must hold nothing but the file afterwards (no temporary file left behind); and whenever the
// exit code is not 0 the file must be byte for byte as it was.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/golden.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  return quendel::testing::ReadFileOrDie(p.string());
}

void writeFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}

// A small fixed generator (64-bit linear congruential, high bits used).
struct Rng {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
  size_t below(size_t n) { return n == 0 ? 0 : next() % n; }
};

struct Case {
  std::string label;     // how the case was made, for failure messages
  std::string fileName;  // BUILD, defs.tvl or MODULE.tovel: the name selects the file type
  std::string content;
};

std::vector<Case> makeCases() {
  std::vector<std::pair<std::string, std::string>> examples;  // file name, content
  for (const auto& e : fs::recursive_directory_iterator(QUENDEL_EXAMPLES)) {
    if (!e.is_regular_file())
      continue;
    examples.emplace_back(e.path().filename().string(), readFile(e.path()));
  }
  std::sort(examples.begin(), examples.end());
  std::vector<Case> cases;
  Rng rng{20261215};
  for (const auto& [name, text] : examples) {
    // Truncations at six evenly spread lengths and at two random ones.
    for (size_t i = 0; i < 8; ++i) {
      size_t n = i < 6 ? text.size() * i / 6 : rng.below(text.size());
      cases.push_back({name + " truncated at " + std::to_string(n), name, text.substr(0, n)});
    }
    // One to four bytes replaced by random values.
    for (int i = 0; i < 20; ++i) {
      std::string s = text;
      int flips = 1 + static_cast<int>(rng.below(4));
      for (int k = 0; k < flips && !s.empty(); ++k)
        s[rng.below(s.size())] = static_cast<char>(rng.next());
      cases.push_back({name + " flipped #" + std::to_string(i), name, s});
    }
    // A run of random bytes spliced in, and a line duplicated elsewhere.
    for (int i = 0; i < 3; ++i) {
      std::string s = text;
      std::string junk;
      for (size_t k = 0, n = 1 + rng.below(16); k < n; ++k)
        junk += static_cast<char>(rng.next());
      s.insert(rng.below(s.size() + 1), junk);
      cases.push_back({name + " spliced #" + std::to_string(i), name, s});
    }
  }
  // Binary data of random lengths, under each of the three kinds of file name.
  const char* names[] = {"BUILD", "defs.tvl", "MODULE.tovel"};
  for (int i = 0; i < 24; ++i) {
    std::string s;
    for (size_t k = 0, n = rng.below(600); k < n; ++k)
      s += static_cast<char>(rng.next());
    cases.push_back({"binary #" + std::to_string(i), names[i % 3], s});
  }
  return cases;
}

struct Outcome {
  bool exited = false;
  int code = -1;
  int signal = 0;
};

// Runs tidyfmt with args in dir, standard streams discarded.
Outcome runTidyfmt(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QUENDEL_TIDYFMT};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  Outcome o;
  int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return o;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return o;
  if (WIFEXITED(status)) {
    o.exited = true;
    o.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    o.signal = WTERMSIG(status);
  }
  return o;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TidyfmtRobustTest, DamagedInputsNeverCrashLoseDataOrLeaveFiles) {
  const std::vector<Case> cases = makeCases();
  ASSERT_FALSE(cases.empty());
  // The examples reach tidyfmt by their own names; no configuration file is looked up.
  unsetenv("TIDYFMT_CONFIG");
  char tmpl[] = "/tmp/tidyfmt-robust-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root(tmpl);
  size_t i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path dir = root / std::to_string(i);
    fs::create_directory(dir);
    writeFile(dir / c.fileName, c.content);
    std::vector<std::vector<std::string>> runs;
    if (i % 5 == 0)
      runs.push_back({"-mode=check", c.fileName});
    runs.push_back(i % 2 == 0 ? std::vector<std::string>{"-mode=fix", c.fileName}
                              : std::vector<std::string>{"-mode=fix", "-lint=fix", c.fileName});
    for (const auto& args : runs) {
      SCOPED_TRACE(args[0] + (args.size() > 2 ? " " + args[1] : ""));
      const std::string before = readFile(dir / c.fileName);
      Outcome o = runTidyfmt(dir, args);
      EXPECT_TRUE(o.exited) << "ended by signal " << o.signal;
      EXPECT_GE(o.code, 0);
      EXPECT_LE(o.code, 4);
      EXPECT_EQ(entries(dir), std::vector<std::string>{c.fileName});
      if (o.code != 0) {
        EXPECT_EQ(readFile(dir / c.fileName), before) << "exit code " << o.code;
      }
    }
    ++i;
  }
  fs::remove_all(root);
}

// The sanitizers reserve far more address space than any limit below allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs tidyfmt with args in dir under a limit on its address space, with extra environment
// variables; returns the wait status and what it wrote to standard error.
std::pair<int, std::string> runLimited(const fs::path& dir, const std::vector<std::string>& args,
                                       rlim_t addressSpace, const std::vector<std::string>& env) {
  const fs::path errFile = dir.parent_path() / (dir.filename().string() + ".stderr");
  std::vector<std::string> argv = {QUENDEL_TIDYFMT};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> envStrings = env;
  std::vector<char*> cenv;
  for (auto& e : envStrings)
    cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDWR);
    const rlimit limit = {addressSpace, addressSpace};
    if (err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.c_str()) != 0 || setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(120);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(121);
  }
  int status = -1;
  if (pid > 0)
    waitpid(pid, &status, 0);
  return {status, readFile(errFile)};
}

// Out of memory, tidyfmt says so and exits with code 3: it is not killed by a signal, leaves the
// files it could not format as they were (those formatted before are written whole), and leaves
// no temporary file, whether the memory runs out on a formatting thread or on the main thread.
TEST(TidyfmtRobustTest, OutOfMemoryEndsWithAMessageAndCodeThree) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizers cannot run under a limit on address space";
  // About eight megabytes of valid rules: parsing them needs many times the limit below, which
  // leaves room enough for the program itself.
  std::string big;
  for (int i = 0; big.size() < (8u << 20); ++i) {
    big += "cc_library(name=\"lib" + std::to_string(i) + "\", srcs=[\"a" + std::to_string(i) +
           ".cc\", \"b.cc\"], deps=[\":x\"])\n";
  }
  struct Case {
    std::string label;
    size_t smallFiles;  // files before the big one, which need formatting too
    std::vector<std::string> env;
    std::vector<std::string> flags;
  };
  const Case cases[] = {
      {"one file, fix mode", 0, {}, {"-mode=fix"}},
      {"one file, diff mode", 0, {}, {"-mode=diff", "-diff_command=cat"}},
      {"files on formatting threads", 11, {"TIDYFMT_FORMAT_THREADS=2"}, {"-mode=fix"}},
      {"files on the main thread", 11, {"TIDYFMT_FORMAT_THREADS=1"}, {"-mode=fix"}},
  };
  char tmpl[] = "/tmp/tidyfmt-oom-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root(tmpl);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path dir = root / std::to_string(n);
    const fs::path tmp = root / (std::to_string(n) + ".tmp");
    ++n;
    fs::create_directories(dir);
    fs::create_directories(tmp);
    std::vector<std::string> args = c.flags;
    std::vector<std::string> want;
    for (size_t i = 0; i < c.smallFiles; ++i) {
      const std::string name = "s" + std::to_string(10 + i) + ".tvl";
      writeFile(dir / name, "x=" + std::to_string(i) + "\n");
      args.push_back(name);
      want.push_back(name);
    }
    writeFile(dir / "big.BUILD", big);
    args.push_back("big.BUILD");
    want.push_back("big.BUILD");
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TIDYFMT_CONFIG=off",
                                    "TMPDIR=" + tmp.string()};
    env.insert(env.end(), c.env.begin(), c.env.end());

    auto [status, err] = runLimited(dir, args, 64u << 20, env);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "wait status " << status;
    EXPECT_EQ(err, "tidyfmt: out of memory\n");
    EXPECT_TRUE(readFile(dir / "big.BUILD") == big) << "big.BUILD changed";
    for (size_t i = 0; i < c.smallFiles; ++i) {
      EXPECT_EQ(readFile(dir / want[i]), "x = " + std::to_string(i) + "\n") << want[i];
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(dir), want);
    EXPECT_TRUE(fs::is_empty(tmp)) << "temporary file left behind";
  }
  fs::remove_all(root);
}

// Pipes and FIFOs: the recursive walk passes over a FIFO that carries a build file's name (reading
// it would wait for a writer that never comes), while a FIFO or pipe named as an argument is read
// like any file. Each run is ended by SIGALRM should it block.
TEST(TidyfmtRobustTest, FifosAreSkippedByTheWalkAndReadWhenNamed) {
  char tmpl[] = "/tmp/tidyfmt-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root(tmpl);
  fs::create_directories(root / "w" / "a");
  fs::create_directories(root / "w" / "b");
  writeFile(root / "w" / "a" / "BUILD", "x=1\n");
  ASSERT_EQ(mkfifo((root / "w" / "b" / "BUILD").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((root / "named.tvl").c_str(), 0644), 0);

  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::string feed;  // a file the test writes "y=2\n" to while the program runs ("" for none)
    bool pipe;         // the program's descriptor 3 is the read end of a pipe fed "y=2\n"
    std::string wantErr;
  };
  const Case cases[] = {
      {"walk", {"-r", "-mode=check", "w"}, "", false, "w/a/BUILD # reformat\n"},
      {"named FIFO", {"-mode=check", "named.tvl"}, "named.tvl", false, "named.tvl # reformat\n"},
      {"pipe", {"-mode=check", "/dev/fd/3"}, "", true, "/dev/fd/3 # reformat\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path errFile = root / "stderr";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> argv = {QUENDEL_TIDYFMT};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<char*> cargv;
    for (auto& arg : argv)
      cargv.push_back(arg.data());
    cargv.push_back(nullptr);
    std::string env0 = "TIDYFMT_CONFIG=off";
    char* cenv[] = {env0.data(), nullptr};
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(20);
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0 || dup2(fds[0], 3) < 0 || chdir(root.c_str()) != 0)
        _exit(120);
      close(fds[1]);
      execve(cargv[0], cargv.data(), cenv);
      _exit(121);
    }
    close(fds[0]);
    if (c.pipe) {
      EXPECT_EQ(write(fds[1], "y=2\n", 4), 4);
    }
    close(fds[1]);
    if (!c.feed.empty()) {
      // The FIFO opens for writing once the program opens it for reading.
      int w = -1;
      for (int i = 0; i < 1000 && w < 0; ++i) {
        w = open((root / c.feed).c_str(), O_WRONLY | O_NONBLOCK);
        if (w < 0)
          usleep(10000);
      }
      EXPECT_GE(w, 0) << "the program never opened " << c.feed;
      if (w >= 0) {
        EXPECT_EQ(write(w, "y=2\n", 4), 4);
        close(w);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << "wait status " << status;
    EXPECT_EQ(readFile(errFile), c.wantErr);
  }
  fs::remove_all(root);
}

}  // namespace
