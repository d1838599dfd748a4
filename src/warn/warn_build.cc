// The build-file and macro checks: conventions of package build files (keyword arguments to rules
// and macros, unique target names, the package declaration on top, no native module, no star
// arguments, no debug prints, no deprecated make variables, no constant glob patterns, sorted
// dictionaries) and of macros (a public macro takes a name). Whether a function is a macro, that
// is whether calling it instantiates a rule directly or through other functions, possibly of
// other files, is decided by the macro analyzer below, which reads those files through the
// FileReader.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "labels/labels.h"
#include "syntax/quote.h"
#include "syntax/rule.h"
#include "syntax/syntax.h"
#include "syntax/walk.h"
#include "warn/nodes.h"
#include "warn/scope.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

using syntax::As;
using syntax::Expr;
using syntax::Ident;

// The member name of a callee native.<member>; empty for any other callee.
std::string_view nativeMember(const Expr* e) {
  auto* dot = As<syntax::DotExpr>(e);
  auto* x = dot != nullptr ? As<Ident>(dot->X) : nullptr;
  return x != nullptr && x->Name == "native" ? dot->Name : std::string_view();
}

// A function as the macro analyzer knows it: where it is defined and its name. Native functions
// of the build system have the file name "<native>" and no package.
struct Function {
  std::string pkg;
  std::string filename;
  std::string name;
  friend auto operator<=>(const Function&, const Function&) = default;
};

constexpr std::string_view kNativeFile = "<native>";

// One call found in a function body: the function called, the name it was called by and the line.
struct FunCall {
  Function fn;
  std::string nameAlias;
  int line = 0;
};

struct FunctionReport {
  bool isRuleOrMacro = false;
  std::optional<FunCall> fc;  // the call that made it a macro
};

// What one file defines, as far as the analysis needs it.
struct FileData {
  std::map<std::string, Function, std::less<>> loadedSymbols;
  std::set<std::string, std::less<>> rulesOrMacros;
  std::map<std::string, std::map<std::string, FunCall>, std::less<>> functions;
  std::map<std::string, Function, std::less<>> aliases;
};

FileData analyzeFile(syntax::File* f) {
  FileData data;
  if (f == nullptr)
    return data;
  const std::string pkg(f->Pkg);
  const std::string label(f->Label);
  for (Expr* stmt : f->Stmt) {
    auto* load = As<syntax::LoadStmt>(stmt);
    if (load == nullptr || load->Module == nullptr)
      continue;
    labels::Label l = labels::ParseRelative(load->Module->Value, f->Pkg);
    if (!l.Repository.empty() || l.Target.empty())
      continue;
    for (size_t i = 0; i < load->To.size() && i < load->From.size(); i++) {
      data.loadedSymbols[std::string(load->To[i]->Name)] =
          Function{l.Package, l.Target, std::string(load->From[i]->Name)};
    }
  }
  // A name is the loaded symbol when the file loads it, else a function of this file.
  auto resolve = [&](std::string_view name) {
    auto it = data.loadedSymbols.find(name);
    return it != data.loadedSymbols.end() ? it->second : Function{pkg, label, std::string(name)};
  };
  for (Expr* stmt : f->Stmt) {
    if (auto* def = As<syntax::DefStmt>(stmt)) {
      std::map<std::string, FunCall>& calls = data.functions[std::string(def->Name)];
      syntax::Walk(def, [&](Expr* x, syntax::Stack) {
        auto* call = As<syntax::CallExpr>(x);
        if (call == nullptr)
          return;
        if (auto* id = As<Ident>(call->X)) {
          std::string name(id->Name);
          calls[name] = FunCall{resolve(id->Name), name, syntax::SpanStart(call).Line};
        } else if (std::string_view member = nativeMember(call->X); !member.empty()) {
          std::string alias = "native." + std::string(member);
          calls[alias] = FunCall{Function{"", std::string(kNativeFile), std::string(member)}, alias,
                                 syntax::SpanStart(call->X).Line};
        }
      });
    } else if (auto* assign = As<syntax::AssignExpr>(stmt)) {
      Ident* lhs = assign->LHSIdent();
      if (lhs == nullptr)
        continue;
      if (auto* rhs = As<Ident>(assign->RHS)) {
        data.aliases[std::string(lhs->Name)] = resolve(rhs->Name);
      } else if (auto* call = As<syntax::CallExpr>(assign->RHS)) {
        std::string_view callee = calleeName(call);
        if (callee == "rule" || callee == "macro")
          data.rulesOrMacros.insert(std::string(lhs->Name));
      }
    }
  }
  return data;
}

// Decides whether functions instantiate rules, reading the files that define them. One analyzer
// serves one run of one check on one file.
class MacroAnalyzer {
 public:
  MacroAnalyzer(syntax::File* f, FileReader* reader)
      : reader_(reader),
        own_(files_.emplace(key(std::string(f->Pkg), std::string(f->Label)), analyzeFile(f))
                 .first->second) {}

  // Whether a name called in the analysed file can be a rule or a macro at all: only names the
  // file loads, assigns or defines can.
  bool MayBeRuleOrMacro(std::string_view name) const {
    return own_.loadedSymbols.count(name) > 0 || own_.aliases.count(name) > 0 ||
           own_.rulesOrMacros.count(name) > 0 || own_.functions.count(name) > 0;
  }
  // Whether the analysed file loads, assigns or defines anything that can be a rule or a macro.
  bool DefinesAny() const {
    return !own_.loadedSymbols.empty() || !own_.aliases.empty() || !own_.rulesOrMacros.empty() ||
           !own_.functions.empty();
  }

  // Whether calling fn instantiates a rule, and the call that makes it do so. A chain of calls
  // deeper than kMaxDepth functions counts as reaching no rule: the answer then costs bounded
  // stack whatever the files hold.
  FunctionReport IsRuleOrMacro(const Function& fn) {
    if (auto it = cache_.find(fn); it != cache_.end())
      return it->second;
    if (depth_ >= kMaxDepth)
      return FunctionReport{};
    // A negative entry first: a cycle of calls ends here instead of recursing forever.
    cache_[fn] = FunctionReport{};
    depth_++;
    FunctionReport report = compute(fn);
    depth_--;
    cache_[fn] = report;
    return report;
  }

 private:
  static std::string key(const std::string& pkg, const std::string& filename) {
    return pkg + ":" + filename;
  }

  const FileData& fileData(const std::string& pkg, const std::string& filename) {
    std::string k = key(pkg, filename);
    auto it = files_.find(k);
    if (it != files_.end())
      return it->second;
    FileData data;
    if (reader_ != nullptr)
      data = analyzeFile(reader_->GetFile(pkg, filename));
    return files_.emplace(std::move(k), std::move(data)).first->second;
  }

  FunctionReport compute(const Function& fn) {
    if (fn.filename == kNativeFile) {
      static const std::set<std::string_view> kNotRules = {"glob",           "package_name",
                                                           "existing_rule",  "exports_files",
                                                           "existing_rules", "repository_name"};
      return FunctionReport{.isRuleOrMacro = kNotRules.count(fn.name) == 0, .fc = std::nullopt};
    }
    // Stays valid while the map grows: elements of an unordered_map never move.
    const FileData& data = fileData(fn.pkg, fn.filename);
    if (auto it = data.aliases.find(fn.name); it != data.aliases.end())
      return IsRuleOrMacro(it->second);
    if (data.rulesOrMacros.count(fn.name) > 0)
      return FunctionReport{.isRuleOrMacro = true, .fc = std::nullopt};
    if (auto it = data.loadedSymbols.find(fn.name); it != data.loadedSymbols.end()) {
      if (IsRuleOrMacro(it->second).isRuleOrMacro)
        return FunctionReport{.isRuleOrMacro = true, .fc = std::nullopt};
    }
    auto calls = data.functions.find(fn.name);
    if (calls == data.functions.end())
      return FunctionReport{};
    // Calls whose answer needs no further file first: native ones and those of files read.
    std::vector<const FunCall*> known, unknown;
    for (const auto& [name, call] : calls->second) {
      bool read =
          call.fn.filename == kNativeFile || files_.count(key(call.fn.pkg, call.fn.filename)) > 0;
      (read ? known : unknown).push_back(&call);
    }
    known.insert(known.end(), unknown.begin(), unknown.end());
    for (const FunCall* call : known) {
      if (IsRuleOrMacro(call->fn).isRuleOrMacro)
        return FunctionReport{.isRuleOrMacro = true, .fc = *call};
    }
    return FunctionReport{};
  }

  FileReader* reader_;
  std::unordered_map<std::string, FileData> files_;
  const FileData& own_;  // the analysed file's data, in files_
  std::map<Function, FunctionReport> cache_;
  static constexpr int kMaxDepth = 1000;
  int depth_ = 0;  // the IsRuleOrMacro calls under way
};

// Whether a definition takes a parameter called name or a ** parameter.
bool acceptsNameArgument(syntax::DefStmt* def) {
  for (Expr* param : def->Function.Params) {
    auto [id, star] = syntax::GetParamIdent(param);
    if (id == nullptr)
      continue;
    if (star == "**" || (star.empty() && id->Name == "name"))
      return true;
  }
  return false;
}

// The order of dictionary keys: keys starting with "_" go last, and among the others
// "//conditions:default" goes after every other key; otherwise byte order.
bool dictKeyLess(std::string_view a, std::string_view b) {
  constexpr std::string_view kDefaultCondition = "//conditions:default";
  bool aPrivate = a.starts_with("_");
  bool bPrivate = b.starts_with("_");
  if (aPrivate != bPrivate)
    return bPrivate;
  if (!aPrivate) {
    bool aDefault = a == kDefaultCondition;
    bool bDefault = b == kDefaultCondition;
    if (aDefault != bDefault)
      return bDefault;
  }
  return a < b;
}

}  // namespace

// Finds public macros without a "name" parameter: tools and people address every target a macro
// creates through that name. For example `def my_macro(srcs): native.cc_library(name = "x")`.
std::vector<LinterFinding> unnamedMacroWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  FileReader* reader = ctx.Reader;
  std::vector<LinterFinding> out;
  MacroAnalyzer analyzer(f, reader);
  for (Expr* stmt : f->Stmt) {
    auto* def = As<syntax::DefStmt>(stmt);
    if (def == nullptr || def->Name.starts_with("_") || acceptsNameArgument(def))
      continue;
    FunctionReport report = analyzer.IsRuleOrMacro(
        Function{std::string(f->Pkg), std::string(f->Label), std::string(def->Name)});
    if (!report.isRuleOrMacro)
      continue;
    std::string message =
        "The macro " + QuotedName(def->Name) + " should have a keyword argument called \"name\".";
    if (report.fc.has_value()) {
      message += "\n\nIt is considered a macro because it calls a rule or another macro " +
                 QuotedName(report.fc->nameAlias) + " on line " + std::to_string(report.fc->line) +
                 ".\n\nBy convention, every public macro needs a \"name\" argument (even if it "
                 "doesn't use it).\nThis is important for tooling and automation.\n\n  * If this "
                 "function is a helper function that's not supposed to be used outside of this "
                 "file,\n    please make it private (e.g. rename it to \"_" +
                 std::string(def->Name) +
                 "\").\n  * Otherwise, add a \"name\" argument. If possible, use that name when "
                 "calling other macros/rules.";
    }
    syntax::PosRange header = syntax::HeaderSpan(def);
    LinterFinding finding;
    finding.Start = header.Start;
    finding.End = header.End;
    finding.Message = std::move(message);
    out.push_back(std::move(finding));
  }
  return out;
}

// Finds calls of macros defined in the workspace that pass arguments by position: keyword
// arguments keep calls readable and let tools edit them. For example `my_macro("x", [":a"])`.
std::vector<LinterFinding> positionalArgsWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  FileReader* reader = ctx.Reader;
  std::vector<LinterFinding> out;
  // The file is analysed when the first call with a positional argument is met whose callee the
  // file binds at its top level (a load, an assignment or a definition): only such a name can be
  // a rule or a macro to the analysis, and most calls pass no positional argument.
  std::optional<MacroAnalyzer> analyzer;
  std::optional<std::vector<std::string_view>> bound;  // sorted
  auto bindsAtTop = [&](std::string_view name) {
    if (!bound) {
      bound.emplace();
      for (Expr* stmt : f->Stmt) {
        if (auto* load = As<syntax::LoadStmt>(stmt)) {
          for (const Ident* to : load->To)
            bound->push_back(to->Name);
        } else if (auto* def = As<syntax::DefStmt>(stmt)) {
          bound->push_back(def->Name);
        } else if (auto* assign = As<syntax::AssignExpr>(stmt)) {
          if (const Ident* lhs = assign->LHSIdent())
            bound->push_back(lhs->Name);
        }
      }
      std::sort(bound->begin(), bound->end());
    }
    return std::binary_search(bound->begin(), bound->end(), name);
  };
  for (syntax::Expr* x : ctx.Nodes().OfKind(syntax::Kind::CallExpr)) {
    auto* call = static_cast<syntax::CallExpr*>(x);
    std::string_view name = calleeName(call);
    if (name.empty())
      continue;
    bool positional = std::any_of(call->List.begin(), call->List.end(), [](Expr* arg) {
      auto* kw = As<syntax::AssignExpr>(arg);
      return kw == nullptr || kw->Op != "=";
    });
    if (!positional || !bindsAtTop(name))
      continue;
    if (!analyzer) {
      analyzer.emplace(f, reader);
      if (!analyzer->DefinesAny())
        return out;
    }
    if (!analyzer->MayBeRuleOrMacro(name))
      continue;
    Function fn{std::string(f->Pkg), std::string(f->Label), std::string(name)};
    if (!analyzer->IsRuleOrMacro(fn).isRuleOrMacro)
      continue;
    out.push_back(FindingOver(call,
                              "All calls to rules or macros should pass arguments by keyword "
                              "(arg_name=value) syntax.\nFound call to rule or macro " +
                                  QuotedName(name) + " with positional arguments."));
  }
  return out;
}

// Finds two targets of one file with the same name, which other tools cannot tell apart. For
// example two rules both called `name = "lib"`.
std::vector<LinterFinding> duplicatedNameWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  // The rules with a name, in walk order; sorted by name (stably) the first of each name is the
  // one found first.
  std::vector<std::pair<std::string_view, syntax::CallExpr*>> named;
  for (syntax::CallExpr* call : OutermostCalls(ctx.Nodes())) {
    std::string_view name = syntax::Rule(call).ExplicitName();
    if (!name.empty())
      named.emplace_back(name, call);
  }
  if (named.size() < 2)
    return out;
  // Most files name each rule once: a table of the names tells so without sorting them.
  {
    size_t slots = 16;
    while (slots < named.size() * 2)
      slots *= 2;
    thread_local std::vector<std::string_view> table;
    table.assign(slots, std::string_view());
    bool repeats = false;
    for (const auto& [name, call] : named) {
      size_t i = std::hash<std::string_view>()(name) & (slots - 1);
      while (table[i].data() != nullptr && table[i] != name)
        i = (i + 1) & (slots - 1);
      if (table[i].data() != nullptr) {
        repeats = true;
        break;
      }
      table[i] = name;
    }
    if (!repeats)
      return out;
  }
  std::vector<uint32_t> byName(named.size());
  for (size_t i = 0; i < byName.size(); i++)
    byName[i] = static_cast<uint32_t>(i);
  std::stable_sort(byName.begin(), byName.end(),
                   [&](uint32_t a, uint32_t b) { return named[a].first < named[b].first; });
  std::vector<int> firstLine(named.size(), 0);
  std::vector<bool> repeated(named.size(), false);
  for (size_t g = 0; g < byName.size();) {
    size_t end = g + 1;
    while (end < byName.size() && named[byName[end]].first == named[byName[g]].first)
      end++;
    const int line = syntax::SpanStart(named[byName[g]].second).Line;
    for (size_t k = g + 1; k < end; k++) {
      firstLine[byName[k]] = line;
      repeated[byName[k]] = true;
    }
    g = end;
  }
  for (size_t i = 0; i < named.size(); i++) {
    if (!repeated[i])
      continue;
    const syntax::Rule rule(named[i].second);
    Expr* value = rule.Attr("name");
    out.push_back(FindingOver(
        value != nullptr ? value : rule.Call,
        "A rule with name " + QuotedName(named[i].first) + " was already found on line " +
            std::to_string(firstLine[i]) +
            ". Even if it's valid for Fyrne, this may confuse other tools. Please rename it and "
            "use different names."));
  }
  return out;
}

// Finds package() calls after the first rule or macro call: the package's defaults apply to the
// whole file only when it is declared first. For example `cc_library(...)` then `package(...)`.
std::vector<LinterFinding> packageOnTopWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  constexpr std::string_view kMessage =
      "Package declaration should be at the top of the file, after the load() statements, but "
      "before any call to a rule or a macro. package_group() and licenses() may be called before "
      "package().";
  std::optional<size_t> firstRule;
  std::vector<size_t> misplaced;
  for (size_t i = 0; i < f->Stmt.size(); i++) {
    Expr* stmt = f->Stmt[i];
    if (syntax::Is<syntax::AssignExpr>(stmt))
      break;
    if (stmt == nullptr || syntax::Is<syntax::StringExpr>(stmt) ||
        syntax::Is<syntax::CommentBlock>(stmt) || syntax::Is<syntax::LoadStmt>(stmt))
      continue;
    auto* call = As<syntax::CallExpr>(stmt);
    std::string_view name = call != nullptr ? calleeName(call) : std::string_view();
    if (name == "licenses" || name == "package_group")
      continue;
    if (name == "package") {
      if (firstRule.has_value())
        misplaced.push_back(i);
    } else if (!firstRule.has_value()) {
      firstRule = i;
    }
  }
  if (misplaced.empty())
    return {};
  // The misplaced calls in their order at the first rule position, the statements between them
  // shifted down in theirs.
  std::vector<Expr*> moved;
  for (size_t i : misplaced)
    moved.push_back(f->Stmt[i]);
  for (size_t i = *firstRule; i <= misplaced.back(); i++) {
    if (std::find(misplaced.begin(), misplaced.end(), i) == misplaced.end())
      moved.push_back(f->Stmt[i]);
  }
  std::vector<LinterReplacement> fix;
  for (size_t i = *firstRule; i <= misplaced.back(); i++)
    fix.push_back({.Old = &f->Stmt[i], .New = moved[i - *firstRule]});
  std::vector<LinterFinding> out;
  for (size_t i : misplaced)
    out.push_back(FindingOver(f->Stmt[i], std::string(kMessage), fix));
  return out;
}

// Finds the native module in build files, where its members are global symbols. For example
// `native.cc_library(...)`, fixed to `cc_library(...)`. Where the file defines the member's name
// itself (a load or a variable), the bare name would mean that definition: no fix then.
std::vector<LinterFinding> nativeBuildWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  if (!AnyOf<syntax::DotExpr>(ctx.Nodes(),
                              [](syntax::DotExpr* d) { return !nativeMember(d).empty(); }))
    return out;
  Environment env = NewEnvironment();
  Expr* root = f;
  WalkWithEnvironment(root, env, [&](Expr*& slot, Environment& e) {
    auto* dot = As<syntax::DotExpr>(slot);
    if (dot == nullptr || nativeMember(dot).empty())
      return syntax::WalkControl::kContinue;
    std::vector<LinterReplacement> fix;
    if (!e.Get(dot->Name).has_value()) {
      auto* id = f->arena->New<Ident>();
      id->Comments = dot->Comments;
      id->NamePos = syntax::SpanStart(dot->X);
      id->Name = dot->Name;
      fix.push_back({.Old = &slot, .New = id});
    }
    out.push_back(FindingOver(
        dot->X,
        "The \"native\" module shouldn't be used in BUILD files, its members are available as "
        "global symbols.",
        std::move(fix)));
    return syntax::WalkControl::kContinue;
  });
  return out;
}

// Finds native.package() in extension files: a macro must not declare its caller's package.
std::vector<LinterFinding> nativePackageWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    if (nativeMember(call->X) == "package")
      out.push_back(FindingOver(call, "\"native.package()\" shouldn't be used in .tvl files."));
  });
  return out;
}

// Finds *args and **kwargs arguments in build files, which hide the attributes a target gets
// from readers and tools. For example `cc_library(**common)`.
std::vector<LinterFinding> buildArgsKwargsWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    for (Expr* arg : call->List) {
      auto* unary = As<syntax::UnaryExpr>(arg);
      if (unary == nullptr)
        continue;
      if (unary->Op == "*")
        out.push_back(FindingOver(arg, "*args are not allowed in BUILD files."));
      else if (unary->Op == "**")
        out.push_back(FindingOver(arg, "**kwargs are not allowed in BUILD files."));
    }
  });
  return out;
}

// Finds calls of print, a debugging aid that clutters every build's output. For example
// `print(srcs)`.
std::vector<LinterFinding> printWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    if (calleeName(call) == "print")
      out.push_back(
          FindingOver(call, "\"print()\" is a debug function and shouldn't be submitted."));
  });
  return out;
}

// Finds the deprecated make variables $(location) and $(locations) in strings. For example
// `cmd = "cp $(location :a) $@"`.
std::vector<LinterFinding> makeLocationWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::StringExpr>(ctx.Nodes(), [&](syntax::StringExpr* s) {
    // "$(location" followed by an optional "s" and optional arguments: the prefix decides.
    if (s->Value.find("$(location") != std::string_view::npos)
      out.push_back(
          FindingOver(s,
                      "The \"$(location)\" and \"$(locations)\" make variables are deprecated. Use "
                      "\"$(execpath ...)\" or \"$(rootpath ...)\" instead."));
  });
  return out;
}

// Finds glob patterns without a wildcard, which silently match nothing once the file is gone.
// For example `glob(["main.cc", "*.h"])` is reported for "main.cc".
std::vector<LinterFinding> constantGlobWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    if (calleeName(call) != "glob" || call->List.empty())
      return;
    auto* patterns = As<syntax::ListExpr>(call->List[0]);
    if (patterns == nullptr) {
      for (Expr* arg : call->List) {
        auto* kw = As<syntax::AssignExpr>(arg);
        auto* key = kw != nullptr ? As<Ident>(kw->LHS) : nullptr;
        if (key != nullptr && key->Name == "include" && syntax::Is<syntax::ListExpr>(kw->RHS)) {
          patterns = As<syntax::ListExpr>(kw->RHS);
          break;
        }
      }
    }
    if (patterns == nullptr)
      return;
    for (Expr* item : patterns->List) {
      auto* s = As<syntax::StringExpr>(item);
      if (s == nullptr || s->Value.find('*') != std::string_view::npos)
        continue;
      out.push_back(FindingOver(s, "Glob pattern " + syntax::quote(s->Value, false) +
                                       " has no wildcard ('*'). Constant patterns can be "
                                       "error-prone, move the file outside the glob."));
      return;
    }
  });
  return out;
}

// Finds dictionary literals whose string keys are out of order, which makes entries hard to find
// and merges hard to read. For example `{"b": 1, "a": 2}`, fixed to `{"a": 2, "b": 1}`.
// The comments of an entry move with it. A dictionary on or under a node with a comment
// containing "@unsorted-dict-items" is left alone.
std::vector<LinterFinding> unsortedDictItemsWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  constexpr std::string_view kMarker = "@unsorted-dict-items";
  std::vector<LinterFinding> out;
  // Only a dictionary with string keys out of order is reported.
  auto outOfOrder = [](syntax::DictExpr* d) {
    const syntax::StringExpr* previous = nullptr;
    for (const syntax::KeyValueExpr* entry : d->List) {
      auto* key = As<syntax::StringExpr>(entry->Key);
      if (key == nullptr)
        continue;
      if (previous != nullptr && dictKeyLess(key->Value, previous->Value))
        return true;
      previous = key;
    }
    return false;
  };
  const NodeIndex& nodes = ctx.Nodes();
  if (!AnyOf<syntax::DictExpr>(nodes, outOfOrder))
    return out;
  // Reports the dictionary in slot, whose enclosing nodes are stack.
  auto report = [&](Expr*& slot, syntax::Stack stack) {
    auto* dict = As<syntax::DictExpr>(slot);
    if (dict == nullptr || dict->List.size() < 2)
      return;
    if (HasMarker(dict, kMarker) || std::any_of(stack.begin(), stack.end(), [&](const Expr* e) {
          return HasMarker(e, kMarker);
        }))
      return;
    std::vector<size_t> keyed;  // the positions of the entries with a string key
    std::vector<size_t> outOfPlace;
    std::string_view previous;
    for (size_t i = 0; i < dict->List.size(); i++) {
      auto* key = As<syntax::StringExpr>(dict->List[i]->Key);
      if (key == nullptr)
        continue;
      if (!keyed.empty() && dictKeyLess(key->Value, previous))
        outOfPlace.push_back(i);
      keyed.push_back(i);
      previous = key->Value;
    }
    if (outOfPlace.empty())
      return;
    std::vector<syntax::KeyValueExpr*> sorted;
    for (size_t i : keyed)
      sorted.push_back(dict->List[i]);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) {
      return dictKeyLess(As<syntax::StringExpr>(a->Key)->Value,
                         As<syntax::StringExpr>(b->Key)->Value);
    });
    auto* copy = As<syntax::DictExpr>(syntax::Copy(*f->arena, dict));
    copy->List = dict->List.Clone(*f->arena);
    for (size_t j = 0; j < keyed.size(); j++)
      copy->List[keyed[j]] = sorted[j];
    std::vector<LinterReplacement> fix = {{.Old = &slot, .New = copy}};
    for (size_t i : outOfPlace)
      out.push_back(FindingOver(dict->List[i],
                                "Dictionary items are out of their lexicographical order.", fix));
  };
  // Only the dictionaries out of order are looked at, in walk order, each in the slot of its
  // parent that holds it. A dictionary no parent holds in a slot of its own (never made by the
  // reader) sends the check through the whole tree instead.
  std::vector<std::pair<Expr**, uint32_t>> found;
  const std::span<Expr* const> dicts = nodes.OfKind(syntax::Kind::DictExpr);
  const std::span<const uint32_t> places = nodes.PlacesOfKind(syntax::Kind::DictExpr);
  for (size_t i = 0; i < dicts.size(); i++) {
    auto* dict = static_cast<syntax::DictExpr*>(dicts[i]);
    if (dict->List.size() < 2 || !outOfOrder(dict))
      continue;
    const uint32_t parent = nodes.All()[places[i]].Parent;
    Expr** slot =
        parent == NodeIndex::kNoParent ? nullptr : DirectSlotOf(nodes.All()[parent].Node, dict);
    if (slot == nullptr) {
      Expr* root = f;
      syntax::WalkPointers(root, report);
      return out;
    }
    found.emplace_back(slot, places[i]);
  }
  std::vector<Expr*> stack;
  for (auto [slot, place] : found) {
    nodes.StackOf(place, stack);
    report(*slot, syntax::Stack(stack.data(), stack.size()));
  }
  return out;
}

}  // namespace quendel::warn
