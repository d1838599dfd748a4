// End-to-end runner: each text archive under tests/cli/<program>/ is one case that runs the built
// program in a fresh temporary directory and checks its exit code, standard output, standard
// error, the files it leaves behind and that no temporary file outlives the run.
//
// Archive format. Header lines come first:
//   # comment
//   args: -mode=check 'a b/BUILD'     arguments, split at blanks; '...' and "..." quote
//   exit: 4                           the expected exit code
//   env: NAME=value                   an environment variable for the run (repeatable); in
//                                     the value, "$SOURCE" stands for the source tree
//   chmod: 0444 a/BUILD               permission bits of an input file before the run
//   want-mode: 0444 a/BUILD           permission bits expected after the run
//   symlink: link.tvl -> target       a symbolic link created before the run
//   mkdir: empty/dir                  a directory created before the run
//   cwd: sub/dir                      the working directory of the run, below the work directory
//   unprivileged: reason              the case needs permission checks that root bypasses: when
//                                     the tests run as root, the case (its files and the run)
//                                     is made and checked by an unprivileged user
//   ignore: stdout                    do not compare standard output (or stderr)
//   stdout: /dev/full                 the file the program's standard output goes to (not compared)
//   shell: trap '' HUP                shell commands run before the program replaces the shell
//                                     (a signal ignored from the start, a resource limit)
//   unsanitized: reason               the case cannot run in the sanitizer build (a limit on
//                                     address space, which the sanitizers' shadow memory breaks);
//                                     there it is skipped
//   decode: api_proto/api.proto zavivore.ruleedit.Output
//                                     standard output is a binary protocol-buffer message of that
//                                     type in that schema (below src/); its text form, as
//                                     protoc --decode writes it, is compared instead
// Then sections, each starting with a line "-- name --": input files (written below the work
// directory), "stdin" (the standard input; empty when absent), and under "want/" the expected
// "want/stdout", "want/stderr" (empty when absent) and expected file contents. An input file
// without a want/ section must be left exactly as it was. "want/stdout.lines" and
// "want/stderr.lines" instead list lines that must each appear as a whole line of the output (in
// any order, others allowed). In expected texts, "$WORK" stands for the work directory,
// "$VERSION" and "$REVISION" for the stamp built into the program. A line of the program's output
// that begins with a logger's date and time ("2006/01/02 15:04:05 ") is compared with that
// stamp written "$TIME ".
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"
#include "testing/golden.h"
#include "testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;

struct Archive {
  std::vector<std::string> args;
  int exit = 0;
  std::vector<std::string> env;
  std::vector<std::pair<std::string, std::string>> chmods, wantModes, symlinks;
  std::vector<std::string> mkdirs;
  std::string cwd;
  bool unprivileged = false;
  bool unsanitized = false;
  std::string stdoutFile;                // standard output goes there instead of being captured
  std::string shell;                     // shell commands run before the program
  std::string decodeSchema, decodeType;  // standard output is a binary message of this type
  bool ignoreStdout = false, ignoreStderr = false;
  std::map<std::string, std::string> files;  // input files and "stdin"
  std::map<std::string, std::string> want;   // keys without the "want/" prefix
  std::vector<std::string> problems;         // malformed header lines
};

std::string readAll(const std::string& path) {
  return quendel::testing::ReadFileOrDie(path);
}

std::vector<std::string> splitArgs(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  bool have = false;
  char quote = 0;
  for (char c : s) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        cur += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      have = true;
    } else if (c == ' ' || c == '\t') {
      if (have)
        out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have)
    out.push_back(cur);
  return out;
}

Archive parseArchive(const std::string& text) {
  Archive a;
  std::istringstream in(text);
  std::string line;
  std::string* section = nullptr;
  while (std::getline(in, line)) {
    if (line.size() > 6 && line.starts_with("-- ") && line.ends_with(" --")) {
      std::string name = line.substr(3, line.size() - 6);
      section = name.starts_with("want/") ? &a.want[name.substr(5)] : &a.files[name];
      continue;
    }
    if (section) {
      *section += line + "\n";
      continue;
    }
    if (line.empty() || line[0] == '#')
      continue;
    size_t colon = line.find(": ");
    std::string key = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
    auto pair = [&](std::string_view sep) {
      size_t at = value.find(sep);
      if (at == std::string::npos) {
        a.problems.push_back(line);
        return std::pair<std::string, std::string>();
      }
      return std::pair(value.substr(0, at), value.substr(at + sep.size()));
    };
    if (key == "args") {
      a.args = splitArgs(value);
    } else if (key == "exit") {
      a.exit = std::stoi(value);
    } else if (key == "env") {
      a.env.push_back(value);
    } else if (key == "chmod") {
      a.chmods.push_back(pair(" "));
    } else if (key == "want-mode") {
      a.wantModes.push_back(pair(" "));
    } else if (key == "symlink") {
      a.symlinks.push_back(pair(" -> "));
    } else if (key == "cwd") {
      a.cwd = value;
    } else if (key == "stdout") {
      a.stdoutFile = value;
    } else if (key == "shell") {
      a.shell = value;
    } else if (key == "decode") {
      std::tie(a.decodeSchema, a.decodeType) = pair(" ");
    } else if (key == "mkdir") {
      a.mkdirs.push_back(value);
    } else if (key == "unprivileged") {
      a.unprivileged = true;
    } else if (key == "unsanitized") {
      a.unsanitized = true;
    } else if (key == "ignore") {
      if (value == "stdout")
        a.ignoreStdout = true;
      else if (value == "stderr")
        a.ignoreStderr = true;
      else
        a.problems.push_back(line);
    } else {
      a.problems.push_back(line);
    }
  }
  return a;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line))
    out.push_back(line);
  return out;
}

// Returns text with the date and time at the beginning of each line that has them written
// "$TIME".
std::string undate(const std::string& text) {
  static const std::string kShape = "dddd/dd/dd dd:dd:dd ";
  std::string out;
  for (const std::string& line : splitLines(text)) {
    bool dated = line.size() >= kShape.size();
    for (size_t i = 0; dated && i < kShape.size(); ++i) {
      dated = kShape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == kShape[i];
    }
    out += dated ? "$TIME " + line.substr(kShape.size()) : line;
    out += "\n";
  }
  if (!text.empty() && text.back() != '\n')
    out.pop_back();
  return out;
}

std::vector<std::string> listCases() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(QUENDEL_CLI_CASES, ec)) {
    if (e.path().extension() == ".txt")
      out.push_back(e.path().stem().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs the case in a fresh directory and checks what the program did.
void runCase(Archive& a) {
  char tmpl[] = "/tmp/quendel_cli_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  const std::string work = base + "/work";
  const std::string tmp = base + "/tmp";
  fs::create_directories(work);
  fs::create_directories(tmp);
  for (const auto& [name, content] : a.files) {
    if (name == "stdin")
      continue;
    fs::path p = fs::path(work) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  for (const std::string& d : a.mkdirs)
    fs::create_directories(fs::path(work) / d);
  for (const auto& [link, target] : a.symlinks) {
    fs::path p = fs::path(work) / link;
    fs::create_directories(p.parent_path());
    fs::create_symlink(replaceAll(target, "$WORK", work), p);
  }
  for (const auto& [mode, name] : a.chmods) {
    ASSERT_EQ(chmod((work + "/" + name).c_str(), std::stoul(mode, nullptr, 8)), 0) << name;
  }

  quendel::platform::ProcessOptions opts;
  opts.Dir = a.cwd.empty() ? work : work + "/" + a.cwd;
  fs::create_directories(opts.Dir);
  opts.Stdin = a.files.contains("stdin") ? a.files["stdin"] : "";
  // A clean environment: no configuration file or diff program leaks in from the caller.
  opts.Env = std::vector<std::string>{"PATH=/usr/local/bin:/usr/bin:/bin", "TMPDIR=" + tmp,
                                      "PWD=" + opts.Dir};
  for (const std::string& e : a.env) {
    std::string v = replaceAll(replaceAll(e, "$WORK", work), "$SOURCE", QUENDEL_SOURCE_DIR);
    std::string name = v.substr(0, v.find('='));
    std::erase_if(*opts.Env, [&](const std::string& x) { return x.starts_with(name + "="); });
    opts.Env->push_back(v);
  }
  std::vector<std::string> argv = {QUENDEL_CLI_PROGRAM};
  if (!a.stdoutFile.empty() || !a.shell.empty()) {
    std::string script = a.shell.empty() ? "" : a.shell + "; ";
    script += "exec \"$0\" \"$@\"";
    if (!a.stdoutFile.empty()) {
      a.ignoreStdout = true;
      script += " >" + a.stdoutFile;
    }
    argv.insert(argv.begin(), {"/bin/sh", "-c", script});
  }
  for (const std::string& arg : a.args)
    argv.push_back(replaceAll(arg, "$WORK", work));
  auto r = quendel::platform::RunProcess(argv, opts);
  ASSERT_TRUE(r.ok()) << r.error().message;
  if (!a.decodeType.empty()) {
    quendel::platform::ProcessOptions decode;
    decode.Stdin = r->Stdout;
    auto d = quendel::platform::RunProcess(
        {"protoc", "--decode=" + a.decodeType, "-I" QUENDEL_SOURCE_DIR "/src", a.decodeSchema},
        decode);
    ASSERT_TRUE(d.ok()) << d.error().message;
    ASSERT_TRUE(d->Success()) << "protoc --decode: " << d->Stderr;
    r->Stdout = d->Stdout;
  }

  auto expand = [&](const std::string& s) {
    return replaceAll(replaceAll(replaceAll(s, "$WORK", work), "$VERSION", QUENDEL_VERSION),
                      "$REVISION", QUENDEL_REVISION);
  };
  EXPECT_EQ(r->ExitCode, a.exit) << "stderr:\n" << r->Stderr;
  r->Stdout = undate(r->Stdout);
  r->Stderr = undate(r->Stderr);
  const std::pair<std::string, const std::string*> outputs[] = {{"stdout", &r->Stdout},
                                                                {"stderr", &r->Stderr}};
  for (const auto& [stream, got] : outputs) {
    if (a.want.contains(stream + ".lines")) {
      std::vector<std::string> gotLines = splitLines(*got);
      for (const std::string& line : splitLines(expand(a.want[stream + ".lines"]))) {
        EXPECT_NE(std::find(gotLines.begin(), gotLines.end(), line), gotLines.end())
            << stream << " lacks the line: " << line << "\n"
            << stream << ":\n"
            << *got;
      }
    } else if (!(stream == "stdout" ? a.ignoreStdout : a.ignoreStderr)) {
      EXPECT_EQ(*got, expand(a.want[stream])) << stream;
    }
  }
  for (const auto& [name, content] : a.want) {
    if (name.starts_with("stdout") || name.starts_with("stderr"))
      continue;
    EXPECT_TRUE(fs::exists(fs::path(work) / name)) << name;
    EXPECT_EQ(readAll(work + "/" + name), content) << name;
  }
  for (const auto& [name, content] : a.files) {
    if (name == "stdin" || a.want.contains(name))
      continue;
    EXPECT_EQ(readAll(work + "/" + name), content) << name << " must be left untouched";
  }
  for (const auto& [mode, name] : a.wantModes) {
    struct stat st;
    ASSERT_EQ(stat((work + "/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, std::stoul(mode, nullptr, 8)) << name;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp))
    left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << "temporary file left behind: " << left.front();

  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(base, ec)) {
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(base, ec);
}

class CliTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CliTest, Run) {
  const std::string path = std::string(QUENDEL_CLI_CASES) + "/" + GetParam() + ".txt";
  Archive a = parseArchive(readAll(path));
  ASSERT_TRUE(a.problems.empty()) << "malformed header line: " << a.problems.front();
#ifdef QUENDEL_CLI_SANITIZED
  if (a.unsanitized)
    GTEST_SKIP() << "not in the sanitizer build";
#endif
  if (a.unprivileged) {
    quendel::testing::RunUnprivileged([&] { runCase(a); });
  } else {
    runCase(a);
  }
}

INSTANTIATE_TEST_SUITE_P(QUENDEL_CLI_SUITE, CliTest, ::testing::ValuesIn(listCases()),
                         [](const auto& info) { return info.param; });

}  // namespace
