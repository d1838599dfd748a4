// Target resolution: turning a target ("//pkg:name", "//pkg/...:all", ":name", "pkg:%cc_library",
// "-:all") into the build files it concerns while commands are read, and into the package and the
// rules of one parsed file that it selects while that file is edited.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "syntax/rule.h"
#include "syntax/syntax.h"

namespace quendel::edit {

// Where a target points: its build file ("" when there is none), repository, package and rule
// name.
struct TargetLocation {
  std::string BuildFile;
  std::string Repository;
  std::string Package;
  std::string Rule;
};

// Interprets a target against the workspace found from rootDir (the working directory when
// empty). "//" targets are relative to the workspace root; other targets to the working
// directory. The build file is the first of the build-file names present in the package
// directory, or "<dir>/BUILD" when none is; a package that names a regular file is that file.
TargetLocation InterpretLabelForWorkspaceLocation(std::string_view rootDir,
                                                  std::string_view target);

// Returns the build-file keys a target concerns: one path, or every build file below the
// directory of a recursive target ("..."), skipping ignored paths when respectIgnore is set.
// A target without a build file gives a single empty key. Fails with
// "Cannot make path absolute: <reason>" when rootDir is empty and the working directory cannot
// be read.
Result<std::vector<std::string>> targetExpressionToBuildFiles(std::string_view rootDir,
                                                              std::string_view target,
                                                              bool respectIgnore);

// The ignored path prefixes of a workspace: the cleaned entries of its ".tovelignore", relative
// to the workspace root, in file order; empty when the file cannot be read.
std::vector<std::string> getIgnoredPrefixes(std::string_view workspaceRoot);

// Whether path is ignored: its path relative to root equals an ignored prefix or lies below one.
bool shouldIgnorePath(std::string_view path, std::string_view root,
                      const std::vector<std::string>& ignored);

// Every build file below dir, found by a depth-first walk that does not follow symbolic links to
// directories and skips ignored paths (matched relative to root).
std::vector<std::string> findBuildFiles(std::string_view dir, std::string_view root,
                                        const std::vector<std::string>& ignored);

// The rules of a parsed file that a rule name selects: a rule of that name, the rule on line n
// for "%n", the package declaration for "__pkg__" (created when missing), the exports_files call
// listing the name, every rule for "all" and "*", every rule of a kind for "%kind". Fails with
// "rule '<name>' not found".
Result<std::vector<syntax::Rule>> expandTargets(syntax::File* file, std::string_view name);

// Keeps the rules whose kind is one of types (all rules when types is empty), in order.
std::vector<syntax::Rule> filterRules(const std::vector<std::string>& types,
                                      std::vector<syntax::Rule> rules);

}  // namespace quendel::edit
