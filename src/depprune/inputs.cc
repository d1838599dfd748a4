// Params files, dependency reports and extra-action records. The binary messages are decoded with
// the C++ that protoc generates from the schemas in deps_proto/ and extra_actions_base_proto/.
#include "depprune/inputs.h"

#include "depprune/jar_manifest.h"
#include "deps_proto/deps.pb.h"
#include "extra_actions_base_proto/extra_actions_base.pb.h"
#include "file/file.h"

namespace quendel::depprune {
namespace {

constexpr std::string_view kDirectDepsFlag = "--direct_dependencies";
constexpr std::string_view kOutputRoot = "tovel-out";
constexpr std::string_view kTargetLabelKey = "Target-Label";
// A longer line of a params file ends its reading: no compiler argument is this long.
constexpr size_t kMaxLine = 64 * 1024;

// Returns the label with a canonical repository: "@@repo//x" is "@repo//x" and "@//x" is "//x".
std::string canonicalLabel(std::string label) {
  if (label.starts_with("@@") || label.starts_with("@/"))
    label.erase(0, 1);
  return label;
}

// Adds the jar lines of one params file to direct. Returns the error that ended the reading
// early, if any.
std::optional<std::string> readDirectDeps(const JarPaths& paths, std::string_view data,
                                          DirectDeps& direct) {
  size_t marker = data.find(kDirectDepsFlag);
  if (marker == std::string_view::npos)
    return std::nullopt;
  // Past the marker and the line break that ends its line.
  size_t start = marker + kDirectDepsFlag.size() + 1;
  std::string_view rest = start < data.size() ? data.substr(start) : std::string_view();
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.size() > kMaxLine)
      return "line longer than " + std::to_string(kMaxLine) + " bytes";
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    if (line.starts_with("--"))
      break;
    Result<std::string> label = JarManifestValue(JarFile(paths, line), kTargetLabelKey);
    if (!label.ok())
      continue;
    direct[std::string(line)] = canonicalLabel(std::move(label).value());
  }
  return std::nullopt;
}

}  // namespace

std::string JarFile(const JarPaths& paths, std::string_view line) {
  if (paths.AsWritten)
    return std::string(line);
  if (line.starts_with(kOutputRoot))
    line.remove_prefix(kOutputRoot.size());
  return paths.Prefix + std::string(line);
}

DirectDeps DirectDepParams(const JarPaths& paths, const std::vector<std::string>& paramsFiles,
                           const LogFn& log) {
  DirectDeps direct;
  std::vector<std::string> readErrors;
  for (const std::string& params : paramsFiles) {
    auto contents = file::ReadFile(params);
    if (!contents.ok()) {
      readErrors.push_back(contents.error().Message());
      continue;
    }
    if (std::optional<std::string> err = readDirectDeps(paths, contents->Data, direct))
      log("reading " + params + ": " + *err);
  }
  if (!paramsFiles.empty() && readErrors.size() == paramsFiles.size()) {
    for (const std::string& err : readErrors)
      log(err);
  }
  return direct;
}

std::set<std::string> UnusedDeps(const std::string& jdepsFile, const DirectDeps& direct,
                                 const LogFn& log) {
  auto contents = file::ReadFile(jdepsFile);
  if (!contents.ok()) {
    log(contents.error().Message());
    return {};
  }
  fyrne_deps::Dependencies deps;
  // Parsed partially and checked apart, so that the message names the file and the library
  // prints nothing of its own.
  if (!deps.ParsePartialFromString(contents->Data)) {
    log(jdepsFile + ": not a valid fyrne_deps.Dependencies message");
    return {};
  }
  if (!deps.IsInitialized()) {
    log(jdepsFile + ": fyrne_deps.Dependencies message lacks " + deps.InitializationErrorString());
    return {};
  }
  std::set<std::string> unused;
  for (const auto& [line, label] : direct)
    unused.insert(label);
  for (const fyrne_deps::Dependency& d : deps.dependency()) {
    if (d.kind() != fyrne_deps::Dependency::EXPLICIT)
      continue;
    if (auto it = direct.find(d.path()); it != direct.end())
      unused.erase(it->second);
  }
  return unused;
}

Result<std::string> GetJarPath(const std::string& file) {
  auto contents = file::ReadFile(file);
  if (!contents.ok())
    return contents.error().ToError();
  fyrne::ExtraActionInfo info;
  if (!info.ParsePartialFromString(contents->Data))
    return Error{file + ": not a valid fyrne.ExtraActionInfo message"};
  if (!info.IsInitialized())
    return Error{file + ": fyrne.ExtraActionInfo message lacks " +
                 info.InitializationErrorString()};
  if (!info.HasExtension(fyrne::JavaCompileInfo::java_compile_info))
    return Error{"no JavaCompileInfo in " + file};
  return info.GetExtension(fyrne::JavaCompileInfo::java_compile_info).outputjar();
}

}  // namespace quendel::depprune
