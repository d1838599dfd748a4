// What the build leaves for each Java-family compilation, read to decide which direct
// dependencies the compiler did not use: the params file (the compiler's arguments, one per line,
// the jars of the direct dependencies after "--direct_dependencies"), each jar's manifest (the
// label of the target that made it, jar_manifest.h) and the dependency report (the jdeps file, a
// binary fyrne_deps.Dependencies message). The extra-action record (a binary
// fyrne.ExtraActionInfo message) names the jar of the older extra-action mode.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace quendel::depprune {

// Receives the messages of failures that are logged and passed over.
using LogFn = std::function<void(std::string_view message)>;

// The direct dependencies: each jar line, exactly as it stands in a params file, to the label of
// the target that made the jar.
using DirectDeps = std::map<std::string, std::string>;

// How a jar line of a params file names a file. The compiler ran in the execution root, and its
// lines begin with "tovel-out": in the aspect mode that beginning is replaced by the build tool's
// "output_path" (Prefix); a line without it is appended to Prefix as it is. With AsWritten the
// line is taken as a path relative to the working directory.
struct JarPaths {
  static JarPaths Prefixed(std::string prefix) { return JarPaths{false, std::move(prefix)}; }
  static JarPaths Written() { return JarPaths{true, ""}; }
  bool AsWritten;
  std::string Prefix;
};

// Returns the file a jar line names.
std::string JarFile(const JarPaths& paths, std::string_view line);

// Reads the direct dependencies from the params files, in order; a later line with the same text
// replaces the label. A jar whose manifest has no "Target-Label" is left out. A label beginning
// "@@" or "@/" loses its first character. A file that cannot be read is passed over; the read
// errors are logged only when no file could be read. A line longer than 65536 bytes ends the
// reading of its file with "reading <file>: ..." logged.
DirectDeps DirectDepParams(const JarPaths& paths, const std::vector<std::string>& paramsFiles,
                           const LogFn& log);

// Returns the labels of the direct dependencies of which no jar the jdeps file reports as
// explicitly used. A jdeps file that cannot be read or decoded is logged (its message names the
// file) and gives the empty set.
std::set<std::string> UnusedDeps(const std::string& jdepsFile, const DirectDeps& direct,
                                 const LogFn& log);

// Returns the output jar of the extra-action record in file (empty when the record's Java
// compilation names none). Fails when the file cannot be read or decoded, naming it, or with
// "no JavaCompileInfo in <file>" when the record describes no Java compilation.
Result<std::string> GetJarPath(const std::string& file);

}  // namespace quendel::depprune
