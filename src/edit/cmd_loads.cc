// The load commands, on the statements of the visited file in the tree's arena.
#include "edit/cmd_loads.h"

#include <string>
#include <string_view>

#include <re2/re2.h>

#include "edit/edit_internal.h"

namespace quendel::edit {
namespace {

// The file of the visit, or an error naming the command when there is none.
Result<File*> fileOf(const CmdEnvironment& env, std::string_view command) {
  if (env.File == nullptr || env.File->arena == nullptr)
    return Error{"\"" + std::string(command) + "\" needs a file"};
  return env.File;
}

}  // namespace

std::pair<std::vector<std::string>, std::vector<std::string>> splitLoadArgs(
    std::span<const std::string> args) {
  std::vector<std::string> from;
  std::vector<std::string> to;
  from.reserve(args.size());
  to.reserve(args.size());
  for (const std::string& arg : args) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      from.push_back(arg);
      to.push_back(arg);
    } else {
      to.push_back(arg.substr(0, eq));
      from.push_back(arg.substr(eq + 1));
    }
  }
  return {std::move(from), std::move(to)};
}

Result<syntax::File*> cmdNewLoad(const Options&, CmdEnvironment& env) {
  Result<File*> file = fileOf(env, "new_load");
  if (!file.ok())
    return file.error();
  File* f = file.value();
  auto [from, to] = splitLoadArgs(env.Args.subspan(1));
  f->Stmt = InsertLoad(*f->arena, f->Stmt, env.Args.front(), from, to);
  return f;
}

Result<syntax::File*> cmdReplaceLoad(const Options&, CmdEnvironment& env) {
  Result<File*> file = fileOf(env, "replace_load");
  if (!file.ok())
    return file.error();
  File* f = file.value();
  auto [from, to] = splitLoadArgs(env.Args.subspan(1));
  f->Stmt = ReplaceLoad(*f->arena, f->Stmt, env.Args.front(), from, to);
  return f;
}

Result<syntax::File*> cmdSubstituteLoad(const Options&, CmdEnvironment& env) {
  Result<File*> file = fileOf(env, "substitute_load");
  if (!file.ok())
    return file.error();
  re2::RE2::Options reOptions;
  reOptions.set_log_errors(false);
  const re2::RE2 regexp(env.Args[0], reOptions);
  if (!regexp.ok())
    return Error{"error parsing regexp: " + regexp.error()};
  File* f = file.value();
  Arena& arena = *f->arena;
  for (Expr* stmt : f->Stmt) {
    auto* load = syntax::As<syntax::LoadStmt>(stmt);
    if (load == nullptr || load->Module == nullptr)
      continue;
    auto [text, matched] = stringSubstitute(load->Module->Value, regexp, env.Args[1]);
    if (!matched)
      continue;
    // A new literal, so that the printer writes the new value rather than the old source text;
    // the module's comments stay with it.
    auto* module = arena.New<StringExpr>();
    module->Value = arena.Str(text);
    module->Comments = load->Module->Comments;
    load->Module = module;
  }
  return f;
}

}  // namespace quendel::edit
