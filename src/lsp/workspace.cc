// Locating documents in their workspace and loading their settings.
#include "lsp/workspace.h"

#include "platform/fs.h"
#include "tidyfmt/config/config.h"
#include "warn/warn.h"

namespace quendel::lsp {
namespace {

// Whether path lies in folder (or is it).
bool within(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/')
    folder.remove_suffix(1);
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder)
    return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

}  // namespace

wspace::FilePath Workspaces::Locate(const std::string& path) {
  wspace::FilePath fp = wspace::SplitFilePath(path, markers_.get());
  if (!fp.WorkspaceRoot.empty())
    return fp;
  // The longest folder holding the file is its root.
  const std::string* best = nullptr;
  for (const std::string& f : folders_) {
    if (within(path, f) && (best == nullptr || f.size() > best->size()))
      best = &f;
  }
  if (best == nullptr)
    return fp;
  std::string root = platform::CleanPath(*best);
  std::string rel = platform::RelPath(root, path).value_or(platform::BaseName(path));
  fp.WorkspaceRoot = root;
  size_t slash = rel.find_last_of('/');
  fp.Pkg = slash == std::string::npos ? "" : rel.substr(0, slash);
  fp.Label = slash == std::string::npos ? rel : rel.substr(slash + 1);
  return fp;
}

const Settings& Workspaces::SettingsFor(const std::string& path) {
  std::string configPath = client_.ConfigPath;
  if (configPath.empty()) {
    // The file is looked for from the document's folder upwards, as the formatter looks from
    // its working directory; a document without a path gets the workspace's.
    std::string start = !path.empty()       ? platform::DirName(path)
                        : !folders_.empty() ? folders_.front()
                                            : std::string();
    if (!start.empty())
      configPath = tidyfmt::config::FindConfigPath(start);
  }
  if (configPath == "off")
    configPath.clear();
  auto it = settings_.find(configPath);
  if (it == settings_.end())
    it = settings_.emplace(configPath, load(configPath)).first;
  return it->second;
}

Settings Workspaces::load(const std::string& configPath) const {
  Settings s;
  s.ConfigPath = configPath;
  tidyfmt::config::Config cfg;
  if (!configPath.empty()) {
    cfg.ConfigPath = configPath;
    if (Status<> st = cfg.LoadFile(); !st.ok()) {
      s.Problem = configPath + ": " + st.error().Message();
      cfg = tidyfmt::config::Config();
    }
  }
  // A discovered configuration may name programs to run (the diff command); the server runs
  // none, so nothing it reads can start one.
  std::vector<std::string> entries = cfg.WarningsList;
  if (!cfg.Warnings.empty())
    entries.push_back(cfg.Warnings);
  if (client_.Warnings)
    entries = {*client_.Warnings};
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i)
    text += (i > 0 ? "," : "") + entries[i];
  Result<std::vector<std::string>> enabled =
      tidyfmt::config::ValidateWarnings(text, warn::AllCategories(), warn::DefaultCategories());
  if (enabled.ok()) {
    // An unknown name would make the linter refuse to run at all: it is reported and left out.
    for (std::string& c : enabled.value()) {
      if (warn::Checks().Find(c) != nullptr) {
        s.Categories.push_back(std::move(c));
      } else {
        s.Problem +=
            (s.Problem.empty() ? "" : "; ") + std::string("unknown warning category \"") + c + "\"";
      }
    }
  } else {
    s.Problem += (s.Problem.empty() ? "" : "; ") + enabled.error().Message();
    s.Categories = warn::DefaultCategories();
  }
  s.DisableRewrites = cfg.DisableRewrites.Entries;
  s.AllowSort = cfg.AllowSort.Entries;
  const std::string dir = configPath.empty() ? "" : platform::DirName(configPath);
  auto resolve = [&](const std::string& p) {
    return p.empty() || p[0] == '/' || dir.empty() ? p : platform::JoinPath(dir, p);
  };
  s.TablesPath = resolve(cfg.TablesPath);
  s.AddTablesPath = resolve(cfg.AddTablesPath);
  return s;
}

void Workspaces::Reload() {
  settings_.clear();
  markers_ = std::make_unique<wspace::MarkerCache>();
}

}  // namespace quendel::lsp
