// Parts of the linter framework shared by its source files and tests: the helpers of the checks,
// the checks themselves, and the suggest mode's textual fixes.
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

// syntax::ContainsComments, told at once for a node without comments (most nodes).
inline bool HasMarker(const syntax::Expr* node, std::string_view text) {
  return node != nullptr && !node->Comments.empty() && syntax::ContainsComments(node, text);
}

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
// The same for the context's file, knowing from the record of its nodes when it has none.
std::vector<syntax::DefStmt*> AllDefinitions(CheckContext& ctx);

// The address of the warnings documentation page (docs/warnings.md of the source tree); docURL adds
// "#" and the category.
inline constexpr std::string_view kWarningsDocPage = "https://quendel.dev/tidyfmt/docs/warnings.md";

// The calls syntax::Rules(f) views as rules, in walk order, from the record of f's nodes: every
// call that no call encloses.
std::vector<syntax::CallExpr*> OutermostCalls(const NodeIndex& nodes);
// The slot of parent that holds child as one of its own fields or list elements; null when
// child is no child of parent or is handed through a temporary slot by the walks (a dictionary
// entry, a comprehension clause).
syntax::Expr** DirectSlotOf(syntax::Expr* parent, const syntax::Expr* child);

// The calls a check of single rules looks at: in a BUILD file (none in other files), every
// top-level statement that is a call and the body of every top-level comprehension whose body is
// a call, in order.
std::vector<syntax::CallExpr*> RuleCalls(syntax::File* f);

// The checks built on type detection (warn_types.cc), and the list append check.
std::vector<LinterFinding> depsetIterationWarning(CheckContext& ctx);
std::vector<LinterFinding> depsetUnionWarning(CheckContext& ctx);
std::vector<LinterFinding> dictConcatenationWarning(CheckContext& ctx);
std::vector<LinterFinding> dictMethodNamedArgWarning(CheckContext& ctx);
std::vector<LinterFinding> integerDivisionWarning(CheckContext& ctx);
std::vector<LinterFinding> listAppendWarning(CheckContext& ctx);
std::vector<LinterFinding> stringIterationWarning(CheckContext& ctx);

// The control-flow and variable checks (warn_control.cc).
std::vector<LinterFinding> noEffectWarning(CheckContext& ctx);
std::vector<LinterFinding> redefinedVariableWarning(CheckContext& ctx);
std::vector<LinterFinding> returnValueWarning(CheckContext& ctx);
std::vector<LinterFinding> uninitializedWarning(CheckContext& ctx);
std::vector<LinterFinding> unreachableWarning(CheckContext& ctx);
std::vector<LinterFinding> unusedVariableWarning(CheckContext& ctx);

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
std::vector<LinterFinding> functionDocstringArgsWarning(CheckContext& ctx);
std::vector<LinterFinding> functionDocstringHeaderWarning(CheckContext& ctx);
std::vector<LinterFinding> functionDocstringReturnWarning(CheckContext& ctx);
std::vector<LinterFinding> functionDocstringWarning(CheckContext& ctx);
std::vector<LinterFinding> moduleDocstringWarning(CheckContext& ctx);
std::vector<LinterFinding> pellowCommentWarning(CheckContext& ctx);
std::vector<LinterFinding> pellowDocstringWarning(CheckContext& ctx);

// The naming checks (warn_naming.cc).
std::vector<LinterFinding> confusingNameWarning(CheckContext& ctx);
std::vector<LinterFinding> deprecatedFunctionWarning(CheckContext& ctx);
std::vector<LinterFinding> nameConventionsWarning(CheckContext& ctx);
// The load checks (warn_load.cc).
std::vector<LinterFinding> allowedSymbolLoadLocationsWarning(CheckContext& ctx);
std::vector<LinterFinding> loadWarning(CheckContext& ctx);
std::vector<LinterFinding> tvlVisibilityWarning(CheckContext& ctx);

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
std::vector<LinterFinding> notLoadedUsageCheck(CheckContext& ctx,
                                               std::span<const std::string_view> functions,
                                               std::span<const std::string_view> symbols,
                                               std::string_view label,
                                               ApparentRepoNames& repoNames);
// notLoadedUsageCheck with the process-wide mapping, for functions only or symbols only.
CheckFunction NotLoadedFunctionUsageCheck(std::vector<std::string_view> functions,
                                          std::string label);
CheckFunction NotLoadedSymbolUsageCheck(std::vector<std::string_view> symbols, std::string label);
// The checks of one rule or symbol of a rule repository; the label is the repository's, a
// fixed middle part (":" for rules, "/toolchains:" for toolchain rules, "/common:" for symbols)
// and the rule's name or the symbol's file name, with ".tvl" (proto symbols name their files
// whole).
CheckFunction NativeCcRulesWarning(std::string_view rule);
CheckFunction NativeCcToolchainRulesWarning(std::string_view rule);
CheckFunction NativeCcSymbolsWarning(std::string_view symbol, std::string_view file);
CheckFunction NativeJavaRulesWarning(std::string_view rule);
CheckFunction NativeJavaToolchainRulesWarning(std::string_view rule);
CheckFunction NativeJavaSymbolsWarning(std::string_view symbol, std::string_view file);
CheckFunction NativeProtoRulesWarning(std::string_view rule);
CheckFunction nativeProtoSymbolsWarning(std::string_view symbol, std::string_view file);
CheckFunction NativeShellRulesWarning(std::string_view rule);
// The build-file and macro checks (warn_build.cc).
std::vector<LinterFinding> buildArgsKwargsWarning(CheckContext& ctx);
std::vector<LinterFinding> constantGlobWarning(CheckContext& ctx);
std::vector<LinterFinding> duplicatedNameWarning(CheckContext& ctx);
std::vector<LinterFinding> makeLocationWarning(CheckContext& ctx);
std::vector<LinterFinding> nativeBuildWarning(CheckContext& ctx);
std::vector<LinterFinding> nativePackageWarning(CheckContext& ctx);
std::vector<LinterFinding> packageOnTopWarning(CheckContext& ctx);
std::vector<LinterFinding> positionalArgsWarning(CheckContext& ctx);
std::vector<LinterFinding> printWarning(CheckContext& ctx);
std::vector<LinterFinding> unnamedMacroWarning(CheckContext& ctx);
std::vector<LinterFinding> unsortedDictItemsWarning(CheckContext& ctx);

// The deprecated-API checks (warn_deprecated.cc).
std::vector<LinterFinding> attrApplicableLicensesWarning(CheckContext& ctx);
std::vector<LinterFinding> attrCfgWarning(CheckContext& ctx);
std::vector<LinterFinding> attrLicenseWarning(CheckContext& ctx);
std::vector<LinterFinding> attrLicensesWarning(CheckContext& ctx);
std::vector<LinterFinding> attrNonEmptyWarning(CheckContext& ctx);
std::vector<LinterFinding> attrOutputDefaultWarning(CheckContext& ctx);
std::vector<LinterFinding> attrSingleFileWarning(CheckContext& ctx);
std::vector<LinterFinding> ctxActionsWarning(CheckContext& ctx);
std::vector<LinterFinding> ctxArgsWarning(CheckContext& ctx);
std::vector<LinterFinding> depsetItemsWarning(CheckContext& ctx);
std::vector<LinterFinding> filetypeWarning(CheckContext& ctx);
std::vector<LinterFinding> keywordPositionalParamsWarning(CheckContext& ctx);
std::vector<LinterFinding> outputGroupWarning(CheckContext& ctx);
std::vector<LinterFinding> overlyNestedDepsetWarning(CheckContext& ctx);
std::vector<LinterFinding> packageNameWarning(CheckContext& ctx);
std::vector<LinterFinding> providerParamsWarning(CheckContext& ctx);
std::vector<LinterFinding> repositoryNameWarning(CheckContext& ctx);
std::vector<LinterFinding> ruleImplReturnWarning(CheckContext& ctx);

}  // namespace quendel::warn
