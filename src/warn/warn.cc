// The linter framework: the category sets, the runner that turns what the checks return into
// Findings by mode (report, fix, suggest), suppression comments, and the textual form of a fix.
#include "warn/warn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/ascii.h"
#include "base/check.h"
#include "printer/print.h"
#include "syntax/quote.h"
#include "syntax/walk.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

// Categories that run only when asked for by name.
const std::vector<std::string> kOptInCategories = {"unsorted-dict-items"};

// The line range of a node for suppression: from its first Before comment (else its span start)
// to the line where its last After comment ends (else its span end), both inclusive.
struct LineRange {
  int Start = 0;
  int End = 0;
};

LineRange lineRange(const syntax::Expr* x) {
  const syntax::Comments& c = x->Comments;
  LineRange r;
  r.Start = c.Before().empty() ? syntax::SpanStart(x).Line : c.Before().front().Start.Line;
  r.End = c.After().empty() ? syntax::SpanEnd(x).Line
                            : syntax::add(c.After().back().Start, c.After().back().Token).Line;
  return r;
}

bool hasComments(const syntax::Expr* x) {
  const syntax::Comments& c = x->Comments;
  return !c.Before().empty() || !c.Suffix().empty() || !c.After().empty();
}

// Returns whether some comment of x holds a suppression marker of either tool word, in any
// letter case: only such a node can suppress a finding.
bool hasDisableMarker(const syntax::Expr* x) {
  if (!hasComments(x))
    return false;
  const syntax::Comments& c = x->Comments;
  for (const auto* list : {&c.Before(), &c.Suffix(), &c.After()}) {
    for (const syntax::Comment& com : *list) {
      if (com.Token.find('=') == std::string_view::npos)
        continue;  // cheap common case
      std::string text = AsciiLower(com.Token);
      if (text.find("tidyfmt: disable=") != std::string::npos ||
          text.find("ruleedit: disable=") != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

// The nodes of a file that carry a suppression marker in a comment, with their line ranges:
// only these can suppress a finding. Collected once per category run and again after a fix has
// changed the tree, so a category with many findings does not walk the file once per finding.
class Suppressions {
 public:
  explicit Suppressions(syntax::File* f) : file_(f) {}

  bool Disabled(int line, std::string_view category) {
    if (!valid_)
      collect();
    for (const auto& [node, range] : nodes_) {
      if (range.Start <= line && line <= range.End && ContainsDisableComment(node, category)) {
        return true;
      }
    }
    return false;
  }
  void Invalidate() { valid_ = false; }

 private:
  void collect() {
    nodes_.clear();
    syntax::Walk(file_, [&](syntax::Expr* x, syntax::Stack) {
      if (hasDisableMarker(x))
        nodes_.emplace_back(x, lineRange(x));
    });
    valid_ = true;
  }

  syntax::File* file_;
  bool valid_ = false;
  std::vector<std::pair<const syntax::Expr*, LineRange>> nodes_;
};

void applyFix(const std::vector<LinterReplacement>& fix, std::string_view category) {
  for (const LinterReplacement& r : fix) {
    if (r.Old == nullptr)
      Fatal("linter fix of \"" + std::string(category) + "\" has no slot");
    *r.Old = r.New;
  }
}

// Converts one category's results into Findings, by mode (see FileWarnings).
void runWarningsFunction(std::string_view category, syntax::File* f, const WarningsFunction& fn,
                         std::string_view formatted, LintMode mode, FileReader* reader,
                         std::vector<Finding>& out) {
  std::vector<LinterFinding> found = fn(f, f->Pkg, reader);
  if (found.empty())
    return;
  Suppressions suppressions(f);
  for (LinterFinding& lf : found) {
    if (suppressions.Disabled(lf.Start.Line, category))
      continue;
    Finding w;
    w.File = f;
    w.Start = lf.Start;
    w.End = lf.End;
    w.Category = std::string(category);
    w.Message = lf.Message;
    w.URL = lf.URL.empty() ? docURL(category) : lf.URL;
    w.Actionable = true;
    w.AutoFixable = !lf.Replacement.empty();
    if (w.AutoFixable) {
      if (mode == LintModeFix) {
        applyFix(lf.Replacement, category);
        suppressions.Invalidate();
        continue;  // a fixed finding is not returned
      }
      if (mode == LintModeSuggest) {
        std::string fixed = formatWithFix(f, lf.Replacement);
        Difference d = calculateDifference(formatted, fixed);
        w.Replacement = Replacement{
            .Description = w.Message, .Start = d.Start, .End = d.End, .Content = d.Content};
      }
    }
    out.push_back(std::move(w));
  }
}

[[noreturn]] void unexpectedWarning(std::string_view name) {
  std::fprintf(stderr, "unexpected warning %s\n", syntax::quote(name, false).c_str());
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace

std::vector<std::string> collectAllWarnings(const CheckTables& checks) {
  std::vector<std::string> all;
  for (const auto& [name, _] : checks.SingleFileChecks)
    all.push_back(name);
  for (const auto& [name, _] : checks.CrossFileChecks)
    all.push_back(name);
  for (const auto& [name, _] : checks.RuleChecks)
    all.push_back(name);
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<std::string> collectDefaultWarnings(const std::vector<std::string>& all) {
  std::vector<std::string> out;
  for (const std::string& name : all) {
    if (std::find(kOptInCategories.begin(), kOptInCategories.end(), name) ==
        kOptInCategories.end()) {
      out.push_back(name);
    }
  }
  return out;
}

WarningsFunction fileWarningWrapper(const SingleFileCheck& check) {
  return [check](syntax::File* f, std::string_view, FileReader*) { return check(f); };
}

WarningsFunction multiFileWarningWrapper(const CrossFileCheck& check) {
  return
      [check](syntax::File* f, std::string_view, FileReader* reader) { return check(f, reader); };
}

WarningsFunction ruleWarningWrapper(const RuleCheck& check) {
  return [check](syntax::File* f, std::string_view pkg, FileReader*) {
    std::vector<LinterFinding> out;
    if (f->Type != syntax::FileTypeBuild)
      return out;
    for (syntax::Expr* stmt : f->Stmt) {
      syntax::CallExpr* call = syntax::As<syntax::CallExpr>(stmt);
      if (call == nullptr) {
        if (auto* comp = syntax::As<syntax::Comprehension>(stmt)) {
          call = syntax::As<syntax::CallExpr>(comp->Body);
        }
      }
      if (call == nullptr)
        continue;
      if (std::optional<LinterFinding> w = check(call, pkg))
        out.push_back(std::move(*w));
    }
    return out;
  };
}

const CheckTables& Checks() {
  // Each family of checks adds its categories here as it is implemented; none exists yet, so
  // the tables, and with them AllCategories and DefaultCategories, are still empty.
  static const CheckTables checks;
  return checks;
}

const std::vector<std::string>& AllCategories() {
  static const std::vector<std::string> all = collectAllWarnings(Checks());
  return all;
}

const std::vector<std::string>& OptInCategories() {
  return kOptInCategories;
}

const std::vector<std::string>& DefaultCategories() {
  static const std::vector<std::string> defaults = collectDefaultWarnings(AllCategories());
  return defaults;
}

std::vector<Finding> FileWarnings(syntax::File* f, const std::vector<std::string>& enabledWarnings,
                                  std::optional<std::string_view> formatted, LintMode mode,
                                  FileReader* reader) {
  return FileWarnings(Checks(), f, enabledWarnings, formatted, mode, reader);
}

std::vector<Finding> FileWarnings(const CheckTables& checks, syntax::File* f,
                                  const std::vector<std::string>& enabledWarnings,
                                  std::optional<std::string_view> formatted, LintMode mode,
                                  FileReader* reader) {
  std::vector<std::string> categories = enabledWarnings;
  std::sort(categories.begin(), categories.end());

  std::string printed;
  if (mode == LintModeSuggest && !formatted.has_value()) {
    printed = printer::FormatString(f);
    formatted = printed;
  }
  const std::string_view text = formatted.value_or(std::string_view());

  std::vector<Finding> findings;
  for (const std::string& name : categories) {
    if (auto it = checks.SingleFileChecks.find(name); it != checks.SingleFileChecks.end()) {
      runWarningsFunction(name, f, fileWarningWrapper(it->second), text, mode, reader, findings);
    } else if (auto it = checks.CrossFileChecks.find(name); it != checks.CrossFileChecks.end()) {
      runWarningsFunction(name, f, multiFileWarningWrapper(it->second), text, mode, reader,
                          findings);
    } else if (auto it = checks.RuleChecks.find(name); it != checks.RuleChecks.end()) {
      runWarningsFunction(name, f, ruleWarningWrapper(it->second), text, mode, reader, findings);
    } else {
      // The user's category list reaches the linter unchecked; a misspelled name ends the run.
      unexpectedWarning(name);
    }
  }

  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.Start.Line != b.Start.Line)
      return a.Start.Line < b.Start.Line;
    if (a.Start.LineRune != b.Start.LineRune)
      return a.Start.LineRune < b.Start.LineRune;
    if (a.Category != b.Category)
      return a.Category < b.Category;
    return a.Message < b.Message;
  });
  return findings;
}

void FixWarnings(syntax::File* f, const std::vector<std::string>& enabledWarnings, bool verbose,
                 FileReader* reader) {
  FixWarnings(Checks(), f, enabledWarnings, verbose, reader);
}

void FixWarnings(const CheckTables& checks, syntax::File* f,
                 const std::vector<std::string>& enabledWarnings, bool verbose,
                 FileReader* reader) {
  std::vector<Finding> left =
      FileWarnings(checks, f, enabledWarnings, std::nullopt, LintModeFix, reader);
  if (verbose) {
    std::string path(f->DisplayPath());
    std::fprintf(stderr, "%s: applied fixes, %d warnings left\n", path.c_str(),
                 static_cast<int>(left.size()));
  }
}

bool commentDisables(std::string_view comment, std::string_view toolWord,
                     std::string_view category) {
  std::string marker(toolWord);
  marker += ": disable=";
  std::string_view rest = comment;
  for (;;) {
    size_t at = rest.find(marker);
    if (at == std::string_view::npos)
      return false;
    rest = rest.substr(at + marker.size());
    if (rest.find(category) != std::string_view::npos)
      return true;
  }
}

bool ContainsDisableComment(const syntax::Expr* node, std::string_view category) {
  if (node == nullptr || !hasComments(node))
    return false;
  std::vector<std::string> texts;
  const syntax::Comments& c = node->Comments;
  for (const auto* list : {&c.Before(), &c.Suffix(), &c.After()}) {
    for (const syntax::Comment& com : *list)
      texts.push_back(AsciiLower(com.Token));
  }
  const std::string cat = AsciiLower(category);
  for (std::string_view tool : {"tidyfmt", "ruleedit"}) {
    for (const std::string& text : texts) {
      if (commentDisables(text, tool, cat))
        return true;
    }
  }
  return false;
}

bool DisabledWarning(syntax::File* f, int line, std::string_view category) {
  bool disabled = false;
  syntax::Walk(f, [&](syntax::Expr* x, syntax::Stack) {
    if (disabled || !hasComments(x))
      return;
    LineRange r = lineRange(x);
    if (r.Start <= line && line <= r.End && ContainsDisableComment(x, category))
      disabled = true;
  });
  return disabled;
}

std::string formatWithFix(syntax::File* f, const std::vector<LinterReplacement>& fix) {
  std::vector<syntax::Expr*> saved;
  saved.reserve(fix.size());
  for (const LinterReplacement& r : fix) {
    if (r.Old == nullptr)
      Fatal("linter fix has no slot");
    saved.push_back(*r.Old);
    *r.Old = r.New;
  }
  std::string out = printer::FormatString(f);
  // Restoring in reverse order undoes the edits even when two of them share a slot.
  for (size_t i = fix.size(); i-- > 0;)
    *fix[i].Old = saved[i];
  return out;
}

Difference calculateDifference(std::string_view oldText, std::string_view newText) {
  size_t start = 0;
  while (start < oldText.size() && start < newText.size() && oldText[start] == newText[start]) {
    start++;
  }
  size_t suffix = 0;
  while (suffix < oldText.size() && suffix < newText.size() &&
         oldText[oldText.size() - 1 - suffix] == newText[newText.size() - 1 - suffix]) {
    suffix++;
  }
  // The prefix and the suffix must not overlap in either text.
  if (start + suffix > oldText.size())
    suffix = oldText.size() - start;
  if (start + suffix > newText.size())
    suffix = newText.size() - start;
  Difference d;
  d.Start = static_cast<int>(start);
  d.End = static_cast<int>(oldText.size() - suffix);
  d.Content = std::string(newText.substr(start, newText.size() - suffix - start));
  return d;
}

std::string docURL(std::string_view category) {
  std::string url(kWarningsDocPage);
  url += "#";
  url += category;
  return url;
}

}  // namespace quendel::warn
