// The deprecated-API checks: uses of interfaces of the extension language that are deprecated
// (attribute parameters, old ctx methods and members, depset and provider forms, global
// variables), most of them with a fix that rewrites the use into its replacement. A fix is only
// offered where its output reads back as the replacement and means what the use meant; otherwise
// the use is reported without one.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "reader/parse.h"
#include "syntax/walk.h"
#include "warn/nodes.h"
#include "warn/scope.h"
#include "warn/types.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

using syntax::As;
using syntax::Expr;
using syntax::Ident;

bool isIdent(const Expr* e, std::string_view name) {
  auto* id = As<Ident>(e);
  return id != nullptr && id->Name == name;
}

// The member of a callee <object>.<member> whose object is the identifier object; empty else.
std::string_view memberOf(const Expr* callee, std::string_view object) {
  auto* dot = As<syntax::DotExpr>(callee);
  return dot != nullptr && isIdent(dot->X, object) ? dot->Name : std::string_view();
}

// The index of the first keyword argument named name; -1 when there is none.
int keywordArg(const syntax::CallExpr* call, std::string_view name) {
  for (size_t i = 0; i < call->List.size(); i++) {
    auto* kw = As<syntax::AssignExpr>(call->List[i]);
    if (kw != nullptr && isIdent(kw->LHS, name))
      return static_cast<int>(i);
  }
  return -1;
}

syntax::AssignExpr* argAt(syntax::CallExpr* call, int i) {
  return As<syntax::AssignExpr>(call->List[static_cast<size_t>(i)]);
}

// A positional argument: neither a keyword argument nor a * or ** argument.
bool isPositional(const Expr* arg) {
  if (syntax::Is<syntax::AssignExpr>(arg))
    return false;
  auto* u = As<syntax::UnaryExpr>(arg);
  return u == nullptr || (u->Op != "*" && u->Op != "**");
}

bool hasStarArgument(const syntax::CallExpr* call) {
  return std::any_of(call->List.begin(), call->List.end(), [](const Expr* arg) {
    auto* u = As<syntax::UnaryExpr>(arg);
    return u != nullptr && (u->Op == "*" || u->Op == "**");
  });
}

// A copy of an identifier (keeping its position and comments) with another name.
Ident* renamed(syntax::Arena& arena, const Expr* id, std::string_view name) {
  auto* copy = As<Ident>(syntax::Copy(arena, id));
  copy->Name = arena.Str(name);
  return copy;
}

// A copy of the call with an argument list of its own.
syntax::CallExpr* copyCall(syntax::Arena& arena, const syntax::CallExpr* call) {
  auto* copy = As<syntax::CallExpr>(syntax::Copy(arena, call));
  copy->List = call->List.Clone(arena);
  return copy;
}

// An attr call: attr.<anything>(...).
bool isAttrCall(const syntax::CallExpr* call) {
  return !memberOf(call->X, "attr").empty();
}

// The value in parentheses when it is an operation, a conditional or a lambda, so that an
// operator applied to it applies to all of it; the value itself otherwise.
Expr* operand(syntax::Arena& arena, Expr* e) {
  if (!syntax::Is<syntax::BinaryExpr>(e) && !syntax::Is<syntax::ConditionalExpr>(e) &&
      !syntax::Is<syntax::LambdaExpr>(e) && !syntax::Is<syntax::UnaryExpr>(e))
    return e;
  auto* paren = arena.New<syntax::ParenExpr>();
  paren->Start = syntax::SpanStart(e);
  paren->X = e;
  paren->End.Pos = syntax::SpanEnd(e);
  return paren;
}

// The negation of a value: a parenthesised value is negated inside, "not x" becomes x, True and
// False swap, anything else e becomes "not e", with e in parentheses when it is an operation.
Expr* negate(syntax::Arena& arena, Expr* e) {
  if (auto* paren = As<syntax::ParenExpr>(e)) {
    auto* copy = As<syntax::ParenExpr>(syntax::Copy(arena, paren));
    copy->X = negate(arena, paren->X);
    return copy;
  }
  if (auto* unary = As<syntax::UnaryExpr>(e); unary != nullptr && unary->Op == "not")
    return unary->X;
  if (isIdent(e, "True"))
    return renamed(arena, e, "False");
  if (isIdent(e, "False"))
    return renamed(arena, e, "True");
  auto* u = arena.New<syntax::UnaryExpr>();
  u->OpStart = syntax::SpanStart(e);
  u->Op = "not";
  u->X = operand(arena, e);
  return u;
}

// Walks every slot of the file (with the enclosing nodes) and calls fn on the calls. wanted tells
// whether fn may report a call: a file without such a call is not walked.
template <typename W, typename F>
void forEachCallSlot(CheckContext& ctx, W&& wanted, F&& fn) {
  syntax::File* f = ctx.File;
  if (!AnyOf<syntax::CallExpr>(ctx.Nodes(), wanted))
    return;
  Expr* root = f;
  syntax::WalkPointers(root, [&](Expr*& slot, syntax::Stack stack) {
    if (auto* call = As<syntax::CallExpr>(slot))
      fn(slot, call, stack);
  });
}

// Whether name reads back as an identifier: the member of a dot expression holding it parses to
// that very name (keywords and other words do not).
bool readsBackAsMember(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok)
      return false;
  }
  if (name[0] >= '0' && name[0] <= '9')
    return false;
  std::string text = "x." + std::string(name) + "\n";
  auto tree = reader::ParseDefault("", text);
  if (!tree.ok() || tree.value()->Stmt.size() != 1)
    return false;
  auto* dot = As<syntax::DotExpr>(tree.value()->Stmt[0]);
  return dot != nullptr && dot->Name == name;
}

}  // namespace

// Finds cfg = "data" (no effect) and cfg = "host" (renamed "exec") in attribute definitions.
// For example `attr.label(cfg = "host")`, fixed to `attr.label(cfg = "exec")`.
std::vector<LinterFinding> attrCfgWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  syntax::Arena& arena = *f->arena;
  forEachCallSlot(ctx, isAttrCall, [&](Expr*& slot, syntax::CallExpr* call, syntax::Stack) {
    if (!isAttrCall(call))
      return;
    int i = keywordArg(call, "cfg");
    if (i < 0)
      return;
    syntax::AssignExpr* arg = argAt(call, i);
    auto* value = As<syntax::StringExpr>(arg->RHS);
    if (value == nullptr)
      return;
    syntax::CallExpr* copy = copyCall(arena, call);
    if (value->Value == "data") {
      copy->List.erase(static_cast<size_t>(i));
      out.push_back(FindingOver(
          arg, "cfg = \"data\" for attr definitions has no effect and should be removed.",
          {{.Old = &slot, .New = copy}}));
    } else if (value->Value == "host") {
      auto* newArg = As<syntax::AssignExpr>(syntax::Copy(arena, arg));
      auto* exec = As<syntax::StringExpr>(syntax::Copy(arena, value));
      exec->Value = "exec";
      exec->Token = "\"exec\"";
      exec->TripleQuote = false;
      newArg->RHS = exec;
      copy->List[static_cast<size_t>(i)] = newArg;
      out.push_back(FindingOver(
          arg, "cfg = \"host\" for attr definitions should be replaced by cfg = \"exec\".",
          {{.Old = &slot, .New = copy}}));
    }
  });
  return out;
}

// Finds non_empty in attribute definitions, replaced by its opposite allow_empty. For example
// `attr.string_list(non_empty = True)`, fixed to `attr.string_list(allow_empty = False)`.
std::vector<LinterFinding> attrNonEmptyWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  syntax::Arena& arena = *f->arena;
  forEachCallSlot(ctx, isAttrCall, [&](Expr*&, syntax::CallExpr* call, syntax::Stack) {
    int i = isAttrCall(call) ? keywordArg(call, "non_empty") : -1;
    if (i < 0)
      return;
    syntax::AssignExpr* arg = argAt(call, i);
    out.push_back(FindingOver(
        arg, "non_empty attributes for attr definitions are deprecated in favor of allow_empty.",
        {{.Old = &arg->LHS, .New = renamed(arena, arg->LHS, "allow_empty")},
         {.Old = &arg->RHS, .New = negate(arena, arg->RHS)}}));
  });
  return out;
}

// Finds single_file in attribute definitions, replaced by allow_single_file, which also takes
// the allowed files. For example `attr.label(single_file = True, allow_files = [".cc"])`, fixed
// to `attr.label(allow_single_file = [".cc"])`.
std::vector<LinterFinding> attrSingleFileWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  syntax::Arena& arena = *f->arena;
  forEachCallSlot(ctx, isAttrCall, [&](Expr*& slot, syntax::CallExpr* call, syntax::Stack) {
    int i = isAttrCall(call) ? keywordArg(call, "single_file") : -1;
    if (i < 0)
      return;
    syntax::AssignExpr* arg = argAt(call, i);
    int allowFiles = keywordArg(call, "allow_files");
    // With a value other than True or False, whether one file is allowed is decided when the
    // file is loaded: allow_files cannot be moved into the argument.
    if (allowFiles >= 0 && !isIdent(arg->RHS, "True") && !isIdent(arg->RHS, "False")) {
      out.push_back(FindingOver(arg, "single_file is deprecated in favor of allow_single_file."));
      return;
    }
    syntax::CallExpr* copy = copyCall(arena, call);
    auto* newArg = As<syntax::AssignExpr>(syntax::Copy(arena, arg));
    newArg->LHS = renamed(arena, arg->LHS, "allow_single_file");
    if (allowFiles >= 0)
      newArg->RHS = argAt(call, allowFiles)->RHS;
    copy->List[static_cast<size_t>(i)] = newArg;
    // False is the default and needs no argument; otherwise allow_files moved into the argument.
    if (isIdent(arg->RHS, "False"))
      copy->List.erase(static_cast<size_t>(i));
    else if (allowFiles >= 0)
      copy->List.erase(static_cast<size_t>(allowFiles));
    out.push_back(FindingOver(arg, "single_file is deprecated in favor of allow_single_file.",
                              {{.Old = &slot, .New = copy}}));
  });
  return out;
}

// Finds the deprecated default of attr.output(). For example `attr.output(default = "a.txt")`.
std::vector<LinterFinding> attrOutputDefaultWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    if (memberOf(call->X, "attr") != "output")
      return;
    int i = keywordArg(call, "default");
    if (i >= 0)
      out.push_back(FindingOver(call->List[static_cast<size_t>(i)],
                                "The \"default\" parameter for attr.output() is deprecated."));
  });
  return out;
}

// Finds attr.license(), which is deprecated. For example `"licenses": attr.license()`.
std::vector<LinterFinding> attrLicenseWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    if (memberOf(call->X, "attr") == "license")
      out.push_back(FindingOver(call, "\"attr.license()\" is deprecated and shouldn't be used."));
  });
  return out;
}

namespace {

// Reports every dictionary literal with a string key among names, once per such entry.
std::vector<LinterFinding> forbiddenAttrNames(CheckContext& ctx,
                                              std::initializer_list<std::string_view> names) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::DictExpr>(ctx.Nodes(), [&](syntax::DictExpr* dict) {
    for (const syntax::KeyValueExpr* entry : dict->List) {
      auto* key = As<syntax::StringExpr>(entry->Key);
      if (key == nullptr || std::find(names.begin(), names.end(), key->Value) == names.end())
        continue;
      out.push_back(FindingOver(dict, "Do not use '" + std::string(key->Value) +
                                          "' as an attribute name. It may cause unexpected "
                                          "behavior."));
    }
  });
  return out;
}

}  // namespace

// Finds an attribute called licenses, a name the build system gives a meaning of its own. For
// example `attrs = {"licenses": attr.string_list()}`.
std::vector<LinterFinding> attrLicensesWarning(CheckContext& ctx) {
  return forbiddenAttrNames(ctx, {"licenses"});
}

// Finds attributes called applicable_licenses or package_metadata, names the build system gives
// a meaning of its own. For example `attrs = {"applicable_licenses": attr.label_list()}`.
std::vector<LinterFinding> attrApplicableLicensesWarning(CheckContext& ctx) {
  return forbiddenAttrNames(ctx, {"applicable_licenses", "package_metadata"});
}

// Finds the old action methods of ctx, replaced by those of ctx.actions. For example
// `ctx.new_file(f, "a.txt")`, fixed to `ctx.actions.declare_file("a.txt", sibling = f)`.
std::vector<LinterFinding> ctxActionsWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  struct Renaming {
    std::string_view old;
    std::string_view replacement;
  };
  static constexpr std::array<Renaming, 6> kRenamings = {{
      {"action", "actions.run"},
      {"new_file", "actions.declare_file"},
      {"file_action", "actions.write"},
      {"empty_action", "actions.do_nothing"},
      {"template_action", "actions.expand_template"},
      {"experimental_new_directory", "actions.declare_directory"},
  }};
  std::vector<LinterFinding> out;
  syntax::Arena& arena = *f->arena;
  auto onCtx = [](const syntax::CallExpr* call) { return !memberOf(call->X, "ctx").empty(); };
  forEachCallSlot(ctx, onCtx, [&](Expr*& slot, syntax::CallExpr* call, syntax::Stack) {
    std::string_view member = memberOf(call->X, "ctx");
    auto it = std::find_if(kRenamings.begin(), kRenamings.end(),
                           [&](const Renaming& r) { return r.old == member; });
    if (member.empty() || it == kRenamings.end())
      return;
    std::string_view replacement = it->replacement;
    if (member == "action" && keywordArg(call, "command") >= 0)
      replacement = "actions.run_shell";
    std::string message = "\"ctx." + std::string(member) + "\" is deprecated in favor of \"ctx." +
                          std::string(replacement) + "\".";
    syntax::CallExpr* copy = copyCall(arena, call);
    auto* callee = As<syntax::DotExpr>(syntax::Copy(arena, call->X));
    callee->Name = replacement;
    copy->X = callee;
    if (member == "new_file") {
      // The arguments move around: with a * or ** argument nobody can tell which is which.
      if (call->List.size() > 2 || hasStarArgument(call)) {
        out.push_back(FindingOver(call->X, message));
        return;
      }
      if (call->List.size() == 2) {
        Expr* first = call->List[0];
        Expr* second = call->List[1];
        if (auto* kw = As<syntax::AssignExpr>(second))
          second = kw->RHS;
        Expr* sibling = nullptr;
        if (auto* kw = As<syntax::AssignExpr>(first)) {
          if (isIdent(kw->LHS, "sibling")) {
            sibling = kw;
          } else {
            auto* copyKw = As<syntax::AssignExpr>(syntax::Copy(arena, kw));
            copyKw->LHS = renamed(arena, kw->LHS, "sibling");
            sibling = copyKw;
          }
        } else {
          auto* wrapped = arena.New<syntax::AssignExpr>();
          syntax::Position start = syntax::SpanStart(first);
          wrapped->LHS = syntax::NewIdent(arena, start, "sibling");
          wrapped->OpPos = start;
          wrapped->Op = "=";
          wrapped->RHS = first;
          sibling = wrapped;
        }
        copy->List[0] = second;
        copy->List[1] = sibling;
      }
    } else if (member == "file_action" || member == "template_action") {
      int i = keywordArg(copy, "executable");
      if (i >= 0) {
        auto* kw = As<syntax::AssignExpr>(syntax::Copy(arena, argAt(copy, i)));
        kw->LHS = renamed(arena, kw->LHS, "is_executable");
        copy->List[static_cast<size_t>(i)] = kw;
      }
    }
    out.push_back(FindingOver(call->X, message, {{.Old = &slot, .New = copy}}));
  });
  return out;
}

// Finds add() of an Args object with the options of add_all() or add_joined(), which are
// deprecated there. For example `args.add(xs, join_with = ",")`, fixed to
// `args.add_joined(xs, join_with = ",")`.
std::vector<LinterFinding> ctxArgsWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  // Type detection costs a walk of its own: it runs only when some add() call qualifies.
  std::vector<syntax::CallExpr*> candidates;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    auto* dot = As<syntax::DotExpr>(call->X);
    if (dot != nullptr && dot->Name == "add" &&
        (keywordArg(call, "before_each") >= 0 || keywordArg(call, "join_with") >= 0 ||
         keywordArg(call, "map_fn") >= 0))
      candidates.push_back(call);
  });
  if (candidates.empty())
    return {};
  TypeMap types = DetectTypes(f);
  std::vector<LinterFinding> out;
  syntax::Arena& arena = *f->arena;
  for (syntax::CallExpr* call : candidates) {
    auto* dot = As<syntax::DotExpr>(call->X);
    if (types.Of(dot->X) != Type::Args)
      continue;
    int beforeEach = keywordArg(call, "before_each");
    int joinWith = keywordArg(call, "join_with");
    int mapFn = keywordArg(call, "map_fn");
    std::vector<LinterReplacement> fix;
    auto* callee = As<syntax::DotExpr>(syntax::Copy(arena, dot));
    callee->Name = joinWith >= 0 ? "add_joined" : "add_all";
    fix.push_back({.Old = &call->X, .New = callee});
    if (joinWith >= 0 && beforeEach >= 0) {
      syntax::AssignExpr* arg = argAt(call, beforeEach);
      auto* format = arena.New<syntax::StringExpr>();
      format->Start = syntax::SpanEnd(arg->RHS);
      format->End = format->Start;
      format->Value = "%s";
      format->Token = "\"%s\"";
      auto* plus = arena.New<syntax::BinaryExpr>();
      plus->X = operand(arena, arg->RHS);
      plus->OpStart = format->Start;
      plus->Op = "+";
      plus->Y = format;
      fix.push_back({.Old = &arg->LHS, .New = renamed(arena, arg->LHS, "format_each")});
      fix.push_back({.Old = &arg->RHS, .New = plus});
    }
    if (mapFn >= 0) {
      syntax::AssignExpr* arg = argAt(call, mapFn);
      fix.push_back({.Old = &arg->LHS, .New = renamed(arena, arg->LHS, "map_each")});
    }
    out.push_back(FindingOver(call,
                              "\"ctx.actions.args().add()\" for multiple arguments is deprecated "
                              "in favor of \"add_all()\" or \"add_joined()\".",
                              std::move(fix)));
  }
  return out;
}

// Finds the deprecated forms of depset(): the items parameter and a depset as first positional
// argument. For example `depset(items = srcs)` or `depset(other)` with other a depset.
std::vector<LinterFinding> depsetItemsWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  // First arguments that may be depsets: literals never are. Type detection costs a walk of its
  // own, so it runs only when there are such arguments.
  std::vector<Expr*> mayBeDepsets;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    if (calleeName(call) != "depset" || call->List.empty())
      return;
    Expr* first = call->List[0];
    if (int i = keywordArg(call, "items"); i >= 0) {
      out.push_back(FindingOver(
          call->List[static_cast<size_t>(i)],
          "Parameter \"items\" is deprecated, use \"direct\" and/or \"transitive\" instead."));
    } else if (isPositional(first) && !syntax::Is<syntax::ListExpr>(first) &&
               !syntax::Is<syntax::StringExpr>(first) && !syntax::Is<syntax::LiteralExpr>(first) &&
               !syntax::Is<syntax::DictExpr>(first) && !syntax::Is<syntax::Comprehension>(first) &&
               !syntax::Is<syntax::TupleExpr>(first)) {
      mayBeDepsets.push_back(first);
    }
  });
  if (mayBeDepsets.empty())
    return out;
  TypeMap types = DetectTypes(f);
  for (Expr* first : mayBeDepsets) {
    if (types.Of(first) == Type::Depset)
      out.push_back(FindingOver(first,
                                "Giving a depset as first unnamed parameter to depset() is "
                                "deprecated, use the \"transitive\" parameter instead."));
  }
  return out;
}

// Finds calls of the deprecated global function FileType. For example `FileType([".cc"])`.
std::vector<LinterFinding> filetypeWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  if (!AnyOf<syntax::CallExpr>(
          ctx.Nodes(), [](syntax::CallExpr* call) { return calleeName(call) == "FileType"; }))
    return out;
  Environment env = NewEnvironment();
  Expr* root = f;
  WalkWithEnvironment(root, env, [&](Expr*& slot, Environment& e) {
    auto* call = As<syntax::CallExpr>(slot);
    if (call != nullptr && calleeName(call) == "FileType" && !e.Get("FileType").has_value())
      out.push_back(FindingOver(call, "The FileType function is deprecated."));
    return syntax::WalkControl::kContinue;
  });
  return out;
}

// Finds keyword arguments of built-in functions whose parameters are positional only. For example
// `getattr(x, name = "a")`, fixed to `getattr(x, "a")`.
std::vector<LinterFinding> keywordPositionalParamsWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  struct Signature {
    std::string_view name;
    std::vector<std::string_view> positional;
  };
  static const std::vector<Signature> kSignatures = {
      {"all", {"elements"}},
      {"any", {"elements"}},
      {"tuple", {"x"}},
      {"list", {"x"}},
      {"len", {"x"}},
      {"str", {"x"}},
      {"repr", {"x"}},
      {"bool", {"x"}},
      {"int", {"x"}},
      {"dir", {"x"}},
      {"type", {"x"}},
      {"hasattr", {"x", "name"}},
      {"getattr", {"x", "name", "default"}},
      {"select", {"x"}},
  };
  enum ArgClass { kPositional = 0, kKeyword = 1, kStar = 2, kStarStar = 3 };
  std::vector<LinterFinding> out;
  syntax::Arena& arena = *f->arena;
  auto signatureOf = [&](const syntax::CallExpr* call) {
    std::string_view name = calleeName(call);
    if (name.empty())
      name = memberOf(call->X, "native");
    if (name.empty())
      return kSignatures.end();
    return std::find_if(kSignatures.begin(), kSignatures.end(),
                        [&](const Signature& s) { return s.name == name; });
  };
  // Whether some argument is passed by the keyword of its position: only such a call is reported.
  auto wanted = [&](const syntax::CallExpr* call) {
    if (call->List.empty())
      return false;
    auto sig = signatureOf(call);
    if (sig == kSignatures.end())
      return false;
    for (size_t i = 0; i < call->List.size() && i < sig->positional.size(); i++) {
      auto* kw = As<syntax::AssignExpr>(call->List[i]);
      if (kw != nullptr && kw->Op == "=" && isIdent(kw->LHS, sig->positional[i]))
        return true;
    }
    return false;
  };
  forEachCallSlot(ctx, wanted, [&](Expr*& slot, syntax::CallExpr* call, syntax::Stack) {
    if (!wanted(call))
      return;
    auto sig = signatureOf(call);
    std::vector<ArgClass> classes;
    for (Expr* arg : call->List) {
      auto* kw = As<syntax::AssignExpr>(arg);
      auto* u = As<syntax::UnaryExpr>(arg);
      if (kw != nullptr && kw->Op == "=")
        classes.push_back(kKeyword);
      else if (u != nullptr && u->Op == "*")
        classes.push_back(kStar);
      else if (u != nullptr && u->Op == "**")
        classes.push_back(kStarStar);
      else
        classes.push_back(kPositional);
    }
    std::vector<LinterFinding> found;
    std::vector<LinterReplacement> edits;
    for (size_t i = 0; i < call->List.size() && i < sig->positional.size(); i++) {
      auto* kw = As<syntax::AssignExpr>(call->List[i]);
      if (classes[i] != kKeyword || !isIdent(kw->LHS, sig->positional[i]))
        continue;
      found.push_back(FindingOver(kw, "Keyword parameter " + QuotedName(sig->positional[i]) +
                                          " for " + QuotedName(sig->name) +
                                          " should be positional."));
      edits.push_back({.Old = &call->List[i], .New = kw->RHS});
      classes[i] = kPositional;
    }
    if (found.empty())
      return;
    if (std::is_sorted(classes.begin(), classes.end())) {
      std::vector<LinterReplacement> fix;
      if (std::count(classes.begin(), classes.end(), kKeyword) > 0) {
        // The copy shares the argument list, so the edits below show in it too.
        auto* copy = As<syntax::CallExpr>(syntax::Copy(arena, call));
        copy->ForceCompact = false;
        fix.push_back({.Old = &slot, .New = copy});
      }
      fix.insert(fix.end(), edits.begin(), edits.end());
      found[0].Replacement = std::move(fix);
    }
    for (LinterFinding& finding : found)
      out.push_back(std::move(finding));
  });
  return out;
}

// Finds the deprecated output_group member of dependencies, replaced by the OutputGroupInfo
// provider. For example `ctx.attr.dep.output_group`, fixed to `ctx.attr.dep[OutputGroupInfo]`,
// and `ctx.attr.dep.output_group("x")`, fixed to `ctx.attr.dep[OutputGroupInfo].x`.
std::vector<LinterFinding> outputGroupWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  constexpr std::string_view kMessage =
      "\"ctx.attr.dep.output_group\" is deprecated in favor of "
      "\"ctx.attr.dep[OutputGroupInfo]\".";
  // The dependency d of d.output_group when d is ctx.attr.<x>; null otherwise.
  auto dependency = [](Expr* e) -> syntax::DotExpr* {
    auto* dot = As<syntax::DotExpr>(e);
    if (dot == nullptr || dot->Name != "output_group")
      return nullptr;
    auto* d = As<syntax::DotExpr>(dot->X);
    return d != nullptr && memberOf(d->X, "ctx") == "attr" ? d : nullptr;
  };
  std::vector<LinterFinding> out;
  if (!AnyOf<syntax::DotExpr>(ctx.Nodes(),
                              [&](syntax::DotExpr* d) { return dependency(d) != nullptr; }))
    return out;
  syntax::Arena& arena = *f->arena;
  auto provider = [&](syntax::DotExpr* d) {
    auto* index = arena.New<syntax::IndexExpr>();
    index->X = d;
    index->IndexStart = syntax::SpanEnd(d);
    index->Y = syntax::NewIdent(arena, index->IndexStart, "OutputGroupInfo");
    index->End = index->IndexStart;
    return index;
  };
  // A file defining OutputGroupInfo itself would index with its own value: no fix then.
  Environment env = NewEnvironment();
  Expr* root = f;
  WalkWithEnvironment(root, env, [&](Expr*& slot, Environment& e) {
    bool sound = !e.Get("OutputGroupInfo").has_value();
    if (auto* call = As<syntax::CallExpr>(slot)) {
      syntax::DotExpr* d = dependency(call->X);
      if (d == nullptr)
        return syntax::WalkControl::kContinue;
      // The called form names the group in its one argument, which becomes a member.
      auto* group = call->List.size() == 1 ? As<syntax::StringExpr>(call->List[0]) : nullptr;
      if (!sound || group == nullptr || !readsBackAsMember(group->Value)) {
        out.push_back(FindingOver(call->X, std::string(kMessage)));
        return syntax::WalkControl::kContinue;
      }
      auto* member = arena.New<syntax::DotExpr>();
      member->Comments = call->Comments;
      member->X = provider(d);
      member->Dot = syntax::SpanStart(group);
      member->NamePos = member->Dot;
      member->Name = group->Value;
      out.push_back(FindingOver(call->X, std::string(kMessage), {{.Old = &slot, .New = member}}));
      return syntax::WalkControl::kContinue;
    }
    syntax::DotExpr* d = dependency(slot);
    auto* parent = e.Stack.empty() ? nullptr : As<syntax::CallExpr>(e.Stack.back());
    // The called form is handled with its call.
    if (d == nullptr || (parent != nullptr && parent->X == slot))
      return syntax::WalkControl::kContinue;
    std::vector<LinterReplacement> fix;
    if (sound) {
      auto* index = provider(d);
      index->Comments = slot->Comments;
      fix.push_back({.Old = &slot, .New = index});
    }
    out.push_back(FindingOver(slot, std::string(kMessage), std::move(fix)));
    return syntax::WalkControl::kContinue;
  });
  return out;
}

// Finds depsets rebuilt in a loop from themselves as a transitive member, which nests them once
// per iteration. For example `for x in xs: d = depset([x], transitive = [d])`.
std::vector<LinterFinding> overlyNestedDepsetWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  std::vector<Expr*> stack;
  syntax::walkStatements(f, stack, [&](Expr* x, syntax::Stack enclosing) {
    bool inLoop = std::any_of(enclosing.begin(), enclosing.end(),
                              [](const Expr* e) { return syntax::Is<syntax::ForStmt>(e); });
    auto* assign = inLoop ? As<syntax::AssignExpr>(x) : nullptr;
    Ident* lhs = assign != nullptr ? assign->LHSIdent() : nullptr;
    auto* call = lhs != nullptr ? As<syntax::CallExpr>(assign->RHS) : nullptr;
    if (call == nullptr || calleeName(call) != "depset")
      return syntax::WalkControl::kContinue;
    int i = keywordArg(call, "transitive");
    auto* list = i >= 0 ? As<syntax::ListExpr>(argAt(call, i)->RHS) : nullptr;
    if (list != nullptr && std::any_of(list->List.begin(), list->List.end(),
                                       [&](const Expr* e) { return isIdent(e, lhs->Name); }))
      out.push_back(FindingOver(
          assign, "Depset " + QuotedName(lhs->Name) + " is potentially overly nested."));
    return syntax::WalkControl::kContinue;
  });
  return out;
}

namespace {

// Reports uses of a deprecated global variable that the file does not define, outside type
// positions, with a fix that puts replacement in its place. The fix is left out where the
// replacement would not mean the same: where the file itself defines "native", and where the name
// is not a value (the name of a keyword argument).
std::vector<LinterFinding> globalVariableWarning(CheckContext& ctx, std::string_view name,
                                                 std::string_view replacement) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  if (!AnyOf<Ident>(ctx.Nodes(), [&](Ident* id) { return id->Name == name; }))
    return out;
  std::unordered_set<const Expr*> typePositions;
  Environment env = NewEnvironment();
  Expr* root = f;
  WalkWithEnvironment(root, env, [&](Expr*& slot, Environment& e) {
    Expr* node = slot;
    if (typePositions.count(node) > 0 || syntax::Is<syntax::TypeAliasStmt>(node) ||
        syntax::Is<syntax::LoadStmt>(node))
      return syntax::WalkControl::kStopTraversal;
    if (auto* typed = As<syntax::TypedIdent>(node)) {
      typePositions.insert(typed->Type);
    } else if (auto* def = As<syntax::DefStmt>(node)) {
      typePositions.insert(def->Type);
    } else if (auto* call = As<syntax::CallExpr>(node)) {
      if (call->CallExprKind == syntax::CallCast && !call->List.empty())
        typePositions.insert(call->List[0]);
      else if (call->CallExprKind == syntax::CallIsinstance && call->List.size() > 1)
        typePositions.insert(call->List[1]);
    }
    auto* id = As<Ident>(node);
    if (id == nullptr || id->Name != name || e.Get(name).has_value())
      return syntax::WalkControl::kContinue;
    const Expr* parent = e.Stack.empty() ? nullptr : e.Stack.back();
    const Expr* grandparent = e.Stack.size() < 2 ? nullptr : e.Stack[e.Stack.size() - 2];
    auto* assign = As<syntax::AssignExpr>(parent);
    bool keywordName =
        assign != nullptr && assign->LHS == id && syntax::Is<syntax::CallExpr>(grandparent);
    std::vector<LinterReplacement> fix;
    if (!keywordName && !e.Get("native").has_value())
      fix.push_back({.Old = &slot, .New = renamed(*f->arena, id, replacement)});
    out.push_back(FindingOver(id,
                              "Global variable " + QuotedName(name) +
                                  " is deprecated in favor of " + QuotedName(replacement) +
                                  ". Please rename it.",
                              std::move(fix)));
    return syntax::WalkControl::kContinue;
  });
  return out;
}

}  // namespace

// Finds the deprecated global PACKAGE_NAME. For example `x = PACKAGE_NAME`, fixed to
// `x = native.package_name()`.
std::vector<LinterFinding> packageNameWarning(CheckContext& ctx) {
  return globalVariableWarning(ctx, "PACKAGE_NAME", "native.package_name()");
}

// Finds the deprecated global REPOSITORY_NAME. For example `x = REPOSITORY_NAME`, fixed to
// `x = native.repository_name()`.
std::vector<LinterFinding> repositoryNameWarning(CheckContext& ctx) {
  return globalVariableWarning(ctx, "REPOSITORY_NAME", "native.repository_name()");
}

// Finds providers declared without a documentation or a list of fields, which readers and
// documentation tools need. For example `MyInfo = provider()`.
std::vector<LinterFinding> providerParamsWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    if (calleeName(call) != "provider")
      return;
    bool hasFields = keywordArg(call, "fields") >= 0;
    bool hasDoc =
        keywordArg(call, "doc") >= 0 || (!call->List.empty() && isPositional(call->List[0]));
    if (hasFields && hasDoc)
      return;
    std::string missing = !hasFields && !hasDoc ? "a list of fields and a documentation"
                          : !hasFields          ? "a list of fields"
                                                : "a documentation";
    out.push_back(FindingOver(call, "Calls to 'provider' should provide " + missing +
                                        ":\n  provider(\"description\", fields = [...])"));
  });
  return out;
}

// Finds rule implementations that return the legacy struct providers. For example
// `def _impl(ctx): return struct(files = ...)` with `rule(implementation = _impl)`.
std::vector<LinterFinding> ruleImplReturnWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::unordered_set<std::string_view> implementations;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    if (calleeName(call) != "rule")
      return;
    int i = keywordArg(call, "implementation");
    Expr* impl = i >= 0 ? argAt(call, i)->RHS : (call->List.empty() ? nullptr : call->List[0]);
    if (auto* id = As<Ident>(impl))
      implementations.insert(id->Name);
  });
  std::vector<LinterFinding> out;
  for (Expr* stmt : f->Stmt) {
    auto* def = As<syntax::DefStmt>(stmt);
    if (def == nullptr || implementations.count(def->Name) == 0)
      continue;
    for (Expr* body : def->Function.Body) {
      syntax::Walk(body, [&](Expr* x, syntax::Stack) {
        auto* ret = As<syntax::ReturnStmt>(x);
        auto* call = ret != nullptr ? As<syntax::CallExpr>(ret->Result) : nullptr;
        if (call != nullptr && calleeName(call) == "struct")
          out.push_back(FindingOver(ret, "Avoid using the legacy provider syntax."));
      });
    }
  }
  return out;
}

}  // namespace quendel::warn
