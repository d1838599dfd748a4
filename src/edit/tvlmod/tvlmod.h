// Module-file helpers: reading how a module file (MODULE.tovel) obtains repositories from module
// extensions, and editing its use_repo calls, for the batch editor's use_repo commands.
//
// The model. A use-extension assignment is a top-level assignment of a call of use_extension,
// whose first two arguments are string literals (the extension file label and the extension
// name), to a name: the proxy. The usage is a dev usage when a later keyword argument
// dev_dependency has a value other than False, and isolated when a later keyword argument
// isolate does. A use_repo call is a top-level call of use_repo whose first argument is a proxy;
// each further argument names a repository: a string its value, alias = "repo" the string on
// the right, anything else the empty name. Two non-isolated usages with the same extension file
// (the main repository's labels given the module's apparent name), extension name and dev flag
// share their repositories, so their proxies are edited together.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/syntax.h"

namespace quendel::edit::tvlmod {

// What a top-level statement says as a use-extension assignment; Proxy is empty when it is not
// one. The views point into the tree.
struct UseExtension {
  std::string_view Proxy;
  std::string_view ExtensionFile;
  std::string_view ExtensionName;
  bool Dev = false;
  bool Isolate = false;
};

// Returns the use-extension assignment that stmt is, or an empty Proxy.
UseExtension parseUseExtension(const syntax::Expr* stmt);

// Returns the module's apparent name: of the top-level module calls, the last one that gives a
// non-empty repo_name, or else a non-empty name, wins; empty when none does.
std::string getApparentModuleName(const syntax::File* file);

// Returns the canonical text of the label read relative to the root package, with the module's
// apparent name as its repository when it names none: "//:ext.tvl", ":ext.tvl" and
// "@mymod//:ext.tvl" are the same label in module mymod.
std::string normalizeLabelString(std::string_view label, std::string_view moduleName);

// Returns, in file order, the proxies of the non-isolated use-extension assignments with that
// dev flag, extension name and (normalised) extension file.
std::vector<std::string> Proxies(const syntax::File* file, std::string_view extensionFile,
                                 std::string_view extensionName, bool dev);

// Returns the proxies that share the usage assigned to proxy: just proxy for an isolated usage;
// none when no top-level use-extension assignment is made to proxy.
std::vector<std::string> AllProxies(const syntax::File* file, std::string_view proxy);

// Returns the top-level use_repo calls whose first argument is an identifier among proxies, in
// file order.
std::vector<syntax::CallExpr*> UseRepos(const syntax::File* file,
                                        std::span<const std::string> proxies);

// The last top-level statement that uses a proxy, and that proxy; Index -1 when none.
struct ProxyUsage {
  int Index = -1;
  std::string_view Proxy;
};

// Returns the last statement that is a use-extension assignment to one of proxies or a call of
// a member of one (proxy.tag(...)).
ProxyUsage lastProxyUsage(const syntax::File* file, std::span<const std::string> proxies);

// A file with a new use_repo call, and that call; Call is null when the file is unchanged.
struct NewUseRepoResult {
  syntax::File* File = nullptr;
  syntax::CallExpr* Call = nullptr;
};

// Returns a new file (same path, type and comments, in the same arena) with use_repo(proxy)
// inserted right after the last statement that uses one of proxies, and the new call; the file
// itself and no call when no statement uses them.
NewUseRepoResult NewUseRepo(syntax::File* file, std::span<const std::string> proxies);

// Appends to the call that ends last in the file (the earlier of two that end together) a string
// for each repository, in the order given, that no argument of the calls names yet.
void AddRepoUsages(syntax::Arena& arena, std::span<syntax::CallExpr* const> calls,
                   std::span<const std::string> repos);

// Removes from every call each argument after the first whose repository is among repos.
void RemoveRepoUsages(std::span<syntax::CallExpr* const> calls, std::span<const std::string> repos);

}  // namespace quendel::edit::tvlmod
