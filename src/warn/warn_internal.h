// Parts of the linter framework shared by its source files and tests: the adapters that give
// every kind of check one calling shape.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "warn/warn.h"

namespace quendel::warn {

// A finding over the whole span of node, with its fix (none when empty).
LinterFinding FindingOver(const syntax::Expr* node, std::string_view message,
                          std::vector<LinterReplacement> fix = {});
// Findings over the spans of nodes, remembering the start positions of chains of binary
// operators: the start of `a / b / ... / z` is that of its first operand, found by walking down
// the chain, and a check that reports every link of a long chain would otherwise walk it once
// per link. One per check run: the tree must not change while it lives.
class ChainSpans {
 public:
  // The start of the node's span, as syntax::SpanStart gives it.
  syntax::Position Start(const syntax::Expr* node);
  // FindingOver with the remembered starts.
  LinterFinding Over(const syntax::Expr* node, std::string_view message,
                     std::vector<LinterReplacement> fix = {});

 private:
  std::unordered_map<const syntax::Expr*, syntax::Position> starts_;
};

// The textual fixes of the suggest mode for one file: each fix as the edit of the printed unfixed
// file that calculateDifference(formatted, formatWithFix(f, fix)) gives, without printing the
// whole file for each fix. The top-level statements are located in the printed file once; a fix
// that changes only nodes under some of them is printed with the nearest unchanged statement on
// either side, and that window's new text stands in for the whole printed fixed file. A fix the
// window cannot serve (one that edits the file node's comments, reaches slots no statement
// holds, or touches statements the printed file does not show as printed alone) is printed
// whole. A fix equal to the one before (the same slots and nodes) gives the same edit.
class Suggestions {
 public:
  // formatted is the text the edits apply to, normally the printed unfixed f (printed tells that
  // it is, else it is compared); both must outlive this. The tree may change only by statement
  // slots inserted into f's statement list between calls.
  Suggestions(syntax::File* f, std::string_view formatted, bool printed);
  Difference Of(const std::vector<LinterReplacement>& fix);

 private:
  static constexpr size_t kNoStart = SIZE_MAX;
  std::string printRange(size_t lo, size_t hi) const;
  void index();
  void buildOwners();
  std::optional<size_t> ownerOf(const void* key);
  std::optional<Difference> local(const std::vector<LinterReplacement>& fix);

  syntax::File* file_;
  std::string_view formatted_;
  bool windows_ = false;  // formatted_ is the printed file
  bool indexed_ = false;
  syntax::Expr* const* stmtData_ = nullptr;
  size_t stmtCount_ = 0;
  // Where each top-level statement's text starts and ends (after its line end) in formatted_;
  // kNoStart when unknown.
  std::vector<size_t> starts_;
  std::vector<size_t> ends_;
  // The top-level statement under which each slot and each comment list lies.
  std::unordered_map<const void*, uint32_t> owners_;
  bool ownersBuilt_ = false;
  std::vector<LinterReplacement> lastFix_;
  std::optional<Difference> last_;
};

// A name for messages (%q): a double-quoted literal with backslash escapes. A rule's or a loaded
// symbol's name may hold any character.
std::string QuotedName(std::string_view name);
// The name of the identifier a call calls, `f` in `f(x)`; empty for any other callee (`a.f(x)`).
inline std::string_view calleeName(const syntax::CallExpr* call) {
  const auto* id = syntax::As<syntax::Ident>(call->X);
  return id == nullptr ? std::string_view() : id->Name;
}
// Every definition of the file, at any depth, in source order.
std::vector<syntax::DefStmt*> AllDefinitions(syntax::File* f);

// The address of the warnings documentation page (docs/warnings.md of the source tree); docURL adds
// "#" and the category.
inline constexpr std::string_view kWarningsDocPage = "https://quendel.dev/tidyfmt/docs/warnings.md";

// One calling shape for every kind of check: the file, its package name and the optional reader.
using WarningsFunction = std::function<std::vector<LinterFinding>(
    syntax::File* f, std::string_view pkg, FileReader* reader)>;

// The wrappers refer to the check they are given, which must outlive them (the checks of a
// catalogue do): a lint run wraps every check for every file, and a copy would copy what each
// check holds.
//
// Calls a single-file check with the file.
WarningsFunction fileWarningWrapper(const SingleFileCheck& check);
// Calls a cross-file check with the file and the reader.
WarningsFunction multiFileWarningWrapper(const CrossFileCheck& check);
// Calls whichever function of the entry is set.
WarningsFunction checkWrapper(const Check& check);
// For BUILD files only (nothing for other types): calls a rule check on every top-level call
// statement and on the body of every top-level comprehension whose body is a call, in order,
// with the package name; keeps the findings it returns.
WarningsFunction ruleWarningWrapper(const RuleCheck& check);

// The checks built on type detection (warn_types.cc), and the list append check.
std::vector<LinterFinding> depsetIterationWarning(syntax::File* f);
std::vector<LinterFinding> depsetUnionWarning(syntax::File* f);
std::vector<LinterFinding> dictConcatenationWarning(syntax::File* f);
std::vector<LinterFinding> dictMethodNamedArgWarning(syntax::File* f);
std::vector<LinterFinding> integerDivisionWarning(syntax::File* f);
std::vector<LinterFinding> listAppendWarning(syntax::File* f);
std::vector<LinterFinding> stringIterationWarning(syntax::File* f);

// The control-flow and variable checks (warn_control.cc).
std::vector<LinterFinding> noEffectWarning(syntax::File* f);
std::vector<LinterFinding> redefinedVariableWarning(syntax::File* f);
std::vector<LinterFinding> returnValueWarning(syntax::File* f);
std::vector<LinterFinding> uninitializedWarning(syntax::File* f);
std::vector<LinterFinding> unreachableWarning(syntax::File* f);
std::vector<LinterFinding> unusedVariableWarning(syntax::File* f);

// A function docstring as the docstring checks read it.
struct FunctionDocstring {
  bool header = false;                                // it starts with a one-line summary
  std::map<std::string, syntax::Position> arguments;  // documented names, "*" and "**" kept
  bool returns = false;                               // a line "Returns:" was found
  bool deprecated = false;                            // a line "Deprecated:" was found
  syntax::Position argumentsLine;  // where a line "Arguments:" was found; zero when none
};

// The docstring checks and their helpers (warn_docstring.cc).
//
// Returns the slot of the docstring of a statement list: its first statement that is neither
// null nor a comment block, when that statement is a string literal; null otherwise.
syntax::Expr** docstringSlot(syntax::Slice<syntax::Expr*>& stmts);
// Whether a definition must have a docstring: it starts in column 1, its name does not start with
// "_", and its body counts more than four statements (if branches and for bodies included).
bool isDocstringRequired(const syntax::DefStmt* def);
// Reads the summary line, the sections "Args:" (or "Arguments:"), "Returns:" and "Deprecated:"
// at the docstring's own indentation, and the arguments documented under the first two.
FunctionDocstring parseFunctionDocstring(const syntax::StringExpr* doc);
// Replaces every occurrence of the old name of the language, in any letter case, that no "/"
// touches, keeping its case form (all capitals, capital first, else lower case); returns the text
// and whether it changed.
std::pair<std::string, bool> replacePellow(std::string_view text);
std::vector<LinterFinding> functionDocstringArgsWarning(syntax::File* f);
std::vector<LinterFinding> functionDocstringHeaderWarning(syntax::File* f);
std::vector<LinterFinding> functionDocstringReturnWarning(syntax::File* f);
std::vector<LinterFinding> functionDocstringWarning(syntax::File* f);
std::vector<LinterFinding> moduleDocstringWarning(syntax::File* f);
std::vector<LinterFinding> pellowCommentWarning(syntax::File* f);
std::vector<LinterFinding> pellowDocstringWarning(syntax::File* f);

// The naming checks (warn_naming.cc).
std::vector<LinterFinding> confusingNameWarning(syntax::File* f);
std::vector<LinterFinding> deprecatedFunctionWarning(syntax::File* f, FileReader* reader);
std::vector<LinterFinding> nameConventionsWarning(syntax::File* f);
// The load checks (warn_load.cc).
std::vector<LinterFinding> allowedSymbolLoadLocationsWarning(syntax::File* f);
std::vector<LinterFinding> loadWarning(syntax::File* f);
std::vector<LinterFinding> tvlVisibilityWarning(syntax::File* f, FileReader* reader);

// The native rule and symbol family and the repository rule checks (warn_native.cc).
class ApparentRepoNames;

// Returns the fix that makes f load names from module: an existing top-level load of exactly
// that module gets the names it does not bind yet (nothing when it binds them all); otherwise a
// new one-line load goes in an empty statement slot inserted after the file's leading comment
// blocks and docstring (inserted at once, in every lint mode; the printer skips empty slots).
std::optional<LinterReplacement> insertLoad(syntax::File* f, std::string_view module,
                                            std::span<const std::string_view> names);

// Reports every call of one of functions and every identifier of symbols that the file does not
// define, and every call native.<function>(...) (whose fix makes it a plain call), as "not global
// anymore" with label mapped through repoNames; every finding's fix also loads the names found
// from that label.
std::vector<LinterFinding> notLoadedUsageCheck(syntax::File* f, FileReader* reader,
                                               std::span<const std::string_view> functions,
                                               std::span<const std::string_view> symbols,
                                               std::string_view label,
                                               ApparentRepoNames& repoNames);
// notLoadedUsageCheck with the process-wide mapping, for functions only or symbols only.
CrossFileCheck NotLoadedFunctionUsageCheck(std::vector<std::string_view> functions,
                                           std::string label);
CrossFileCheck NotLoadedSymbolUsageCheck(std::vector<std::string_view> symbols, std::string label);
// The checks of one rule or symbol of a rule repository; the label is the repository's, a
// fixed middle part (":" for rules, "/toolchains:" for toolchain rules, "/common:" for symbols)
// and the rule's name or the symbol's file name, with ".tvl" (proto symbols name their files
// whole).
CrossFileCheck NativeCcRulesWarning(std::string_view rule);
CrossFileCheck NativeCcToolchainRulesWarning(std::string_view rule);
CrossFileCheck NativeCcSymbolsWarning(std::string_view symbol, std::string_view file);
CrossFileCheck NativeJavaRulesWarning(std::string_view rule);
CrossFileCheck NativeJavaToolchainRulesWarning(std::string_view rule);
CrossFileCheck NativeJavaSymbolsWarning(std::string_view symbol, std::string_view file);
CrossFileCheck NativeProtoRulesWarning(std::string_view rule);
CrossFileCheck nativeProtoSymbolsWarning(std::string_view symbol, std::string_view file);
CrossFileCheck NativeShellRulesWarning(std::string_view rule);
// The build-file and macro checks (warn_build.cc).
std::vector<LinterFinding> buildArgsKwargsWarning(syntax::File* f);
std::vector<LinterFinding> constantGlobWarning(syntax::File* f);
std::vector<LinterFinding> duplicatedNameWarning(syntax::File* f);
std::vector<LinterFinding> makeLocationWarning(syntax::File* f);
std::vector<LinterFinding> nativeBuildWarning(syntax::File* f);
std::vector<LinterFinding> nativePackageWarning(syntax::File* f);
std::vector<LinterFinding> packageOnTopWarning(syntax::File* f);
std::vector<LinterFinding> positionalArgsWarning(syntax::File* f, FileReader* reader);
std::vector<LinterFinding> printWarning(syntax::File* f);
std::vector<LinterFinding> unnamedMacroWarning(syntax::File* f, FileReader* reader);
std::vector<LinterFinding> unsortedDictItemsWarning(syntax::File* f);

// The deprecated-API checks (warn_deprecated.cc).
std::vector<LinterFinding> attrApplicableLicensesWarning(syntax::File* f);
std::vector<LinterFinding> attrCfgWarning(syntax::File* f);
std::vector<LinterFinding> attrLicenseWarning(syntax::File* f);
std::vector<LinterFinding> attrLicensesWarning(syntax::File* f);
std::vector<LinterFinding> attrNonEmptyWarning(syntax::File* f);
std::vector<LinterFinding> attrOutputDefaultWarning(syntax::File* f);
std::vector<LinterFinding> attrSingleFileWarning(syntax::File* f);
std::vector<LinterFinding> ctxActionsWarning(syntax::File* f);
std::vector<LinterFinding> ctxArgsWarning(syntax::File* f);
std::vector<LinterFinding> depsetItemsWarning(syntax::File* f);
std::vector<LinterFinding> filetypeWarning(syntax::File* f);
std::vector<LinterFinding> keywordPositionalParamsWarning(syntax::File* f);
std::vector<LinterFinding> outputGroupWarning(syntax::File* f);
std::vector<LinterFinding> overlyNestedDepsetWarning(syntax::File* f);
std::vector<LinterFinding> packageNameWarning(syntax::File* f);
std::vector<LinterFinding> providerParamsWarning(syntax::File* f);
std::vector<LinterFinding> repositoryNameWarning(syntax::File* f);
std::vector<LinterFinding> ruleImplReturnWarning(syntax::File* f);

}  // namespace quendel::warn
