// Label normalisation ("label"): the labels in label-valued call arguments are written in their
// shortest canonical spelling. A label split into two strings joined by "+" becomes one string,
// a target that repeats the last package component is dropped, and, when the tables ask for it,
// leading slashes are stripped or labels of the file's own package made relative. The work is
// done on the text of string literals with two regular expressions built once; also the string
// visitor walk (findAndModifyStrings) that the list sorter shares.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "labels/labels.h"
#include "rewrite/rewrite_internal.h"
#include "syntax/rule.h"
#include "tables/tables.h"

namespace quendel::rewrite {

using syntax::Arena;
using syntax::As;
using syntax::AssignExpr;
using syntax::BinaryExpr;
using syntax::CallExpr;
using syntax::Comment;
using syntax::CommentLists;
using syntax::Comments;
using syntax::DictExpr;
using syntax::Expr;
using syntax::File;
using syntax::Ident;
using syntax::KeyValueExpr;
using syntax::ListExpr;
using syntax::SetExpr;
using syntax::Slice;
using syntax::Stack;
using syntax::StringExpr;

namespace {

// Groups: 1 the label without ":target", 2 the prefix, 3 the repository, 4 the last package
// component, 5 the target.
const RE2& labelRegexp(bool strip) {
  static const RE2* normal = new RE2(R"(^(((?:@(\w+))?//|//)(?:.+/)?([^:]*))(?::([^:]+))?$)");
  static const RE2* stripped = new RE2(R"(^(((?:@(\w+))?//|)(?:.+/)?([^:]*))(?::([^:]+))?$)");
  return strip ? *stripped : *normal;
}

bool isWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The groups of the label expression for the usual label: ASCII, on one line, with one colon and
// a target without "/".
// Returns false when v is not of that kind (the expression itself must then decide); else sets
// matched, and when it is set the groups (1 whole, 3 repository, 4 last component, 5 target).
bool quickGroups(std::string_view v, bool strip, bool& matched, std::string_view g[6]) {
  size_t colon = std::string_view::npos;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\n')
      return false;
    if (c == ':') {
      if (colon != std::string_view::npos)
        return false;
      colon = i;
    }
  }
  // Without a target, or with a "/" in it (where "(?:.+/)?" reaches past the colon), the
  // expression gives groups this path does not.
  if (colon == std::string_view::npos || colon + 1 == v.size() ||
      v.find('/', colon) != std::string_view::npos) {
    return false;
  }
  matched = false;
  // The prefix: "@repo//" with a word-character repository, or "//", or (stripped) nothing.
  size_t prefix = 0;
  std::string_view repo;
  if (v.starts_with('@')) {
    size_t i = 1;
    while (i < v.size() && isWordByte(v[i]))
      ++i;
    if (i > 1 && v.substr(i).starts_with("//")) {
      repo = v.substr(1, i - 1);
      prefix = i + 2;
    } else if (!strip) {
      return true;
    }
  } else if (v.starts_with("//")) {
    prefix = 2;
  } else if (!strip) {
    return true;
  }
  if (prefix > colon)
    return true;  // the prefix would run into the target
  const std::string_view whole = v.substr(0, colon);
  const std::string_view rest = whole.substr(prefix);
  // "(?:.+/)?" takes the rest up to its last "/" when at least one character precedes it.
  const size_t slash = rest.rfind('/');
  const std::string_view last =
      slash != std::string_view::npos && slash >= 1 ? rest.substr(slash + 1) : rest;
  matched = true;
  g[1] = whole;
  g[3] = repo;
  g[4] = last;
  g[5] = v.substr(colon + 1);
  return true;
}

}  // namespace

namespace {

// Returns the offset of the last colon of v when v may change under the label simplification,
// else npos. A label changes only when its target (after the last colon) repeats the last
// element of the part before it (the target ends that part and stands at its start or right
// after a "/"), or when it names a repository and the part before the colon ends with "/". Most
// labels are ruled out here.
inline size_t simplifiableColon(std::string_view v) {
  // memrchr rather than rfind, whose loop takes a byte at a time.
  const void* at = v.empty() ? nullptr : memrchr(v.data(), ':', v.size());
  if (at == nullptr)
    return std::string_view::npos;
  const size_t colon = static_cast<size_t>(static_cast<const char*>(at) - v.data());
  const std::string_view before = v.substr(0, colon);
  const std::string_view name = v.substr(colon + 1);
  // Ending with the target, the part before the colon ends with its last character.
  const bool lastMatches = name.empty() || (!before.empty() && before.back() == name.back());
  const bool mayChange =
      (lastMatches && before.ends_with(name) &&
       (before.size() == name.size() || before[before.size() - name.size() - 1] == '/')) ||
      (v.starts_with('@') && before.ends_with('/'));
  return mayChange ? colon : std::string_view::npos;
}

// SimplifyLabel for a label that simplifiableColon lets through.
[[gnu::noinline]] std::string_view simplifyCandidate(std::string_view v, bool strip,
                                                     std::string& buf) {
  std::string_view g[6];
  bool matched = false;
  if (!quickGroups(v, strip, matched, g)) {
    re2::StringPiece m[6];
    matched = labelRegexp(strip).Match(re2::StringPiece(v.data(), v.size()), 0, v.size(),
                                       RE2::UNANCHORED, m, 6);
    for (int i = 0; i < 6; ++i)
      g[i] = std::string_view(m[i].data(), m[i].size());
  }
  if (!matched)
    return v;
  if (!g[4].empty() && g[4] == g[5])
    return g[1];
  if (!g[3].empty() && g[4].empty() && g[3] == g[5]) {
    std::string repo = "@" + std::string(g[3]);
    buf = std::move(repo);
    return buf;
  }
  return v;
}

}  // namespace

std::string_view SimplifyLabel(std::string_view v, bool strip, std::string& buf) {
  if (simplifiableColon(v) == std::string_view::npos)
    return v;
  return simplifyCandidate(v, strip, buf);
}

namespace {

bool hasBlank(std::string_view s) {
  return s.find(' ') != std::string_view::npos;
}

// Returns the directory part of a path: "." when it has none.
std::string_view dirOf(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

Slice<Comment> concat(Arena& a, std::initializer_list<const Slice<Comment>*> parts) {
  size_t n = 0;
  for (const Slice<Comment>* p : parts)
    n += p->size();
  Slice<Comment> out;
  if (n == 0)
    return out;
  out.reserve(a, n);
  for (const Slice<Comment>* p : parts)
    out.append(a, std::span<const Comment>(*p));
  return out;
}

// The join step for one "+": "//pkg" + ":target" written as two literals becomes one literal.
Expr* joinPair(Arena& a, Expr* e) {
  auto* bin = As<BinaryExpr>(e);
  if (bin == nullptr || bin->Op != "+")
    return e;
  auto* l = As<StringExpr>(bin->X);
  auto* r = As<StringExpr>(bin->Y);
  if (l == nullptr || r == nullptr)
    return e;
  if (!l->Value.starts_with("//") || hasBlank(l->Value) || hasBlank(r->Value))
    return e;
  auto* s = a.New<StringExpr>(*l);
  std::string v(l->Value);
  v += r->Value;
  s->Value = a.Str(v);
  CommentLists joined{
      .Before = concat(a, {&bin->Comments.Before(), &l->Comments.Before(), &r->Comments.Before()}),
      .Suffix = concat(a, {&bin->Comments.Suffix(), &l->Comments.Suffix(), &r->Comments.Suffix()}),
      .After = bin->Comments.After().Clone(a)};
  s->Comments = Comments{};
  if (!joined.Before.empty() || !joined.Suffix.empty() || !joined.After.empty())
    s->Comments.Mut(a) = joined;
  return s;
}

// The join step: a sum of strings leans left ("//a" + "" + ":b" is ("//a" + "") + ":b"), so the
// "+" operations of its left spine are joined from the innermost outward, each with the result
// of the one inside it; joined only at the innermost, the sum would lose one "+" per run.
Expr* join(Arena& a, Expr* e) {
  std::vector<BinaryExpr*> spine;
  for (auto* bin = As<BinaryExpr>(e); bin != nullptr && bin->Op == "+";
       bin = As<BinaryExpr>(bin->X)) {
    spine.push_back(bin);
  }
  for (size_t i = spine.size(); i > 1; --i)
    spine[i - 2]->X = joinPair(a, spine[i - 1]);
  return joinPair(a, e);
}

struct LabelContext {
  Arena& arena;
  std::string_view dir;
  bool strip;
  bool shorten;
};

// The relabel step on one string literal. The label is looked at through a view; text is built
// only for the rare label that changes.
void relabel(const LabelContext& c, Expr* e) {
  auto* s = As<StringExpr>(e);
  if (s == nullptr)
    return;
  // With the usual settings only the simplification applies, and most labels it rules out
  // before any text is set up.
  if (!c.strip && !c.shorten && simplifiableColon(s->Value) == std::string_view::npos)
    return;
  std::string built;  // holds v when it is no part of the original value
  std::string_view v = s->Value;
  if (c.strip && v.starts_with("//")) {
    if (c.dir == "." || !v.starts_with("//:"))
      v.remove_prefix(2);
  }
  if (c.shorten) {
    std::string p = c.strip ? "" : "//";
    p += c.dir;
    if (v == p) {
      built = ":" + std::string(labels::LastElement(v));
      v = built;
    } else if (v.size() > p.size() && v.starts_with(p) && v[p.size()] == ':') {
      v.remove_prefix(p.size());
    }
  }
  v = SimplifyLabel(v, c.strip, built);
  // Most labels stay as they are, the very view of the value.
  if (v.data() == s->Value.data() && v.size() == s->Value.size())
    return;
  if (v != s->Value)
    s->Value = c.arena.Str(v);
}

void joinAndRelabel(const LabelContext& c, Expr*& slot) {
  // Only a "+" expression joins; most values are a plain literal.
  if (slot != nullptr && slot->kind == syntax::Kind::BinaryExpr)
    slot = join(c.arena, slot);
  relabel(c, slot);
}

}  // namespace

bool pushStringSlots(Expr* e, std::vector<Expr**>& todo) {
  if (auto* bin = As<BinaryExpr>(e); bin != nullptr && bin->Op == "+") {
    todo.push_back(&bin->Y);
    todo.push_back(&bin->X);
    return true;
  }
  auto* call = As<CallExpr>(e);
  if (call == nullptr)
    return false;
  auto* fn = As<Ident>(call->X);
  if (fn == nullptr || fn->Name != "select" || call->List.empty())
    return false;
  auto* dict = As<DictExpr>(call->List[0]);
  if (dict == nullptr)
    return false;
  const size_t before = todo.size();
  for (size_t i = dict->List.size(); i > 0; --i) {
    if (KeyValueExpr* kv = dict->List[i - 1]; kv != nullptr)
      todo.push_back(&kv->Value);
  }
  return todo.size() != before;
}

void findAndModifyStrings(Expr*& slot, const std::function<void(Expr*& slot)>& visit) {
  findAndModifyStringsWith(slot, visit);
}

void fixLabels(File* f, const Rewriter& r) {
  walkNodes(f, r, fixLabelsAt);
}

void fixLabelsAt(Expr* x, Stack, NodeRewriteContext& nc) {
  auto* call = As<CallExpr>(x);
  if (call == nullptr || leaveAlone(nc, call))
    return;
  const Rewriter& r = nc.r;
  // The file's directory matters only to the stripping and shortening settings.
  const bool strip = r.StripLabelLeadingSlashes, shorten = r.ShortenAbsoluteLabelsToRelative;
  const LabelContext c{*nc.f->arena, strip || shorten ? dirOf(nc.f->Path) : std::string_view(),
                       strip, shorten};
  auto visit = [&](Expr*& slot) {
    if (auto* l = As<ListExpr>(slot)) {
      for (Expr*& x : l->List) {
        if (!hasComment(x, kLeaveAlone))
          joinAndRelabel(c, x);
      }
    } else if (auto* s = As<SetExpr>(slot)) {
      for (Expr*& x : s->List) {
        if (!hasComment(x, kLeaveAlone))
          joinAndRelabel(c, x);
      }
    } else {
      joinAndRelabel(c, slot);
    }
  };
  for (Expr* arg : call->List) {
    if (hasComment(arg, kLeaveAlone))
      continue;
    auto* assign = As<AssignExpr>(arg);
    if (assign == nullptr)
      continue;
    auto* key = As<Ident>(assign->LHS);
    if (key == nullptr || !nc.nameFacts(key->Name).labelArg)
      continue;
    // The deny list, keyed by "kind.attribute", is read only when a key may be that name.
    callKind(nc, call);
    if (nc.kindInLabelDenyList && tables::Lookup(*r.LabelDenyList, kindAttr(nc, call, key->Name)))
      continue;
    if (assign->RHS == nullptr || hasComment(assign->RHS, kLeaveAlone))
      continue;
    findAndModifyStringsWith(assign->RHS, visit);
  }
}

}  // namespace quendel::rewrite
