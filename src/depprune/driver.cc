// The driver's two modes, the build-tool invocations with their logging, the location of a
// target's files and the printed commands.
#include "depprune/driver.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include "base/ascii.h"
#include "depprune/temp_repo.h"
#include "edit/command.h"
#include "edit/edit.h"
#include "edit/targets.h"
#include "file/file.h"
#include "labels/labels.h"
#include "platform/flags.h"
#include "platform/fs.h"
#include "platform/logger.h"
#include "platform/process.h"
#include "reader/parse.h"
#include "run/signals.h"
#include "run/version.h"
#include "syntax/syntax.h"

namespace quendel::depprune {
namespace {

// The options of every query and build run, in this order.
const std::vector<std::string> kCommonOptions = {"--tool_tag=depprune", "--keep_going",
                                                 "--color=yes", "--curses=yes"};

constexpr std::string_view kNoTargets = "found no targets of kind (kt|java|android)_*";

// The separator is added once out holds text, so empty words at the front leave none: {"", "a"}
// gives "a".
std::string joinWords(const std::vector<std::string>& words, std::string_view sep) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty())
      out += sep;
    out += w;
  }
  return out;
}

// Tests plain ranges, so the locale plays no part. A space, a quote, "$" or a byte of 128 or more
// fails the test and makes ShellWord quote the whole word.
bool isShellSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

// Returns text in single quotes, each "'" written "'\''".
std::string singleQuoted(std::string_view text) {
  // Nothing can be escaped within single quotes, so a quote closes the string, stands escaped on
  // its own and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs the build tool with args: standard error is this process's, standard output captured.
Result<platform::ProcessResult> runTool(const Options& options,
                                        const std::vector<std::string>& args) {
  std::vector<std::string> argv = {options.BuildTool};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessOptions po;
  po.CaptureStderr = false;
  // A terminating signal ends the build tool with this process.
  po.Started = [](pid_t pid) { run::RegisterChild(pid); };
  po.Ended = [](pid_t pid) { run::UnregisterChild(pid); };
  return platform::RunProcess(argv, po);
}

// Logs the command line and runs it; returns its standard output and, when the run failed, the
// reason.
std::string runLogged(const Options& options, const std::vector<std::string>& args,
                      const LogFn& log, std::optional<std::string>* failure) {
  // The words are joined without quoting, so the logged line is for reading: a query with
  // parentheses would need quotes in a shell.
  log("running: " + options.BuildTool + " " + joinWords(args, " "));
  Result<platform::ProcessResult> r = runTool(options, args);
  // Without a process result there is no output to return. A run that ended in failure, below,
  // sets the failure too but still returns what it printed, so callers can use partial results.
  if (!r.ok()) {
    *failure = options.BuildTool + ": " + r.error().message;
    return "";
  }
  if (!r->Success())
    *failure = options.BuildTool + ": " + r->StatusText();
  return std::move(r->Stdout);
}

// Returns the value of an info key, trimmed; a failed run is logged and its output used.
std::string info(const Options& options, const std::string& key, const LogFn& log) {
  // Uses runTool directly, so a successful info run leaves no line in the log.
  Result<platform::ProcessResult> r = runTool(options, {"info", key});
  if (!r.ok()) {
    log("'" + options.BuildTool + " info " + key + "' failed: " + r.error().message);
    return "";
  }
  if (!r->Success())
    log("'" + options.BuildTool + " info " + key + "' failed: " + r->StatusText());
  // The value is used as the start of paths, where the line break after it would do harm.
  return std::string(TrimAsciiSpace(r->Stdout));
}

// With an error_code the check gives false on a failure, such as an unreadable directory, instead
// of throwing.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Returns the first of "<dir>/<pkg>/lib<name>.<suffix>" and "<dir>/<pkg>/<name>.<suffix>" that
// exists, or the second.
std::string outputFile(std::string_view dir, const TargetFile& t, std::string_view suffix) {
  // For dir "bin", package "a/b", rule "c" and suffix "jdeps" this tries bin/a/b/libc.jdeps, then
  // returns bin/a/b/c.jdeps without testing it.
  std::string prefix = std::string(dir) + "/" + t.Package + "/";
  std::string withLib = prefix + "lib" + t.Rule + "." + std::string(suffix);
  if (exists(withLib))
    return withLib;
  return prefix + t.Rule + "." + std::string(suffix);
}

// Returns the label an element of a deps list denotes, as text comparable with the labels of
// the jars: in another repository, a label of that repository is written with "@<repository>".
std::string comparableDep(std::string_view value, const TargetFile& t) {
  // Labels of the main repository and those that name a repository already are comparable as
  // written.
  if (t.Repository.empty() || value.starts_with("@"))
    return std::string(value);
  labels::Label l = labels::ParseRelative(value, t.Package);
  l.Repository = t.Repository;
  return l.Format();
}

// Returns the absolute label an element of a deps list denotes, for a query run at the root of
// the main workspace (where depprune runs and where its printed lines are pasted): a label
// relative to the rule's package, or absolute within the rule's repository, gets that package
// and repository. A text that names its repository is absolute already and stays as written.
std::string absoluteDep(std::string_view value, const TargetFile& t) {
  if (value.starts_with("@"))
    return std::string(value);
  labels::Label l = labels::ParseRelative(value, t.Package);
  l.Repository = t.Repository;
  return l.Format();
}

// Looks at comments on the element's own line, in either letter case: "# Runtime only" matches, a
// comment on the line above does not. PrintCommands then moves the dep instead of removing it.
bool hasRuntimeComment(const syntax::Expr* e) {
  for (const syntax::Comment& c : e->Comments.Suffix()) {
    if (ContainsLowered(c.Token, "runtime"))
      return true;
  }
  return false;
}

}  // namespace

// An empty word is quoted as well, since the shell would otherwise drop the argument.
std::string ShellWord(std::string_view word) {
  if (!word.empty() && std::all_of(word.begin(), word.end(), isShellSafe))
    return std::string(word);
  return singleQuoted(word);
}

// The edit command and its operands form one quoted argument: ":a" and "//p:t" give ruleedit 'move
// deps runtime_deps :a' //p:t.
std::string MoveToRuntimeCommand(std::string_view dep, std::string_view target) {
  return "ruleedit " + singleQuoted("move deps runtime_deps " + std::string(dep)) + " " +
         ShellWord(target) + "\n";
}

// The printed command queries the exports of dep when it is run and adds them to target's deps, so
// target keeps what it reached through dep. The outer quotes are double because "$(...)" is not
// expanded within single ones, and tr joins the labels, one a line, into a single line.
std::string AddExportsCommand(std::string_view buildTool, std::string_view dep,
                              std::string_view target) {
  // Inside "$(...)" the shell reads a command of its own, where single quotes quote again.
  return "ruleedit \"add deps $(" + ShellWord(buildTool) + " query " +
         singleQuoted("labels(exports, " + std::string(dep) + ")") + " | tr '\\n' ' ')\" " +
         ShellWord(target) + "\n";
}

std::string RemoveCommand(std::string_view dep, std::string_view target) {
  return "ruleedit " + singleQuoted("remove deps " + std::string(dep)) + " " + ShellWord(target) +
         "\n";
}

// Finds the build file, package and rule name behind a label. outputBase matters only for a label
// that names a repository: with output base /o, repository r and package a, the directory is
// /o/external/r/a.
TargetFile LocateTarget(std::string_view label, std::string_view outputBase) {
  labels::Label l = labels::Parse(label);
  if (l.Repository.empty()) {
    edit::TargetLocation loc = edit::InterpretLabelForWorkspaceLocation("", label);
    return {.BuildFile = loc.BuildFile,
            .Repository = loc.Repository,
            .Package = loc.Package,
            .Rule = loc.Rule};
  }
  // Another repository's files lie where the build tool fetched it, below its output base.
  std::string dir = std::string(outputBase) + "/external/" + l.Repository;
  if (!l.Package.empty())
    dir += "/" + l.Package;
  // Stays in place when no candidate is a regular file, so PrintCommands has a path to name when
  // reading it fails.
  std::string buildFile = dir + "/BUILD";
  for (std::string_view name : edit::kBuildFileCandidates) {
    std::string candidate = dir + "/" + std::string(name);
    if (platform::IsRegularFile(candidate)) {
      buildFile = candidate;
      break;
    }
  }
  return {
      .BuildFile = buildFile, .Repository = l.Repository, .Package = l.Package, .Rule = l.Target};
}

bool PrintCommands(std::ostream& out, const LogFn& log, std::string_view buildTool,
                   std::string_view label, const TargetFile& t,
                   const std::set<std::string>& unused) {
  auto contents = file::ReadFile(t.BuildFile);
  if (!contents.ok()) {
    log(contents.error().Message() + " when parsing " + t.BuildFile);
    return false;
  }
  reader::ParseResult tree = reader::Parse(t.BuildFile, contents->Data);
  if (!tree.ok()) {
    log(tree.error().Message() + " when parsing " + t.BuildFile);
    return false;
  }
  std::optional<syntax::Rule> rule = edit::FindRuleByName(tree->get(), t.Rule);
  if (!rule) {
    log(t.Rule + " not found in " + t.BuildFile);
    return false;
  }
  syntax::Expr* deps = rule->Attr("deps");
  if (deps == nullptr) {
    log("no deps attribute for " + t.Rule + " in " + t.BuildFile);
    return false;
  }
  bool printed = false;
  for (syntax::ListExpr* list : edit::allListsIncludingSelects(deps)) {
    for (syntax::Expr* e : list->List) {
      auto* s = syntax::As<syntax::StringExpr>(e);
      if (s == nullptr)
        continue;
      std::string dep = comparableDep(s->Value, t);
      bool isUnused = std::any_of(unused.begin(), unused.end(), [&](const std::string& u) {
        return labels::Equal(dep, u, t.Package);
      });
      if (!isUnused)
        continue;
      if (hasRuntimeComment(s)) {
        out << MoveToRuntimeCommand(s->Value, label);
      } else {
        // The query is read by the build tool at the workspace root, not in the rule's
        // package; the remove line is read by ruleedit in the rule's package.
        out << AddExportsCommand(buildTool, absoluteDep(s->Value, t), label);
        out << RemoveCommand(s->Value, label);
      }
      printed = true;
    }
  }
  return printed;
}

ExitCode RunAspectMode(const Options& options, const std::vector<std::string>& targetArgs,
                       run::Console& io, const LogFn& log) {
  const std::vector<std::string> targets =
      targetArgs.empty() ? std::vector<std::string>{"//..."} : targetArgs;

  std::vector<std::string> queryArgs = {options.Cquery ? "cquery" : "query"};
  queryArgs.insert(queryArgs.end(), kCommonOptions.begin(), kCommonOptions.end());
  queryArgs.push_back("kind('(kt|java|android)_*', " + joinWords(targets, " + ") + ")");
  std::optional<std::string> failure;
  std::string queryOut = runLogged(options, queryArgs, log, &failure);
  if (failure)
    log(*failure);
  if (queryOut.empty()) {
    io.Err.Write(std::string(kNoTargets) + "\n");
    return ExitCode::kUsage;
  }

  TempRepo repo;
  std::optional<std::string> tmpDir = platform::LookupEnv("TMPDIR");
  if (Status<> st = repo.Create(tmpDir.value_or("")); !st.ok()) {
    log(st.error().message);
    return ExitCode::kFatal;
  }

  std::vector<std::string> buildArgs = {"build"};
  buildArgs.insert(buildArgs.end(), kCommonOptions.begin(), kCommonOptions.end());
  buildArgs.push_back("--output_groups=+depprune_outputs");
  buildArgs.push_back("--inject_repository=depprune=" + repo.Path());
  buildArgs.push_back("--aspects=@depprune//:" + std::string(kAspectFile) + "%javac_params");
  buildArgs.insert(buildArgs.end(), options.ExtraBuildFlags.begin(), options.ExtraBuildFlags.end());
  buildArgs.insert(buildArgs.end(), targets.begin(), targets.end());
  // With --keep_going the tool builds what it can; what it built is examined below.
  std::optional<std::string> buildFailure;
  runLogged(options, buildArgs, log, &buildFailure);

  const std::string tovelBin = info(options, "tovel-bin", log);
  const std::string outputPath = info(options, "output_path", log);
  io.Err.Write("\n");

  std::optional<std::string> outputBase;
  bool anyPrinted = false;
  for (std::string_view label : SplitAsciiWords(queryOut)) {
    // cquery follows each label with its configuration in parentheses.
    if (options.Cquery && label.starts_with("("))
      continue;

    if (!labels::Parse(label).Repository.empty() && !outputBase)
      outputBase = info(options, "output_base", log);
    TargetFile t = LocateTarget(label, outputBase.value_or(""));
    std::string dir = tovelBin;
    if (!t.Repository.empty())
      dir += "/external/" + t.Repository;
    std::string params = outputFile(dir, t, "javac_params");
    std::string jdeps = outputFile(dir, t, "jdeps");
    DirectDeps direct = DirectDepParams(JarPaths::Prefixed(outputPath), {params}, log);
    std::set<std::string> unused = UnusedDeps(jdeps, direct, log);
    if (unused.empty())
      continue;
    if (PrintCommands(io.Out.Stream(), log, options.BuildTool, label, t, unused))
      anyPrinted = true;
  }
  if (!anyPrinted)
    io.Err.Write("No unused deps found.\n");
  return ExitCode::kSuccess;
}

ExitCode RunExtraActionMode(const Options& options, const LogFn& log) {
  Result<std::string> jar = GetJarPath(options.ExtraActionFile);
  if (!jar.ok()) {
    log(jar.error().message);
    return ExitCode::kFatal;
  }
  std::string jdeps = *jar;
  if (size_t at = jdeps.find(".jar"); at != std::string::npos)
    jdeps.replace(at, 4, ".jdeps");
  // The params file beside the jar holds its jar paths relative to the directory in which the
  // compiler ran, which is where extra actions run.
  DirectDeps direct = DirectDepParams(JarPaths::Written(), {*jar + "-2.params"}, log);
  std::set<std::string> unused = UnusedDeps(jdeps, direct, log);
  std::string text;
  for (const std::string& label : unused)
    text += label + "\n";
  if (Status<file::PathError> st = file::WriteFile(options.OutputFile, text); !st.ok()) {
    log(st.error().Message());
    return ExitCode::kFatal;
  }
  return ExitCode::kSuccess;
}

ExitCode Main(const std::vector<std::string>& args, run::Console& io) {
  Options opts;
  platform::FlagSet fs("depprune");
  fs.Bool("version", &opts.Version, "Print the version of depprune");
  fs.Bool("cquery", &opts.Cquery, "Use 'cquery' command instead of 'query'");
  fs.String("build_tool", &opts.BuildTool, "the build executable (like tovel)");
  fs.String("extra_action_file", &opts.ExtraActionFile,
            "When specified, just prints suspected unused deps.");
  fs.String("output_file", &opts.OutputFile, "used only with extra_action_file");
  std::string extraBuildFlags;
  fs.String("extra_build_flags", &extraBuildFlags,
            "Extra build flags to use when building the targets.");
  fs.Bool("disable_symlink_safety", &opts.DisableSymlinkSafety,
          "per default depprune will not write to symlinks pointing outside of the Tovel "
          "workspace. Setting this to true will disable this behavior");
  fs.Complete("build_tool", platform::Values::kCommand);
  fs.Complete("extra_action_file", platform::Values::kFile);
  fs.Complete("output_file", platform::Values::kFile);

  const std::string usage =
      "usage: depprune TARGET...\n\n"
      "For Java rules in TARGETs, prints commands to delete deps unused at compile time.\n"
      "Note these may be used at run time; see documentation for more information.\n\n" +
      fs.Defaults();
  if (Status<platform::FlagError> st = fs.Parse(args); !st.ok()) {
    if (st.error().Table) {
      io.Out.Write(fs.Table());
      return ExitCode::kSuccess;
    }
    if (!st.error().Help)
      io.Err.Write(st.error().Message() + "\n");
    io.Err.Write(usage);
    return ExitCode::kUsage;
  }
  if (opts.Version) {
    io.Out.Write(run::VersionText("depprune"));
    return ExitCode::kSuccess;
  }
  opts.ExtraBuildFlags = platform::SplitList(extraBuildFlags);
  // Log lines go through the same checked standard error as every other message.
  const LogFn log = [&io](std::string_view m) {
    io.Err.Write(platform::Logger::FormatLine(std::time(nullptr), m));
  };
  if (!opts.ExtraActionFile.empty())
    return RunExtraActionMode(opts, log);
  ExitCode code = RunAspectMode(opts, fs.Args(), io, log);
  if (code == ExitCode::kUsage)
    io.Err.Write(usage);
  return code;
}

}  // namespace quendel::depprune
