// The small rewrites, each normalising one detail: "removeParens" drops parentheses around
// expressions that need none, "multiplus" lets sums of lists print as adjoining multi-line
// lists, "formatdocstrings" re-indents docstrings of definitions, "editoctal" and "editfloat"
// write number literals in one spelling, and "collapseEmpty" prints calls without arguments on
// one line. Several only set the layout hints that the printer reads.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "printer/print.h"
#include "rewrite/rewrite_internal.h"
#include "syntax/quote.h"

namespace quendel::rewrite {

using syntax::AppendStringText;
using syntax::As;
using syntax::BinaryExpr;
using syntax::CallExpr;
using syntax::Comments;
using syntax::Comprehension;
using syntax::DefStmt;
using syntax::DictExpr;
using syntax::DotExpr;
using syntax::Edit;
using syntax::End;
using syntax::Expr;
using syntax::File;
using syntax::Function;
using syntax::Ident;
using syntax::IfStmt;
using syntax::Is;
using syntax::Kind;
using syntax::ListExpr;
using syntax::LiteralExpr;
using syntax::ParenExpr;
using syntax::PosRange;
using syntax::quote;
using syntax::SetExpr;
using syntax::Span;
using syntax::Stack;
using syntax::StringExpr;
using syntax::Unquote;
using syntax::UnquoteResult;
using syntax::Walk;

namespace {

bool noComments(const Expr* e) {
  return e->Comments.empty();
}

// Whether the content of a parenthesis may stand without it.
bool plainContent(const Expr* x) {
  switch (x->kind) {
    case Kind::ListExpr:
    case Kind::DictExpr:
    case Kind::SetExpr:
    case Kind::Comprehension:
    case Kind::Ident:
    case Kind::LiteralExpr:
    case Kind::StringExpr:
    case Kind::ParenExpr:
      return true;
    case Kind::CallExpr: {
      PosRange sp = Span(As<CallExpr>(x)->X);
      return sp.Start.Line == sp.End.Line;
    }
    default:
      return false;
  }
}

// Returns the expression that replaces e: the content of a removable parenthesis (itself
// rewritten by the same rule), else e.
Expr* unparen(Expr* e) {
  while (true) {
    auto* p = As<ParenExpr>(e);
    // Comment lines before the content stay inside the parentheses: outside them, in a tuple
    // without brackets for one, there may be no place to write them.
    if (p == nullptr || p->X == nullptr || p->ForceMultiLine || !noComments(p) ||
        !plainContent(p->X) || !p->X->Comments.Before().empty()) {
      return e;
    }
    e = p->X;
  }
}

bool listLike(const Expr* e) {
  if (Is<ListExpr>(e))
    return true;
  auto* c = As<CallExpr>(e);
  return c != nullptr && c->List.size() == 1 && listLike(c->List[0]);
}

// Whether the printer writes the list over several lines whatever its layout hints: an element
// carries comments, or comments stand before its closing bracket.
bool commentsInside(const ListExpr* l) {
  if (!l->End.Comments.Before().empty())
    return true;
  for (const Expr* x : l->List) {
    if (x != nullptr && (!x->Comments.Before().empty() || !x->Comments.Suffix().empty()))
      return true;
  }
  return false;
}

bool multiLine(const Expr* e) {
  if (auto* c = As<CallExpr>(e)) {
    if (c->ForceMultiLine)
      return true;
    if (c->List.size() > 1 && !c->ForceCompact)
      return true;
    return c->List.size() == 1 && multiLine(c->List[0]);
  }
  if (auto* l = As<ListExpr>(e))
    return l->ForceMultiLine || l->List.size() > 1 || commentsInside(l);
  return false;
}

// Whether e is or can be made to print over several lines; may set ForceMultiLine on a list.
bool makeMultiLine(Expr* e) {
  if (auto* c = As<CallExpr>(e))
    return c->List.size() == 1 && makeMultiLine(c->List[0]);
  if (auto* l = As<ListExpr>(e)) {
    if (l->ForceMultiLine || commentsInside(l))
      return true;
    if (l->List.size() == 1 && makeMultiLine(l->List[0]))
      return true;
    l->ForceMultiLine = true;
    return true;
  }
  return false;
}

bool isPlus(const Expr* e) {
  auto* b = As<BinaryExpr>(e);
  return b != nullptr && b->Op == "+";
}

}  // namespace

void removeParens(File* f, const Rewriter&) {
  auto replacement = [](Expr* x, Stack stack) -> Expr* {
    Expr* r = unparen(x);
    if (r == x)
      return nullptr;
    // A number as the object of an attribute selection keeps one pair of parentheses: without
    // them "(2).real" would be written "2.real", which does not read.
    auto* dot = stack.empty() ? nullptr : As<DotExpr>(stack.back());
    if (dot != nullptr && dot->X == x && Is<LiteralExpr>(r)) {
      Expr* inner = x;
      while (As<ParenExpr>(inner)->X != r)
        inner = As<ParenExpr>(inner)->X;
      return inner == x ? nullptr : inner;
    }
    return r;
  };
  Expr* root = f;
  syntax::walk_detail::walkEngine(root, [&](Expr*& slot, Stack stack) {
    if (Expr* r = replacement(slot, stack); r != nullptr)
      slot = r;
    // A list of leaves holds no parentheses.
    return !onlyLeavesOutside(slot, 0);
  });
}

void fixPlusChains(std::span<BinaryExpr* const> sums) {
  std::unordered_set<const BinaryExpr*> handled;
  std::vector<Expr*> operands;
  std::vector<BinaryExpr*> ops;
  for (BinaryExpr* top : sums) {
    if (handled.count(top) != 0)
      continue;
    // The left-leaning chain, collected from the right and then put in source order.
    operands.clear();
    ops.clear();
    Expr* cur = top;
    while (isPlus(cur)) {
      auto* b = As<BinaryExpr>(cur);
      if (b != top)
        handled.insert(b);
      ops.push_back(b);
      operands.push_back(b->Y);
      cur = b->X;
    }
    operands.push_back(cur);
    std::reverse(operands.begin(), operands.end());
    std::reverse(ops.begin(), ops.end());
    bool anyList = false;
    for (const Expr* o : operands)
      anyList = anyList || listLike(o);
    if (!anyList)
      continue;
    for (size_t i = 0; i < ops.size(); ++i) {
      if (!ops[i]->LineBreak)
        continue;
      if (makeMultiLine(operands[i + 1]) || multiLine(operands[i]))
        ops[i]->LineBreak = false;
    }
  }
}

void fixMultilinePlus(File* f, const Rewriter&) {
  // The sums are found first and then handled: handling one changes only layout hints, never
  // which nodes the walk reaches.
  std::vector<BinaryExpr*> sums;
  Expr* root = f;
  syntax::walk_detail::walkEngine(root, [&](Expr*& slot, Stack) {
    if (isPlus(slot))
      sums.push_back(As<BinaryExpr>(slot));
    // A list of leaves holds no sums.
    return !onlyLeavesOutside(slot, 0);
  });
  fixPlusChains(sums);
}

void formatDocstrings(File* f, const Rewriter& r) {
  walkNodes(f, r, formatDocstringAt);
}

void formatDocstringAt(Expr* x, Stack stack, NodeRewriteContext& c) {
  auto* def = As<DefStmt>(x);
  if (def == nullptr || def->Function.Body.empty())
    return;
  auto* doc = As<StringExpr>(def->Function.Body[0]);
  if (doc == nullptr || !doc->TripleQuote)
    return;
  // The target is the column at which the printer writes the body: four blanks for each
  // enclosing block, the file's top level counting as one. An "elif" branch, an if statement
  // inside the else branch of another, is written at the level of the statement it continues.
  int levels = 0;
  for (size_t i = 0; i < stack.size(); ++i) {
    const auto* outer = i > 0 ? As<IfStmt>(stack[i - 1]) : nullptr;
    if (outer == nullptr || printer::ElifOf(outer) != stack[i])
      ++levels;
  }
  const int target = 4 * levels;
  const int current = doc->Start.LineRune - 1;
  // The lines to normalise are the lines the printer writes: the token, or the freshly
  // encoded literal that replaces a token the printer does not keep (whose lines can differ,
  // as an escaped newline of the token becomes a line break).
  std::string printed;
  AppendStringText(printed, doc);
  std::string_view token = printed;
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (true) {
    size_t nl = token.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(token.substr(pos));
      break;
    }
    lines.push_back(token.substr(pos, nl - pos));
    pos = nl + 1;
  }
  std::string out(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line(lines[i]);
    if (target > current) {
      line.insert(0, static_cast<size_t>(target - current), ' ');
    } else {
      size_t lead = line.find_first_not_of(' ');
      bool allBlank = lead == std::string::npos;
      size_t want = static_cast<size_t>(current - target);
      if (!(allBlank && line.size() < want)) {
        size_t cut = std::min(want, allBlank ? line.size() : lead);
        line.erase(0, cut);
      }
    }
    if (i + 1 < lines.size()) {
      size_t keep = line.find_last_not_of(' ');
      line.erase(keep == std::string::npos ? 0 : keep + 1);
    }
    out += '\n';
    out += line;
  }
  if (out == token)
    return;
  UnquoteResult u = Unquote(out);
  if (!u.error.empty())
    return;
  doc->Token = c.f->arena->Str(out);
  doc->Value = c.f->arena->Str(u.value);
  c.changed = true;
}

void editOctals(File* f, const Rewriter& r) {
  walkNodes(f, r, editOctalAt);
}

void editOctalAt(Expr* x, Stack, NodeRewriteContext& c) {
  auto* lit = As<LiteralExpr>(x);
  if (lit == nullptr || lit->Token.size() < 2)
    return;
  std::string_view t = lit->Token;
  if (t[0] != '0' || t[1] < '0' || t[1] > '9')
    return;
  lit->Token = c.f->arena->Str("0o" + std::string(t.substr(1)));
  c.changed = true;
}

void editFloats(File* f, const Rewriter& r) {
  walkNodes(f, r, editFloatAt);
}

void editFloatAt(Expr* x, Stack, NodeRewriteContext& c) {
  auto* lit = As<LiteralExpr>(x);
  if (lit == nullptr || lit->Token.find('.') == std::string_view::npos)
    return;
  std::string t(lit->Token);
  if (t[0] == '.')
    t = "0" + t;
  size_t e = t.find('e');
  if (e == std::string::npos)
    e = t.find('E');
  if (e != std::string::npos) {
    std::string exp = t.substr(e + 1);
    size_t keep = exp.find_first_not_of("0+");
    exp = keep == std::string::npos ? "0" : exp.substr(keep);
    t = t.substr(0, e) + "e" + exp;
  }
  if (t != lit->Token) {
    lit->Token = c.f->arena->Str(t);
    c.changed = true;
  }
}

void collapseEmpty(File* f, const Rewriter& r) {
  walkNodes(f, r, collapseEmptyAt);
}

void collapseEmptyAt(Expr* x, Stack, NodeRewriteContext& c) {
  if (auto* call = As<CallExpr>(x); call != nullptr && call->List.empty() && call->ForceMultiLine) {
    call->ForceMultiLine = false;
    c.changed = true;
  }
}

}  // namespace quendel::rewrite
