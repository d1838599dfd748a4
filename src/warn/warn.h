// The linter's framework: the records a check produces (LinterFinding, with its fix as a list of
// LinterReplacement slot edits) and the records handed to the front end (Finding, with an
// optional textual Replacement); the catalogue of checks and the category sets derived from it;
// the runner (FileWarnings, FixWarnings) and suppression comments (DisabledWarning).
//
// The model. Each category is one plain check function described by one entry record, Check:
// its name, the file types it looks at, whether it runs by default, whether it fixes, and the
// function; what it finds and why is documented in its section of the warnings page
// (docs/warnings.md). Every check gets one CheckContext: the file, its type and package, the
// optional FileReader of other files, the mode and the per-file records the checks share,
// made once per file by the runner. Everything the framework knows of a
// category (the known names, the default set, which files a check runs on) comes from that one
// entry. The runner looks up every enabled category name first (an unknown one is an error
// returned to the caller, and nothing runs), sorts them, runs each check that applies to the
// file's type in turn, drops findings that a "tidyfmt: disable=<category>" (or "ruleedit:
// disable=...") comment covers, and then, by mode, reports the finding, applies its fix to the
// tree at once (so later categories see the fixed tree), or turns the fix into the smallest text
// edit of the formatted file. Findings come back sorted by position, category and message.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "syntax/syntax.h"
#include "warn/multifile.h"
#include "warn/nodes.h"
#include "warn/types.h"

namespace quendel::warn {

// One edit of the tree: store New (null deletes the node from the printed output) into the slot
// Old (an element of a statement or argument list, or a field of a node). An edit of comments
// only sets OldComments instead of Old: NewComments then replaces the comment lists of a node that
// no slot holds (the file node) or that a walk hands through a temporary slot.
struct LinterReplacement {
  syntax::Expr** Old = nullptr;
  syntax::Expr* New = nullptr;
  syntax::Comments* OldComments = nullptr;
  syntax::Comments NewComments = {};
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

// What every check is given: one record per lint run on a file, made by the runner. It holds the
// file and what the checks of the run share: the reader of other files, the mode, and the
// record of the file's nodes and the detection of its types, each made when a check first asks
// for it and dropped when a fix changes the tree.
struct NativeUses;

class CheckContext {
 public:
  CheckContext(syntax::File* f, FileReader* reader, LintMode mode);
  CheckContext(const CheckContext&) = delete;
  CheckContext& operator=(const CheckContext&) = delete;

  syntax::File* const File;
  const syntax::FileType Type;
  const std::string_view Pkg;  // the file's package
  FileReader* const Reader;    // null when other files cannot be read
  const LintMode Mode;

  // The file's nodes in walk order. Builds with assertions check that the record still matches
  // the tree.
  const NodeIndex& Nodes();
  // The detected types of the file's expressions.
  const TypeMap& Types();
  // Types().Of(e), detecting the file's types only when e alone does not decide its type
  // (LocalType).
  warn::Type TypeOf(const syntax::Expr* e);
  // False when no node of the file can have type t, so that Types().MayHold(t) is false too
  // (MayDetect), without detecting the file's types.
  bool MayHaveType(warn::Type t);
  // Drops the shared records: the tree has changed.
  void Invalidate();

  // What the checks of the native rule family found in the file: found by the first of them that
  // runs and shared by the others, which keep it true through their fixes (warn_native.cc).
  std::shared_ptr<NativeUses> NativeUsesFound;

 private:
  std::optional<NodeIndex> nodes_;
  std::optional<TypeMap> types_;
};

// A check: the findings of its category in the file of the context.
using CheckFunction = std::function<std::vector<LinterFinding>(CheckContext& ctx)>;

// A set of file types: FileType values or'ed together.
using FileTypes = int32_t;
inline constexpr FileTypes kAllFileTypes =
    syntax::FileTypeDefault | syntax::FileTypeBuild | syntax::FileTypeWorkspace |
    syntax::FileTypeTvl | syntax::FileTypeModule | syntax::FileTypeRepo | syntax::FileTypeVendor;

// One lint check: everything the framework knows of its category. The check runs only on files
// whose type is in Types, so it needs no test of its own for that.
struct Check {
  std::string_view Name = {};       // the category, kebab-case: "unused-variable"
  FileTypes Types = kAllFileTypes;  // the file types the check produces anything for
  bool Default = true;              // in DefaultCategories; otherwise it runs only when named
  bool Fixable = false;             // some of its findings carry a fix
  CheckFunction Run = nullptr;
};

// The checks of a table, ordered by name, with the category sets derived from them.
class Catalogue {
 public:
  // Copies the entries. A duplicate or empty name, an entry without a function or without a
  // file type is a programming error that ends the process.
  explicit Catalogue(std::span<const Check> checks);
  // A copy is a catalogue of its own, with its own Serial.
  Catalogue(const Catalogue& other);
  Catalogue& operator=(const Catalogue& other);

  // Returns the entry of the category, or null when there is none.
  const Check* Find(std::string_view name) const;
  // Every category name, sorted in byte order.
  const std::vector<std::string>& All() const { return all_; }
  // The names of the entries with Default set, sorted.
  const std::vector<std::string>& Defaults() const { return defaults_; }
  // The names of the entries without Default, sorted: they run only when asked for by name.
  const std::vector<std::string>& OptIn() const { return optIn_; }
  // A number no other catalogue of the process has, for remembering what was looked up in it.
  uint64_t Serial() const { return serial_; }

 private:
  std::vector<Check> checks_;  // sorted by Name
  uint64_t serial_ = 0;
  std::vector<std::string> all_;
  std::vector<std::string> defaults_;
  std::vector<std::string> optIn_;
};

// The process-wide catalogue: every check that exists. Built on first use and never changed.
const Catalogue& Checks();

// The category names of the process-wide catalogue, sorted in byte order.
const std::vector<std::string>& AllCategories();
// The categories that run only when asked for by name.
const std::vector<std::string>& OptInCategories();
// AllCategories without OptInCategories, in the same order.
const std::vector<std::string>& DefaultCategories();

// Runs the enabled categories (any order; a name listed twice runs twice) on f with the
// process-wide catalogue and returns the findings sorted by start line, column, category,
// message. A check runs only when f's type is among its file types. formatted is the printed
// unfixed file, read only in LintModeSuggest (printed when absent). reader may be null. In
// LintModeFix the tree is changed in place. Fails, before any check runs, on the first name (in
// byte order) that names no check: "unexpected warning %q".
Result<std::vector<Finding>> FileWarnings(syntax::File* f,
                                          const std::vector<std::string>& enabledWarnings,
                                          std::optional<std::string_view> formatted, LintMode mode,
                                          FileReader* reader);
// The same with the given catalogue instead of the process-wide one.
Result<std::vector<Finding>> FileWarnings(const Catalogue& checks, syntax::File* f,
                                          const std::vector<std::string>& enabledWarnings,
                                          std::optional<std::string_view> formatted, LintMode mode,
                                          FileReader* reader);

// Applies the fixes of the enabled categories to f in place (FileWarnings in LintModeFix); with
// verbose writes "%s: applied fixes, %d warnings left\n" (display path, findings without a fix)
// to standard error. The caller prints the changed tree. Fails as FileWarnings does, and then
// neither changes the tree nor writes anything.
Status<> FixWarnings(syntax::File* f, const std::vector<std::string>& enabledWarnings, bool verbose,
                     FileReader* reader);
// The same with the given catalogue.
Status<> FixWarnings(const Catalogue& checks, syntax::File* f,
                     const std::vector<std::string>& enabledWarnings, bool verbose,
                     FileReader* reader);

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
