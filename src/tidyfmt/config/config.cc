// The configuration record's flags, its JSON file (lookup, decoding, encoding) and the search
// for tables files.
#include "tidyfmt/config/config.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/check.h"
#include "file/file.h"
#include "platform/fs.h"
#include "platform/json.h"
#include "wspace/wspace.h"

namespace quendel::tidyfmt::config {
namespace {

using Json = nlohmann::ordered_json;

// One field of the file: its key and where its value lives.
using FieldRef = std::variant<std::string*, bool*, std::vector<std::string>*>;
// Ref points into a Config, so an entry is usable only while that record lives and stays in place.
// The pointer type it holds also decides which JSON type store accepts and which emptiness test
// String applies.
struct FileField {
  const char* Key;
  FieldRef Ref;
};

// The keys of the file, in the order String() writes them.
std::vector<FileField> fileFields(Config& c) {
  // A setting listed here is both loaded and written, with no other code to change. The two
  // ArrayFlags fields are entered through their Entries, which makes them ordinary string lists
  // for store and String.
  return {
      {"type", &c.InputType},
      {"format", &c.Format},
      {"mode", &c.Mode},
      {"diffMode", &c.DiffMode},
      {"lint", &c.Lint},
      {"warnings", &c.Warnings},
      {"warningsList", &c.WarningsList},
      {"recursive", &c.Recursive},
      {"verbose", &c.Verbose},
      {"diffCommand", &c.DiffCommand},
      {"multiDiff", &c.MultiDiff},
      {"tables", &c.TablesPath},
      {"addTables", &c.AddTablesPath},
      {"path", &c.WorkspaceRelativePath},
      {"tidyfmt_disable", &c.DisableRewrites.Entries},
      {"allowsort", &c.AllowSort.Entries},
      {"disable_symlink_safety", &c.DisableSymlinkSafety},
  };
}

// The key comes from fileFields, not from the text being decoded, so a number under "MODE" is
// reported against the setting "mode".
Status<> typeError(const Json& value, const char* key, const char* want) {
  return Error{"cannot decode " + platform::JSONKind(value) + " into the " + want + " setting \"" +
               key + "\""};
}

// Stores one decoded value; null leaves a text or flag as it was and empties a list.
Status<> store(const FileField& f, const Json& value) {
  // The branch follows from the pointer type held, and the final else is the list case by
  // elimination. A fourth alternative in FieldRef would need its own branch, since std::get there
  // would throw for it.
  if (auto* s = std::get_if<std::string*>(&f.Ref)) {
    if (value.is_null())
      return {};
    if (!value.is_string())
      return typeError(value, f.Key, "string");
    **s = value.get<std::string>();
  } else if (auto* b = std::get_if<bool*>(&f.Ref)) {
    if (value.is_null())
      return {};
    if (!value.is_boolean())
      return typeError(value, f.Key, "bool");
    **b = value.get<bool>();
  } else {
    auto* list = std::get<std::vector<std::string>*>(f.Ref);
    if (value.is_null()) {
      list->clear();
      return {};
    }
    if (!value.is_array())
      return typeError(value, f.Key, "list");
    // Entries are gathered apart and moved over only at the end, so ["a", 1] fails on the 1 and
    // leaves the field's former list intact.
    std::vector<std::string> entries;
    for (const Json& e : value) {
      // A null inside the list fails here, unlike a null in place of the whole list.
      if (!e.is_string())
        return typeError(e, f.Key, "list of strings");
      entries.push_back(e.get<std::string>());
    }
    *list = std::move(entries);
  }
  return {};
}

}  // namespace

// Entries go in verbatim, so {"a,b", "c"} and {"a", "b", "c"} both give "a,b,c"; the list cannot
// be recovered from the text.
std::string ArrayFlags::String() const {
  std::string out;
  for (size_t i = 0; i < Entries.size(); ++i) {
    if (i > 0)
      out += ',';
    out += Entries[i];
  }
  return out;
}

std::unique_ptr<platform::FlagSet> Config::FlagSet(std::string name) {
  // This has to precede the registrations, because a flag's default is the value its field holds
  // at that moment. A caller that still needs an earlier ConfigPath for LoadFile must use it
  // before making a new parser.
  Help = false;
  Version = false;
  ConfigPath.clear();
  auto fs = std::make_unique<platform::FlagSet>(std::move(name));
  fs->Bool("help", &Help, "print usage information");
  fs->Bool("version", &Version, "print the version of tidyfmt");
  fs->Bool("v", &Verbose, "print verbose information to standard error");
  // Sets DiffMode and leaves Mode alone; ValidateModes later turns it into mode "diff", or fails
  // if Mode is filled as well.
  fs->Bool("d", &DiffMode, "alias for -mode=diff");
  fs->Bool("r", &Recursive, "find quendel files recursively");
  fs->Bool("multi_diff", &MultiDiff,
           "the command specified by the -diff_command flag can diff multiple files in the style "
           "of tkdiff (default false)");
  fs->String("mode", &Mode, "formatting mode: check, diff, or fix (default fix)");
  fs->String("format", &Format, "diagnostics format: text, json or sarif (default text)");
  fs->String("diff_command", &DiffCommand,
             "command to run when the formatting mode is diff (default uses the TIDYFMT_DIFF, "
             "TIDYFMT_MULTIDIFF, and DISPLAY environment variables to create the diff command)");
  fs->String("lint", &Lint, "lint mode: off, warn, or fix (default off)");
  fs->String("warnings", &Warnings, "comma-separated warnings used in the lint mode or \"all\"");
  fs->String("path", &WorkspaceRelativePath,
             "assume BUILD file has this path relative to the workspace directory");
  fs->String("tables", &TablesPath,
             "path to JSON file with custom table definitions which will replace the built-in "
             "tables");
  fs->String("add_tables", &AddTablesPath,
             "path to JSON file with custom table definitions which will be merged with the "
             "built-in tables");
  fs->String("type", &InputType,
             "Input file type: build (for BUILD files), tvl (for .tvl files), workspace (for "
             "WORKSPACE files), module (for MODULE.tovel files), repo (for REPO.tovel files), "
             "vendor (for VENDOR.tovel files), default (for generic Quendel files) or auto "
             "(default, based on the filename)");
  fs->String("config", &ConfigPath, "path to .tidyfmt.json config file");
  // Both flags write to the same Entries vectors that fileFields exposes, so the flags and the
  // file share one list.
  fs->Strings("allowsort", &AllowSort.Entries, "additional sort contexts to treat as safe");
  fs->Strings("tidyfmt_disable", &DisableRewrites.Entries, "list of tidyfmt rewrites to disable");
  fs->Bool("disable_symlink_safety", &DisableSymlinkSafety,
           "per default Tidyfmt will not write to symlinks pointing outside of the Tovel "
           "workspace. Setting this to true will disable this behavior");
  // What the shells offer for the values (the warning categories are the driver's to add).
  fs->Complete("mode", platform::Values::kWord, ModeNames());
  // As with -mode, these names come from the tables that the checks in validation.cc use, so a
  // value added there is offered here too. The help texts above are written by hand and need their
  // own edit.
  fs->Complete("lint", platform::Values::kWord, LintModeNames());
  fs->Complete("type", platform::Values::kWord, InputTypes());
  fs->Complete("format", platform::Values::kWord, ReportFormats());
  fs->Complete("diff_command", platform::Values::kCommand);
  // LoadFile gives "example" and "off" no special treatment and would try to open a file of that
  // name, so the caller has to handle these words first.
  fs->Complete("config", platform::Values::kFile, {"example", "off"});
  for (const char* path : {"path", "tables", "add_tables"})
    fs->Complete(path, platform::Values::kFile);
  fs->CompleteArgs(platform::Values::kFile);
  return fs;
}

Status<> Config::LoadFile() {
  Result<file::Contents, file::PathError> c = file::ReadFile(ConfigPath);
  if (!c.ok()) {
    // A file that opens but cannot be read (a directory) fails as LoadReader's read does, with
    // the path in the reason so that the message tells which file was meant.
    if (c.error().Op == "read")
      return Error{"reading config: " + c.error().Message()};
    // Any Op other than "read" is reported as a failure to open, with the path as it was
    // configured.
    return Error{"open " + ConfigPath + ": " + c.error().Code.message()};
  }
  return LoadString(c->Data);
}

Status<> Config::LoadReader(std::istream& in) {
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration. Stream buffer iterators take every character, white space included.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    // With errno at 0 the message would describe success, so EIO stands in for it.
    return Error{"reading config: " + std::string(std::strerror(errno != 0 ? errno : EIO))};
  }
  return LoadString(text);
}

Status<> Config::LoadString(std::string_view text) {
  Result<Json> doc = platform::ParseJSON(text);
  if (!doc.ok())
    return doc.error();
  // A document that is just null is accepted and changes nothing, much as a null text or flag does
  // in store.
  if (doc->is_null())
    return {};
  if (!doc->is_object()) {
    return Error{"cannot decode " + platform::JSONKind(doc.value()) + " into the configuration"};
  }
  // These point into this record, so each key takes effect at once. An error does not undo earlier
  // keys: {"lint": "warn", "mode": 3} sets Lint and then fails on mode.
  std::vector<FileField> fields = fileFields(*this);
  // Keys come in the order of the text, so with {"mode": "diff", "Mode": "fix"} the second is
  // stored last and Mode ends as "fix".
  for (const auto& [key, value] : doc->items()) {
    const FileField* match = nullptr;
    for (const FileField& f : fields) {
      if (key == f.Key) {
        match = &f;
        break;
      }
    }
    // The test of match skips this pass after an exact hit and ends it at the first hit of its
    // own. "DIFFMODE" finds diffMode here, while "diff_mode" finds nothing.
    for (size_t i = 0; match == nullptr && i < fields.size(); ++i) {
      if (EqualsIgnoreAsciiCase(key, fields[i].Key))
        match = &fields[i];
    }
    if (match == nullptr)
      continue;  // unknown keys are ignored
    if (Status<> st = store(*match, value); !st.ok())
      return st;
  }
  return {};
}

std::string Config::String() const {
  Json out = Json::object();
  // The cast is needed because fileFields hands out mutable pointers for store's sake; this loop
  // only reads through them.
  for (const FileField& f : fileFields(const_cast<Config&>(*this))) {
    if (auto* s = std::get_if<std::string*>(&f.Ref)) {
      if (!(*s)->empty())
        out[f.Key] = **s;
    } else if (auto* b = std::get_if<bool*>(&f.Ref)) {
      // Since false is left out, loading the written text into a record whose flag is already true
      // does not turn that flag off.
      if (**b)
        out[f.Key] = true;
    } else {
      const std::vector<std::string>& list = *std::get<std::vector<std::string>*>(f.Ref);
      if (!list.empty())
        out[f.Key] = list;
    }
  }
  return platform::EncodeJSON(out, 2);
}

std::string FindConfigPath(std::string_view startDir) {
  // The value is returned without checking that such a file exists; a wrong path shows up only on
  // loading. A variable set to nothing gives "", the same result as a search that finds no file.
  if (std::optional<std::string> env = platform::LookupEnv("TIDYFMT_CONFIG"))
    return *env;
  std::string dir(startDir);
  if (dir.empty()) {
    Result<std::string> wd = platform::Getwd();
    // Failures are not reported from here on: an unknown working directory and an unsuccessful
    // search both look like having no configuration file.
    if (!wd.ok())
      return "";
    dir = wd.value();
  }
  // The predicate wants a regular file, so a directory of this name does not count as a match.
  static const wspace::Marker kConfigMarker[] = {
      {kConfigFileName, [](const file::FileInfo& info) { return info.IsRegular(); }}};
  auto found = wspace::Find(dir, kConfigMarker);
  if (!found.ok())
    return "";
  return platform::JoinPath(found.value(), kConfigFileName);
}

Result<std::string> FindTablesPath(const std::string& path) {
  // A path that already works from the working directory, or an absolute one, is returned
  // unchanged. Otherwise conf/t.json given in /w/a is looked for as /w/a/conf/t.json, then as
  // /w/conf/t.json, and so on upwards.
  if (platform::IsRegularFile(path))
    return path;
  Result<std::string> wd = platform::Getwd();
  if (!wd.ok())
    return wd.error();
  // The marker is the given relative path itself, looked for in each directory upwards.
  const wspace::Marker marker[] = {
      {path, [](const file::FileInfo& info) { return info.IsRegular(); }}};
  auto found = wspace::Find(wd.value(), marker);
  if (!found.ok())
    return Error{found.error().Message()};
  // Find yields the directory that holds the marker, not the file, so the path is joined on again:
  // /w and conf/t.json give /w/conf/t.json.
  return platform::JoinPath(found.value(), path);
}

}  // namespace quendel::tidyfmt::config
