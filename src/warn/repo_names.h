// The names under which the workspace knows the repositories of its module dependencies. A load
// label of a rule repository is written with the module's name ("@ferrow//cc:defs.tvl"); a
// workspace may know that module under another name (tovel_dep(name = "ferrow", repo_name =
// "my_cc")), and then the label must use that name. The mapping is read from the workspace's
// module file and the files it includes, once per process, and shared by every thread that lints.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "syntax/syntax.h"
#include "warn/multifile.h"

namespace quendel::warn {

// Module name to the apparent repository name the workspace uses for it.
struct RepoNameMap {
  std::unordered_map<std::string, std::string> names;
  // Returns the apparent name of the module, or empty when the map does not know it.
  std::string_view Lookup(std::string_view module) const;
};

// Returns the parsed file at a workspace-relative path, or null when it cannot be had.
using FetchFunc = std::function<syntax::File*(std::string_view path)>;

// Reads "MODULE.tovel" and, breadth first, every file it includes (include("//pkg:file"), once
// each) through fetch, and maps the name of every module and tovel_dep rule to its repo_name
// string, or to the name itself when it has none; a file read later overrides earlier entries.
// When any of those files cannot be fetched the map is empty.
RepoNameMap ExtractModuleToApparentNameMapping(const FetchFunc& fetch);

// A module-name mapping built on first use from the first reader it is given, then kept. Safe
// to use from several threads at once: the first caller builds it, the others wait for it.
class ApparentRepoNames {
 public:
  // Returns label with its repository replaced by the name the workspace knows it under: the
  // mapping's answer, else the table ModuleToRepoName's, else unchanged. A label that does not
  // begin with "@", or a null reader, is returned unchanged (and builds nothing).
  std::string Apply(std::string_view label, FileReader* reader);

 private:
  std::once_flag once_;
  RepoNameMap map_;
  // The labels given once the mapping was built, with their answers: the mapping no longer
  // changes, and the checks ask for the same few labels in every file.
  std::mutex answersMu_;
  std::map<std::string, std::string, std::less<>> answers_;
};

// The process-wide mapping, built from the workspace of the first file that needs it.
ApparentRepoNames& ProcessRepoNames();

// ProcessRepoNames().Apply(label, reader).
std::string useApparentRepoNameIfExternal(std::string_view label, FileReader* reader);

}  // namespace quendel::warn
