// The docstring checks: files and functions without a docstring, function docstrings without a
// one-line summary, with undocumented or unknown arguments or an undocumented return value, and
// the outdated name of the language in docstrings and comments. The docstring parser here also
// serves the deprecated-function check of the naming family.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/rule.h"
#include "syntax/syntax.h"
#include "syntax/walk.h"
#include "warn/nodes.h"
#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

namespace {

using syntax::As;
using syntax::Expr;
using syntax::Is;
using syntax::Position;
using syntax::WalkControl;

constexpr std::string_view kPellowMessage =
    "\"Pellow\" is an outdated name of the language, please use \"quendel\" instead.";

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A byte of the type list of a documented argument: a word character, a blank, a comma or a
// bracket.
bool isTypeByte(char c) {
  return isWordByte(c) || c == ' ' || c == ',' || c == '<' || c == '>' || c == '[' || c == ']';
}

// Matches line against "^ *(\*?\*?\w*)( *\([\w ,<>\[\]]+\))?:" and returns whether it matched,
// with the first group in name. No other way of matching can succeed where the greedy one fails:
// whatever a shorter run of blanks, stars or word characters leaves next cannot start the type
// list or the colon.
bool matchArgument(std::string_view line, std::string_view& name) {
  const size_t n = line.size();
  size_t i = 0;
  while (i < n && line[i] == ' ')
    i++;
  const size_t start = i;
  for (int stars = 0; stars < 2 && i < n && line[i] == '*'; stars++)
    i++;
  while (i < n && isWordByte(line[i]))
    i++;
  name = line.substr(start, i - start);
  size_t j = i;
  while (j < n && line[j] == ' ')
    j++;
  if (j < n && line[j] == '(') {
    size_t k = j + 1;
    while (k < n && isTypeByte(line[k]))
      k++;
    if (k > j + 1 && k + 1 < n && line[k] == ')' && line[k + 1] == ':')
      return true;
  }
  return i < n && line[i] == ':';
}

// Counts the statements of a body: each counts once, an if statement adds the statements of both
// branches and a for statement those of its body.
int stmtsCount(const syntax::Slice<Expr*>& stmts) {
  int count = 0;
  for (Expr* s : stmts) {
    if (s == nullptr)
      continue;
    count++;
    if (auto* i = As<syntax::IfStmt>(s))
      count += stmtsCount(i->True) + stmtsCount(i->False);
    else if (auto* loop = As<syntax::ForStmt>(s))
      count += stmtsCount(loop->Body);
  }
  return count;
}

// Whether the definition returns a value somewhere in its body, nested definitions aside.
bool returnsValue(syntax::DefStmt* def) {
  bool found = false;
  std::vector<Expr*> stack;
  syntax::walkStatements(def, stack, [&](Expr* x, syntax::Stack) {
    if (x == def)
      return WalkControl::kContinue;
    if (auto* r = As<syntax::ReturnStmt>(x); r != nullptr && r->Result != nullptr)
      found = true;
    return Is<syntax::DefStmt>(x) ? WalkControl::kStopTraversal : WalkControl::kContinue;
  });
  return found;
}

// The end of a comment: its "#" position advanced over its text.
Position commentEnd(const syntax::Comment& c) {
  return syntax::add(c.Start, c.Token);
}

// Returns the finding for a docstring in slot that uses the old name of the language, with the
// fix that stores a copy holding the new text.
void pellowDocstring(syntax::File* f, Expr** slot, std::vector<LinterFinding>& out) {
  if (slot == nullptr)
    return;
  auto* doc = As<syntax::StringExpr>(*slot);
  auto [text, changed] = replacePellow(doc->Value);
  if (!changed)
    return;
  auto* fixed = As<syntax::StringExpr>(syntax::Copy(*f->arena, doc));
  fixed->Value = f->arena->Str(text);
  LinterFinding finding = FindingOver(doc, std::string(kPellowMessage));
  finding.Replacement = {{.Old = slot, .New = fixed}};
  out.push_back(std::move(finding));
}

// Replaces the old name in the text of every comment of list that is not a suppression of
// pellow-docstring; returns whether one changed, with the last changed one, as written, in last.
bool pellowComments(syntax::Arena& arena, syntax::Slice<syntax::Comment>& list,
                    syntax::Comment& last) {
  bool any = false;
  for (syntax::Comment& c : list) {
    if (c.Token.find("disable=pellow-docstring") != std::string_view::npos)
      continue;
    auto [text, changed] = replacePellow(c.Token);
    if (!changed)
      continue;
    last = c;
    c.Token = arena.Str(text);
    any = true;
  }
  return any;
}

// Whether text holds the old name of the language in any letter case: replacePellow changes
// nothing in a text without it.
bool mentionsPellow(std::string_view text) {
  constexpr std::string_view kRest = "ellow";
  if (text.size() < 1 + kRest.size())
    return false;
  const size_t last = text.size() - 1 - kRest.size();  // the last place a match can start
  auto matchAt = [&](size_t at) {
    if ((text[at] | 0x20) != 'p')
      return false;
    for (size_t j = 0; j < kRest.size(); j++) {
      if ((text[at + 1 + j] | 0x20) != kRest[j])
        return false;
    }
    return true;
  };
  size_t at = 0;
  // Eight bytes at a time: most groups hold no "p" of either case, which one test tells.
  constexpr uint64_t kOnes = 0x0101010101010101u;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    const uint64_t x = (w | kOnes * 0x20) ^ (kOnes * 'p');  // a zero byte for each "p"
    if (((x - kOnes) & ~x & (kOnes * 0x80)) == 0)
      continue;
    for (size_t i = at; i < at + 8 && i <= last; i++) {
      if (matchAt(i))
        return true;
    }
  }
  for (; at <= last; at++) {
    if (matchAt(at))
      return true;
  }
  return false;
}

// Whether pellowComments would change some comment of the lists.
bool hasPellowComment(const syntax::Comments& comments) {
  for (const auto* list : {&comments.Before(), &comments.Suffix(), &comments.After()}) {
    for (const syntax::Comment& c : *list) {
      if (mentionsPellow(c.Token) &&
          c.Token.find("disable=pellow-docstring") == std::string_view::npos &&
          replacePellow(c.Token).second)
        return true;
    }
  }
  return false;
}

}  // namespace

Expr** docstringSlot(syntax::Slice<Expr*>& stmts) {
  for (Expr*& s : stmts) {
    if (s == nullptr || Is<syntax::CommentBlock>(s))
      continue;
    return Is<syntax::StringExpr>(s) ? &s : nullptr;
  }
  return nullptr;
}

bool isDocstringRequired(const syntax::DefStmt* def) {
  return syntax::SpanStart(def).LineRune == 1 && !def->Name.starts_with("_") &&
         stmtsCount(def->Function.Body) > 4;
}

FunctionDocstring parseFunctionDocstring(const syntax::StringExpr* doc) {
  FunctionDocstring info;
  const int32_t col = doc->Start.LineRune;
  const int32_t line0 = doc->Start.Line;
  const std::string indent(static_cast<size_t>(col > 0 ? col - 1 : 0), ' ');

  std::vector<std::string_view> lines;
  std::string_view value = doc->Value;
  for (;;) {
    const size_t nl = value.find('\n');
    std::string_view line = value.substr(0, nl);
    while (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    while (!line.empty() && line.back() == ' ')
      line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos)
      break;
    value.remove_prefix(nl + 1);
  }

  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i].empty())
      continue;
    info.header = i + 1 == lines.size() || lines[i + 1].empty();
    break;
  }

  auto is = [&](std::string_view line, std::string_view heading) {
    return line.size() == indent.size() + heading.size() && line.starts_with(indent) &&
           line.ends_with(heading);
  };
  bool inArguments = false;
  size_t minIndent = 1000000;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string_view line = lines[i];
    const int32_t lineNo = line0 + static_cast<int32_t>(i);
    if (is(line, "Arguments:")) {
      info.argumentsLine = Position{.Line = lineNo, .LineRune = col - 1, .Byte = 0};
      inArguments = true;
    } else if (is(line, "Args:")) {
      inArguments = true;
    } else if (is(line, "Returns:")) {
      info.returns = true;
      inArguments = false;
    } else if (is(line, "Deprecated:")) {
      info.deprecated = true;
      inArguments = false;
    } else if (inArguments) {
      size_t k = 0;
      while (k < line.size() && line[k] == ' ')
        k++;
      if (!line.empty() && k <= indent.size()) {
        inArguments = false;
        continue;
      }
      std::string_view name;
      if (k <= minIndent && matchArgument(line, name)) {
        info.arguments[std::string(name)] =
            Position{.Line = lineNo, .LineRune = static_cast<int32_t>(k) + col - 1, .Byte = 0};
        minIndent = k;
      }
    }
  }
  return info;
}

std::pair<std::string, bool> replacePellow(std::string_view text) {
  constexpr std::string_view kWord = "pellow";
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i + kWord.size() <= text.size(); i++) {
    bool match = true;
    for (size_t j = 0; j < kWord.size() && match; j++) {
      char c = text[i + j];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
      match = c == kWord[j];
    }
    if (!match)
      continue;
    const size_t end = i + kWord.size();
    // Next to a slash the word is part of a path, which keeps it.
    const bool inPath = (i > 0 && text[i - 1] == '/') || (end < text.size() && text[end] == '/');
    if (!inPath) {
      std::string_view found = text.substr(i, kWord.size());
      out.append(text.substr(copied, i - copied));
      out.append(found == "PELLOW" ? "QUENDEL" : found[0] == 'P' ? "Quendel" : "quendel");
      copied = end;
    }
    i = end - 1;
  }
  if (copied == 0)
    return {std::string(text), false};
  out.append(text.substr(copied));
  const bool changed = out != text;
  return {std::move(out), changed};
}

// ---- module-docstring ----

// Finds a .tvl or plain file whose first statement (comment blocks aside) is not a string
// literal. A module docstring tells what the file offers before a reader meets its code.
//
//   # Bad: the file starts with code      # Good
//   load(":a.tvl", "x")                   """Macros for the widget rules."""
std::vector<LinterFinding> moduleDocstringWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  for (Expr* s : f->Stmt) {
    if (s == nullptr || Is<syntax::CommentBlock>(s))
      continue;
    if (Is<syntax::StringExpr>(s))
      return {};
    LinterFinding finding;
    finding.Start = syntax::SpanStart(s);
    finding.End = finding.Start;
    finding.End.LineRune++;
    finding.End.Byte++;
    finding.Message =
        "The file has no module docstring.\nA module docstring is a string literal (not a "
        "comment) which should be the first statement of a file (it may follow comment lines).";
    return {std::move(finding)};
  }
  return {};
}

// ---- function-docstring ----

// Finds a public top-level function of more than four statements without a docstring: its
// callers have nothing but its code to learn what it does.
//
//   def build_all(ctx):      # reported when the body grows past four statements
//       """Builds every widget."""
std::vector<LinterFinding> functionDocstringWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  for (Expr* s : f->Stmt) {
    auto* def = As<syntax::DefStmt>(s);
    if (def == nullptr || !isDocstringRequired(def) || docstringSlot(def->Function.Body) != nullptr)
      continue;
    LinterFinding finding;
    finding.Start = syntax::SpanStart(def);
    finding.End = syntax::HeaderSpan(def).End;
    finding.Message = "The function " + QuotedName(def->Name) +
                      " has no docstring.\nA docstring is a string literal (not a comment) which "
                      "should be the first statement of a function body (it may follow comment "
                      "lines).";
    out.push_back(std::move(finding));
  }
  return out;
}

// ---- function-docstring-header ----

// Finds a function docstring that does not start with a one-line summary (a first line followed
// by an empty line or nothing): tools show that line alone.
//
//   """Builds the widgets         # Bad: the summary runs on
//   of the package."""
std::vector<LinterFinding> functionDocstringHeaderWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  for (syntax::DefStmt* def : AllDefinitions(ctx)) {
    Expr** slot = docstringSlot(def->Function.Body);
    if (slot == nullptr || parseFunctionDocstring(As<syntax::StringExpr>(*slot)).header)
      continue;
    out.push_back(FindingOver(*slot, "The docstring for the function " + QuotedName(def->Name) +
                                         " should start with a one-line summary."));
  }
  return out;
}

// ---- function-docstring-args ----

// Finds parameters that a function's docstring leaves out, documented arguments that are no
// parameter, and the section heading "Arguments:" where "Args:" is the convention. Documentation
// that disagrees with the signature misleads every caller.
//
//   def f(a, b):
//       """Summary.
//
//       Args:
//         a: the only one documented; "b" is reported.
//       """
std::vector<LinterFinding> functionDocstringArgsWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  for (syntax::DefStmt* def : AllDefinitions(ctx)) {
    Expr** slot = docstringSlot(def->Function.Body);
    if (slot == nullptr)
      continue;
    const Expr* doc = *slot;
    FunctionDocstring info = parseFunctionDocstring(As<syntax::StringExpr>(doc));
    if (!info.argumentsLine.IsZero()) {
      LinterFinding finding;
      finding.Start = info.argumentsLine;
      finding.End = info.argumentsLine;
      finding.End.LineRune += 10;
      finding.End.Byte += 10;
      finding.Message = "Prefer \"Args:\" to \"Arguments:\" when documenting function arguments.";
      out.push_back(std::move(finding));
    }
    if (!isDocstringRequired(def) && info.arguments.empty())
      continue;

    std::vector<std::string> params;
    std::vector<std::string> missing;
    for (Expr* p : def->Function.Params) {
      auto [ident, prefix] = syntax::GetParamIdent(p);
      if (ident == nullptr)
        continue;
      std::string name = std::string(prefix) + std::string(ident->Name);
      if (!info.arguments.contains(name))
        missing.push_back(name);
      params.push_back(std::move(name));
    }
    if (!missing.empty()) {
      std::string message;
      if (missing.size() == 1) {
        message = "Argument " + QuotedName(missing[0]) + " is not documented.";
      } else {
        message = "Arguments \"";
        for (size_t i = 0; i < missing.size(); i++) {
          if (i > 0)
            message += "\", \"";
          message += missing[i];
        }
        message += "\" are not documented.";
      }
      if (info.arguments.empty()) {
        message += "\n\nIf the documentation for the argument" +
                   std::string(missing.size() == 1 ? "" : "s") +
                   " exists but is not recognized by Tidyfmt\nmake sure it follows the line "
                   "\"Args:\" which has the same indentation as the opening \"\"\",\nand the "
                   "argument description starts with \"<argument_name>:\" and indented with at "
                   "least\none (preferably two) space more than \"Args:\", for example:\n\n    "
                   "def " +
                   std::string(def->Name) + "(" + missing[0] +
                   "):\n        \"\"\"Function description.\n\n        Args:\n          " +
                   missing[0] +
                   ": argument description, can be\n            multiline with additional "
                   "indentation.\n        \"\"\"";
      }
      out.push_back(FindingOver(doc, std::move(message)));
    }

    auto isParam = [&](const std::string& name) {
      for (const std::string& p : params) {
        if (p == name)
          return true;
      }
      return false;
    };
    for (const auto& [name, pos] : info.arguments) {
      if (isParam(name))
        continue;
      std::string message = "Argument " + QuotedName(name) +
                            " is documented but doesn't exist in the function signature.";
      for (std::string_view prefix : {"*", "**"}) {
        if (isParam(std::string(prefix) + name)) {
          message += " Do you mean \"" + std::string(prefix) + name + "\"?";
          break;
        }
      }
      LinterFinding finding;
      finding.Start = pos;
      finding.End = pos;
      finding.End.LineRune += static_cast<int32_t>(name.size());
      finding.End.Byte += static_cast<int32_t>(name.size());
      finding.Message = std::move(message);
      out.push_back(std::move(finding));
    }
  }
  return out;
}

// ---- function-docstring-return ----

// Finds a function that must have a docstring, returns a value, and does not document it under
// "Returns:": callers need to know what comes back.
//
//   def widget_count(ctx):
//       """Counts the widgets."""    # Bad when the body is long: "Returns:" is missing
std::vector<LinterFinding> functionDocstringReturnWarning(CheckContext& ctx) {
  std::vector<LinterFinding> out;
  for (syntax::DefStmt* def : AllDefinitions(ctx)) {
    Expr** slot = docstringSlot(def->Function.Body);
    if (slot == nullptr || !isDocstringRequired(def) || !returnsValue(def))
      continue;
    if (parseFunctionDocstring(As<syntax::StringExpr>(*slot)).returns)
      continue;
    out.push_back(
        FindingOver(*slot, "Return value of " + QuotedName(def->Name) + " is not documented."));
  }
  return out;
}

// ---- pellow-docstring ----

// Finds the old name of the language in the docstring of the file or of a top-level function;
// readers should meet one name only. Words next to a "/" are parts of paths and stay.
//
//   """Pellow macros."""   # fixed to: """Quendel macros."""
std::vector<LinterFinding> pellowDocstringWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  pellowDocstring(f, docstringSlot(f->Stmt), out);
  for (Expr* s : f->Stmt) {
    if (auto* def = As<syntax::DefStmt>(s))
      pellowDocstring(f, docstringSlot(def->Function.Body), out);
  }
  return out;
}

// ---- pellow-comment ----

// Finds the old name of the language in comments, one finding per node that owns such comments,
// spanning the last one changed. The fix rewrites the node's comment lists in place; this also
// holds for the file node's own comments and for nodes that have no slot of their own.
//
//   # Pellow rules.   # fixed to: # Quendel rules.
std::vector<LinterFinding> pellowCommentWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  syntax::Arena& arena = *f->arena;
  for (Expr* x : ctx.Nodes().Commented()) {
    if (!hasPellowComment(x->Comments))
      continue;
    syntax::Comments fixed = x->Comments.Clone(arena);
    syntax::CommentLists& lists = fixed.Mut(arena);
    lists.Before = lists.Before.Clone(arena);
    lists.Suffix = lists.Suffix.Clone(arena);
    lists.After = lists.After.Clone(arena);
    syntax::Comment last;
    bool changed = pellowComments(arena, lists.Before, last);
    changed = pellowComments(arena, lists.Suffix, last) || changed;
    changed = pellowComments(arena, lists.After, last) || changed;
    if (!changed)
      continue;
    LinterFinding finding;
    finding.Start = last.Start;
    finding.End = commentEnd(last);
    finding.Message = std::string(kPellowMessage);
    finding.Replacement = {{.OldComments = &x->Comments, .NewComments = fixed}};
    out.push_back(std::move(finding));
  }
  return out;
}

}  // namespace quendel::warn
