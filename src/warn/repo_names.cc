// The module-name mapping: reading the module file and its includes, and the process-wide
// mapping built once.
#include "warn/repo_names.h"

#include <deque>
#include <set>

#include "labels/labels.h"
#include "syntax/rule.h"
#include "tables/tables.h"

namespace quendel::warn {

using syntax::As;

// The view points into names, so it holds only while that entry is neither changed nor removed.
std::string_view RepoNameMap::Lookup(std::string_view module) const {
  auto it = names.find(std::string(module));
  return it == names.end() ? std::string_view() : std::string_view(it->second);
}

RepoNameMap ExtractModuleToApparentNameMapping(const FetchFunc& fetch) {
  RepoNameMap out;
  std::deque<std::string> queue = {"MODULE.tovel"};
  std::set<std::string, std::less<>> seen;
  while (!queue.empty()) {
    std::string path = std::move(queue.front());
    queue.pop_front();
    // Files that include each other are read once each, so the loop ends.
    if (!seen.insert(path).second)
      continue;
    syntax::File* f = fetch(path);
    if (f == nullptr)
      return {};
    for (const syntax::Rule& rule : syntax::Rules(f)) {
      auto* callee = As<syntax::Ident>(rule.Call->X);
      if (callee != nullptr && callee->Name == "include" && rule.Attr("name") == nullptr &&
          rule.Call->List.size() == 1) {
        if (auto* s = As<syntax::StringExpr>(rule.Call->List[0])) {
          // Package pkg with target file gives the path pkg/file; without a package the target
          // alone is the path.
          labels::Label l = labels::Parse(s->Value);
          queue.push_back(l.Package.empty() ? l.Target : l.Package + "/" + l.Target);
        }
        continue;
      }
      const std::string kind = rule.Kind();
      if (kind != "module" && kind != "tovel_dep")
        continue;
      std::string_view name = rule.AttrString("name");
      if (name.empty())
        continue;
      std::string_view repo = name;
      // Being a string literal decides here, not the content: repo_name = "" stores an empty name,
      // which Apply treats like an unknown module.
      if (As<syntax::StringExpr>(rule.Attr("repo_name")) != nullptr)
        repo = rule.AttrString("repo_name");
      out.names[std::string(name)] = std::string(repo);
    }
  }
  return out;
}

std::string ApparentRepoNames::Apply(std::string_view label, FileReader* reader) {
  if (!label.starts_with("@") || reader == nullptr)
    return std::string(label);
  // Later readers are ignored once the map is built, and an empty map left by a failed fetch is
  // kept as well.
  std::call_once(once_, [&] {
    map_ = ExtractModuleToApparentNameMapping(
        [reader](std::string_view path) { return reader->GetFile("", path); });
  });
  {
    // The lock guards answers_ alone. map_ needs none: call_once makes the finished map visible to
    // each caller, and nothing writes it afterwards.
    std::lock_guard<std::mutex> lock(answersMu_);
    if (auto it = answers_.find(label); it != answers_.end())
      return it->second;
  }
  labels::Label l = labels::Parse(label);
  std::string repo(map_.Lookup(l.Repository));
  if (repo.empty()) {
    auto it = tables::ModuleToRepoName.find(l.Repository);
    if (it != tables::ModuleToRepoName.end())
      repo = it->second;
  }
  if (!repo.empty())
    l.Repository = repo;
  std::string answer = l.Format();
  std::lock_guard<std::mutex> lock(answersMu_);
  // Two threads may both miss and work out the same label, as the lock is not held in between;
  // emplace then keeps the first of two equal answers.
  answers_.emplace(std::string(label), answer);
  return answer;
}

ApparentRepoNames& ProcessRepoNames() {
  // A local static is constructed once, on the first call, even when several threads arrive
  // together.
  static ApparentRepoNames names;
  return names;
}

std::string useApparentRepoNameIfExternal(std::string_view label, FileReader* reader) {
  return ProcessRepoNames().Apply(label, reader);
}

}  // namespace quendel::warn
