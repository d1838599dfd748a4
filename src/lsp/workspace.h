// Where a document lives and which settings apply to it. A document's workspace root and
// package come from workspace discovery on its path, as on the command line; a document whose
// path finds no root but lies inside one of the client's workspace folders takes that folder as
// its root. Settings come from the ".tidyfmt.json" that the formatter would find for the file
// (lint categories, rewrite switches, tables), overridden by what the client passed at start-up
// (a configuration path, a warning list). Settings are loaded once per configuration file and
// kept until Reload.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wspace/wspace.h"

namespace quendel::lsp {

// What the client may set in initializationOptions.
struct ClientSettings {
  std::string ConfigPath;               // "configPath": a configuration file to use for all
  std::optional<std::string> Warnings;  // "warnings": a warning list, as the -warnings flag
};

struct Settings {
  std::string ConfigPath;               // the file the settings came from; "" for the defaults
  std::vector<std::string> Categories;  // the enabled lint categories, sorted
  std::vector<std::string> DisableRewrites;
  std::vector<std::string> AllowSort;
  std::string TablesPath;     // resolved next to the configuration file
  std::string AddTablesPath;  // likewise
  std::string Problem;        // why the configuration could not be used, for the user's log
};

class Workspaces {
 public:
  void SetFolders(std::vector<std::string> folders) { folders_ = std::move(folders); }
  const std::vector<std::string>& Folders() const { return folders_; }
  void SetClient(ClientSettings client) { client_ = std::move(client); }

  // Returns the workspace root, package and package-relative name of an absolute file path;
  // all empty when neither discovery nor a workspace folder gives a root.
  wspace::FilePath Locate(const std::string& path);
  // Returns the settings for a file path ("" for a document without one).
  const Settings& SettingsFor(const std::string& path);
  // Forgets every loaded configuration and every located path.
  void Reload();

 private:
  Settings load(const std::string& configPath) const;

  std::vector<std::string> folders_;
  ClientSettings client_;
  std::unique_ptr<wspace::MarkerCache> markers_ = std::make_unique<wspace::MarkerCache>();
  std::map<std::string, Settings, std::less<>> settings_;  // by configuration path
};

}  // namespace quendel::lsp
