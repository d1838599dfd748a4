// Target resolution: labels interpreted against the workspace found on disk, the recursive search
// for build files below a "..." package with its ignore file, and the selection of rules in one
// parsed file by name, line, kind or "all". Paths are taken apart and joined only with the
// lexical helpers of platform/fs.h; the ignore file is read through file/file.h.
#include "edit/targets.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

#include "base/ascii.h"
#include "edit/command.h"
#include "edit/edit.h"
#include "file/file.h"
#include "labels/labels.h"
#include "platform/fs.h"
#include "wspace/wspace.h"

namespace quendel::edit {
namespace {

// The suffix of a build-file path that asks for a recursive search: the elements "..." and
// "BUILD".
constexpr std::string_view kRecursionMarker = ".../BUILD";

// The ignore file, read at the workspace root.
constexpr std::string_view kIgnoreFile = ".tovelignore";

// Lines of the ignore file longer than this end its reading.
constexpr size_t kMaxIgnoreLine = 64 * 1024;

// A target interpreted, with the workspace it was interpreted in.
struct interpretation {
  TargetLocation location;
  std::string workspaceRoot;  // empty when no workspace was found
};

// Returns a package path joined and cleaned, "" (the root package) instead of ".".
std::string packagePath(std::string_view a, std::string_view b) {
  std::string p = platform::JoinPath(a, b);
  return p == "." ? "" : p;
}

// Returns the build file of a package directory: the first build-file name present there as a
// regular file, else dir/BUILD.
std::string buildFileIn(std::string_view dir) {
  for (std::string_view name : kBuildFileCandidates) {
    std::string candidate = platform::JoinPath(dir, name);
    if (platform::IsRegularFile(candidate))
      return candidate;
  }
  return platform::JoinPath(dir, "BUILD");
}

interpretation interpret(std::string_view rootDir, std::string_view target) {
  labels::Label label = labels::Parse(target);
  auto [root, start] = wspace::FindWorkspaceRoot(rootDir);
  interpretation out;
  out.workspaceRoot = root;
  TargetLocation& loc = out.location;
  loc.Repository = label.Repository;
  loc.Rule = label.Target;

  if (!label.Repository.empty()) {
    // An external repository's build file is the one the workspace file assigns to it; without
    // one the target has no build file.
    loc.Package = label.Package;
    if (root.empty())
      return out;
    auto repoFiles = wspace::FindRepoBuildFiles(root);
    if (repoFiles.ok()) {
      if (auto it = repoFiles->find(label.Repository); it != repoFiles->end())
        loc.BuildFile = it->second;
    }
    return out;
  }

  if (target.starts_with("//")) {
    std::string base = platform::JoinPath(root, label.Package);
    if (platform::IsRegularFile(base)) {
      // The package names a file: that file is edited, in the package of its directory.
      loc.BuildFile = base;
      loc.Package = packagePath("", platform::DirName(label.Package));
      return out;
    }
    loc.BuildFile = buildFileIn(base);
    loc.Package = label.Package;
    return out;
  }

  // A relative target is read against the working directory; its package is made relative to
  // the workspace root through the working directory's place in the workspace.
  if (!label.Package.empty() && platform::IsRegularFile(label.Package)) {
    loc.BuildFile = label.Package;
    loc.Package = packagePath(start, platform::DirName(label.Package));
    return out;
  }
  loc.BuildFile = buildFileIn(label.Package);
  loc.Package = packagePath(start, label.Package);
  return out;
}

// Tells whether a build-file path asks for a recursive search.
bool isRecursive(std::string_view path) {
  return path == kRecursionMarker || (path.ends_with(kRecursionMarker) &&
                                      path[path.size() - kRecursionMarker.size() - 1] == '/');
}

// Returns path joined to the working directory unless it is absolute already.
Result<std::string> absolutePath(std::string_view path) {
  if (path.starts_with('/'))
    return std::string(path);
  Result<std::string> wd = platform::Getwd();
  if (!wd.ok())
    return wd.error();
  return platform::JoinPath(*wd, path);
}

// Returns the non-empty elements of a cleaned path.
std::vector<std::string_view> elementsOf(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    size_t slash = path.find('/');
    if (slash != 0)
      out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos)
      break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Returns dir with the trailing elements rel taken off, when dir ends with them: the workspace
// root spelled as the search directory spells it (through the same links). Nothing when rel
// climbs with ".." or dir does not end with it.
std::optional<std::string> stripTrailing(std::string_view dir, std::string_view rel) {
  std::string cleanDir = platform::CleanPath(dir);
  std::string cleanRel = platform::CleanPath(rel);
  std::vector<std::string_view> relElems =
      cleanRel == "." ? std::vector<std::string_view>{} : elementsOf(cleanRel);
  std::vector<std::string_view> dirElems = elementsOf(cleanDir);
  if (relElems.size() > dirElems.size())
    return std::nullopt;
  size_t keep = dirElems.size() - relElems.size();
  for (size_t i = 0; i < relElems.size(); ++i) {
    if (relElems[i] == ".." || relElems[i] != dirElems[keep + i])
      return std::nullopt;
  }
  std::string out = cleanDir.starts_with('/') ? "/" : "";
  for (size_t i = 0; i < keep; ++i) {
    if (i > 0)
      out += '/';
    out += dirElems[i];
  }
  return out.empty() ? "." : out;
}

}  // namespace

TargetLocation InterpretLabelForWorkspaceLocation(std::string_view rootDir,
                                                  std::string_view target) {
  return interpret(rootDir, target).location;
}

Result<std::vector<std::string>> targetExpressionToBuildFiles(std::string_view rootDir,
                                                              std::string_view target,
                                                              bool respectIgnore) {
  interpretation in = interpret(rootDir, target);
  if (in.location.BuildFile.empty())
    return std::vector<std::string>{""};
  std::string path = in.location.BuildFile;
  if (rootDir.empty()) {
    Result<std::string> abs = absolutePath(path);
    if (!abs.ok())
      return Error{"Cannot make path absolute: " + abs.error().message};
    path = std::move(abs).value();
  }
  if (!isRecursive(path))
    return std::vector<std::string>{path};

  // The marker goes, its separator stays: "pkg/.../BUILD" searches "pkg/".
  std::string dir = path.substr(0, path.size() - kRecursionMarker.size());
  if (dir.empty())
    dir = ".";
  std::vector<std::string> ignored;
  std::string root = dir;
  if (respectIgnore) {
    // The ignore file lives at the workspace root and names paths relative to it, wherever the
    // search starts. The search directory lies at the target's package below the root; taking
    // that package off its end spells the root as the search directory does.
    std::string_view pkg = in.location.Package;
    std::optional<std::string> stripped;
    if (pkg == "...") {
      stripped = stripTrailing(dir, "");
    } else if (pkg.ends_with("/...")) {
      stripped = stripTrailing(dir, pkg.substr(0, pkg.size() - 4));
    }
    if (stripped.has_value()) {
      root = *stripped;
    } else if (!in.workspaceRoot.empty()) {
      root = in.workspaceRoot;
    }
    ignored = getIgnoredPrefixes(root);
  }
  return findBuildFiles(dir, root, ignored);
}

std::vector<std::string> getIgnoredPrefixes(std::string_view workspaceRoot) {
  std::vector<std::string> out;
  auto contents = file::ReadFile(platform::JoinPath(workspaceRoot, kIgnoreFile));
  if (!contents.ok())
    return out;
  std::string_view data = contents->Data;
  while (!data.empty()) {
    size_t nl = data.find('\n');
    std::string_view line = data.substr(0, nl);
    data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
    if (line.size() > kMaxIgnoreLine)
      break;
    line = TrimAsciiSpace(line);
    // Comments and absolute paths name nothing inside the workspace.
    if (line.empty() || line.starts_with('#') || line.starts_with('/'))
      continue;
    out.push_back(platform::CleanPath(line));
  }
  return out;
}

bool shouldIgnorePath(std::string_view path, std::string_view root,
                      const std::vector<std::string>& ignored) {
  if (ignored.empty())
    return false;
  std::optional<std::string> rel = platform::RelPath(root, path);
  if (!rel.has_value())
    return false;
  for (const std::string& prefix : ignored) {
    if (*rel == prefix ||
        (rel->starts_with(prefix) && rel->size() > prefix.size() && (*rel)[prefix.size()] == '/')) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> findBuildFiles(std::string_view dir, std::string_view root,
                                        const std::vector<std::string>& ignored) {
  std::vector<std::string> found;
  std::vector<std::string> stack{std::string(dir)};
  while (!stack.empty()) {
    std::string current = std::move(stack.back());
    stack.pop_back();
    // A directory that cannot be listed holds nothing to edit.
    Result<std::vector<platform::DirEntry>> entries = platform::ListDirectory(current);
    if (!entries.ok())
      continue;
    for (const auto& [name, type] : entries.value()) {
      std::string joined = platform::JoinPath(current, name);
      if (shouldIgnorePath(joined, root, ignored))
        continue;
      bool isDir = type == DT_DIR;
      if (type == DT_UNKNOWN) {
        // A link is looked at, not through: a linked directory is not searched.
        struct stat st;
        isDir = ::lstat(joined.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (isDir) {
        stack.push_back(std::move(joined));
        continue;
      }
      if (std::find(std::begin(kBuildFileCandidates), std::end(kBuildFileCandidates), name) ==
          std::end(kBuildFileCandidates)) {
        continue;
      }
      // Only a regular file (or a link to one) has text to edit: reading a named pipe waits for
      // a writer that may never come, and a device like /dev/zero never ends.
      if (type == DT_REG || platform::IsRegularFile(joined))
        found.push_back(std::move(joined));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

Result<std::vector<syntax::Rule>> expandTargets(syntax::File* file, std::string_view name) {
  if (std::optional<Rule> rule = FindRuleByName(file, name))
    return std::vector<syntax::Rule>{*rule};
  if (std::optional<Rule> rule = FindExportedFile(file, name))
    return std::vector<syntax::Rule>{*rule};
  if (name == "all" || name == "*")
    return syntax::Rules(file);
  if (name.starts_with('%')) {
    std::string_view rest = name.substr(1);
    int line = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), line);
    if (!rest.empty() && ec == std::errc() && end == rest.data() + rest.size()) {
      std::vector<syntax::Rule> rules;
      if (std::optional<Rule> rule = syntax::RuleAt(file, line))
        rules.push_back(*rule);
      return rules;
    }
    return syntax::Rules(file, rest);
  }
  return Error{"rule '" + std::string(name) + "' not found"};
}

std::vector<syntax::Rule> filterRules(const std::vector<std::string>& types,
                                      std::vector<syntax::Rule> rules) {
  if (types.empty())
    return rules;
  std::erase_if(rules, [&](const syntax::Rule& rule) {
    return std::find(types.begin(), types.end(), rule.Kind()) == types.end();
  });
  return rules;
}

}  // namespace quendel::edit
