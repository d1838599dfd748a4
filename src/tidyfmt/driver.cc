// The tidyfmt driver: start-up in a fixed order, then the run. Files are read on reader threads,
// each handing its files to the main thread through a one-slot channel of its own. Parsing,
// linting and printing of a file happen on a small pool of formatting threads when more than one
// core is available (on the main thread otherwise); writing, diffing and every output happen on
// the main thread, one file after the other in argument order, so the bytes written and the exit
// code are those of a run on one thread. Temporary files of diff mode are removed however the run
// ends.
#include "tidyfmt/driver.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
#include "reader/parse.h"
#include "rewrite/rewrite.h"
#include "tidyfmt/config/config.h"
#include "tidyfmt/utils/diagnostics.h"
#include "tidyfmt/utils/tempfile.h"
#include "tidyfmt/utils/utils.h"
#include "warn/warn.h"
#include "wspace/wspace.h"

namespace quendel::tidyfmt {
namespace {

void writeOut(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
}
void writeErr(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
}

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

// What a reader hands to the main thread for one file.
struct ReadResult {
  std::string Name;
  std::string Data;
  std::optional<std::string> Err;
};

// The outcome of one file: its diagnostics (none for a read failure) and its exit code.
struct FileOutcome {
  std::optional<utils::FileDiagnostics> Diagnostics;
  int Code = 0;
  bool EndsRun = false;  // no later file is processed and no report is written
};

// What parsing, linting and printing made of one file, before anything is written.
struct Formatted {
  std::optional<std::string> ParseError;  // the message of a parse failure (then Text is empty)
  std::optional<std::string> LintError;   // the message of a lint failure (then Text is empty)
  utils::FileDiagnostics Diagnostics;
  std::string Text;  // the new text of the file
  std::string Path;  // the file's path and display path, as the tree had them
  std::string DisplayPath;
  bool HasFindings = false;
};

// One file on its way through the formatting pool.
struct Job {
  ReadResult Read;
  Formatted Out;
  bool Done = false;  // guarded by the pool's mutex
};

// A fixed set of threads that format jobs in the order submitted. Wait blocks until a job is
// done; the destructor finishes the queued jobs and joins the threads.
class FormatPool {
 public:
  FormatPool(size_t threads, std::function<Formatted(const ReadResult&)> work)
      : work_(std::move(work)) {
    for (size_t i = 0; i < threads; i++)
      threads_.emplace_back([this] { loop(); });
  }
  ~FormatPool() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
    }
    workCv_.notify_all();
    for (std::thread& t : threads_)
      t.join();
  }
  void Submit(Job* j) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue_.push_back(j);
    }
    workCv_.notify_one();
  }
  void Wait(Job* j) {
    std::unique_lock<std::mutex> lock(mu_);
    doneCv_.wait(lock, [j] { return j->Done; });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      workCv_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      if (queue_.empty())
        return;
      Job* j = queue_.front();
      queue_.pop_front();
      lock.unlock();
      Formatted out = work_(j->Read);
      lock.lock();
      j->Out = std::move(out);
      j->Done = true;
      doneCv_.notify_all();
    }
  }

  std::function<Formatted(const ReadResult&)> work_;
  std::mutex mu_;
  std::condition_variable workCv_;
  std::condition_variable doneCv_;
  std::deque<Job*> queue_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

// Returns the number of formatting threads: the TIDYFMT_FORMAT_THREADS environment variable when
// it holds a number from 1 to 64, else the number of cores up to 8; 1 means the main thread.
size_t formatThreads() {
  if (const char* env = std::getenv("TIDYFMT_FORMAT_THREADS")) {
    char* end = nullptr;
    long v = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && v >= 1 && v <= 64)
      return static_cast<size_t>(v);
  }
  unsigned hw = std::thread::hardware_concurrency();
  if (hw == 0)
    return 1;
  return hw > 8 ? 8 : hw;
}

// Returns the working directory, or nothing when it cannot be found.
std::optional<std::string> workingDir() {
  Result<std::string> got = platform::Getwd();
  if (!got.ok())
    return std::nullopt;
  return std::move(got.value());
}

// Returns the absolute, lexically cleaned form of path, wd being the working directory.
std::optional<std::string> absolutePath(const std::string& path,
                                        const std::optional<std::string>& wd) {
  if (!path.empty() && path[0] == '/')
    return platform::CleanPath(path);
  if (!wd)
    return std::nullopt;
  return platform::JoinPath(*wd, path);
}

// The workspace splits of the directories seen so far. Files of one directory share their
// workspace root and package, so each directory is split once; a file's label is its directory's
// path within the package followed by its base name. The marker lookups of those splits are
// remembered too, so each directory of the tree is looked at once. Safe to use from several
// threads.
class SplitCache {
 public:
  // Takes note of a directory listing (absolute, cleaned path and the names of all entries): a
  // marker list none of whose names is among them has no marker there, and the search need not
  // look.
  void Listed(const std::string& absDir, const std::vector<std::string>& names) {
    markers_.NoteListing(wspace::WorkspaceMarkers, absDir, names);
    markers_.NoteListing(wspace::PackageMarkers, absDir, names);
  }

  // Returns wspace::SplitFilePath(abs) for an absolute, cleaned path.
  wspace::FilePath Split(const std::string& abs) {
    const size_t slash = abs.rfind('/');
    if (slash == std::string::npos)
      return wspace::SplitFilePath(abs, &markers_);
    std::string dir = abs.substr(0, slash);
    std::string_view base = std::string_view(abs).substr(slash + 1);
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (auto it = dirs_.find(dir); it != dirs_.end()) {
        wspace::FilePath fp = it->second.Split;
        if (!fp.WorkspaceRoot.empty())
          fp.Label = it->second.LabelDir + std::string(base);
        return fp;
      }
    }
    wspace::FilePath fp = wspace::SplitFilePath(abs, &markers_);
    if (!fp.WorkspaceRoot.empty() && !std::string_view(fp.Label).ends_with(base))
      return fp;
    Entry e{.Split = fp, .LabelDir = {}};
    if (!fp.WorkspaceRoot.empty()) {
      e.LabelDir = fp.Label.substr(0, fp.Label.size() - base.size());
      e.Split.Label.clear();
    }
    std::lock_guard<std::mutex> lock(mu_);
    dirs_.emplace(std::move(dir), std::move(e));
    return fp;
  }

 private:
  struct Entry {
    wspace::FilePath Split;  // with an empty label
    std::string LabelDir;    // the directory's path within the package, "" or ending in '/'
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> dirs_;
  wspace::MarkerCache markers_;
};

class Run {
 public:
  Run(config::Config& cfg, differ::Differ& diff) : cfg_(cfg), diff_(diff) {}

  // Runs over the positional arguments and returns the exit code.
  int operator()(const std::vector<std::string>& args);

 private:
  // Processes the list of files, appending diagnostics; returns the last non-zero file code.
  // Sets phaseError_ when a reader handed over the wrong file.
  int processFiles(const std::vector<std::string>& files);
  FileOutcome processFile(const std::string& name, const std::string& data, bool displayNames);
  // Parses, lints and prints one file without writing anything; safe to call from any thread.
  Formatted formatFile(const std::string& name, const std::string& data) const;
  // Writes, diffs or reports one formatted file, as its mode says.
  FileOutcome emitFile(const std::string& name, const std::string& data, Formatted& fm,
                       bool displayNames);
  // Reports a file that could not be read; returns its exit code.
  int readFailed(const ReadResult& r);
  Result<syntax::Tree, reader::ParseError> parse(const std::string& name,
                                                 const std::string& data) const;
  // Writes the new text of a file in fix mode; returns the message of a failure.
  std::optional<std::string> writeFixed(const std::string& name, const std::string& text);

  config::Config& cfg_;
  differ::Differ& diff_;
  // Looked up once: the program never changes its working directory.
  const std::optional<std::string> wd_ = workingDir();
  utils::TempFile temps_;
  mutable SplitCache splits_;
  std::vector<utils::FileDiagnostics> files_;
  bool phaseError_ = false;
  bool runEnded_ = false;  // a file's outcome ended the run early
};

int Run::operator()(const std::vector<std::string>& args) {
  int code = 0;
  if (args.empty() || (args.size() == 1 && args[0] == "-")) {
    Result<std::string, std::error_code> read = file::ReadAll(STDIN_FILENO);
    if (!read.ok()) {
      writeErr("tidyfmt: reading stdin: read /dev/stdin: " + read.error().message() + "\n");
      return 2;
    }
    std::string data = std::move(read.value());
    if (cfg_.Mode == "fix")
      cfg_.Mode = "pipe";
    FileOutcome out = processFile("", data, false);
    if (out.EndsRun)
      return out.Code;
    if (out.Diagnostics)
      files_.push_back(std::move(*out.Diagnostics));
    code = out.Code;
  } else {
    std::vector<std::string> files = args;
    if (cfg_.Recursive) {
      // The listings of the walk tell which directories hold no marker file, which spares the
      // workspace search of every file a look at those.
      Result<std::vector<std::string>> expanded = utils::ExpandDirectories(
          args, [this](const std::string& dir, const std::vector<std::string>& names) {
            std::optional<std::string> abs = absolutePath(dir, wd_);
            if (abs)
              splits_.Listed(*abs, names);
          });
      if (!expanded.ok()) {
        writeErr("tidyfmt: " + expanded.error().message + "\n");
        return 3;
      }
      files = std::move(expanded.value());
    }
    code = processFiles(files);
    if (phaseError_) {
      std::fflush(stdout);
      return 3;
    }
    if (runEnded_) {
      std::fflush(stdout);
      (void)temps_.Clean();
      return code;
    }
  }

  utils::Diagnostics diagnostics = utils::NewDiagnostics(std::move(files_));
  std::string report = diagnostics.Format(cfg_.Format, cfg_.Verbose);
  if (!cfg_.Format.empty()) {
    writeOut(report);
    code = 0;
  } else {
    writeErr(report);
  }
  std::fflush(stdout);

  if (diff_.MultiDiff && !diff_.Args.empty()) {
    if (Status<> st = diff_.run(diff_.Cmd, diff_.Args); !st.ok()) {
      writeErr(st.error().message + "\n");
      (void)temps_.Clean();
      return 2;
    }
  }
  (void)temps_.Clean();
  return code;
}

int Run::processFiles(const std::vector<std::string>& files) {
  const size_t n = files.size();
  const size_t readers = ReaderCount(n);
  std::vector<std::unique_ptr<platform::Channel<ReadResult>>> channels;
  std::vector<std::thread> threads;
  channels.reserve(readers);
  for (size_t k = 0; k < readers; ++k) {
    channels.push_back(std::make_unique<platform::Channel<ReadResult>>(1));
  }
  for (size_t k = 0; k < readers; ++k) {
    threads.emplace_back([&files, &channels, k, n, readers] {
      for (size_t i = k; i < n; i += readers) {
        ReadResult r{.Name = files[i], .Data = {}, .Err = std::nullopt};
        Result<file::Contents, file::PathError> c = file::ReadFile(files[i]);
        if (c.ok()) {
          r.Data = std::move(c.value().Data);
        } else {
          r.Err = c.error().Message();
        }
        // A closed channel means the main thread gave up on the run.
        if (!channels[k]->Send(std::move(r)))
          return;
      }
    });
  }

  int code = 0;
  // Linting in fix mode with -v prints as it goes, so it stays on the main thread.
  const size_t workers = n > 1 && !(cfg_.Lint == "fix" && cfg_.Verbose) ? formatThreads() : 1;
  std::optional<FormatPool> pool;
  if (workers > 1) {
    pool.emplace(workers, [this](const ReadResult& r) { return formatFile(r.Name, r.Data); });
  }
  // Files handed to the pool and not yet written out, in argument order; at most `window`.
  const size_t window = 4 * workers;
  std::deque<std::unique_ptr<Job>> pending;
  auto emitFirst = [&] {
    Job& j = *pending.front();
    if (j.Read.Err) {
      code = readFailed(j.Read);
    } else {
      pool->Wait(&j);
      FileOutcome out = emitFile(j.Read.Name, j.Read.Data, j.Out, n > 1);
      if (out.Diagnostics)
        files_.push_back(std::move(*out.Diagnostics));
      if (out.Code != 0)
        code = out.Code;
      if (out.EndsRun)
        runEnded_ = true;
    }
    pending.pop_front();
  };
  for (size_t i = 0; i < n; ++i) {
    std::optional<ReadResult> r = channels[i % readers]->Receive();
    if (!r || r->Name != files[i]) {
      while (!pending.empty())
        emitFirst();
      writeErr("tidyfmt: internal phase error: got " + (r ? r->Name : std::string()) + " for " +
               files[i]);
      phaseError_ = true;
      break;
    }
    if (!pool) {
      if (r->Err) {
        code = readFailed(*r);
        continue;
      }
      FileOutcome out = processFile(r->Name, r->Data, n > 1);
      if (out.Diagnostics)
        files_.push_back(std::move(*out.Diagnostics));
      if (out.Code != 0)
        code = out.Code;
      if (out.EndsRun) {
        runEnded_ = true;
        break;
      }
      continue;
    }
    pending.push_back(std::make_unique<Job>(Job{.Read = std::move(*r), .Out = {}, .Done = false}));
    if (!pending.back()->Read.Err)
      pool->Submit(pending.back().get());
    while (pending.size() > window && !runEnded_)
      emitFirst();
    if (runEnded_)
      break;
  }
  while (!pending.empty() && !runEnded_)
    emitFirst();
  pool.reset();
  for (auto& ch : channels)
    ch->Close();
  for (std::thread& t : threads)
    t.join();
  return code;
}

int Run::readFailed(const ReadResult& r) {
  writeErr("tidyfmt: " + *r.Err + "\n");
  // With a report format the file keeps a record, so that the report cannot claim success over
  // a file that was never looked at.
  if (!cfg_.Format.empty()) {
    files_.push_back({.Filename = r.Name, .Formatted = false, .Valid = false, .Warnings = {}});
  }
  return 3;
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

// Returns the resolved path (every symbolic link followed), or nothing when it cannot be found.
std::optional<std::string> realPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr)
    return std::nullopt;
  return std::string(buf);
}

std::optional<std::string> Run::writeFixed(const std::string& name, const std::string& text) {
  if (!cfg_.DisableSymlinkSafety) {
    // A file reached through a symbolic link is written only when its target lies inside the
    // workspace of the link's own location; files outside any workspace are written as they are.
    std::optional<std::string> abs = absolutePath(name, wd_);
    std::optional<std::string> target = realPath(name);
    if (abs && target) {
      std::string root = wspace::FindWorkspaceRoot(platform::DirName(*abs)).first;
      std::optional<std::string> realRoot = root.empty() ? std::nullopt : realPath(root);
      if (realRoot && *target != *realRoot && !target->starts_with(*realRoot + "/") &&
          *realRoot != "/") {
        return "not writing " + name + ": it resolves to " + *target + ", outside the workspace " +
               root + " (-disable_symlink_safety allows writing it)";
      }
    }
  }
  // Crash-safe write: the original stays intact on any failure, keeps its permission bits, and
  // a symbolic link is followed so that its target is replaced. A new file gets 0666 less the
  // file-creation mask.
  Status<file::PathError> st = file::WriteFileMode(name, text, 0666);
  if (!st.ok())
    return st.error().Message();
  return std::nullopt;
}

FileOutcome Run::processFile(const std::string& name, const std::string& data, bool displayNames) {
  Formatted fm = formatFile(name, data);
  return emitFile(name, data, fm, displayNames);
}

Formatted Run::formatFile(const std::string& name, const std::string& data) const {
  const std::string parseName =
      cfg_.WorkspaceRelativePath.empty() ? name : cfg_.WorkspaceRelativePath;
  Formatted fm;
  Result<syntax::Tree, reader::ParseError> parsed = parse(parseName, data);
  if (!parsed.ok()) {
    fm.ParseError = parsed.error().Error();
    fm.Diagnostics = utils::FileDiagnostics{.Filename = parseName.empty() ? "<stdin>" : parseName,
                                            .Formatted = false,
                                            .Valid = false,
                                            .Warnings = {}};
    return fm;
  }
  syntax::Tree tree = std::move(parsed.value());
  syntax::File* f = tree.get();

  // Standard input without -path has no location, so it gets no workspace either.
  if (!parseName.empty()) {
    if (std::optional<std::string> abs = absolutePath(parseName, wd_)) {
      wspace::FilePath fp = splits_.Split(*abs);
      f->WorkspaceRoot = tree.arena().Str(fp.WorkspaceRoot);
      f->Pkg = tree.arena().Str(fp.Pkg);
      f->Label = tree.arena().Str(fp.Label);
    }
  }

  Result<std::vector<warn::Finding>> linted =
      utils::Lint(f, cfg_.Lint, cfg_.LintWarnings, cfg_.Verbose);
  if (!linted.ok()) {
    fm.LintError = linted.error().Message();
    return fm;
  }
  const std::vector<warn::Finding>& findings = linted.value();

  utils::FileDiagnostics& diag = fm.Diagnostics;
  diag = {
      .Filename = std::string(f->DisplayPath()), .Formatted = true, .Valid = true, .Warnings = {}};
  for (const warn::Finding& w : findings) {
    diag.Warnings.push_back({.Start = {w.Start.Line, w.Start.LineRune},
                             .End = {w.End.Line, w.End.LineRune},
                             .Category = w.Category,
                             .Actionable = w.Actionable,
                             .AutoFixable = w.AutoFixable,
                             .Message = w.Message,
                             .URL = w.URL});
  }

  fm.Text = format::Format(f);
  fm.Path = std::string(f->Path);
  fm.DisplayPath = std::string(f->DisplayPath());
  fm.HasFindings = !findings.empty();
  return fm;
}

FileOutcome Run::emitFile(const std::string& name, const std::string& data, Formatted& fm,
                          bool displayNames) {
  if (fm.ParseError) {
    writeErr(*fm.ParseError + "\n");
    return {.Diagnostics = std::move(fm.Diagnostics), .Code = 1};
  }
  // An unknown lint category ends the run at the first file that is linted.
  if (fm.LintError) {
    writeErr(*fm.LintError + "\n");
    return {.Diagnostics = std::nullopt, .Code = 1, .EndsRun = true};
  }
  const std::string& text = fm.Text;
  utils::FileDiagnostics& diag = fm.Diagnostics;
  const bool differs = text != data;
  const int baseCode = fm.HasFindings ? 4 : 0;
  FileOutcome out{.Diagnostics = std::nullopt, .Code = baseCode};
  const std::string& mode = cfg_.Mode;

  if (mode == "fix") {
    if (differs) {
      if (std::optional<std::string> err = writeFixed(name, text)) {
        writeErr("tidyfmt: " + *err + "\n");
        out.Code = 3;
      } else if (cfg_.Verbose) {
        writeErr("fixed " + fm.DisplayPath + "\n");
      }
    }
  } else if (mode == "pipe") {
    writeOut(text);  // a write error is of no consequence here
  } else if (mode == "diff") {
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
        writeErr("tidyfmt: " + newName.error().message + "\n");
        out.Code = 3;
      } else {
        if (displayNames)
          writeErr(fm.Path + ":\n");
        // The diff program writes to our standard output: what we wrote so far goes first.
        std::fflush(stdout);
        if (Status<> st = diff_.Show(oldName, newName.value()); !st.ok()) {
          writeErr(st.error().message + "\n");
          out.Code = 4;
        }
      }
    }
  } else if (mode == "check") {
    if (differs) {
      diag.Formatted = false;
      out.Code = 4;
    }
  } else if (mode == "print_if_changed") {
    if (differs) {
      if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
          std::fflush(stdout) != 0) {
        writeErr("tidyfmt: error writing output: write /dev/stdout: " +
                 std::string(std::strerror(errno)) + "\n");
        out.Code = 3;
      }
    }
  }
  out.Diagnostics = std::move(diag);
  return out;
}

}  // namespace

size_t ReaderCount(size_t files) {
  size_t n = (files + 9) / 10;
  return n > 100 ? 100 : n;
}

int Main(const std::vector<std::string>& args, const BuildStamp& stamp) {
  config::Config cfg;
  cfg.InputType = "auto";
  std::unique_ptr<platform::FlagSet> fs = cfg.FlagSet("tidyfmt");
  if (Status<platform::FlagError> st = fs->Parse(args); !st.ok()) {
    if (st.error().Help) {
      writeErr(usageText(*fs));
      return 0;
    }
    writeErr(st.error().message + "\n" + usageText(*fs));
    return 2;
  }
  if (cfg.Help) {
    writeOut(usageText(*fs) + "\n");
    return 0;
  }
  if (cfg.Version) {
    writeOut("tidyfmt version: " + std::string(stamp.Version) + " \n");
    writeOut("tidyfmt scm revision: " + std::string(stamp.Revision) + " \n");
    return 0;
  }
  if (cfg.ConfigPath.empty())
    cfg.ConfigPath = config::FindConfigPath();
  if (cfg.ConfigPath == "example") {
    config::Config example;
    example.InputType = "auto";
    example.Mode = "fix";
    example.Lint = "fix";
    example.WarningsList = warn::AllCategories();
    writeOut(example.String() + "\n");
    return 0;
  }
  if (!cfg.ConfigPath.empty() && cfg.ConfigPath != "off") {
    if (Status<> st = cfg.LoadFile(); !st.ok()) {
      writeErr("tidyfmt: " + st.error().message + "\n");
      return 2;
    }
    // Flags override the file: parse the command line again over the loaded values.
    fs = cfg.FlagSet("tidyfmt");
    if (Status<platform::FlagError> st = fs->Parse(args); !st.ok()) {
      writeErr(st.error().message + "\n" + usageText(*fs));
      return 2;
    }
  }
  const std::vector<std::string> files = fs->Args();
  if (Status<> st =
          cfg.Validate(files, {.All = warn::AllCategories(), .Default = warn::DefaultCategories()});
      !st.ok()) {
    writeErr("tidyfmt: " + st.error().message + "\n");
    return 2;
  }

  rewrite::SetDisableRewrites(cfg.DisableRewrites.Entries);
  rewrite::SetAllowSort(cfg.AllowSort.Entries);

  auto [diff, fromEnvironment] = differ::Find();
  if (!cfg.DiffCommand.empty()) {
    diff.Cmd = cfg.DiffCommand;
    diff.MultiDiff = cfg.MultiDiff;
  } else if (fromEnvironment && cfg.Mode == "diff") {
    writeErr(
        "tidyfmt: selecting diff program with the TIDYFMT_DIFF, TIDYFMT_MULTIDIFF, and DISPLAY "
        "environment variables is deprecated, use flags -diff_command and -multi_diff instead\n");
  }

  Run run(cfg, diff);
  int code = run(files);
  std::fflush(stdout);
  return code;
}

}  // namespace quendel::tidyfmt
