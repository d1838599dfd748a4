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
    return it->second;
  auto make = [&] {
    syntax::Tree tree = retrieveFile(path);
    if (tree) {
      tree->Pkg = tree.arena().Str(pkg);
      tree->Label = tree.arena().Str(name);
    }
    return tree;
  };
  if (shared_ != nullptr) {
    // The package and the name are both part of the key: the file's Pkg and Label follow them.
    std::string key = scope_;
    key.append(1, '\0').append(pkg).append(1, '\0').append(name);
    held_.push_back(shared_->Get(key, make));
  } else {
    held_.push_back(std::make_shared<const syntax::Tree>(make()));
  }
  syntax::File* f = held_.back()->get();
  // A failure is cached too, so a file that cannot be read is asked for only once.
  cache.emplace(std::move(path), f);
  return f;
}

std::shared_ptr<const syntax::Tree> SharedFiles::Get(const std::string& key,
                                                     const std::function<syntax::Tree()>& make) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto it = files_.find(key); it != files_.end())
      return it->second;
  }
  auto tree = std::make_shared<const syntax::Tree>(make());
  const size_t bytes = *tree ? tree->arena().BytesUsed() : 0;
  std::lock_guard<std::mutex> lock(mu_);
  if (auto it = files_.find(key); it != files_.end())
    return it->second;
  if (bytes_ + bytes > limit_) {
    files_.clear();
    bytes_ = 0;
  }
  bytes_ += bytes;
  files_.emplace(key, tree);
  return tree;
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
