// The use_repo commands: the command layer over the module-file helpers of edit/tvlmod. All
// checks come before the first change, so a failing command leaves the file as it was.
#include "edit/cmd_use_repo.h"

#include <string>
#include <string_view>
#include <vector>

#include "edit/tvlmod/tvlmod.h"
#include "syntax/quote.h"

namespace quendel::edit {
namespace {

// An extension-file argument is recognised by its form.
bool isExtensionFile(std::string_view arg) {
  // A bare ":ext.tvl" matches neither prefix, so it is taken as a variable name.
  return arg.starts_with("@") || arg.starts_with("//");
}

enum class RepoEdit { Add, Remove };

// Shared body of both commands: resolves the leading arguments to proxy variables, finds or
// creates their use_repo calls, then edits those calls with the arguments left over.
Result<syntax::File*> useRepo(CmdEnvironment& env, std::string_view command, RepoEdit edit) {
  const std::string name(command);
  if (env.File == nullptr || env.File->arena == nullptr)
    return Error{"\"" + name + "\" needs a file"};
  if (env.File->Type != syntax::FileTypeModule)
    return Error{name + ": only applies to MODULE.tovel files"};

  std::span<const std::string> args = env.Args;
  // Parsing a command list already enforces the registry's minimum of two arguments; this check
  // keeps args[0] valid for a caller that invokes the handler directly.
  if (args.empty())
    return Error{name + ": no extension or use_extension variable given"};
  bool dev = false;
  // "dev" counts as a flag only before an extension file, so a proxy variable called dev stays
  // reachable. For "dev //:ext.tvl" the flag is consumed, one argument remains, and the
  // missing-name error below follows.
  if (args.size() >= 2 && args[0] == "dev" && isExtensionFile(args[1])) {
    dev = true;
    args = args.subspan(1);
  }
  std::vector<std::string> proxies;
  if (isExtensionFile(args[0])) {
    if (args.size() < 2) {
      return Error{name + ": missing the extension name after the extension file " +
                   syntax::quote(args[0], false)};
    }
    proxies = tvlmod::Proxies(env.File, args[0], args[1], dev);
    if (proxies.empty()) {
      return Error{name + ": no use_extension assignment found for extension " +
                   syntax::quote(args[1], false) + " defined in " + syntax::quote(args[0], false)};
    }
    args = args.subspan(2);
  } else {
    proxies = tvlmod::AllProxies(env.File, args[0]);
    if (proxies.empty()) {
      return Error{name + ": no use_extension assignment to variable " +
                   syntax::quote(args[0], false) + " found"};
    }
    args = args.subspan(1);
  }

  syntax::File* file = env.File;
  std::vector<syntax::CallExpr*> calls = tvlmod::UseRepos(file, proxies);
  // Removal takes this path too: "use_repo_remove dev_maven a" with no existing call leaves
  // use_repo(dev_maven) behind.
  if (calls.empty()) {
    tvlmod::NewUseRepoResult added = tvlmod::NewUseRepo(file, proxies);
    // From here on, use the returned file rather than env.File, since the caller continues with
    // whichever file this function returns.
    file = added.File;
    if (added.Call != nullptr)
      calls.push_back(added.Call);
  }
  if (edit == RepoEdit::Add)
    tvlmod::AddRepoUsages(*file->arena, calls, args);
  else
    tvlmod::RemoveRepoUsages(calls, args);
  return file;
}

}  // namespace

Result<syntax::File*> cmdUseRepoAdd(const Options&, CmdEnvironment& env) {
  return useRepo(env, "use_repo_add", RepoEdit::Add);
}

Result<syntax::File*> cmdUseRepoRemove(const Options&, CmdEnvironment& env) {
  return useRepo(env, "use_repo_remove", RepoEdit::Remove);
}

}  // namespace quendel::edit
