// The linter's framework: the records a check produces (LinterFinding, with its fix as a list of
// LinterReplacement slot edits) and the records handed to the front end (Finding, with an
// optional textual Replacement); the three check tables and the category sets derived from them;
// the runner (FileWarnings, FixWarnings) and suppression comments (DisabledWarning).
//
// The model. Each category is one plain check function registered in exactly one table: a
// single-file check sees the File, a cross-file check also gets the optional FileReader, a rule
// check sees one call at a time. The runner sorts the enabled category names, runs each check in
// turn, drops findings that a "tidyfmt: disable=<category>" (or "ruleedit: disable=...") comment
// covers, and then, by mode, reports the finding, applies its fix to the tree at once (so later
// categories see the fixed tree; there is one pass only), or turns the fix into the smallest text
// edit of the formatted file. Findings come back sorted by position, category and message.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/syntax.h"
#include "warn/multifile.h"

namespace quendel::warn {

// One edit of the tree: store New (null deletes the node from the printed output) into the slot
// Old (an element of a statement or argument list, or a field of a node).
struct LinterReplacement {
  syntax::Expr** Old = nullptr;
  syntax::Expr* New = nullptr;
};

// What a check returns, one per problem. An empty URL means the category's link; an empty
// Replacement means the finding is not fixable.
struct LinterFinding {
  syntax::Position Start;
  syntax::Position End;
  std::string Message;
  std::string URL;
  std::vector<LinterReplacement> Replacement;
};

// A fix as text: the bytes [Start, End) of the formatted unfixed file are to become Content.
struct Replacement {
  std::string Description;
  int Start = 0;
  int End = 0;
  std::string Content;
};

// What the framework returns to its caller.
struct Finding {
  syntax::File* File = nullptr;
  syntax::Position Start;
  syntax::Position End;
  std::string Category;
  std::string Message;
  std::string URL;
  bool Actionable = true;
  bool AutoFixable = false;
  std::optional<warn::Replacement> Replacement;  // only in LintModeSuggest, for fixable findings
};

// What FileWarnings does with the findings.
enum LintMode : int {
  LintModeReport = 0,   // return findings
  LintModeFix = 1,      // apply fixes to the tree; return only findings without a fix
  LintModeSuggest = 2,  // return all findings; attach a Replacement to fixable ones
};

using SingleFileCheck = std::function<std::vector<LinterFinding>(syntax::File* f)>;
using CrossFileCheck =
    std::function<std::vector<LinterFinding>(syntax::File* f, FileReader* reader)>;
using RuleCheck =
    std::function<std::optional<LinterFinding>(syntax::CallExpr* call, std::string_view pkg)>;

// Category name -> check. A category stands in exactly one of the three tables.
struct CheckTables {
  std::map<std::string, SingleFileCheck, std::less<>> SingleFileChecks;
  std::map<std::string, CrossFileCheck, std::less<>> CrossFileChecks;
  std::map<std::string, RuleCheck, std::less<>> RuleChecks;
};

// The process-wide tables: every check that exists. Built on first use and never changed.
const CheckTables& Checks();

// The keys of the process-wide tables, sorted in byte order.
const std::vector<std::string>& AllCategories();
// The categories that run only when asked for by name: {"unsorted-dict-items"}.
const std::vector<std::string>& OptInCategories();
// AllCategories without OptInCategories, in the same order.
const std::vector<std::string>& DefaultCategories();

// Runs the enabled categories (any order; a name listed twice runs twice) on f with the
// process-wide tables and returns the findings sorted by start line, column, category, message.
// formatted is the printed unfixed file, read only in LintModeSuggest (printed when absent).
// reader may be null. In LintModeFix the tree is changed in place. A name found in no table ends
// the process: "unexpected warning %q" on standard error, exit status 1.
std::vector<Finding> FileWarnings(syntax::File* f, const std::vector<std::string>& enabledWarnings,
                                  std::optional<std::string_view> formatted, LintMode mode,
                                  FileReader* reader);
// The same with the given tables instead of the process-wide ones.
std::vector<Finding> FileWarnings(const CheckTables& checks, syntax::File* f,
                                  const std::vector<std::string>& enabledWarnings,
                                  std::optional<std::string_view> formatted, LintMode mode,
                                  FileReader* reader);

// Applies the fixes of the enabled categories to f in place (FileWarnings in LintModeFix); with
// verbose writes "%s: applied fixes, %d warnings left\n" (display path, findings without a fix)
// to standard error. The caller prints the changed tree.
void FixWarnings(syntax::File* f, const std::vector<std::string>& enabledWarnings, bool verbose,
                 FileReader* reader);
// The same with the given tables.
void FixWarnings(const CheckTables& checks, syntax::File* f,
                 const std::vector<std::string>& enabledWarnings, bool verbose, FileReader* reader);

// Returns whether a finding of category starting on line is suppressed: some node of f (f
// included) whose lines, comments included, cover line carries a disable comment for category.
bool DisabledWarning(syntax::File* f, int line, std::string_view category);

// Returns whether one of the node's comments (Before, Suffix, After) disables category for
// either tool word, "tidyfmt" or "ruleedit", in any letter case.
bool ContainsDisableComment(const syntax::Expr* node, std::string_view category);

// Returns whether the lower-case comment text holds toolWord + ": disable=" followed, anywhere
// before the next such marker or the end, by category as a plain substring.
bool commentDisables(std::string_view comment, std::string_view toolWord,
                     std::string_view category);

// Returns the printed form of f with the fix applied; the tree is unchanged afterwards.
std::string formatWithFix(syntax::File* f, const std::vector<LinterReplacement>& fix);

// The smallest single edit turning oldText into newText: the bytes [Start, End) of oldText
// become Content.
struct Difference {
  int Start = 0;
  int End = 0;
  std::string Content;
};
Difference calculateDifference(std::string_view oldText, std::string_view newText);

// Returns the documentation link of a category: the warnings page, "#" and the name.
std::string docURL(std::string_view category);

}  // namespace quendel::warn
