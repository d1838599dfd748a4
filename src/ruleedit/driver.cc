// The editing driver: commands and targets become the work map (edit/command_internal.h), keys
// that name one file on disk become one job, a pool of workers (run/pool.h) edits the files, and
// the calling thread alone collects the results in the order they arrive, writes the edited
// files in batches, prints messages and writes the records (edit/output.h). Formatting is
// format::Format run twice with a parse in between, or an external formatter program fed on its
// standard input.
#include "ruleedit/driver.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "edit/targets.h"
#include "file/file.h"
#include "format/format.h"
#include "labels/labels.h"
#include "platform/channel.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "reader/parse.h"
#include "run/pool.h"
#include "run/signals.h"
#include "run/split_cache.h"
#include "syntax/syntax.h"
#include "wspace/wspace.h"

namespace quendel::ruleedit {
namespace {

using edit::Command;
using edit::commandsForFile;
using edit::commandsForTarget;
using edit::Options;
using edit::Record;
using syntax::As;
using syntax::CallExpr;
using syntax::Expr;
using syntax::File;

constexpr std::string_view kNotFound = "file not found or not readable";

// Limits how many workers do processor work (parsing, editing, formatting) at once, for -P.
class ProcessorLimit {
 public:
  explicit ProcessorLimit(int limit) : free_(limit) {}
  void Acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    ++free_;
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int free_;
};

// What the workers of one run share: the processor limit (null without -P), the lock that keeps
// each write of a whole file to the out writer in one piece, the workspace splits of the files,
// and where each target of the run lies (filled before the workers start, then only read). The
// workers of a run leave the writing of edited files to the thread that collects their results,
// which writes them in batches that share their flushes to disk.
struct Shared {
  std::mutex outMu;
  ProcessorLimit* limit = nullptr;
  run::SplitCache splits;
  std::unordered_map<std::string, edit::TargetLocation> locations;
};

// A batch of edited files is written when it holds this many files or bytes.
constexpr size_t kWriteBatchFiles = 256;
constexpr size_t kWriteBatchBytes = size_t{32} << 20;

// The shared state of the run a worker thread is serving, set around each job. rewrite called
// outside a run (a single file) has none: no limit, and nothing else writes to the out writer.
thread_local Shared* tShared = nullptr;

// Where a target lies, as the run found it before its workers started.
edit::TargetLocation locationOf(const Options& options, const std::string& target) {
  if (tShared != nullptr) {
    if (auto it = tShared->locations.find(target); it != tShared->locations.end())
      return it->second;
  }
  return edit::InterpretLabelForWorkspaceLocation(options.RootDir, target);
}

// The workspace split of a build file, each directory looked at once per run.
wspace::FilePath splitOf(const std::string& name) {
  if (tShared != nullptr && name.starts_with('/'))
    return tShared->splits.Split(platform::CleanPath(name));
  return wspace::SplitFilePath(name);
}

// Holds one of the run's processor slots for as long as it lives.
class ProcessorSlot {
 public:
  ProcessorSlot() : limit_(tShared != nullptr ? tShared->limit : nullptr) {
    if (limit_ != nullptr)
      limit_->Acquire();
  }
  ~ProcessorSlot() {
    if (limit_ != nullptr)
      limit_->Release();
  }
  ProcessorSlot(const ProcessorSlot&) = delete;
  ProcessorSlot& operator=(const ProcessorSlot&) = delete;

 private:
  ProcessorLimit* limit_;
};

std::ostream& outWriter(const Options& options) {
  return options.OutWriter != nullptr ? *options.OutWriter : std::cout;
}
std::ostream& errWriter(const Options& options) {
  return options.ErrWriter != nullptr ? *options.ErrWriter : std::cerr;
}

// Writes a whole file's text to the out writer in one piece, whatever other workers do.
void writeOut(const Options& options, std::string_view text) {
  std::ostream& out = outWriter(options);
  if (tShared != nullptr) {
    std::lock_guard<std::mutex> lock(tShared->outMu);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Returns the path with every symbolic link resolved, or nothing when it does not exist.
std::optional<std::string> realPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr)
    return std::nullopt;
  return std::string(buf);
}

// A file is written through a symbolic link only when the link's target lies inside the
// workspace that holds the link: a link into another tree is not the workspace's to rewrite.
// Files outside any workspace, and files that are not links, are written as they are. root is
// the workspace root of the file's directory ("" for none).
std::optional<Error> symlinkSafety(const std::string& name, const std::string& root) {
  std::optional<std::string> target = realPath(name);
  if (!target || root.empty())
    return std::nullopt;
  std::optional<std::string> realRoot = realPath(root);
  if (!realRoot || *realRoot == "/" || *target == *realRoot || target->starts_with(*realRoot + "/"))
    return std::nullopt;
  return Error{"not writing through a symbolic link that points outside the workspace: " + *target};
}

// Reads standard input (or options.InReader) whole.
Result<std::string> readInput(const Options& options) {
  std::istream& in = options.InReader != nullptr ? *options.InReader : std::cin;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return Error{"read -: input/output error"};
  return data;
}

// Whether statement is a top-level call of name with exactly args arguments.
bool isCallOf(const Expr* statement, std::string_view name, size_t args) {
  const CallExpr* call = As<CallExpr>(statement);
  if (call == nullptr || call->List.size() != args)
    return false;
  const syntax::Ident* id = As<syntax::Ident>(call->X);
  return id != nullptr && id->Name == name;
}

// Runs the external formatter program on text: its standard error, when it wrote any, is the
// failure; else a failed run; else its standard output is the formatted file.
Result<std::string> runTidyfmt(const std::string& program, std::string text) {
  platform::ProcessOptions how;
  how.Stdin = std::move(text);
  Result<platform::ProcessResult> run = platform::RunProcess({program, "--type=build"}, how);
  if (!run.ok())
    return Error{"fork/exec " + program + ": " + run.error().message};
  if (!run->Stderr.empty())
    return Error{run->Stderr};
  if (!run->Success())
    return Error{run->StatusText()};
  return std::move(run->Stdout);
}

// Reports a command-reading error the way its kind is meant to be shown.
void reportCommandError(const Options& options, const edit::CommandError& err) {
  switch (err.Kind) {
    case edit::CommandErrorKind::ArgumentCount:
    case edit::CommandErrorKind::CommandFileOpen:
      errWriter(options) << err.Message() << "\n";
      return;
    case edit::CommandErrorKind::EmptyCommandList:
    case edit::CommandErrorKind::CommandFileRead:
      errWriter(options) << "error: " << err.Message() << "\n";
      return;
  }
}

// One job per file on disk. Keys are grouped by the real path of the file that serves them, so
// that two spellings of one path, or a link and its target, are edited by one worker in one
// pass; their targets keep the key order. Keys whose file does not exist stay jobs of their own
// and are reported as not found.
std::vector<commandsForFile> jobsOf(const edit::WorkMap& work) {
  std::vector<commandsForFile> jobs;
  std::map<std::string, size_t> byRealPath;
  for (const auto& [key, targets] : work) {
    std::optional<std::string> real;
    if (key != "-" && !key.empty())
      real = realPath(ServeKey(key));
    if (real) {
      auto [it, added] = byRealPath.try_emplace(*real, jobs.size());
      if (!added) {
        std::vector<commandsForTarget>& into = jobs[it->second].commands;
        into.insert(into.end(), targets.begin(), targets.end());
        continue;
      }
    }
    jobs.push_back({.file = key, .commands = targets});
  }
  return jobs;
}

}  // namespace

// A key names the file to edit. Recursive discovery lists every build file it finds, so a
// directory holding both BUILD and BUILD.tovel yields two keys, and each must edit its own file:
// a key that names an existing regular file is therefore that file. Only a key whose file does
// not exist falls back to the build-file names of its directory, in order of preference; keys
// from target resolution already name the preferred file of a package.
std::string ServeKey(const std::string& key) {
  if (key.empty() || key == "-" || platform::IsRegularFile(key))
    return key;
  for (std::string_view candidate : edit::kBuildFileCandidates) {
    if (key.size() > candidate.size() && key.ends_with(candidate) &&
        key[key.size() - candidate.size() - 1] == '/') {
      std::string dir = key.substr(0, key.size() - candidate.size());
      for (std::string_view name : edit::kBuildFileCandidates) {
        std::string path = dir + std::string(name);
        if (platform::IsRegularFile(path))
          return path;
      }
      return key;
    }
  }
  return key;
}

edit::VarMap getGlobalVariables(std::span<Expr* const> statements) {
  edit::VarMap vars;
  for (Expr* statement : statements) {
    syntax::AssignExpr* assign = As<syntax::AssignExpr>(statement);
    if (assign == nullptr)
      continue;
    if (const syntax::Ident* id = assign->LHSIdent())
      vars[std::string(id->Name)] = assign;
  }
  return vars;
}

Result<File*> executeCommandsInFile(const Options& options, File* file, std::string_view target,
                                    std::span<const Command> commands, std::vector<Record>& records,
                                    const edit::VarMap& vars, std::span<syntax::Rule> rules,
                                    std::string_view pkg, std::vector<Error>& errs) {
  File* current = file;
  bool replaced = false;
  for (const Command& command : commands) {
    const edit::CommandInfo* info = edit::FindCommand(command.front());
    if (info == nullptr)
      return Error{"unknown command " + command.front()};
    std::span<const std::string> args(command.begin() + 1, command.end());
    auto visit = [&](syntax::Rule* rule) -> std::optional<Error> {
      Record record;
      edit::CmdEnvironment env{.File = current,
                               .Rule = rule,
                               .Vars = &vars,
                               .Pkg = pkg,
                               .Args = args,
                               .output = &record};
      Result<File*> got = info->Fn(options, env);
      if (record.fields_size() > 0)
        records.push_back(std::move(record));
      if (!got.ok()) {
        Error err = edit::commandError(std::span<const Command>(&command, 1), target, got.error());
        if (!options.KeepGoing)
          return err;
        errs.push_back(std::move(err));
      } else if (got.value() != nullptr) {
        current = got.value();
        replaced = true;
      }
      return std::nullopt;
    };
    if (info->PerRule) {
      for (syntax::Rule& rule : rules) {
        if (std::optional<Error> err = visit(&rule))
          return *std::move(err);
      }
    } else if (std::optional<Error> err = visit(nullptr)) {
      return *std::move(err);
    }
  }
  return replaced ? current : nullptr;
}

Result<std::string> cleanAndTidify(const Options& options, File* file) {
  syntax::Arena& arena = *file->arena;
  File* clean = arena.New<File>();
  clean->Path = file->Path;
  clean->Type = file->Type;
  clean->Comments = file->Comments;
  clean->arena = file->arena;
  for (Expr* statement : file->Stmt) {
    // A package declaration created on demand disappears again when nothing was set on it; in a
    // module file, so does a use_repo call that has lost all its repositories.
    if (isCallOf(statement, "package", 0))
      continue;
    if (file->Type == syntax::FileTypeModule && isCallOf(statement, "use_repo", 1))
      continue;
    clean->Stmt.push_back(arena, statement);
  }
  if (!options.Tidyfmt.empty())
    return runTidyfmt(options.Tidyfmt, format::Format(clean));
  std::string once = format::Format(clean);
  // The second pass makes the text stable: some rewrites only see their input in its printed
  // form. It reads the text as the type the file was edited as (standard input is edited as a
  // build file), not as the type its name suggests.
  reader::ParseResult again = reader::ParseAs(clean->Type, clean->Path, once);
  if (!again.ok())
    return Error{again.error().Error()};
  return format::Format(again.value().get());
}

rewriteResult rewrite(const Options& options, const commandsForFile& job) {
  rewriteResult result;
  result.file = job.file;
  if (job.file.empty()) {
    result.errs.push_back(Error{std::string(kNotFound)});
    return result;
  }
  std::string name = job.file;
  std::string data;
  if (job.file == "-") {
    Result<std::string> in = readInput(options);
    if (!in.ok()) {
      result.errs.push_back(in.error());
      return result;
    }
    data = std::move(in.value());
  } else {
    name = ServeKey(job.file);
    Result<file::Contents, file::PathError> read = file::ReadFile(name);
    if (!read.ok()) {
      result.errs.push_back(Error{std::string(kNotFound)});
      return result;
    }
    data = std::move(read->Data);
  }
  result.file = name;

  std::optional<std::string> text;
  std::string root;  // the file's workspace root
  {
    ProcessorSlot slot;
    reader::ParseResult parsed = reader::Parse(name, data);
    if (!parsed.ok()) {
      result.errs.push_back(Error{parsed.error().Error()});
      return result;
    }
    syntax::Tree tree = std::move(parsed.value());
    File* f = tree.get();
    if (f->Type == syntax::FileTypeDefault)
      f->Type = syntax::FileTypeBuild;
    wspace::FilePath where = splitOf(name);
    root = where.WorkspaceRoot;
    f->WorkspaceRoot = f->arena->Str(where.WorkspaceRoot);
    f->Pkg = f->arena->Str(where.Pkg);
    f->Label = f->arena->Str(where.Label);
    edit::VarMap vars;
    if (options.EditVariables)
      vars = getGlobalVariables(f->Stmt);

    bool touched = false;
    for (const commandsForTarget& ct : job.commands) {
      edit::TargetLocation loc = locationOf(options, ct.target);
      std::string pkg = loc.Package;
      if (labels::Parse(ct.target).Package == "-")
        pkg = "-";
      if (pkg.ends_with("..."))
        pkg = std::string(f->Pkg);
      Result<std::vector<syntax::Rule>> expanded = edit::expandTargets(f, loc.Rule);
      if (!expanded.ok()) {
        result.errs.push_back(edit::commandError(*ct.commands, ct.target, expanded.error()));
        if (!options.KeepGoing)
          return result;
        continue;
      }
      std::vector<syntax::Rule> rules =
          edit::filterRules(options.FilterRuleTypes, std::move(expanded.value()));
      std::vector<Error> errs;
      Result<File*> got = executeCommandsInFile(options, f, ct.target, *ct.commands, result.records,
                                                vars, rules, pkg, errs);
      result.errs.insert(result.errs.end(), errs.begin(), errs.end());
      if (!got.ok()) {
        result.errs = {got.error()};
        return result;
      }
      if (got.value() != nullptr) {
        f = got.value();
        touched = true;
      }
    }
    if (!touched)
      return result;
    Result<std::string> tidy = cleanAndTidify(options, f);
    if (!tidy.ok()) {
      result.errs.push_back(Error{"running tidyfmt: " + tidy.error().message});
      return result;
    }
    text = std::move(tidy.value());
  }

  if (options.Stdout || job.file == "-") {
    writeOut(options, *text);
    result.modified = *text != data;
    return result;
  }
  if (*text == data)
    return result;
  if (!options.DisableSymlinkSafety) {
    if (std::optional<Error> refused = symlinkSafety(name, root)) {
      result.errs = {*refused};
      return result;
    }
  }
  if (tShared != nullptr) {
    result.toWrite = std::move(text);
    return result;
  }
  // Crash-safe: the new text goes to a temporary file beside the original and replaces it by
  // rename, keeping the permission bits; a symbolic link is followed and stays a link. A
  // terminating signal waits for the write to end, so that no temporary file is left behind.
  Status<file::PathError> st;
  {
    run::SignalDeferral hold;
    st = file::WriteFileMode(name, *text, 0666);
  }
  if (!st.ok()) {
    result.errs = {Error{st.error().Message()}};
    return result;
  }
  result.modified = true;
  return result;
}

ExitCode Ruleedit(const Options& options, std::span<const std::string> arguments) {
  edit::WorkMap work;
  std::optional<Error> resolveError;
  edit::TargetResolver resolve = [&](std::string_view target) -> std::vector<std::string> {
    Result<std::vector<std::string>> keys =
        edit::targetExpressionToBuildFiles(options.RootDir, target, options.RespectTovelignore);
    if (!keys.ok()) {
      if (!resolveError)
        resolveError = keys.error();
      return {};
    }
    return std::move(keys.value());
  };
  Status<edit::CommandError> read;
  if (!options.CommandsFiles.empty()) {
    read = edit::appendCommandsFromFiles(options, work, arguments, resolve);
  } else if (arguments.empty()) {
    return ExitCode::kSuccess;
  } else {
    read = edit::appendCommands(work, arguments, resolve);
  }
  if (!read.ok()) {
    reportCommandError(options, read.error());
    return ExitCode::kSetup;
  }
  if (resolveError) {
    errWriter(options) << resolveError->message << "\n";
    return ExitCode::kSetup;
  }
  if (options.NumIO < 1) {
    errWriter(options) << "NumIO must be at least 1; got " << options.NumIO
                       << " (are you using `NewOpts`?)\n";
    return ExitCode::kSetup;
  }

  std::vector<commandsForFile> jobs = jobsOf(work);
  run::InstallSignalCleanup();
  ProcessorLimit limit(options.Parallelism);
  Shared shared;
  if (options.Parallelism > 0)
    shared.limit = &limit;
  for (const commandsForFile& job : jobs) {
    for (const commandsForTarget& ct : job.commands) {
      if (!shared.locations.contains(ct.target)) {
        shared.locations.emplace(
            ct.target, edit::InterpretLabelForWorkspaceLocation(options.RootDir, ct.target));
      }
    }
  }
  platform::Channel<rewriteResult> results(jobs.size());
  std::vector<std::unique_ptr<run::Task>> tasks;
  tasks.reserve(jobs.size());
  bool anyErrors = false;
  bool anyModified = false;
  std::vector<Record> records;
  {
    // NumIO bounds how many files are edited at once. Editing a file is processor work (reading it
    // is a small part), so more threads than processors, or than files, would only wait and hold
    // trees in memory.
    size_t workers = std::min({static_cast<size_t>(options.NumIO), std::max<size_t>(jobs.size(), 1),
                               run::HardwareThreads(static_cast<size_t>(options.NumIO))});
    run::WorkerPool pool(workers);
    for (const commandsForFile& job : jobs) {
      tasks.push_back(std::make_unique<run::Task>([&options, &job, &shared, &results] {
        tShared = &shared;
        results.Send(rewrite(options, job));
        tShared = nullptr;
      }));
      pool.Submit(tasks.back().get());
    }
    std::ostream& err = errWriter(options);
    // Edited files wait here to be written a batch at a time; a batch is reported once written.
    std::vector<rewriteResult> waiting;
    size_t waitingBytes = 0;
    auto report = [&](rewriteResult& r) {
      for (const Error& e : r.errs)
        err << r.file << ": " << e.message << "\n";
      if (r.modified && !options.Quiet)
        err << "fixed " << r.file << "\n";
      anyErrors = anyErrors || !r.errs.empty();
      anyModified = anyModified || r.modified;
    };
    auto writeWaiting = [&] {
      std::vector<file::WriteRequest> batch;
      batch.reserve(waiting.size());
      for (const rewriteResult& r : waiting)
        batch.push_back({.Name = r.file, .Data = *r.toWrite, .Mode = 0666});
      // The batch keeps a temporary file beside each target until its rename: a terminating
      // signal waits for the batch to end, so that none is left behind.
      std::vector<Status<file::PathError>> written;
      {
        run::SignalDeferral hold;
        written = file::WriteFiles(batch);
      }
      for (size_t k = 0; k < waiting.size(); ++k) {
        if (written[k].ok())
          waiting[k].modified = true;
        else
          waiting[k].errs = {Error{written[k].error().Message()}};
        report(waiting[k]);
      }
      waiting.clear();
      waitingBytes = 0;
    };
    for (size_t i = 0; i < jobs.size(); ++i) {
      std::optional<rewriteResult> r = results.Receive();
      if (!r)
        break;
      std::move(r->records.begin(), r->records.end(), std::back_inserter(records));
      r->records.clear();
      if (!r->toWrite) {
        report(*r);
        continue;
      }
      waitingBytes += r->toWrite->size();
      waiting.push_back(std::move(*r));
      if (waiting.size() >= kWriteBatchFiles || waitingBytes >= kWriteBatchBytes)
        writeWaiting();
    }
    writeWaiting();
  }

  edit::RecordEncoding encoding = options.IsPrintingProto  ? edit::RecordEncoding::Proto
                                  : options.IsPrintingJSON ? edit::RecordEncoding::JSON
                                                           : edit::RecordEncoding::Text;
  if (Status<> st = edit::WriteRecords(outWriter(options), records, encoding); !st.ok()) {
    errWriter(options) << st.error().message << "\n";
    return ExitCode::kSetup;
  }
  if (anyErrors)
    return ExitCode::kFailed;
  if (anyModified || options.Stdout)
    return ExitCode::kSuccess;
  for (const auto& [key, targets] : work) {
    for (const commandsForTarget& ct : targets) {
      for (const Command& command : *ct.commands) {
        const edit::CommandInfo* info = edit::FindCommand(command.front());
        if (info != nullptr && !info->ReadOnly)
          return ExitCode::kUnchanged;
      }
    }
  }
  return ExitCode::kSuccess;
}

}  // namespace quendel::ruleedit
