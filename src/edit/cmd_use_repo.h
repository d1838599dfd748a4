// The module-file commands use_repo_add and use_repo_remove: they add repository names to, and
// remove them from, the use_repo calls through which a module file imports the repositories of
// a module extension. Each runs once per file and target, only on module files.
//
// The extension is named either by its file and name ("[dev] <file> <name>", the file
// recognised by a leading "@" or "//"), reaching every proxy of a non-isolated usage of that
// extension with that dev flag, or by one proxy variable, reaching every proxy that shares its
// usage. A proxy without a use_repo call gets one after the last statement that uses it.
#pragma once

#include "base/result.h"
#include "edit/command.h"

namespace quendel::edit {

// "use_repo_add ([dev] <extension file> <extension name> | <proxy>) <repo>...": appends the
// repositories not imported yet to the use_repo call that ends last. Fails, changing nothing,
// on a file that is not a module file, without an extension name after the file, or when no
// use_extension assignment matches.
Result<syntax::File*> cmdUseRepoAdd(const Options& options, CmdEnvironment& env);
// "use_repo_remove ([dev] <extension file> <extension name> | <proxy>) <repo>...": removes the
// repositories from every use_repo call of the proxies; fails as use_repo_add does.
Result<syntax::File*> cmdUseRepoRemove(const Options& options, CmdEnvironment& env);

}  // namespace quendel::edit
