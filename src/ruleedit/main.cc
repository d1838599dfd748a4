// The ruleedit program: parses the flags into the options of a run, answers -version, loads the
// tables files, sets the process-wide switches of the edit library and the formatter, then runs
// the batch editor (driver.h) on the remaining arguments and ends with its status.
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "edit/command.h"
#include "edit/edit.h"
#include "edit/fix/fix.h"
#include "platform/flags.h"
#include "rewrite/rewrite.h"
#include "ruleedit/driver.h"
#include "tables/jsonparser.h"

#ifndef QUENDEL_VERSION
// Stands in only when the build has not already defined the macro. A definition from the build
// needs its quotes, since the text is pasted into a stream expression as code.
#define QUENDEL_VERSION "redacted"
#endif
#ifndef QUENDEL_REVISION
#define QUENDEL_REVISION "redacted"
#endif

namespace {

using quendel::ruleedit::ExitCode;

// Splits a comma-separated flag value into its parts, each trimmed of white space; an empty
// value is an empty list.
std::vector<std::string> stringList(std::string_view value) {
  std::vector<std::string> parts;
  // Without this return the loop would yield one empty part for an empty value, and the list would
  // not be empty.
  if (value.empty())
    return parts;
  size_t start = 0;
  while (true) {
    size_t comma = value.find(',', start);
    // With no comma left the count is npos, so substr takes the rest of the value as the last
    // part.
    std::string_view part = value.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // A part of white space only gives npos here and becomes an empty string; it is kept, not
    // dropped. "a, ,b" gives "a", "" and "b".
    size_t b = part.find_first_not_of(" \t\n\r\v\f");
    size_t e = part.find_last_not_of(" \t\n\r\v\f");
    // Both ends are inclusive, hence the + 1: for " ab " b is 1 and e is 2, so two characters are
    // copied.
    parts.push_back(b == std::string_view::npos ? std::string()
                                                : std::string(part.substr(b, e - b + 1)));
    if (comma == std::string_view::npos)
      return parts;
    // After a trailing comma start equals the value's length, which substr still accepts: "a,"
    // gives "a" and then an empty part.
    start = comma + 1;
  }
}

// Turns the list back into flag text for the getter of -types: "a" and "b" give "a,b". White space
// trimmed by stringList does not come back.
std::string joinList(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty())
      out += ",";
    out += p;
  }
  return out;
}

// Returns the exit status. The order matters: flags first, then tables and process-wide switches,
// and only then the edit, which relies on them all.
int run(const std::vector<std::string>& args) {
  quendel::edit::Options opts;
  bool version = false;
  // The integer flags are parsed into 64-bit locals that start from the defaults in Options; the
  // results are narrowed and stored back after parsing.
  int64_t parallelism = opts.Parallelism;
  int64_t numIO = opts.NumIO;
  std::string tables;
  std::string addTables;
  bool shortenLabels = true;
  bool deleteWithComments = true;

  // The flag set is given pointers to these locals and to fields of opts, so they must outlive the
  // call to Parse.
  quendel::platform::FlagSet fs("ruleedit");
  fs.Bool("version", &version, "Print the version of ruleedit");
  fs.Bool("stdout", &opts.Stdout, "write changed BUILD file to stdout");
  fs.String("tidyfmt", &opts.Tidyfmt,
            "format output using a specific tidyfmt binary. If empty, use built-in formatter");
  fs.Int("P", &parallelism, "number of cores to use for concurrent actions");
  fs.Int("numio", &numIO, "number of concurrent actions");
  fs.Bool("k", &opts.KeepGoing, "apply all commands, even if there are failures");
  fs.Var(
      "types", [&] { return joinList(opts.FilterRuleTypes); },
      [&](std::string_view v) -> quendel::Status<> {
        // Assigns rather than appends, so when -types is repeated the last value wins.
        opts.FilterRuleTypes = stringList(v);
        return {};
      },
      "comma-separated list of rule types to change, the default empty list means all rules");
  fs.Bool("eol-comments", &opts.PreferEOLComments,
          "when adding a new comment, put it on the same line if possible");
  fs.String("root_dir", &opts.RootDir,
            "If present, use this folder rather than $PWD to find the root directory.");
  fs.Bool("quiet", &opts.Quiet, "suppress informational messages");
  fs.Bool("edit-variables", &opts.EditVariables,
          "For attributes that simply assign a variable (e.g. hdrs = LIB_HDRS), edit the build "
          "variable instead of appending to the attribute.");
  fs.Bool("output_proto", &opts.IsPrintingProto,
          "output serialized zavivore.ruleedit.Output protos instead of human-readable strings.");
  fs.Bool("output_json", &opts.IsPrintingJSON,
          "output serialized zavivore.ruleedit.Output json instead of human-readable strings.");
  fs.String("tables", &tables,
            "path to JSON file with custom table definitions which will replace the built-in "
            "tables");
  fs.String("add_tables", &addTables,
            "path to JSON file with custom table definitions which will be merged with the "
            "built-in tables");
  fs.Bool("shorten_labels", &shortenLabels,
          "convert added labels to short form, e.g. //foo:bar => :bar");
  fs.Bool("delete_with_comments", &deleteWithComments,
          "If a list attribute should be deleted even if there is a comment attached to it");
  fs.Bool("respect_tovelignore", &opts.RespectTovelignore,
          "use .tovelignore file for ignoring paths");
  fs.Bool("disable_symlink_safety", &opts.DisableSymlinkSafety,
          "per default Ruleedit will not write to symlinks pointing outside of the Tovel "
          "workspace. Setting this to true will disable this behavior");
  fs.Strings("f", &opts.CommandsFiles,
             "file name(s) to read commands from, use '-' for stdin (format:|-separated command "
             "line arguments to ruleedit, excluding flags)");

  if (quendel::Status<quendel::platform::FlagError> st = fs.Parse(args); !st.ok()) {
    // A request for help also arrives as an error from Parse, but it ends with status 0; a real
    // flag error ends with 2.
    if (st.error().Help) {
      std::cerr << "Usage of ruleedit:\n" << fs.Defaults();
      return static_cast<int>(ExitCode::kSuccess);
    }
    std::cerr << st.error().Message() << "\nUsage of ruleedit:\n" << fs.Defaults();
    return static_cast<int>(ExitCode::kFailed);
  }
  // Answered before the tables are loaded, so an unreadable tables file cannot stop -version.
  if (version) {
    std::cout << "ruleedit version: " << QUENDEL_VERSION << " \n";
    std::cout << "ruleedit scm revision: " << QUENDEL_REVISION << " \n";
    return static_cast<int>(ExitCode::kSuccess);
  }
  // The order counts when both flags are given: -tables replaces the built-in tables first, then
  // -add_tables merges into the result. The pairs hold references to the local strings, not
  // copies.
  const std::pair<const std::string&, bool> tablesFiles[] = {{tables, false}, {addTables, true}};
  for (const auto& [path, merge] : tablesFiles) {
    if (path.empty())
      continue;
    // A tables file that fails ends the run here, before any build file is edited.
    if (quendel::Status<> st = quendel::tables::ParseAndUpdateJSONDefinitions(path, merge);
        !st.ok()) {
      std::cerr << "ruleedit: failed to parse " << path << " for "
                << (merge ? "-add_tables" : "-tables") << ": " << st.error().message << "\n";
      return static_cast<int>(ExitCode::kFailed);
    }
  }
  if (!shortenLabels) {
    // Formatting then leaves labels as written, like the values the commands insert.
    quendel::rewrite::SetDisableRewrites({"label"});
  }
  // This and the two setters below act on process-wide state, so they come before Ruleedit reads
  // commands and starts its workers.
  quendel::edit::fix::InstallFixCommand();
  quendel::edit::SetShortenLabels(shortenLabels);
  quendel::edit::SetDeleteWithComments(deleteWithComments);
  opts.Parallelism = static_cast<int>(parallelism);
  // Clamps instead of letting the cast wrap: -numio 3000000000 becomes 2147483647, where a plain
  // cast would give -1294967296.
  opts.NumIO = numIO > INT32_MAX   ? INT32_MAX
               : numIO < INT32_MIN ? INT32_MIN
                                   : static_cast<int>(numIO);

  ExitCode code = quendel::ruleedit::Ruleedit(opts, fs.Args());
  // Buffered output may fail only when it is really written, so the flush must come before the
  // stream is tested.
  std::cout.flush();
  // Lost output overrides the status of the run: even a successful edit then ends with 2.
  if (!std::cout)
    return static_cast<int>(ExitCode::kFailed);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is then a write error (EPIPE) like any other.
  std::signal(SIGPIPE, SIG_IGN);
  // Skips the program name; when argc is 0 both ends are argv and the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return run(args);
}
