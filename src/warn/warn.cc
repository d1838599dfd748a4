// The linter framework: the catalogue and its category sets, the runner that turns what the checks
// return into Findings by mode (report, fix, suggest), suppression comments, and the textual form
// of a fix.
#include "warn/warn.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "base/ascii.h"
#include "base/check.h"
#include "printer/print.h"
#include "syntax/quote.h"
#include "syntax/walk.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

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
// only these can suppress a finding. Collected once per lint run and again after a fix has changed
// the tree, so a category with many findings does not walk the file once per finding.
class Suppressions {
 public:
  explicit Suppressions(CheckContext& context) : context_(context) {}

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
    for (syntax::Expr* x : context_.Nodes().Commented()) {
      if (hasDisableMarker(x))
        nodes_.emplace_back(x, lineRange(x));
    }
    valid_ = true;
  }

  CheckContext& context_;
  bool valid_ = false;
  std::vector<std::pair<const syntax::Expr*, LineRange>> nodes_;
};

void applyFix(const std::vector<LinterReplacement>& fix, std::string_view category) {
  for (const LinterReplacement& r : fix) {
    if (r.OldComments != nullptr) {
      *r.OldComments = r.NewComments;
      continue;
    }
    if (r.Old == nullptr)
      Fatal("linter fix of \"" + std::string(category) + "\" has no slot");
    *r.Old = r.New;
  }
}

// What the checks of one lint run share: the context every check gets, and the suppression
// markers, until a fix changes the tree; in the suggest mode the textual fixes.
struct Shares {
  Shares(syntax::File* f, FileReader* reader, LintMode mode)
      : context(f, reader, mode), suppressions(context) {}
  void Invalidate() {
    context.Invalidate();
    suppressions.Invalidate();
  }
  CheckContext context;
  Suppressions suppressions;
  std::optional<Suggestions> suggestions;  // in the suggest mode, made for the first fix
  bool printedHere = false;                // the formatted text was printed by the lint run
};

// The documentation link of a category, made when first needed by one run of its check.
class CategoryURL {
 public:
  explicit CategoryURL(std::string_view category) : category_(category) {}
  const std::string& Get() {
    if (url_.empty())
      url_ = docURL(category_);
    return url_;
  }

 private:
  std::string_view category_;
  std::string url_;
};

// Appends to out the Finding of a category's LinterFinding, without its textual fix, and returns
// it.
Finding& addFinding(std::vector<Finding>& out, std::string_view category, CategoryURL& url,
                    syntax::File* f, LinterFinding& lf) {
  Finding& w = out.emplace_back();
  w.File = f;
  w.Start = lf.Start;
  w.End = lf.End;
  w.Category.assign(category);
  w.Message = std::move(lf.Message);
  if (lf.URL.empty())
    w.URL = url.Get();
  else
    w.URL = std::move(lf.URL);
  w.Actionable = true;
  w.AutoFixable = !lf.Replacement.empty();
  return w;
}

// Makes room in out for n more findings, growing it geometrically.
void makeRoom(std::vector<Finding>& out, size_t n) {
  if (out.capacity() - out.size() < n)
    out.reserve(std::max(out.size() + n, 2 * out.capacity()));
}

// The findings whose fix was lost: a new node that is not in the tree after the fixes of a run
// were applied, because another fix of the run had replaced the node that held its slot.
std::vector<LinterFinding*> lostFixes(syntax::File* f, const std::vector<LinterFinding*>& fixed) {
  std::vector<LinterFinding*> lost;
  auto placesNodes = [](const LinterFinding* lf) {
    return std::any_of(lf->Replacement.begin(), lf->Replacement.end(),
                       [](const LinterReplacement& r) { return r.Old != nullptr && r.New; });
  };
  if (std::none_of(fixed.begin(), fixed.end(), placesNodes))
    return lost;
  std::unordered_set<const syntax::Expr*> placed;  // the new nodes not met in the tree yet
  for (const LinterFinding* lf : fixed) {
    for (const LinterReplacement& r : lf->Replacement) {
      if (r.Old != nullptr && r.New != nullptr)
        placed.insert(r.New);
    }
  }
  syntax::WalkInterruptable(f, [&](syntax::Expr* x, syntax::Stack) {
    placed.erase(x);
    return placed.empty() ? syntax::WalkControl::kStopTraversal : syntax::WalkControl::kContinue;
  });
  if (placed.empty())
    return lost;
  for (LinterFinding* lf : fixed) {
    for (const LinterReplacement& r : lf->Replacement) {
      if (r.Old != nullptr && r.New != nullptr && placed.count(r.New) != 0) {
        lost.push_back(lf);
        break;
      }
    }
  }
  return lost;
}

// The fix mode of one category. A fix stores its new node into a slot of the tree as the check
// saw it; when another fix of the same run has already replaced the node that holds that slot
// (an outer division fixed before an inner one), the store reaches a node no longer in the tree
// and the fix is lost. While fixes were lost, and fewer than in the run before, the check runs
// again on the fixed tree and its fixes are applied: what a lost store missed is found and fixed
// by the next run. The findings left are those of the first run without a fix, and the findings
// whose fixes were still lost when the fixing ended.
void runFixes(std::string_view category, const CheckFunction& fn, Shares& shares,
              std::vector<Finding>& out) {
  syntax::File* f = shares.context.File;
  CategoryURL url(category);
  size_t previousLost = SIZE_MAX;
  for (bool first = true;; first = false) {
    std::vector<LinterFinding> found = fn(shares.context);
    std::vector<LinterFinding*> fixes;
    for (LinterFinding& lf : found) {
      if (shares.suppressions.Disabled(lf.Start.Line, category))
        continue;
      if (!lf.Replacement.empty())
        fixes.push_back(&lf);
      else if (first)
        addFinding(out, category, url, f, lf);
    }
    // Which findings are suppressed was decided above, on the tree as the check saw it; the
    // records the checks share are dropped once the fixes of the run are in.
    for (LinterFinding* lf : fixes)
      applyFix(lf->Replacement, category);
    if (!fixes.empty())
      shares.Invalidate();
    std::vector<LinterFinding*> lost = lostFixes(f, fixes);
    if (lost.empty())
      return;
    if (lost.size() >= previousLost) {
      for (LinterFinding* lf : lost)
        addFinding(out, category, url, f, *lf);
      return;
    }
    previousLost = lost.size();
  }
}

// Converts one category's results into Findings, by mode (see FileWarnings).
void runWarningsFunction(std::string_view category, const CheckFunction& fn,
                         std::string_view formatted, Shares& shares, std::vector<Finding>& out) {
  const LintMode mode = shares.context.Mode;
  if (mode == LintModeFix) {
    runFixes(category, fn, shares, out);
    return;
  }
  syntax::File* f = shares.context.File;
  CategoryURL url(category);
  std::vector<LinterFinding> found = fn(shares.context);
  makeRoom(out, found.size());
  for (LinterFinding& lf : found) {
    if (shares.suppressions.Disabled(lf.Start.Line, category))
      continue;
    Finding& w = addFinding(out, category, url, f, lf);
    if (w.AutoFixable && mode == LintModeSuggest) {
      if (!shares.suggestions)
        shares.suggestions.emplace(f, formatted, shares.printedHere);
      Difference d = shares.suggestions->Of(lf.Replacement);
      w.Replacement = Replacement{
          .Description = w.Message, .Start = d.Start, .End = d.End, .Content = d.Content};
    }
  }
}

}  // namespace

LinterFinding FindingOver(const syntax::Expr* node, std::string_view message,
                          std::vector<LinterReplacement> fix) {
  LinterFinding f;
  syntax::PosRange span = syntax::Span(node);
  f.Start = span.Start;
  f.End = span.End;
  f.Message = std::string(message);
  f.Replacement = std::move(fix);
  return f;
}

syntax::Position ChainSpans::Start(const syntax::Expr* node) {
  std::vector<const syntax::Expr*> chain;
  const syntax::Expr* e = node;
  syntax::Position start;
  for (;;) {
    if (auto it = starts_.find(e); it != starts_.end()) {
      start = it->second;
      break;
    }
    const auto* bin = syntax::As<syntax::BinaryExpr>(e);
    if (bin == nullptr) {
      start = syntax::SpanStart(e);
      break;
    }
    chain.push_back(e);  // a binary operation starts where its left operand does
    e = bin->X;
  }
  for (const syntax::Expr* link : chain)
    starts_.emplace(link, start);
  return start;
}

LinterFinding ChainSpans::Over(const syntax::Expr* node, std::string_view message,
                               std::vector<LinterReplacement> fix) {
  LinterFinding f;
  f.Start = Start(node);
  f.End = syntax::SpanEnd(node);
  f.Message = std::string(message);
  f.Replacement = std::move(fix);
  return f;
}

std::vector<syntax::DefStmt*> AllDefinitions(syntax::File* f) {
  std::vector<syntax::DefStmt*> defs;
  std::vector<syntax::Expr*> stack;
  syntax::walkStatements(f, stack, [&](syntax::Expr* x, syntax::Stack) {
    if (auto* d = syntax::As<syntax::DefStmt>(x))
      defs.push_back(d);
    return syntax::WalkControl::kContinue;
  });
  return defs;
}

std::vector<syntax::DefStmt*> AllDefinitions(CheckContext& ctx) {
  if (ctx.Nodes().OfKind(syntax::Kind::DefStmt).empty())
    return {};
  return AllDefinitions(ctx.File);
}

std::string QuotedName(std::string_view name) {
  return syntax::quote(name, false);
}

namespace {
std::atomic<uint64_t> nextCatalogueSerial{1};
}  // namespace

Catalogue::Catalogue(std::span<const Check> checks)
    : checks_(checks.begin(), checks.end()), serial_(nextCatalogueSerial.fetch_add(1)) {
  std::stable_sort(checks_.begin(), checks_.end(),
                   [](const Check& a, const Check& b) { return a.Name < b.Name; });
  for (size_t i = 0; i < checks_.size(); ++i) {
    const Check& c = checks_[i];
    const std::string name(c.Name);
    if (name.empty())
      Fatal("lint catalogue: a check has no name");
    if (i > 0 && checks_[i - 1].Name == c.Name)
      Fatal("lint catalogue: two checks are named \"" + name + "\"");
    if (!c.Run)
      Fatal("lint catalogue: check \"" + name + "\" has no function");
    if ((c.Types & kAllFileTypes) == 0)
      Fatal("lint catalogue: check \"" + name + "\" runs on no file type");
    all_.push_back(name);
    (c.Default ? defaults_ : optIn_).push_back(name);
  }
}

Catalogue::Catalogue(const Catalogue& other)
    : checks_(other.checks_),
      serial_(nextCatalogueSerial.fetch_add(1)),
      all_(other.all_),
      defaults_(other.defaults_),
      optIn_(other.optIn_) {}

Catalogue& Catalogue::operator=(const Catalogue& other) {
  if (this != &other) {
    checks_ = other.checks_;
    serial_ = nextCatalogueSerial.fetch_add(1);
    all_ = other.all_;
    defaults_ = other.defaults_;
    optIn_ = other.optIn_;
  }
  return *this;
}

const Check* Catalogue::Find(std::string_view name) const {
  auto it = std::lower_bound(checks_.begin(), checks_.end(), name,
                             [](const Check& c, std::string_view n) { return c.Name < n; });
  return it != checks_.end() && it->Name == name ? &*it : nullptr;
}

CheckContext::CheckContext(syntax::File* f, FileReader* reader, LintMode mode)
    : File(f), Type(f->Type), Pkg(f->Pkg), Reader(reader), Mode(mode) {}

const NodeIndex& CheckContext::Nodes() {
  if (!nodes_) {
    nodes_.emplace(File);
  } else {
#ifndef NDEBUG
    if (!nodes_->Matches(File))
      Fatal("lint: the shared record of the file's nodes is out of date");
#endif
  }
  return *nodes_;
}

const TypeMap& CheckContext::Types() {
  if (!types_)
    types_ = DetectTypes(File, &Nodes());
  return *types_;
}

warn::Type CheckContext::TypeOf(const syntax::Expr* e) {
  if (std::optional<warn::Type> t = LocalType(e))
    return *t;
  return Types().Of(e);
}

bool CheckContext::MayHaveType(warn::Type t) {
  if (types_)
    return types_->MayHold(t);
  return MayDetect(Nodes(), t);
}

void CheckContext::Invalidate() {
  nodes_.reset();
  types_.reset();
}

std::vector<syntax::CallExpr*> OutermostCalls(const NodeIndex& nodes) {
  std::vector<syntax::CallExpr*> out;
  const std::span<const NodeIndex::Entry> all = nodes.All();
  const std::span<syntax::Expr* const> calls = nodes.OfKind(syntax::Kind::CallExpr);
  const std::span<const uint32_t> places = nodes.PlacesOfKind(syntax::Kind::CallExpr);
  for (size_t i = 0; i < calls.size(); i++) {
    bool enclosed = false;
    for (uint32_t p = all[places[i]].Parent; p != NodeIndex::kNoParent && !enclosed;
         p = all[p].Parent)
      enclosed = all[p].Node->kind == syntax::Kind::CallExpr;
    if (!enclosed)
      out.push_back(static_cast<syntax::CallExpr*>(calls[i]));
  }
  return out;
}

syntax::Expr** DirectSlotOf(syntax::Expr* parent, const syntax::Expr* child) {
  syntax::walk_detail::ChildRef c;
  for (size_t i = 0;; i++) {
    const syntax::walk_detail::Step s = syntax::walk_detail::childAt(parent, i, c);
    if (s == syntax::walk_detail::Step::kEnd)
      return nullptr;
    if (s != syntax::walk_detail::Step::kChild)
      continue;
    if (c.tag == syntax::walk_detail::SlotTag::kDirect) {
      if (*c.slot == child)
        return c.slot;
    } else if (c.tag == syntax::walk_detail::SlotTag::kFixed && c.value == child) {
      return nullptr;
    }
  }
}

std::vector<syntax::CallExpr*> RuleCalls(syntax::File* f) {
  std::vector<syntax::CallExpr*> out;
  if (f->Type != syntax::FileTypeBuild)
    return out;
  for (syntax::Expr* stmt : f->Stmt) {
    syntax::CallExpr* call = syntax::As<syntax::CallExpr>(stmt);
    if (call == nullptr) {
      if (auto* comp = syntax::As<syntax::Comprehension>(stmt))
        call = syntax::As<syntax::CallExpr>(comp->Body);
    }
    if (call != nullptr)
      out.push_back(call);
  }
  return out;
}

const std::vector<std::string>& AllCategories() {
  return Checks().All();
}

const std::vector<std::string>& OptInCategories() {
  return Checks().OptIn();
}

const std::vector<std::string>& DefaultCategories() {
  return Checks().Defaults();
}

Result<std::vector<Finding>> FileWarnings(syntax::File* f,
                                          const std::vector<std::string>& enabledWarnings,
                                          std::optional<std::string_view> formatted, LintMode mode,
                                          FileReader* reader) {
  return FileWarnings(Checks(), f, enabledWarnings, formatted, mode, reader);
}

Result<std::vector<Finding>> FileWarnings(const Catalogue& checks, syntax::File* f,
                                          const std::vector<std::string>& enabledWarnings,
                                          std::optional<std::string_view> formatted, LintMode mode,
                                          FileReader* reader) {
  // The user's category list reaches the linter unchecked: every name is looked up before any
  // check runs, so a misspelled one leaves the tree as it was. A run lints many files with the
  // same list: the checks it names are looked up once per thread and list.
  struct Resolved {
    uint64_t catalogue = 0;  // Catalogue::Serial() of the entries in run
    std::vector<std::string> names;
    std::vector<const Check*> run;
  };
  thread_local Resolved last;
  if (last.catalogue != checks.Serial() || last.names != enabledWarnings) {
    last.catalogue = 0;
    std::vector<std::string> categories = enabledWarnings;
    std::sort(categories.begin(), categories.end());
    std::vector<const Check*> resolved;
    resolved.reserve(categories.size());
    for (const std::string& name : categories) {
      const Check* c = checks.Find(name);
      if (c == nullptr)
        return Error{"unexpected warning " + syntax::quote(name, false)};
      resolved.push_back(c);
    }
    last.names = enabledWarnings;
    last.run = std::move(resolved);
    last.catalogue = checks.Serial();
  }
  const std::vector<const Check*>& run = last.run;

  std::string printed;
  const bool printedHere = mode == LintModeSuggest && !formatted.has_value();
  if (printedHere) {
    printed = printer::FormatString(f);
    formatted = printed;
  }
  const std::string_view text = formatted.value_or(std::string_view());

  // The checks share one context: one detection of the file's types, one record of its nodes,
  // and its suppression markers, until a fix changes the tree.
  Shares shares(f, reader, mode);
  shares.printedHere = printedHere;
  std::vector<Finding> findings;
  // The rank of each finding's category among the categories run: the checks run in byte order
  // of their names, so comparing ranks compares the names.
  std::vector<uint32_t> ranks;
  uint32_t rank = 0;
  for (size_t i = 0; i < run.size(); i++) {
    const Check* c = run[i];
    if (i > 0 && run[i - 1]->Name != c->Name)
      rank++;
    if ((c->Types & f->Type) == 0)
      continue;
    runWarningsFunction(c->Name, c->Run, text, shares, findings);
    ranks.resize(findings.size(), rank);
  }

  auto before = [&](uint32_t a, uint32_t b) {
    const Finding& x = findings[a];
    const Finding& y = findings[b];
    if (x.Start.Line != y.Start.Line)
      return x.Start.Line < y.Start.Line;
    if (x.Start.LineRune != y.Start.LineRune)
      return x.Start.LineRune < y.Start.LineRune;
    if (ranks[a] != ranks[b])
      return ranks[a] < ranks[b];
    return x.Message < y.Message;
  };
  // The findings of one check mostly come in the order of the file already. They are sorted by
  // start, category and message, keeping their order otherwise, through their indices.
  bool sorted = true;
  for (size_t i = 1; i < findings.size() && sorted; i++)
    sorted = !before(static_cast<uint32_t>(i), static_cast<uint32_t>(i - 1));
  if (!sorted) {
    std::vector<uint32_t> order(findings.size());
    for (size_t i = 0; i < order.size(); i++)
      order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), before);
    std::vector<Finding> out;
    out.reserve(findings.size());
    for (uint32_t i : order)
      out.push_back(std::move(findings[i]));
    return out;
  }
  return findings;
}

Status<> FixWarnings(syntax::File* f, const std::vector<std::string>& enabledWarnings, bool verbose,
                     FileReader* reader) {
  return FixWarnings(Checks(), f, enabledWarnings, verbose, reader);
}

Status<> FixWarnings(const Catalogue& checks, syntax::File* f,
                     const std::vector<std::string>& enabledWarnings, bool verbose,
                     FileReader* reader) {
  Result<std::vector<Finding>> left =
      FileWarnings(checks, f, enabledWarnings, std::nullopt, LintModeFix, reader);
  if (!left.ok())
    return std::move(left).error();
  if (verbose) {
    std::string path(f->DisplayPath());
    std::fprintf(stderr, "%s: applied fixes, %d warnings left\n", path.c_str(),
                 static_cast<int>(left.value().size()));
  }
  return {};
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
  std::vector<syntax::Comments> savedComments;
  saved.reserve(fix.size());
  savedComments.reserve(fix.size());
  for (const LinterReplacement& r : fix) {
    if (r.OldComments != nullptr) {
      saved.push_back(nullptr);
      savedComments.push_back(*r.OldComments);
      *r.OldComments = r.NewComments;
      continue;
    }
    if (r.Old == nullptr)
      Fatal("linter fix has no slot");
    saved.push_back(*r.Old);
    savedComments.emplace_back();
    *r.Old = r.New;
  }
  std::string out = printer::FormatString(f);
  // Restoring in reverse order undoes the edits even when two of them share a slot.
  for (size_t i = fix.size(); i-- > 0;) {
    if (fix[i].OldComments != nullptr)
      *fix[i].OldComments = savedComments[i];
    else
      *fix[i].Old = saved[i];
  }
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
