// The tidyfmt driver: start-up in a fixed order, then the run. Files are read on reader threads,
// each handing its files to the main thread through a one-slot channel of its own. Parsing,
// linting and printing of a file happen on a small pool of formatting threads when more than one
// core is available (on the main thread otherwise); diffing and every output happen on the main
// thread, one file after the other in argument order, so the bytes written and the exit code are
// those of a run on one thread. Fix mode queues the new texts and writes them in batches on a
// writer thread, while the main thread goes on with the next files; a batch is reported before
// anything that comes after it. Temporary files of diff mode are removed however the run ends.
#include "tidyfmt/driver.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "differ/diff.h"
#include "file/file.h"
#include "format/format.h"
#include "platform/channel.h"
#include "platform/fs.h"
#include "printer/print.h"
#include "reader/parse.h"
#include "rewrite/rewrite.h"
#include "run/batch_writer.h"
#include "run/cpus.h"
#include "run/discover.h"
#include "run/pool.h"
#include "run/progress.h"
#include "run/split_cache.h"
#include "run/version.h"
#include "tidyfmt/config/config.h"
#include "tidyfmt/lint.h"
#include "tidyfmt/report.h"
#include "tidyfmt/temp_files.h"
#include "warn/warn.h"
#include "wspace/wspace.h"

namespace quendel::tidyfmt {
namespace {

// Returns the usage text of -help: synopsis, the modes, lint, standard input, -path, the exit
// codes, the flag listing of fs and the configuration file.
std::string usageText(const platform::FlagSet& fs) {
  std::string u =
      "usage: tidyfmt [-d] [-v] [-r] [-config=path.json] [-diff_command=command] [-help] "
      "[-multi_diff] [-mode=mode] [-lint=lint_mode] [-path=path] [files...]\n"
      "\n"
      "tidyfmt applies standard formatting to the named Quendel files. The mode flag selects\n"
      "the processing: check, diff, fix, or print_if_changed. In check mode, tidyfmt prints\n"
      "a list of files that need to be formatted. In diff mode, it runs a diff command (see\n"
      "-diff_command) to show the changes it would make; with -multi_diff that command\n"
      "takes many pairs of files at once, in the style of tkdiff. In fix mode, it rewrites\n"
      "the files in place; with -v it prints the names of the fixed files to standard\n"
      "error. In print_if_changed mode, it prints the new text of a file when it differs\n"
      "from the input. The default mode is fix. -d is an alias for -mode=diff.\n"
      "\n"
      "The lint flag selects the lint mode: off, warn, or fix. In warn mode, tidyfmt\n"
      "prints warnings with links that give context and suggestions for fixing them. In\n"
      "fix mode, it applies all automatic fixes. The default lint mode is off.\n"
      "\n"
      "If no files are named, tidyfmt reads a Quendel file from standard input and, in fix\n"
      "mode, writes the reformatted file to standard output, even if nothing changed.\n"
      "\n"
      "The reformatting depends on the path of the file relative to the workspace\n"
      "directory. Normally that path is deduced from the file names given, but the -path\n"
      "flag sets it explicitly, which is useful for standard input and for temporary\n"
      "copies of files.\n"
      "\n"
      "Return codes used by tidyfmt:\n"
      "\n"
      "  0: success, everything went well\n"
      "  1: syntax errors in input\n"
      "  2: usage errors: invoked incorrectly\n"
      "  3: unexpected runtime errors: file I/O problems or internal bugs\n"
      "  4: check mode failed (reformat is needed)\n"
      "\n"
      "Full list of flags with their defaults:\n"
      "\n";
  u += fs.Defaults();
  u += "\n"
       "tidyfmt can also be configured via a JSON file. Its location is given by the -config\n"
       "flag or the TIDYFMT_CONFIG environment variable; otherwise a file named\n"
       "'.tidyfmt.json' at the root of the workspace (e.g., in the same directory as the\n"
       "WORKSPACE file) is used, found from the PWD environment variable or the working\n"
       "directory. The file, if present, becomes the base configuration, which flags\n"
       "override. Run \"tidyfmt -config=example\" to print a sample configuration;\n"
       "\"-config=off\" disables the feature.\n";
  return u;
}

// Returns tidyfmt's flag set over cfg, with the warning categories offered for -warnings.
std::unique_ptr<platform::FlagSet> newFlagSet(config::Config& cfg) {
  std::unique_ptr<platform::FlagSet> fs = cfg.FlagSet("tidyfmt");
  std::vector<std::string> words = {"all", "default"};
  for (const auto& category : warn::AllCategories())
    words.emplace_back(category);
  fs->Complete("warnings", platform::Values::kWordList, std::move(words));
  return fs;
}

// What a reader hands to the main thread for one file.
struct ReadResult {
  std::string Name;
  std::string Data;
  std::optional<std::string> Err;
  std::optional<file::FileInfo> Info = std::nullopt;  // the status of the file that was read
};

// The outcome of one file: its diagnostics (none for a read failure) and its exit code.
struct FileOutcome {
  std::optional<FileDiagnostics> Diagnostics;
  ExitCode Code = ExitCode::kSuccess;
  bool EndsRun = false;  // no later file is processed and no report is written
};

// What parsing, linting and printing made of one file, before anything is written.
struct Formatted {
  std::optional<std::string> ParseError;  // the message of a parse failure (then Text is empty)
  std::optional<std::string> LintError;   // the message of a lint failure (then Text is empty)
  // In fix mode, the message when the new text of a changed file does not read back.
  std::optional<std::string> ReadBackError;
  FileDiagnostics Diagnostics;
  std::string Text;  // the new text of the file
  std::string Path;  // the file's path and display path, as the tree had them
  std::string DisplayPath;
  bool HasFindings = false;
};

// One file on its way through the formatting pool. It stays in place until written out.
struct Job {
  explicit Job(ReadResult read) : Read(std::move(read)) {}
  ReadResult Read;
  Formatted Out;
  std::optional<run::Task> Work;  // fills Out; absent for a file that could not be read
};

// Returns the number of formatting threads: the TIDYFMT_FORMAT_THREADS environment variable when
// it holds a number from 1 to 64, else the number of cores up to 4; 1 means the main thread.
// Past four, the main thread, which hands over every file and takes every result in order, is
// the bottleneck, and each further thread only adds the cost of waking it for each file.
size_t formatThreads() {
  if (const char* env = std::getenv("TIDYFMT_FORMAT_THREADS")) {
    char* end = nullptr;
    long v = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && v >= 1 && v <= 64)
      return static_cast<size_t>(v);
  }
  return run::Cpus(4);
}

// Returns the working directory, or nothing when it cannot be found.
std::optional<std::string> workingDir() {
  Result<std::string> got = platform::Getwd();
  if (!got.ok())
    return std::nullopt;
  return std::move(got.value());
}

class Run {
 public:
  Run(config::Config& cfg, differ::Differ& diff, run::Console& io)
      : cfg_(cfg),
        diff_(diff),
        io_(io),
        mode_(cfg.ParsedMode),
        writer_({.Background = true,
                 .SymlinkSafety = !cfg.DisableSymlinkSafety,
                 .WorkingDir = wd_.value_or("")},
                [this](size_t tag, const Status<file::PathError>& st) { written(tag, st); }) {}
  // A run that ends by an exception (out of memory) still writes the files it had formatted
  // whole before the failure (the batch writer's destructor); what cannot be written then stays
  // as it was.

  // Runs over the positional arguments and returns the exit code.
  ExitCode operator()(const std::vector<std::string>& args);

 private:
  // Processes the list of files, appending diagnostics; returns the last failing file's code.
  // Sets phaseError_ when a reader handed over the wrong file.
  ExitCode processFiles(const std::vector<std::string>& files);
  // readAs, the status of the file that was read, keeps a fixed file from being written over
  // should it change meanwhile.
  FileOutcome processFile(const std::string& name, const std::string& data, bool displayNames,
                          const std::optional<file::FileInfo>& readAs = std::nullopt);
  // Parses, lints and prints one file without writing anything; safe to call from any thread.
  Formatted formatFile(const std::string& name, const std::string& data) const;
  // Writes, diffs or reports one formatted file, as its mode says.
  FileOutcome emitFile(const std::string& name, const std::string& data, Formatted& fm,
                       bool displayNames, const std::optional<file::FileInfo>& readAs);
  FileOutcome emitFormatted(const std::string& name, const std::string& data, Formatted& fm,
                            bool displayNames, const std::optional<file::FileInfo>& readAs);
  // Reports a file that could not be read; returns its exit code.
  ExitCode readFailed(const ReadResult& r);
  Result<syntax::Tree, reader::ParseError> parse(const std::string& name,
                                                 const std::string& data) const;
  // Queues the new text of a file in fix mode; returns the message of a refusal. Sets *code to
  // the code of an earlier batch's failures when they were reported.
  std::optional<std::string> writeFixed(const std::string& name, std::string text,
                                        const std::string& displayPath,
                                        const std::optional<file::FileInfo>& readAs,
                                        ExitCode* code);
  // Writes every queued file, reports each failure (and with -v each fixed file) in argument
  // order, and returns the code of the last failure. It runs before anything else is reported,
  // so messages and codes keep the order of the files.
  ExitCode flushWrites();
  // Reports one written file (a failure, or with -v its success).
  void written(size_t tag, const Status<file::PathError>& st);
  // Returns kRunTime when a write failed since the last call, else kSuccess.
  ExitCode takeWriteCode();

  config::Config& cfg_;
  differ::Differ& diff_;
  run::Console& io_;
  config::Mode mode_;  // the configured mode, or kPipe for fix mode on standard input
  // Looked up once: the program never changes its working directory.
  const std::optional<std::string> wd_ = workingDir();
  TempFile temps_;
  mutable run::SplitCache splits_;
  // The other files the linter reads (loaded extension files and the like), parsed once per run.
  mutable warn::SharedFiles loaded_;
  // Adds a file's part to the report. The text form is rendered at once: it is the files' parts
  // in order, and the rendered text takes far less memory than the findings.
  void keep(FileDiagnostics&& d) {
    if (textReport())
      AppendFileText(text_, d);
    else
      files_.push_back(std::move(d));
  }
  bool textReport() const { return cfg_.Format.empty() || cfg_.Format == "text"; }
  std::vector<FileDiagnostics> files_;
  std::string text_;  // the text report so far
  bool phaseError_ = false;
  bool runEnded_ = false;  // a file's outcome ended the run early
  // The display paths of the files queued for writing, by tag.
  std::unordered_map<size_t, std::string> writeNames_;
  size_t nextWrite_ = 0;
  bool writeFailed_ = false;
  // Declared last: its destructor writes what is queued and reports it through the members above.
  run::BatchWriter writer_;
};

ExitCode Run::operator()(const std::vector<std::string>& args) {
  ExitCode code = ExitCode::kSuccess;
  if (args.empty() || (args.size() == 1 && args[0] == "-")) {
    Result<std::string, std::error_code> read = file::ReadAll(STDIN_FILENO);
    if (!read.ok()) {
      io_.Err.Write("tidyfmt: reading stdin: read /dev/stdin: " + read.error().message() + "\n");
      return ExitCode::kUsage;
    }
    std::string data = std::move(read.value());
    if (mode_ == config::Mode::kFix)
      mode_ = config::Mode::kPipe;
    FileOutcome out = processFile("", data, false);
    if (out.EndsRun)
      return out.Code;
    if (out.Diagnostics)
      keep(std::move(*out.Diagnostics));
    code = out.Code;
  } else {
    std::vector<std::string> files = args;
    if (cfg_.Recursive) {
      // The listings of the walk tell which directories hold no marker file, which spares the
      // workspace search of every file a look at those.
      Result<std::vector<std::string>> expanded = run::ExpandDirectories(
          args, [this](const std::string& dir, const std::vector<std::string>& names) {
            std::optional<std::string> abs = platform::AbsolutePath(dir, wd_.value_or(""));
            if (abs)
              splits_.Listed(*abs, names);
          });
      if (!expanded.ok()) {
        io_.Error(expanded.error().Message());
        return ExitCode::kRunTime;
      }
      files = std::move(expanded.value());
    }
    code = processFiles(files);
    if (phaseError_) {
      io_.FlushOut();
      return ExitCode::kRunTime;
    }
    if (runEnded_) {
      io_.FlushOut();
      (void)temps_.Clean();
      return code;
    }
  }

  std::string report = textReport()
                           ? std::move(text_)
                           : NewDiagnostics(std::move(files_)).Format(cfg_.Format, cfg_.Verbose);
  if (!cfg_.Format.empty()) {
    io_.Out.Write(report);
    code = ExitCode::kSuccess;
  } else {
    io_.Err.Write(report);
  }
  if (!io_.FlushOut())
    code = ExitCode::kRunTime;

  if (diff_.MultiDiff && !diff_.Args.empty()) {
    if (Status<> st = diff_.run(diff_.Cmd, diff_.Args); !st.ok()) {
      io_.Err.Write(st.error().Message() + "\n");
      (void)temps_.Clean();
      return ExitCode::kUsage;
    }
  }
  (void)temps_.Clean();
  return code;
}

// Reads one file for the main thread.
ReadResult readOne(const std::string& name) {
  ReadResult r{.Name = name, .Data = {}, .Err = std::nullopt};
  Result<file::Contents, file::PathError> c = file::ReadFile(name);
  if (c.ok()) {
    r.Data = std::move(c.value().Data);
    r.Info = c.value().Info;
  } else {
    r.Err = c.error().Message();
  }
  return r;
}

// The reader threads of a run and their channels. Reader k reads the files k, k + Planned,
// k + 2 * Planned, ... of the list; the threads the system refused leave their share to the main
// thread. However the run ends, the channels are closed and the threads joined.
struct Readers {
  explicit Readers(size_t planned) : Planned(planned) {
    Channels.reserve(planned);
    for (size_t k = 0; k < planned; ++k)
      Channels.push_back(std::make_unique<platform::Channel<ReadResult>>(1));
    Faults.resize(planned);
    Threads.reserve(planned);
  }
  ~Readers() {
    for (auto& ch : Channels)
      ch->Close();
    for (std::thread& t : Threads)
      t.join();
  }
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  // Starts the readers of files, stopping at the first that the system refuses.
  void Start(const std::vector<std::string>& files) {
    for (size_t k = 0; k < Planned; ++k) {
      std::optional<std::thread> t = run::StartThread([this, &files, k] { read(files, k); });
      if (!t)
        return;
      Threads.push_back(std::move(*t));
    }
  }

  // Returns file i of the list: from its reader, or read here when that reader never started.
  // Rethrows what a reader met (std::bad_alloc); nothing means the reader's channel closed early.
  std::optional<ReadResult> Next(const std::vector<std::string>& files, size_t i) {
    const size_t k = i % Planned;
    if (k >= Threads.size())
      return readOne(files[i]);
    std::optional<ReadResult> r = Channels[k]->Receive();
    // Closing the channel published the fault to this thread.
    if (!r && Faults[k])
      std::rethrow_exception(Faults[k]);
    return r;
  }

  const size_t Planned;
  std::vector<std::unique_ptr<platform::Channel<ReadResult>>> Channels;
  std::vector<std::exception_ptr> Faults;  // what reader k threw, set before it closes its channel
  std::vector<std::thread> Threads;

 private:
  void read(const std::vector<std::string>& files, size_t k) {
    try {
      for (size_t i = k; i < files.size(); i += Planned) {
        // A closed channel means the main thread gave up on the run.
        if (!Channels[k]->Send(readOne(files[i])))
          return;
      }
    } catch (...) {
      // An exception must not leave the thread, where it would end the process: the main thread
      // meets it when it comes to this reader's next file.
      Faults[k] = std::current_exception();
      Channels[k]->Close();
    }
  }
};

ExitCode Run::processFiles(const std::vector<std::string>& files) {
  const size_t n = files.size();
  // Readers mostly wait for the disk; a few per processor keep it busy.
  Readers readers(std::min(ReaderCount(n), 4 * run::Cpus(25)));
  readers.Start(files);

  ExitCode code = ExitCode::kSuccess;
  // On a terminal, a long run shows how many files are done.
  run::Progress progress(io_, n);
  // Linting in fix mode with -v prints as it goes, so it stays on the main thread.
  const size_t workers =
      n > 1 && !(cfg_.ParsedLint == config::LintMode::kFix && cfg_.Verbose) ? formatThreads() : 1;
  // Files handed to the pool and not yet written out, in argument order; at most `window`.
  // Declared before the pool, which must be gone before the jobs its threads may be running.
  std::deque<std::unique_ptr<Job>> pending;
  std::optional<run::WorkerPool> pool;
  if (workers > 1)
    pool.emplace(workers);
  const size_t window = 4 * workers;
  auto emitFirst = [&] {
    Job& j = *pending.front();
    if (j.Read.Err) {
      code = readFailed(j.Read);
    } else {
      pool->WaitHelping(&*j.Work);
      FileOutcome out = emitFile(j.Read.Name, j.Read.Data, j.Out, n > 1, j.Read.Info);
      if (out.Diagnostics)
        keep(std::move(*out.Diagnostics));
      if (out.Code != ExitCode::kSuccess)
        code = out.Code;
      if (out.EndsRun)
        runEnded_ = true;
    }
    progress.Done();
    pending.pop_front();
  };
  for (size_t i = 0; i < n; ++i) {
    std::optional<ReadResult> r = readers.Next(files, i);
    if (!r || r->Name != files[i]) {
      while (!pending.empty())
        emitFirst();
      flushWrites();
      io_.Err.Write("tidyfmt: internal phase error: got " + (r ? r->Name : std::string()) +
                    " for " + files[i]);
      phaseError_ = true;
      break;
    }
    if (!pool) {
      if (r->Err) {
        code = readFailed(*r);
        progress.Done();
        continue;
      }
      FileOutcome out = processFile(r->Name, r->Data, n > 1, r->Info);
      progress.Done();
      if (out.Diagnostics)
        keep(std::move(*out.Diagnostics));
      if (out.Code != ExitCode::kSuccess)
        code = out.Code;
      if (out.EndsRun) {
        runEnded_ = true;
        break;
      }
      continue;
    }
    pending.push_back(std::make_unique<Job>(std::move(*r)));
    if (Job* j = pending.back().get(); !j->Read.Err) {
      j->Work.emplace([this, j] { j->Out = formatFile(j->Read.Name, j->Read.Data); });
      pool->Submit(&*j->Work);
    }
    while (pending.size() > window && !runEnded_)
      emitFirst();
    if (runEnded_)
      break;
  }
  while (!pending.empty() && !runEnded_)
    emitFirst();
  progress.Finish();
  if (ExitCode c = flushWrites(); c != ExitCode::kSuccess)
    code = c;
  pool.reset();
  return code;
}

ExitCode Run::readFailed(const ReadResult& r) {
  flushWrites();  // this file's failure comes later and wins
  io_.Error(*r.Err);
  // With a report format the file keeps a record, so that the report cannot claim success over
  // a file that was never looked at.
  if (!cfg_.Format.empty()) {
    keep({.Filename = r.Name,
          .Formatted = false,
          .Valid = false,
          .Warnings = {},
          .Syntax = std::nullopt,
          .WarningText = {}});
  }
  return ExitCode::kRunTime;
}

Result<syntax::Tree, reader::ParseError> Run::parse(const std::string& name,
                                                    const std::string& data) const {
  const std::string& t = cfg_.InputType;
  if (t == "build")
    return reader::ParseBuild(name, data);
  if (t == "tvl")
    return reader::ParseTvl(name, data);
  if (t == "workspace")
    return reader::ParseWorkspace(name, data);
  if (t == "module")
    return reader::ParseModule(name, data);
  if (t == "repo")
    return reader::ParseRepo(name, data);
  if (t == "vendor")
    return reader::ParseVendor(name, data);
  if (t == "default")
    return reader::ParseDefault(name, data);
  return reader::Parse(name, data);
}

std::optional<std::string> Run::writeFixed(const std::string& name, std::string text,
                                           const std::string& displayPath,
                                           const std::optional<file::FileInfo>& readAs,
                                           ExitCode* code) {
  const size_t tag = nextWrite_++;
  writeNames_.emplace(tag, displayPath);
  if (std::optional<Error> refused = writer_.Queue(name, std::move(text), tag, readAs)) {
    writeNames_.erase(tag);
    return refused->Message();
  }
  // With -v each file is written at once, as the linter's messages of the next file come before
  // its turn here.
  if (cfg_.Verbose)
    writer_.Flush();
  *code = takeWriteCode();
  return std::nullopt;
}

void Run::written(size_t tag, const Status<file::PathError>& st) {
  auto it = writeNames_.find(tag);
  if (!st.ok()) {
    io_.Error(st.error().Message());
    writeFailed_ = true;
  } else if (cfg_.Verbose && it != writeNames_.end()) {
    io_.Err.Write("fixed " + it->second + "\n");
  }
  if (it != writeNames_.end())
    writeNames_.erase(it);
}

ExitCode Run::takeWriteCode() {
  const bool failed = writeFailed_;
  writeFailed_ = false;
  return failed ? ExitCode::kRunTime : ExitCode::kSuccess;
}

ExitCode Run::flushWrites() {
  writer_.Flush();
  return takeWriteCode();
}

FileOutcome Run::processFile(const std::string& name, const std::string& data, bool displayNames,
                             const std::optional<file::FileInfo>& readAs) {
  Formatted fm = formatFile(name, data);
  return emitFile(name, data, fm, displayNames, readAs);
}

Formatted Run::formatFile(const std::string& name, const std::string& data) const {
  const std::string parseName =
      cfg_.WorkspaceRelativePath.empty() ? name : cfg_.WorkspaceRelativePath;
  Formatted fm;
  Result<syntax::Tree, reader::ParseError> parsed = parse(parseName, data);
  if (!parsed.ok()) {
    const reader::ParseError& e = parsed.error();
    fm.ParseError = e.Message();
    fm.Diagnostics = FileDiagnostics{
        .Filename = parseName.empty() ? "<stdin>" : parseName,
        .Formatted = false,
        .Valid = false,
        .Warnings = {},
        .Syntax = SyntaxError{.Message = e.Reason, .Start = {e.Pos.Line, e.Pos.LineRune}},
        .WarningText = {}};
    return fm;
  }
  syntax::Tree tree = std::move(parsed.value());
  syntax::File* f = tree.get();

  // Standard input without -path has no location, so it gets no workspace either.
  if (!parseName.empty()) {
    if (std::optional<std::string> abs = platform::AbsolutePath(parseName, wd_.value_or(""))) {
      wspace::FilePath fp = splits_.Split(*abs);
      f->WorkspaceRoot = tree.arena().Str(fp.WorkspaceRoot);
      f->Pkg = tree.arena().Str(fp.Pkg);
      f->Label = tree.arena().Str(fp.Label);
    }
  }

  // A JSON or SARIF report offers the fixes of warn mode, as edits of the printed file.
  std::optional<std::string> printed;
  if (cfg_.ParsedLint == config::LintMode::kWarn &&
      (cfg_.Format == "json" || cfg_.Format == "sarif"))
    printed = printer::FormatString(f);
  Result<std::vector<warn::Finding>> linted =
      Lint(f, cfg_.ParsedLint, cfg_.LintWarnings, cfg_.Verbose, printed, &loaded_);
  if (!linted.ok()) {
    fm.LintError = linted.error().Message();
    return fm;
  }
  std::vector<warn::Finding>& findings = linted.value();

  fm.Text = format::Format(f);
  // A text that is to replace a file is read back first: a formatter that never damages a file
  // does not write text it cannot read.
  if (mode_ == config::Mode::kFix && fm.Text != data) {
    if (std::optional<reader::ParseError> e = format::ReadBackError(f->Type, f->Path, fm.Text))
      fm.ReadBackError = format::NotReadBackMessage(f->DisplayPath(), *e);
  }
  // A fix's offsets hold for the file only when the printed unfixed file is what the file holds
  // after the run: the new text in fix mode, the text as read otherwise.
  const bool offerFixes = printed && *printed == (mode_ == config::Mode::kFix ? fm.Text : data);

  FileDiagnostics& diag = fm.Diagnostics;
  diag = {.Filename = std::string(f->DisplayPath()),
          .Formatted = true,
          .Valid = true,
          .Warnings = {},
          .Syntax = std::nullopt,
          .WarningText = {}};
  if (textReport()) {
    // The text report is rendered here, on the thread that linted the file: the main thread only
    // appends it, in the order of the files.
    size_t size = 0;
    for (const warn::Finding& w : findings)
      size += diag.Filename.size() + w.Category.size() + w.Message.size() + w.URL.size() + 16;
    diag.WarningText.reserve(size);
    for (const warn::Finding& w : findings) {
      AppendWarningText(diag.WarningText, diag.Filename, w.Start.Line, w.Category, w.Message,
                        w.Actionable, w.URL);
    }
    findings.clear();
  }
  diag.Warnings.reserve(findings.size());
  std::optional<Positions> positions;
  if (offerFixes)
    positions.emplace(*printed);
  for (warn::Finding& w : findings) {
    diag.Warnings.push_back({.Start = {w.Start.Line, w.Start.LineRune},
                             .End = {w.End.Line, w.End.LineRune},
                             .Category = std::move(w.Category),
                             .Actionable = w.Actionable,
                             .AutoFixable = w.AutoFixable,
                             .Message = std::move(w.Message),
                             .URL = std::move(w.URL),
                             .Fix = std::nullopt});
    if (offerFixes && w.Replacement) {
      warn::Replacement& r = *w.Replacement;
      diag.Warnings.back().Fix = Fix{.Description = std::move(r.Description),
                                     .Start = r.Start,
                                     .End = r.End,
                                     .From = positions->At(r.Start),
                                     .To = positions->At(r.End),
                                     .Content = std::move(r.Content)};
    }
  }

  fm.Path = std::string(f->Path);
  fm.DisplayPath = std::string(f->DisplayPath());
  fm.HasFindings = !findings.empty() || !diag.WarningText.empty();
  return fm;
}

FileOutcome Run::emitFile(const std::string& name, const std::string& data, Formatted& fm,
                          bool displayNames, const std::optional<file::FileInfo>& readAs) {
  // Only a fixed file that reports nothing may join the queued writes without writing them first.
  const ExitCode queued = mode_ == config::Mode::kFix && !fm.ParseError && !fm.LintError &&
                                  !fm.ReadBackError && !fm.HasFindings
                              ? ExitCode::kSuccess
                              : flushWrites();
  FileOutcome out = emitFormatted(name, data, fm, displayNames, readAs);
  if (out.Code == ExitCode::kSuccess)
    out.Code = queued;
  return out;
}

FileOutcome Run::emitFormatted(const std::string& name, const std::string& data, Formatted& fm,
                               bool displayNames, const std::optional<file::FileInfo>& readAs) {
  if (fm.ParseError) {
    io_.Err.Write(*fm.ParseError + "\n");
    return {.Diagnostics = std::move(fm.Diagnostics), .Code = ExitCode::kSyntaxError};
  }
  // An unknown lint category ends the run at the first file that is linted.
  if (fm.LintError) {
    io_.Err.Write(*fm.LintError + "\n");
    return {.Diagnostics = std::nullopt, .Code = ExitCode::kSyntaxError, .EndsRun = true};
  }
  const std::string& text = fm.Text;
  FileDiagnostics& diag = fm.Diagnostics;
  const bool differs = text != data;
  const ExitCode baseCode = fm.HasFindings ? ExitCode::kCheckFailed : ExitCode::kSuccess;
  FileOutcome out{.Diagnostics = std::nullopt, .Code = baseCode};

  switch (mode_) {
    case config::Mode::kFix:
      if (differs && fm.ReadBackError) {
        io_.Err.Write(*fm.ReadBackError + "\n");
        out.Code = ExitCode::kRunTime;
      } else if (differs) {
        ExitCode written = ExitCode::kSuccess;
        if (std::optional<std::string> err =
                writeFixed(name, std::move(fm.Text), fm.DisplayPath, readAs, &written)) {
          flushWrites();  // this file's failure comes later and wins
          io_.Error(*err);
          out.Code = ExitCode::kRunTime;
        } else if (written != ExitCode::kSuccess && out.Code == ExitCode::kSuccess) {
          out.Code = written;
        }
      }
      break;
    case config::Mode::kPipe:
      io_.Out.Write(text);
      if (!io_.FlushOut())
        out.Code = ExitCode::kRunTime;
      break;
    case config::Mode::kDiff:
      if (differs) {
        std::string oldName = name;
        Result<std::string> newName = temps_.WriteTemp(text);
        if (newName.ok() && name.empty()) {
          Result<std::string> oldTemp = temps_.WriteTemp(data);
          if (oldTemp.ok()) {
            oldName = oldTemp.value();
          } else {
            newName = oldTemp.error();
          }
        }
        if (!newName.ok()) {
          io_.Error(newName.error().Message());
          out.Code = ExitCode::kRunTime;
        } else {
          if (displayNames)
            io_.Err.Write(fm.Path + ":\n");
          // The diff program writes to our standard output: what we wrote so far goes first.
          io_.FlushOut();
          if (Status<> st = diff_.Show(oldName, newName.value()); !st.ok()) {
            io_.Err.Write(st.error().Message() + "\n");
            out.Code = ExitCode::kCheckFailed;
          }
        }
      }
      break;
    case config::Mode::kCheck:
      if (differs) {
        diag.Formatted = false;
        out.Code = ExitCode::kCheckFailed;
      }
      break;
    case config::Mode::kPrintIfChanged:
      if (differs) {
        io_.Out.Write(text);
        if (!io_.FlushOut("tidyfmt: error writing output: write /dev/stdout: "))
          out.Code = ExitCode::kRunTime;
      }
      break;
  }
  out.Diagnostics = std::move(diag);
  return out;
}

}  // namespace

size_t ReaderCount(size_t files) {
  size_t n = (files + 9) / 10;
  return n > 100 ? 100 : n;
}

ExitCode Main(const std::vector<std::string>& args, run::Console& io) {
  config::Config cfg;
  cfg.InputType = "auto";
  std::unique_ptr<platform::FlagSet> fs = newFlagSet(cfg);
  if (Status<platform::FlagError> st = fs->Parse(args); !st.ok()) {
    if (st.error().Table) {
      io.Out.Write(fs->Table());
      return ExitCode::kSuccess;
    }
    if (st.error().Help) {
      io.Err.Write(usageText(*fs));
      return ExitCode::kSuccess;
    }
    io.Err.Write(st.error().Message() + "\n" + usageText(*fs));
    return ExitCode::kUsage;
  }
  if (cfg.Help) {
    io.Out.Write(usageText(*fs) + "\n");
    return ExitCode::kSuccess;
  }
  if (cfg.Version) {
    io.Out.Write(run::VersionText("tidyfmt"));
    return ExitCode::kSuccess;
  }
  // A configuration file found by the search upwards comes with the files being formatted (a
  // cloned repository, say) and is not trusted to choose the program tidyfmt runs; one named
  // with -config or TIDYFMT_CONFIG is.
  const bool discovered =
      cfg.ConfigPath.empty() && !platform::LookupEnv("TIDYFMT_CONFIG").has_value();
  if (cfg.ConfigPath.empty())
    cfg.ConfigPath = config::FindConfigPath();
  if (cfg.ConfigPath == "example") {
    config::Config example;
    example.InputType = "auto";
    example.Mode = "fix";
    example.Lint = "fix";
    example.WarningsList = warn::AllCategories();
    io.Out.Write(example.String() + "\n");
    return ExitCode::kSuccess;
  }
  if (!cfg.ConfigPath.empty() && cfg.ConfigPath != "off") {
    const std::string diffCommand = cfg.DiffCommand;
    const bool multiDiff = cfg.MultiDiff;
    if (Status<> st = cfg.LoadFile(); !st.ok()) {
      io.Error(st.error().Message());
      return ExitCode::kUsage;
    }
    if (discovered) {
      const std::pair<bool, const char*> untrusted[] = {
          {cfg.DiffCommand != diffCommand, "diffCommand"},
          {cfg.MultiDiff != multiDiff, "multiDiff"}};
      for (const auto& [set, key] : untrusted) {
        if (set) {
          io.Err.Write("tidyfmt: ignoring \"" + std::string(key) + "\" in " + cfg.ConfigPath +
                       ": a discovered configuration file may not choose the program to run; pass "
                       "-config=" +
                       cfg.ConfigPath + " to trust it\n");
        }
      }
      cfg.DiffCommand = diffCommand;
      cfg.MultiDiff = multiDiff;
    }
    // Flags override the file: parse the command line again over the loaded values.
    fs = newFlagSet(cfg);
    if (Status<platform::FlagError> st = fs->Parse(args); !st.ok()) {
      io.Err.Write(st.error().Message() + "\n" + usageText(*fs));
      return ExitCode::kUsage;
    }
  }
  const std::vector<std::string> files = fs->Args();
  if (Status<> st =
          cfg.Validate(files, {.All = warn::AllCategories(), .Default = warn::DefaultCategories()});
      !st.ok()) {
    io.Error(st.error().Message());
    return ExitCode::kUsage;
  }

  rewrite::SetDisableRewrites(cfg.DisableRewrites.Entries);
  rewrite::SetAllowSort(cfg.AllowSort.Entries);

  auto [diff, fromEnvironment] = differ::Find();
  if (!cfg.DiffCommand.empty()) {
    diff.Cmd = cfg.DiffCommand;
    diff.MultiDiff = cfg.MultiDiff;
  } else if (fromEnvironment && cfg.ParsedMode == config::Mode::kDiff) {
    io.Err.Write(
        "tidyfmt: selecting diff program with the TIDYFMT_DIFF, TIDYFMT_MULTIDIFF, and DISPLAY "
        "environment variables is deprecated, use flags -diff_command and -multi_diff instead\n");
  }

  Run run(cfg, diff, io);
  return run(files);
}

}  // namespace quendel::tidyfmt
