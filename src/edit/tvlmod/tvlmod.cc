// The module-file helpers, on the top-level statements of a module file.
#include "edit/tvlmod/tvlmod.h"

#include <algorithm>
#include <set>

#include "labels/labels.h"

namespace quendel::edit::tvlmod {
namespace {

using syntax::As;
using syntax::AssignExpr;
using syntax::CallExpr;
using syntax::Expr;
using syntax::Ident;
using syntax::StringExpr;

// Returns the call when e is a call of the identifier name, else null; const when e is.
template <typename E>
auto callOf(E* e, std::string_view name) -> decltype(As<CallExpr>(e)) {
  auto* call = As<CallExpr>(e);
  if (call == nullptr)
    return nullptr;
  // The callee must be a bare identifier, so a member call such as `x.module(...)` does not match
  // the name `module`.
  const auto* id = As<Ident>(call->X);
  return id != nullptr && id->Name == name ? call : nullptr;
}

// Tells whether a keyword argument key among the arguments from index 2 on has a value other
// than the identifier False.
bool flagSet(const CallExpr* call, std::string_view key) {
  for (size_t i = 2; i < call->List.size(); ++i) {
    const auto* kw = As<AssignExpr>(call->List[i]);
    if (kw == nullptr)
      continue;
    const auto* name = As<Ident>(kw->LHS);
    if (name == nullptr || name->Name != key)
      continue;
    const auto* value = As<Ident>(kw->RHS);
    // Anything but the bare identifier False sets the flag, a string or number included. A False
    // value only moves the scan on, so a repeated key counts as set if one of its values does.
    if (value == nullptr || value->Name != "False")
      return true;
  }
  return false;
}

// Returns the value of the keyword argument key when it is a string literal; else empty.
std::string_view stringArg(const CallExpr* call, std::string_view key) {
  for (const Expr* arg : call->List) {
    const auto* kw = As<AssignExpr>(arg);
    const auto* name = kw != nullptr ? As<Ident>(kw->LHS) : nullptr;
    if (name == nullptr || name->Name != key)
      continue;
    const auto* s = As<StringExpr>(kw->RHS);
    // The first argument with this key decides: if its value is not a literal the result is empty,
    // even when the key appears again later.
    return s != nullptr ? s->Value : std::string_view();
  }
  return {};
}

// The repository an argument of a use_repo call names.
std::string_view repoName(const Expr* arg) {
  if (const auto* s = As<StringExpr>(arg))
    return s->Value;
  if (const auto* kw = As<AssignExpr>(arg)) {
    if (const auto* s = As<StringExpr>(kw->RHS))
      return s->Value;
  }
  // The empty result matches no non-empty repository name, so RemoveRepoUsages keeps arguments it
  // cannot read when given such names.
  return {};
}

bool contains(std::span<const std::string> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

UseExtension parseUseExtension(const Expr* stmt) {
  const auto* assign = As<AssignExpr>(stmt);
  if (assign == nullptr)
    return {};
  const Ident* proxy = assign->LHSIdent();
  const CallExpr* call = callOf(assign->RHS, "use_extension");
  // The size check must come before List[0] and List[1] are read below.
  if (proxy == nullptr || call == nullptr || call->List.size() < 2)
    return {};
  const auto* file = As<StringExpr>(call->List[0]);
  const auto* name = As<StringExpr>(call->List[1]);
  if (file == nullptr || name == nullptr)
    return {};
  return {.Proxy = proxy->Name,
          .ExtensionFile = file->Value,
          .ExtensionName = name->Value,
          .Dev = flagSet(call, "dev_dependency"),
          .Isolate = flagSet(call, "isolate")};
}

std::string getApparentModuleName(const syntax::File* file) {
  std::string name;
  for (Expr* stmt : file->Stmt) {
    const CallExpr* call = callOf(stmt, "module");
    if (call == nullptr)
      continue;
    // repo_name outranks name only within one call. With `module(repo_name = "b")` followed by
    // `module(name = "a")`, the later call wins and the result is "a".
    if (std::string_view repo = stringArg(call, "repo_name"); !repo.empty())
      name = repo;
    else if (std::string_view own = stringArg(call, "name"); !own.empty())
      name = own;
  }
  return name;
}

std::string normalizeLabelString(std::string_view label, std::string_view moduleName) {
  labels::Label parsed = labels::ParseRelative(label, "");
  // With an empty moduleName the label stays without a repository, so "//:ext.tvl" and
  // "@mymod//:ext.tvl" then compare as different.
  if (parsed.Repository.empty())
    parsed.Repository = moduleName;
  return parsed.Format();
}

std::vector<std::string> Proxies(const syntax::File* file, std::string_view extensionFile,
                                 std::string_view extensionName, bool dev) {
  const std::string moduleName = getApparentModuleName(file);
  const std::string wanted = normalizeLabelString(extensionFile, moduleName);
  std::vector<std::string> proxies;
  for (Expr* stmt : file->Stmt) {
    UseExtension use = parseUseExtension(stmt);
    // Isolated usages are skipped because they share repositories with no other usage, even one
    // that has the same file, name and dev flag.
    if (use.Proxy.empty() || use.Isolate || use.Dev != dev || use.ExtensionName != extensionName)
      continue;
    if (normalizeLabelString(use.ExtensionFile, moduleName) == wanted)
      proxies.emplace_back(use.Proxy);
  }
  return proxies;
}

std::vector<std::string> AllProxies(const syntax::File* file, std::string_view proxy) {
  for (Expr* stmt : file->Stmt) {
    UseExtension use = parseUseExtension(stmt);
    if (use.Proxy.empty() || use.Proxy != proxy)
      continue;
    // An isolated usage has to be answered here, since Proxies leaves it out and would return only
    // the non-isolated usages of the same extension.
    if (use.Isolate)
      return {std::string(proxy)};
    // The result includes proxy itself, because the statement just found meets its own criteria.
    return Proxies(file, use.ExtensionFile, use.ExtensionName, use.Dev);
  }
  return {};
}

std::vector<CallExpr*> UseRepos(const syntax::File* file, std::span<const std::string> proxies) {
  std::vector<CallExpr*> calls;
  for (Expr* stmt : file->Stmt) {
    CallExpr* call = callOf(stmt, "use_repo");
    if (call == nullptr || call->List.empty())
      continue;
    if (const auto* first = As<Ident>(call->List[0]);
        first != nullptr && contains(proxies, first->Name))
      calls.push_back(call);
  }
  return calls;
}

ProxyUsage lastProxyUsage(const syntax::File* file, std::span<const std::string> proxies) {
  ProxyUsage last;
  for (size_t i = 0; i < file->Stmt.size(); ++i) {
    const Expr* stmt = file->Stmt[i];
    std::string_view used;
    if (UseExtension use = parseUseExtension(stmt); !use.Proxy.empty()) {
      used = use.Proxy;
    } else if (const auto* call = As<CallExpr>(stmt)) {
      // In `use_repo(maven)` the callee is a plain identifier, so it is no usage. Only one level
      // of member access counts: in `maven.a.b()` the object of the outer dot is not an
      // identifier.
      if (const auto* dot = As<syntax::DotExpr>(call->X)) {
        if (const auto* object = As<Ident>(dot->X))
          used = object->Name;
      }
    }
    if (!used.empty() && contains(proxies, used))
      last = {.Index = static_cast<int>(i), .Proxy = used};
  }
  return last;
}

NewUseRepoResult NewUseRepo(syntax::File* file, std::span<const std::string> proxies) {
  const ProxyUsage last = lastProxyUsage(file, proxies);
  if (last.Index < 0)
    return {.File = file, .Call = nullptr};
  syntax::Arena& arena = *file->arena;
  auto* proxy = arena.New<Ident>();
  // last.Proxy views text of the tree, not of the proxies argument, so the new node does not
  // depend on the caller's strings.
  proxy->Name = last.Proxy;
  auto* callee = arena.New<Ident>();
  callee->Name = "use_repo";
  auto* call = arena.New<CallExpr>();
  call->X = callee;
  call->List.push_back(arena, proxy);

  // The copy is shallow: both files point to the same statement nodes, so a later edit inside a
  // statement shows in both. Only the statement lists are separate.
  auto* out = arena.New<syntax::File>();
  out->Path = file->Path;
  out->Pkg = file->Pkg;
  out->Label = file->Label;
  out->WorkspaceRoot = file->WorkspaceRoot;
  out->Type = file->Type;
  out->Comments = file->Comments;
  out->arena = file->arena;
  out->Stmt.reserve(arena, file->Stmt.size() + 1);
  for (size_t i = 0; i < file->Stmt.size(); ++i) {
    out->Stmt.push_back(arena, file->Stmt[i]);
    // With three statements and Index 1, the new list is 0, 1, call, 2, which puts the call after
    // the proxy's last use.
    if (static_cast<int>(i) == last.Index)
      out->Stmt.push_back(arena, call);
  }
  return {.File = out, .Call = call};
}

void AddRepoUsages(syntax::Arena& arena, std::span<CallExpr* const> calls,
                   std::span<const std::string> repos) {
  if (repos.empty() || calls.empty())
    return;
  std::set<std::string_view> present;
  CallExpr* last = calls.front();
  for (CallExpr* call : calls) {
    // Index 0 holds the proxy, not a repository.
    for (size_t i = 1; i < call->List.size(); ++i)
      present.insert(repoName(call->List[i]));
    // Byte offsets pick the target, so calls may come in any order; the strict comparison keeps
    // the first of equals.
    if (call->End.Pos.Byte > last->End.Pos.Byte)
      last = call;
  }
  for (const std::string& repo : repos) {
    // The set is not extended while appending, so a name listed twice in repos and not yet present
    // is appended twice.
    if (present.contains(repo))
      continue;
    auto* s = arena.New<StringExpr>();
    // The text is copied into the arena because repo belongs to the caller and the node may
    // outlive it.
    s->Value = arena.Str(repo);
    last->List.push_back(arena, s);
  }
}

void RemoveRepoUsages(std::span<CallExpr* const> calls, std::span<const std::string> repos) {
  if (calls.empty() || repos.empty())
    return;
  for (CallExpr* call : calls) {
    // Starting at 1 keeps the proxy; 0 for an empty call stops truncate from asking for more
    // elements than there are.
    size_t kept = call->List.empty() ? 0 : 1;
    for (size_t i = 1; i < call->List.size(); ++i) {
      // Kept arguments slide left in order. Removing "d" from `(maven2, "c", alias = "d", "e")`
      // moves "e" from index 3 to 2 and leaves kept at 3.
      if (!contains(repos, repoName(call->List[i])))
        call->List[kept++] = call->List[i];
    }
    // A call that loses all its repositories stays in the file as `use_repo(maven)`.
    call->List.truncate(kept);
  }
}

}  // namespace quendel::edit::tvlmod
