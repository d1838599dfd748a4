// Select edits: the values all branches of a select share, and the cleanup that joins
// concatenated list literals and removes selects whose branches are all empty. ResolveAttr in
// edit_attrs.cc combines them to move common values out of selects.
#include "edit/edit.h"
#include "edit/edit_internal.h"

namespace quendel::edit {

using syntax::As;
using syntax::BinaryExpr;
using syntax::CommentLists;

namespace {

// Appends the comments of from to those of to, so that comments of a node that disappears stay
// with the node that takes its place.
void moveComments(Arena& arena, const Expr* from, Expr* to) {
  if (from == nullptr || from->Comments.empty())
    return;
  CommentLists& dst = to->Comments.Mut(arena);
  auto append = [&](syntax::Slice<syntax::Comment>& d, const syntax::Slice<syntax::Comment>& s) {
    if (s.empty())
      return;
    syntax::Slice<syntax::Comment> out = d.Clone(arena);
    out.append(arena, s);
    d = out;
  };
  append(dst.Before, from->Comments.Before());
  append(dst.Suffix, from->Comments.Suffix());
  append(dst.After, from->Comments.After());
}

bool isEmptyList(const Expr* e) {
  const auto* l = As<ListExpr>(e);
  return l != nullptr && l->List.empty();
}

// Whether a select call is empty: no arguments, or a dictionary first argument whose values are
// all empty list literals.
bool isEmptySelect(const CallExpr* call) {
  const auto* id = As<syntax::Ident>(call->X);
  if (id == nullptr || id->Name != "select")
    return false;
  if (call->List.empty())
    return true;
  const auto* dict = As<DictExpr>(call->List[0]);
  if (dict == nullptr)
    return false;
  for (const KeyValueExpr* entry : dict->List) {
    if (!isEmptyList(entry->Value))
      return false;
  }
  return true;
}

}  // namespace

std::vector<Expr*> ComputeIntersection(std::span<Expr* const> first,
                                       std::span<Expr* const> second) {
  std::vector<Expr*> out;
  if (first.empty() || second.empty())
    return out;
  for (Expr* a : first) {
    const auto* sa = As<StringExpr>(a);
    if (sa == nullptr)
      return {};
    for (Expr* b : second) {
      const auto* sb = As<StringExpr>(b);
      if (sb == nullptr)
        return {};
      if (sa->Value == sb->Value) {
        out.push_back(a);
        break;
      }
    }
  }
  return out;
}

std::vector<Expr*> SelectListsIntersection(CallExpr* sel, std::string_view /*pkg*/) {
  if (sel->List.size() != 1)
    return {};
  const auto* dict = As<DictExpr>(sel->List[0]);
  if (dict == nullptr || dict->List.empty())
    return {};
  const auto* firstList = As<ListExpr>(dict->List[0]->Value);
  if (firstList == nullptr)
    return {};
  std::vector<Expr*> common(firstList->List.begin(), firstList->List.end());
  for (size_t i = 1; i < dict->List.size(); i++) {
    const auto* l = As<ListExpr>(dict->List[i]->Value);
    if (l == nullptr)
      return {};
    common = ComputeIntersection(common, l->List);
    if (common.empty())
      return common;
  }
  return common;
}

Expr* RemoveEmptySelectsAndConcatLists(Arena& arena, Expr* expr) {
  if (auto* b = As<BinaryExpr>(expr); b != nullptr && b->Op == "+") {
    b->X = RemoveEmptySelectsAndConcatLists(arena, b->X);
    b->Y = RemoveEmptySelectsAndConcatLists(arena, b->Y);
    auto* left = As<ListExpr>(b->X);
    auto* right = As<ListExpr>(b->Y);
    Expr* result = nullptr;
    if (left != nullptr && right != nullptr) {
      auto* joined = arena.New<ListExpr>();
      joined->List.reserve(arena, left->List.size() + right->List.size());
      joined->List.append(arena, left->List);
      joined->List.append(arena, right->List);
      moveComments(arena, left, joined);
      moveComments(arena, right, joined);
      result = joined;
    } else if (isEmptyList(b->X)) {
      result = b->Y;
      moveComments(arena, b->X, result);
    } else if (isEmptyList(b->Y)) {
      result = b->X;
      moveComments(arena, b->Y, result);
    } else {
      return b;
    }
    moveComments(arena, b, result);
    return result;
  }
  if (auto* call = As<CallExpr>(expr); call != nullptr && isEmptySelect(call)) {
    auto* empty = arena.New<ListExpr>();
    moveComments(arena, call, empty);
    return empty;
  }
  return expr;
}

}  // namespace quendel::edit
