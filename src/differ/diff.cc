// The choice of the diff program and its start through posix_spawn.
#include "differ/diff.h"

#include "base/ascii.h"
#include "differ/isatty.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace quendel::differ {

namespace {

// A diff program reads an argument that begins with "-" as an option. Such a name is relative
// (an absolute one begins with "/"), so "./" in front names the same file.
std::string fileArgument(const std::string& name) {
  return name.starts_with("-") ? "./" + name : name;
}

}  // namespace

FindEnvironment ProcessEnvironment() {
  return {.Getenv = [](const char* name) { return platform::LookupEnv(name); },
          .StdoutIsTerminal = StdoutIsTerminal()};
}

std::pair<Differ, bool> Find(const FindEnvironment& env) {
  Differ d;
  bool usedEnv = false;
  if (std::optional<std::string> cmd = env.Getenv("TIDYFMT_DIFF"); cmd && !cmd->empty()) {
    d.Cmd = *cmd;
    usedEnv = true;
  }
  bool multiDecided = false;
  if (std::optional<std::string> m = env.Getenv("TIDYFMT_MULTIDIFF");
      m && (*m == "0" || *m == "1")) {
    d.MultiDiff = *m == "1";
    multiDecided = true;
    usedEnv = true;
  }
  std::optional<std::string> display = env.Getenv("DISPLAY");
  bool graphical = env.StdoutIsTerminal && display && !display->empty();
  if (d.Cmd.empty()) {
    if (!multiDecided) {
      d.MultiDiff = graphical;
      if (graphical)
        usedEnv = true;
    }
    d.Cmd = d.MultiDiff ? "tkdiff" : "diff --unified";
  } else if (!multiDecided) {
    d.MultiDiff = ContainsLowered(d.Cmd, "tkdiff") && graphical;
  }
  return {std::move(d), usedEnv};
}

std::pair<Differ, bool> Find() {
  return Find(ProcessEnvironment());
}

Status<> Differ::Show(const std::string& oldName, const std::string& newName) {
  if (MultiDiff) {
    Args.insert(Args.end(), {":", fileArgument(oldName), fileArgument(newName)});
    return {};
  }
  return run(Cmd, {fileArgument(oldName), fileArgument(newName)});
}

Status<> Differ::run(const std::string& cmd, const std::vector<std::string>& files) const {
  if (Cmd == ":")
    return {};
  std::vector<std::string> argv;
  if (cmd == "FC") {
    argv = {"FC", "/T"};
  } else {
    // The shell gets the command text alone; the files follow as "$1", "$2", ... so that no file
    // name is ever read as shell syntax.
    argv = {"/usr/bin/env", "bash", "-c", cmd + " \"$@\"", "--"};
  }
  argv.insert(argv.end(), files.begin(), files.end());
  platform::ProcessOptions options;
  options.CaptureStdout = false;
  options.CaptureStderr = false;
  Result<platform::ProcessResult> r = platform::RunProcess(argv, options);
  if (!r.ok())
    return Error{"tidyfmt: " + cmd + ": " + r.error().message};
  if (!r->Success())
    return Error{r->StatusText()};
  return {};
}

}  // namespace quendel::differ
