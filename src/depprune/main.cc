// The depprune program: parses the flags, answers -version, and runs the extra-action mode when
// -extra_action_file is given, else the aspect mode over the target arguments (driver.h). Log
// lines carry the local date and time.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "depprune/driver.h"
#include "depprune/temp_repo.h"
#include "platform/flags.h"
#include "platform/logger.h"

#ifndef QUENDEL_VERSION
#define QUENDEL_VERSION "redacted"
#endif
#ifndef QUENDEL_REVISION
#define QUENDEL_REVISION "redacted"
#endif

namespace {

using quendel::depprune::ExitCode;

int run(const std::vector<std::string>& args) {
  quendel::depprune::Options opts;
  bool version = false;
  std::string extraBuildFlags;
  bool disableSymlinkSafety = false;

  quendel::platform::FlagSet fs("depprune");
  fs.Bool("version", &version, "Print the version of depprune");
  fs.Bool("cquery", &opts.Cquery, "Use 'cquery' command instead of 'query'");
  fs.String("build_tool", &opts.BuildTool, "the build executable (like tovel)");
  fs.String("extra_action_file", &opts.ExtraActionFile,
            "When specified, just prints suspected unused deps.");
  fs.String("output_file", &opts.OutputFile, "used only with extra_action_file");
  fs.String("extra_build_flags", &extraBuildFlags,
            "Extra build flags to use when building the targets.");
  // Accepted for the programs' common command line; depprune writes no source file.
  fs.Bool("disable_symlink_safety", &disableSymlinkSafety,
          "per default depprune will not write to symlinks pointing outside of the Tovel "
          "workspace. Setting this to true will disable this behavior");

  auto usage = [&] {
    std::cerr << "usage: depprune TARGET...\n\n"
                 "For Java rules in TARGETs, prints commands to delete deps unused at compile "
                 "time.\n"
                 "Note these may be used at run time; see documentation for more information.\n\n"
              << fs.Defaults();
  };
  if (quendel::Status<quendel::platform::FlagError> st = fs.Parse(args); !st.ok()) {
    if (!st.error().Help)
      std::cerr << st.error().Message() << "\n";
    usage();
    return static_cast<int>(ExitCode::kUsage);
  }
  if (version) {
    std::cout << "depprune version: " << QUENDEL_VERSION << " \n";
    std::cout << "depprune scm revision: " << QUENDEL_REVISION << " \n";
    return static_cast<int>(ExitCode::kSuccess);
  }
  opts.ExtraBuildFlags = quendel::depprune::SplitBuildFlags(extraBuildFlags);

  quendel::platform::Logger logger;
  quendel::depprune::Streams io{
      .out = std::cout,
      .err = std::cerr,
      .log = [&](std::string_view m) { logger.Print(m); },
      .usage = usage,
  };
  ExitCode code = opts.ExtraActionFile.empty()
                      ? quendel::depprune::RunAspectMode(opts, fs.Args(), io)
                      : quendel::depprune::RunExtraActionMode(opts, io);
  std::cout.flush();
  if (!std::cout) {
    logger.Print("writing standard output failed");
    return static_cast<int>(ExitCode::kFatal);
  }
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is then a write error (EPIPE) like any other.
  std::signal(SIGPIPE, SIG_IGN);
  quendel::depprune::InstallSignalCleanup();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return run(args);
}
