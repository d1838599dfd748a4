// Cross-file reading for the linter: the FileReader's cached GetFile and its uncached reading
// step.
#include "warn/multifile.h"

#include <utility>

#include "reader/parse.h"

namespace quendel::warn {

FileReader NewFileReader(ReadFileFunc readFile) {
  return FileReader(std::move(readFile));
}

syntax::File* FileReader::GetFile(std::string_view pkg, std::string_view name) {
  std::string path;
  if (pkg.empty()) {
    path = name;
  } else {
    path.reserve(pkg.size() + 1 + name.size());
    path.append(pkg).append("/").append(name);
  }
  if (auto it = cache.find(path); it != cache.end())
    return it->second.get();
  syntax::Tree tree = retrieveFile(path);
  if (tree) {
    tree->Pkg = tree.arena().Str(pkg);
    tree->Label = tree.arena().Str(name);
  }
  syntax::File* f = tree.get();
  // A failure is cached too, so a file that cannot be read is asked for only once.
  cache.emplace(std::move(path), std::move(tree));
  return f;
}

syntax::Tree FileReader::retrieveFile(const std::string& path) {
  if (!readFile)
    return {};
  Result<std::string> data = readFile(path);
  if (!data.ok())
    return {};
  reader::ParseResult parsed = reader::Parse(path, data.value());
  if (!parsed.ok())
    return {};
  syntax::Tree tree = std::move(parsed).value();
  tree->Path = tree.arena().Str(path);
  return tree;
}

}  // namespace quendel::warn
