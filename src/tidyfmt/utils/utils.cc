// Quendel file names, the recursive expansion of directory arguments, and the lint entry.
#include "tidyfmt/utils/utils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "file/file.h"
#include "platform/fs.h"

namespace quendel::tidyfmt::utils {
namespace {

std::string errorText(std::string_view op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

// Appends the Quendel files below dir (a directory, already known to be one) to out, walking in
// lexical order. path is the directory's name as the walk forms it.
Status<> walkDirectory(const std::string& path, std::vector<std::string>& out) {
  if (platform::BaseName(path) == ".git") return {};
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  if (ec) return Error{errorText("open", path, ec.value())};
  std::vector<std::string> names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return Error{errorText("readdirent", path, ec.value())};
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string child = platform::JoinPath(path, name);
    struct stat st;
    if (lstat(child.c_str(), &st) != 0) {
      // An entry that vanished between the listing and now is no longer part of the tree.
      if (errno == ENOENT) continue;
      return Error{errorText("lstat", child, errno)};
    }
    if (S_ISDIR(st.st_mode)) {
      if (name == ".git") continue;
      if (Status<> s = walkDirectory(child, out); !s.ok()) return s;
      continue;
    }
    if (!isQuendelFile(name)) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link counts only when it leads to something that exists and is not a directory.
      struct stat target;
      if (stat(child.c_str(), &target) != 0 || S_ISDIR(target.st_mode)) continue;
    }
    out.push_back(child);
  }
  return {};
}

}  // namespace

bool isQuendelFile(std::string_view base) {
  size_t dot = base.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : base.substr(dot);
  if (ext == ".tvl" || ext == ".pwl" || ext == ".qdl" || ext == ".BUILD" || ext == ".tovel") {
    return true;
  }
  if (ext != ".oss") return base == "BUILD" || base == "WORKSPACE" || base == "WORKSPACE.tvlmod";
  return base.starts_with("BUILD.") || base.starts_with("WORKSPACE.");
}

Result<std::vector<std::string>> ExpandDirectories(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    struct stat st;
    if (stat(arg.c_str(), &st) != 0) return Error{errorText("stat", arg, errno)};
    if (!S_ISDIR(st.st_mode)) {
      files.push_back(arg);
      continue;
    }
    if (Status<> s = walkDirectory(arg, files); !s.ok()) return s.error();
  }
  return files;
}

std::vector<warn::Finding> Lint(build::File* f, std::string_view lintMode,
                                const std::vector<std::string>& categories, bool verbose) {
  if (lintMode != "fix" && lintMode != "warn") return {};
  std::optional<warn::FileReader> reader;
  if (!f->WorkspaceRoot.empty()) {
    std::string root(f->WorkspaceRoot);
    reader.emplace(warn::NewFileReader([root](std::string_view path) -> Result<std::string> {
      Result<file::Contents, file::PathError> c =
          file::ReadFile(platform::JoinPath(root, path));
      if (!c.ok()) return c.error().ToError();
      return std::move(c.value().Data);
    }));
  }
  warn::FileReader* r = reader ? &*reader : nullptr;
  if (lintMode == "fix") {
    warn::FixWarnings(f, categories, verbose, r);
    return {};
  }
  return warn::FileWarnings(f, categories, std::nullopt, warn::LintModeReport, r);
}

}  // namespace quendel::tidyfmt::utils
