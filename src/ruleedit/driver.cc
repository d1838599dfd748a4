// The editing driver: commands and targets become the work map (edit/command.h), keys
// that name one file on disk become one job, a pool of workers (run/pool.h) edits the files, and
// the calling thread alone collects the results in the order they arrive, writes the edited
// files in batches, prints messages and writes the records (edit/output.h). Formatting is
// format::Format run twice with a parse in between, or an external formatter program fed on its
// standard input.
#include "ruleedit/driver.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "edit/command.h"
#include "edit/targets.h"
#include "file/file.h"
#include "format/format.h"
#include "labels/labels.h"
#include "platform/channel.h"
#include "platform/flags.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "reader/parse.h"
#include "rewrite/rewrite.h"
#include "run/batch_writer.h"
#include "run/cpus.h"
#include "run/pool.h"
#include "run/progress.h"
#include "run/signals.h"
#include "run/split_cache.h"
#include "run/version.h"
#include "syntax/syntax.h"
#include "tables/jsonparser.h"
#include "wspace/wspace.h"

namespace quendel::ruleedit {
namespace {

using edit::Command;
using edit::commandsForFile;
using edit::commandsForTarget;
using edit::Record;
using syntax::As;
using syntax::CallExpr;
using syntax::Expr;
using syntax::File;

constexpr std::string_view kNotFound = "file not found or not readable";

// What the workers of one run share: the processor limit (null without -P), the outputs, the
// workspace splits of the files, and where each target of the run lies (filled before the
// workers start, then only read). The workers of a run leave the writing of edited files to the
// thread that collects their results, which writes them in batches that share their flushes to
// disk.
struct Shared {
  run::ProcessorLimit* limit = nullptr;
  run::Console* io = nullptr;
  run::SplitCache splits;
  std::unordered_map<std::string, edit::TargetLocation> locations;
  // Set when records are written as files complete: the workers encode them.
  std::optional<edit::RecordEncoding> encodeRecords;
};

// Where a target lies, as the run found it before its workers started.
edit::TargetLocation locationOf(const edit::Options& options, const Shared* shared,
                                const std::string& target) {
  if (shared != nullptr) {
    if (auto it = shared->locations.find(target); it != shared->locations.end())
      return it->second;
  }
  return edit::InterpretLabelForWorkspaceLocation(options.RootDir, target);
}

// The workspace split of a build file, each directory looked at once per run.
wspace::FilePath splitOf(Shared* shared, const std::string& name) {
  if (shared != nullptr && name.starts_with('/'))
    return shared->splits.Split(platform::CleanPath(name));
  return wspace::SplitFilePath(name);
}

// Holds one of the run's processor slots for as long as it lives.
class ProcessorSlot {
 public:
  explicit ProcessorSlot(const Shared* shared)
      : limit_(shared != nullptr ? shared->limit : nullptr) {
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
  run::ProcessorLimit* limit_;
};

// Writes a whole file's text to standard output in one piece, whatever other workers do.
// Returns false when standard output failed.
bool writeOut(const edit::Options& options, Shared* shared, std::string_view text) {
  if (shared != nullptr) {
    shared->io->Out.Write(text);
    return !shared->io->Out.Flush();
  }
  std::ostream& out = options.OutWriter != nullptr ? *options.OutWriter : std::cout;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

// Reads standard input (or options.InReader) whole.
Result<std::string> readInput(const edit::Options& options) {
  std::istream& in = options.InReader != nullptr ? *options.InReader : std::cin;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return Error{"read -: input/output error"};
  return data;
}

// Whether statement is a top-level call of name with exactly args arguments.
bool isCallOf(const Expr* statement, std::string_view name, size_t args) {
  return syntax::IsCallOf(statement, name) && As<CallExpr>(statement)->List.size() == args;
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

// Returns a failed write as the file's error, which is printed after the file's name: a file
// changed since it was read says only that.
Error writeError(const file::PathError& err) {
  if (err.IsChanged())
    return Error{err.Code.message()};
  return Error{err.Message()};
}

// Reports a command-reading error the way its kind is meant to be shown.
void reportCommandError(run::Console& io, const edit::CommandError& err) {
  switch (err.Kind) {
    case edit::CommandErrorKind::ArgumentCount:
    case edit::CommandErrorKind::CommandFileOpen:
      io.Err.Write(err.Message() + "\n");
      return;
    case edit::CommandErrorKind::EmptyCommandList:
    case edit::CommandErrorKind::CommandFileRead:
      io.Err.Write("error: " + err.Message() + "\n");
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
      real = platform::RealPath(ServeKey(key));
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

// Edits one build file; within a run (shared set) the edited text is handed back to be written.
rewriteResult rewriteIn(const edit::Options& options, const commandsForFile& job, Shared* shared);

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

Result<File*> executeCommandsInFile(const edit::Options& options, File* file,
                                    std::string_view target, std::span<const Command> commands,
                                    std::vector<Record>& records, const edit::VarMap& vars,
                                    std::span<syntax::Rule> rules, std::string_view pkg,
                                    std::vector<Error>& errs) {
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

Result<std::string> cleanAndTidify(const edit::Options& options, File* file) {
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
    return Error{again.error().Message()};
  return format::Format(again.value().get());
}

rewriteResult rewrite(const edit::Options& options, const commandsForFile& job) {
  return rewriteIn(options, job, nullptr);
}

namespace {

rewriteResult rewriteIn(const edit::Options& options, const commandsForFile& job, Shared* shared) {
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
    // Only a regular file (or a link to one) is read: a named pipe would wait for a writer and a
    // device like /dev/zero never ends.
    if (!platform::IsRegularFile(name)) {
      result.errs.push_back(Error{std::string(kNotFound)});
      return result;
    }
    Result<file::Contents, file::PathError> read = file::ReadFile(name);
    if (!read.ok()) {
      result.errs.push_back(Error{std::string(kNotFound)});
      return result;
    }
    data = std::move(read->Data);
    result.readAs = read->Info;
  }
  result.file = name;

  std::optional<std::string> text;
  {
    ProcessorSlot slot(shared);
    reader::ParseResult parsed = reader::Parse(name, data);
    if (!parsed.ok()) {
      result.errs.push_back(Error{parsed.error().Message()});
      return result;
    }
    syntax::Tree tree = std::move(parsed.value());
    File* f = tree.get();
    if (f->Type == syntax::FileTypeDefault)
      f->Type = syntax::FileTypeBuild;
    wspace::FilePath where = splitOf(shared, name);
    f->WorkspaceRoot = f->arena->Str(where.WorkspaceRoot);
    f->Pkg = f->arena->Str(where.Pkg);
    f->Label = f->arena->Str(where.Label);
    edit::VarMap vars;
    if (options.EditVariables)
      vars = getGlobalVariables(f->Stmt);

    bool touched = false;
    for (const commandsForTarget& ct : job.commands) {
      edit::TargetLocation loc = locationOf(options, shared, ct.target);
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
    // A text that is to replace a file is read back first (an external formatter's too): what
    // cannot be read is not written.
    if (!options.Stdout && job.file != "-" && *text != data) {
      if (std::optional<reader::ParseError> e = format::ReadBackError(f->Type, name, *text)) {
        result.errs.push_back(Error{format::NotReadBackReason(*e)});
        return result;
      }
    }
  }

  if (options.Stdout || job.file == "-") {
    // A file that did not reach standard output was not printed.
    result.modified = writeOut(options, shared, *text) && *text != data;
    return result;
  }
  if (*text == data)
    return result;
  if (shared != nullptr) {
    result.toWrite = std::move(text);
    return result;
  }
  if (!options.DisableSymlinkSafety) {
    Result<std::string> wd = platform::Getwd();
    if (std::optional<Error> refused = run::CheckSymlinkSafety(name, wd.ok() ? *wd : "")) {
      result.errs = {*refused};
      return result;
    }
  }
  // Crash-safe: the new text goes to a temporary file beside the original and replaces it by
  // rename, keeping the permission bits; a symbolic link is followed and stays a link. A
  // terminating signal waits for the write to end, so that no temporary file is left behind.
  Status<file::PathError> st;
  {
    run::SignalDeferral hold;
    st = std::move(
        file::WriteFiles({{.Name = name, .Data = *text, .Mode = 0666, .ReadAs = result.readAs}})
            .front());
  }
  if (!st.ok()) {
    result.errs = {writeError(st.error())};
    return result;
  }
  result.modified = true;
  return result;
}

}  // namespace

ExitCode Ruleedit(const edit::Options& given, std::span<const std::string> arguments,
                  run::Console& io) {
  // The edit library writes its messages and records through the options' streams, which go
  // through the run's checked outputs.
  edit::Options options = given;
  options.OutWriter = &io.Out.Stream();
  options.ErrWriter = &io.Err.Stream();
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
  // Whether an editing command was given, even one whose targets found no build file.
  bool editing = false;
  if (!options.CommandsFiles.empty()) {
    read = edit::appendCommandsFromFiles(options, work, arguments, resolve, &editing);
  } else if (arguments.empty()) {
    return ExitCode::kSuccess;
  } else {
    read = edit::appendCommands(work, arguments, resolve, &editing);
  }
  if (!read.ok()) {
    reportCommandError(io, read.error());
    return ExitCode::kSetup;
  }
  if (resolveError) {
    io.Err.Write(resolveError->message + "\n");
    return ExitCode::kSetup;
  }
  if (options.NumIO < 1) {
    io.Err.Write("NumIO must be at least 1; got " + std::to_string(options.NumIO) +
                 " (are you using `NewOpts`?)\n");
    return ExitCode::kSetup;
  }

  std::vector<commandsForFile> jobs = jobsOf(work);
  run::ProcessorLimit limit(options.Parallelism);
  Shared shared;
  shared.io = &io;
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
  bool anyErrors = false;
  bool anyModified = false;
  edit::RecordEncoding encoding = options.IsPrintingProto  ? edit::RecordEncoding::Proto
                                  : options.IsPrintingJSON ? edit::RecordEncoding::JSON
                                                           : edit::RecordEncoding::Text;
  edit::RecordWriter recordWriter(io.Out.Stream(), encoding);
  // Records are written as their files complete, so that the run holds only the records of the
  // files in flight. Where edited files go to standard output too, they come first and the
  // records after them, all collected until the end.
  const bool streamRecords = !options.Stdout && !work.contains("-");
  std::vector<Record> records;
  std::optional<Error> recordError;
  auto writeRecords = [&](std::span<const Record> got) {
    if (recordError)
      return;
    if (Status<> st = recordWriter.Write(got); !st.ok())
      recordError = st.error();
  };
  if (streamRecords)
    shared.encodeRecords = encoding;
  auto report = [&](rewriteResult& r) {
    std::string text;
    for (const Error& e : r.errs)
      text += r.file + ": " + e.message + "\n";
    if (r.modified && !options.Quiet)
      text += "fixed " + r.file + "\n";
    io.Err.Write(text);
    anyErrors = anyErrors || !r.errs.empty();
    anyModified = anyModified || r.modified;
  };
  {
    // Edited files wait in the writer to be written a batch at a time; each is reported once
    // written. Declared before the workers, so that a run that fails (a worker out of memory)
    // still writes the files edited whole before the failure.
    std::unordered_map<size_t, rewriteResult> waiting;
    size_t nextTag = 0;
    Result<std::string> wd = platform::Getwd();
    run::BatchWriter writer({.Background = false,
                             .SymlinkSafety = !options.DisableSymlinkSafety,
                             .WorkingDir = wd.ok() ? *wd : ""},
                            [&](size_t tag, const Status<file::PathError>& st) {
                              auto it = waiting.find(tag);
                              rewriteResult& r = it->second;
                              if (st.ok())
                                r.modified = true;
                              else
                                r.errs = {writeError(st.error())};
                              report(r);
                              waiting.erase(it);
                            });
    // NumIO bounds how many files are edited at once. Editing a file is processor work (reading
    // it is a small part), so more threads than processors, or than files, would only wait and
    // hold trees in memory.
    const size_t workers =
        std::min({static_cast<size_t>(options.NumIO), std::max<size_t>(jobs.size(), 1),
                  run::Cpus(static_cast<size_t>(options.NumIO))});
    run::WorkerPool pool(workers);
    // A worker's failure reaches this thread through the collector and ends the run here.
    run::Collector<rewriteResult> results(pool);
    // Files are handed to the workers a window ahead of this thread, so that results (their
    // records and edited texts) wait for it in a number bounded by the workers, not by the files
    // of the run, however much slower than the workers this thread may be. The window is wide
    // enough that a worker seldom waits for this thread to hand it the next file.
    const size_t window = 64 * workers;
    size_t submitted = 0;
    auto submit = [&] {
      if (submitted == jobs.size())
        return;
      const commandsForFile& job = jobs[submitted++];
      results.Submit([&options, &job, &shared] {
        rewriteResult r = rewriteIn(options, job, &shared);
        // Encoded here, on the worker, the records leave the collecting thread only bytes to
        // write, and their memory is released where it was taken.
        if (shared.encodeRecords && !r.records.empty()) {
          Result<std::string> bytes = edit::RecordWriter::Encode(r.records, *shared.encodeRecords);
          if (bytes.ok())
            r.encodedRecords = std::move(bytes.value());
          else
            r.encodeError = bytes.error();
          r.records.clear();
        }
        return r;
      });
    };
    while (submitted < std::min(window, jobs.size()))
      submit();
    // On a terminal, a long run shows how many files are done.
    run::Progress progress(io, jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
      rewriteResult r = results.Next();
      submit();
      progress.Done();
      if (streamRecords) {
        if (r.encodeError && !recordError)
          recordError = r.encodeError;
        if (!recordError)
          recordWriter.WriteEncoded(r.encodedRecords);
      } else
        std::move(r.records.begin(), r.records.end(), std::back_inserter(records));
      r.records.clear();
      if (!r.toWrite) {
        report(r);
        continue;
      }
      const size_t tag = nextTag++;
      std::string text = std::move(*r.toWrite);
      r.toWrite.reset();
      const std::string name = r.file;
      const std::optional<file::FileInfo> readAs = r.readAs;
      waiting.emplace(tag, std::move(r));
      if (std::optional<Error> refused = writer.Queue(name, std::move(text), tag, readAs)) {
        rewriteResult& failed = waiting.at(tag);
        failed.errs = {*refused};
        report(failed);
        waiting.erase(tag);
      }
    }
    progress.Finish();
    writer.Flush();
  }

  writeRecords(records);
  if (recordError) {
    io.Err.Write(recordError->message + "\n");
    return ExitCode::kSetup;
  }
  recordWriter.Finish();
  if (anyErrors)
    return ExitCode::kFailed;
  if (anyModified || options.Stdout)
    return ExitCode::kSuccess;
  // A run that changed nothing although it was asked to edit says so, however few files its
  // targets found (none, for a recursive pattern below a directory without build files).
  return editing ? ExitCode::kUnchanged : ExitCode::kSuccess;
}

namespace {

// Binds every flag of the program to its field of options.
void registerFlags(platform::FlagSet& fs, Options& o, int64_t& parallelism, int64_t& numIO) {
  edit::Options& e = o.Edit;
  fs.Bool("version", &o.Version, "Print the version of ruleedit");
  fs.Bool("stdout", &e.Stdout, "write changed BUILD file to stdout");
  fs.String("tidyfmt", &e.Tidyfmt,
            "format output using a specific tidyfmt binary. If empty, use built-in formatter");
  fs.Int("P", &parallelism, "number of cores to use for concurrent actions");
  fs.Int("numio", &numIO, "number of concurrent actions");
  fs.Bool("k", &e.KeepGoing, "apply all commands, even if there are failures");
  fs.List("types", &e.FilterRuleTypes,
          "comma-separated list of rule types to change, the default empty list means all rules");
  fs.Bool("eol-comments", &e.PreferEOLComments,
          "when adding a new comment, put it on the same line if possible");
  fs.String("root_dir", &e.RootDir,
            "If present, use this folder rather than $PWD to find the root directory.");
  fs.Bool("quiet", &e.Quiet, "suppress informational messages");
  fs.Bool("edit-variables", &e.EditVariables,
          "For attributes that simply assign a variable (e.g. hdrs = LIB_HDRS), edit the build "
          "variable instead of appending to the attribute.");
  fs.Bool("output_proto", &e.IsPrintingProto,
          "output serialized zavivore.ruleedit.Output protos instead of human-readable strings.");
  fs.Bool("output_json", &e.IsPrintingJSON,
          "output serialized zavivore.ruleedit.Output json instead of human-readable strings.");
  fs.String("tables", &o.Tables,
            "path to JSON file with custom table definitions which will replace the built-in "
            "tables");
  fs.String("add_tables", &o.AddTables,
            "path to JSON file with custom table definitions which will be merged with the "
            "built-in tables");
  fs.Bool("shorten_labels", &o.ShortenLabels,
          "convert added labels to short form, e.g. //foo:bar => :bar");
  fs.Bool("delete_with_comments", &o.DeleteWithComments,
          "If a list attribute should be deleted even if there is a comment attached to it");
  fs.Bool("respect_tovelignore", &e.RespectTovelignore, "use .tovelignore file for ignoring paths");
  fs.Bool("disable_symlink_safety", &e.DisableSymlinkSafety,
          "per default Ruleedit will not write to symlinks pointing outside of the Tovel "
          "workspace. Setting this to true will disable this behavior");
  fs.Strings("f", &e.CommandsFiles,
             "file name(s) to read commands from, use '-' for stdin (format:|-separated command "
             "line arguments to ruleedit, excluding flags)");
  // What the shells offer: files and programs for the flags that name them, the command names
  // for the arguments (a target is typed by hand).
  for (const char* path : {"f", "tables", "add_tables"})
    fs.Complete(path, platform::Values::kFile);
  fs.Complete("root_dir", platform::Values::kDirectory);
  fs.Complete("tidyfmt", platform::Values::kCommand);
  std::vector<std::string> commands;
  for (const edit::NamedCommand& c : edit::CommandRegistry())
    commands.emplace_back(c.Name);
  fs.CompleteArgs(platform::Values::kWord, std::move(commands));
}

int clampToInt(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

}  // namespace

ExitCode Main(const std::vector<std::string>& args, run::Console& io) {
  Options opts;
  int64_t parallelism = opts.Edit.Parallelism;
  int64_t numIO = opts.Edit.NumIO;
  platform::FlagSet fs("ruleedit");
  registerFlags(fs, opts, parallelism, numIO);
  if (Status<platform::FlagError> st = fs.Parse(args); !st.ok()) {
    if (st.error().Table) {
      io.Out.Write(fs.Table());
      return ExitCode::kSuccess;
    }
    if (st.error().Help) {
      io.Err.Write("Usage of ruleedit:\n" + fs.Defaults());
      return ExitCode::kSuccess;
    }
    io.Err.Write(st.error().Message() + "\nUsage of ruleedit:\n" + fs.Defaults());
    return ExitCode::kFailed;
  }
  if (opts.Version) {
    io.Out.Write(run::VersionText("ruleedit"));
    return ExitCode::kSuccess;
  }
  const std::pair<const std::string&, bool> tablesFiles[] = {{opts.Tables, false},
                                                             {opts.AddTables, true}};
  for (const auto& [path, merge] : tablesFiles) {
    if (path.empty())
      continue;
    if (Status<> st = tables::ParseAndUpdateJSONDefinitions(path, merge); !st.ok()) {
      io.Error("failed to parse " + path + " for " + (merge ? "-add_tables" : "-tables") + ": " +
               st.error().message);
      return ExitCode::kFailed;
    }
  }
  if (!opts.ShortenLabels) {
    // Formatting then leaves labels as written, like the values the commands insert.
    rewrite::SetDisableRewrites({"label"});
  }
  edit::SetShortenLabels(opts.ShortenLabels);
  edit::SetDeleteWithComments(opts.DeleteWithComments);
  opts.Edit.Parallelism = clampToInt(parallelism);
  opts.Edit.NumIO = clampToInt(numIO);
  return Ruleedit(opts.Edit, fs.Args(), io);
}

}  // namespace quendel::ruleedit
