// The checks built on type detection, and the single-element list append check that shares their
// style: depset iteration and union, dictionary concatenation, named default of dictionary
// methods, integer division, list append and string iteration.
#include <string_view>
#include <vector>

#include "syntax/walk.h"
#include "warn/nodes.h"
#include "warn/types.h"
#include "warn/warn_internal.h"

namespace quendel::warn {

namespace {

using syntax::As;

// Exact, case-sensitive match by linear search, which suits the short literal lists passed here.
bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name)
      return true;
  }
  return false;
}

// The slots of the expressions a node iterates in its own right: the iterated expression of a
// for statement or for-clause.
syntax::Expr** iteratedSlot(syntax::Expr* node) {
  // The address of the field is returned, not its value, so a caller can both read the expression
  // and name the place where a fix stores its replacement. Any other kind of node gives null,
  // which callers use to fall through to their remaining cases.
  if (auto* loop = As<syntax::ForStmt>(node))
    return &loop->X;
  if (auto* clause = As<syntax::ForClause>(node))
    return &clause->X;
  return nullptr;
}

// The call e.to_list(), closing at the end of e.
syntax::Expr* toListCall(syntax::Arena& arena, syntax::Expr* e) {
  // The added tokens have no source text of their own, so all of them take the end position of e.
  // The node e itself becomes the receiver without being copied, so the new call shares it with
  // the existing tree.
  syntax::Position end = syntax::SpanEnd(e);
  auto* dot = arena.New<syntax::DotExpr>();
  dot->X = e;
  dot->Dot = end;
  dot->NamePos = end;
  dot->Name = "to_list";
  auto* call = arena.New<syntax::CallExpr>();
  call->X = dot;
  call->ListStart = end;
  call->End.Pos = end;
  return call;
}

constexpr std::string_view kDepsetIterationMessage =
    "Depset iteration is deprecated, use the \"to_list()\" method instead.";

}  // namespace

// Walks with pointers to slots instead of using the node index, because each fix needs the address
// of the expression it replaces. The tree is not changed here; the findings only carry the old
// slot and the new node.
std::vector<LinterFinding> depsetIterationWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  if (!ctx.MayHaveType(Type::Depset))
    return out;
  // Reports the expression in *slot when it is a depset; the fix stores e.to_list() in fixSlot.
  auto check = [&](syntax::Expr** slot, syntax::Expr** fixSlot) {
    syntax::Expr* e = *slot;
    // Both a missing expression and one whose type was not detected as a depset are passed over in
    // silence.
    if (e == nullptr || ctx.TypeOf(e) != Type::Depset)
      return;
    out.push_back(FindingOver(e, kDepsetIterationMessage,
                              {{.Old = fixSlot, .New = toListCall(*f->arena, e)}}));
  };
  syntax::Expr* root = f;
  syntax::WalkPointers(root, [&](syntax::Expr*& slot, syntax::Stack) {
    // Loops and clauses are settled here: "for x in d" gets the fix "for x in d.to_list()".
    if (syntax::Expr** it = iteratedSlot(slot)) {
      check(it, it);
      return;
    }
    if (auto* bin = As<syntax::BinaryExpr>(slot)) {
      // Only the right operand is searched by a membership test. In "d in xs" the depset d is
      // merely the value looked for, so the left operand is not checked.
      if (bin->Op == "in" || bin->Op == "not in")
        check(&bin->Y, &bin->Y);
      return;
    }
    auto* call = As<syntax::CallExpr>(slot);
    if (call == nullptr)
      return;
    std::string_view name = calleeName(call);
    // Every argument of zip is iterated, so each is judged separately: zip(d1, d2) with two
    // depsets gives two findings, each with its own fix.
    if (name == "zip") {
      // The loop variable must be a reference: its address is kept in the finding, and has to be
      // that of the list element, not of a local copy.
      for (syntax::Expr*& arg : call->List)
        check(&arg, &arg);
    } else if (call->List.size() == 1 && oneOf(name, {"all", "any", "len", "max", "min", "list",
                                                      "tuple", "depset", "sorted"})) {
      // With a single argument these calls iterate it, while max(a, b) just compares its arguments
      // and is left out by the size test. For list(d) the whole call is replaced, giving
      // d.to_list() and not list(d.to_list()); len(d) keeps its call and becomes len(d.to_list()).
      // The finding covers just the argument in both cases.
      check(&call->List[0], name == "list" ? &slot : &call->List[0]);
    }
  });
  return out;
}

std::vector<LinterFinding> depsetUnionWarning(CheckContext& ctx) {
  constexpr std::string_view kMessage =
      "Depsets should be joined using the \"depset()\" constructor.";
  std::vector<LinterFinding> out;
  if (!ctx.MayHaveType(Type::Depset))
    return out;
  // One operand known to be a depset is enough, so "d + x" is reported even when the type of x
  // could not be determined.
  auto either = [&](const syntax::Expr* a, const syntax::Expr* b) {
    return ctx.TypeOf(a) == Type::Depset || ctx.TypeOf(b) == Type::Depset;
  };
  ChainSpans spans;
  ForEachOfKinds(
      ctx.Nodes(), {syntax::Kind::BinaryExpr, syntax::Kind::AssignExpr, syntax::Kind::CallExpr},
      [&](syntax::Expr* node) {
        if (auto* bin = As<syntax::BinaryExpr>(node)) {
          if ((bin->Op == "+" || bin->Op == "|") && either(bin->X, bin->Y))
            out.push_back(spans.Over(node, kMessage));
        } else if (auto* assign = As<syntax::AssignExpr>(node)) {
          if ((assign->Op == "+=" || assign->Op == "|=") && either(assign->LHS, assign->RHS))
            out.push_back(spans.Over(node, kMessage));
        } else if (auto* call = As<syntax::CallExpr>(node)) {
          auto* dot = As<syntax::DotExpr>(call->X);
          // The test for an empty argument list has to come before List[0] is read. For
          // a.union(b), either the receiver or the first argument may be the depset; further
          // arguments are not looked at.
          if (dot != nullptr && dot->Name == "union" && !call->List.empty() &&
              either(dot->X, call->List[0]))
            out.push_back(spans.Over(node, kMessage));
        }
      });
  return out;
}

std::vector<LinterFinding> dictConcatenationWarning(CheckContext& ctx) {
  constexpr std::string_view kMessage = "Dictionary concatenation is deprecated.";
  std::vector<LinterFinding> out;
  if (!ctx.MayHaveType(Type::Dict))
    return out;
  // As for depsets, one operand of known type suffices. Only "+" and "+=" are matched below, so
  // "|" between dictionaries is not reported.
  auto either = [&](const syntax::Expr* a, const syntax::Expr* b) {
    return ctx.TypeOf(a) == Type::Dict || ctx.TypeOf(b) == Type::Dict;
  };
  ChainSpans spans;
  ForEachOfKinds(ctx.Nodes(), {syntax::Kind::BinaryExpr, syntax::Kind::AssignExpr},
                 [&](syntax::Expr* node) {
                   if (auto* bin = As<syntax::BinaryExpr>(node)) {
                     if (bin->Op == "+" && either(bin->X, bin->Y))
                       out.push_back(spans.Over(node, kMessage));
                   } else if (auto* assign = As<syntax::AssignExpr>(node)) {
                     if (assign->Op == "+=" && either(assign->LHS, assign->RHS))
                       out.push_back(spans.Over(node, kMessage));
                   }
                 });
  return out;
}

std::vector<LinterFinding> dictMethodNamedArgWarning(CheckContext& ctx) {
  constexpr std::string_view kMessage =
      "Named argument \"default\" not allowed, use a positional (unnamed) argument";
  std::vector<LinterFinding> out;
  if (!ctx.MayHaveType(Type::Dict))
    return out;
  ForEachOf<syntax::CallExpr>(ctx.Nodes(), [&](syntax::CallExpr* call) {
    auto* dot = As<syntax::DotExpr>(call->X);
    // The method name alone proves nothing, as other objects may have a "get" or "pop", so the
    // receiver must also be detected as a dictionary. One of unknown type is not reported.
    if (dot == nullptr || !oneOf(dot->Name, {"get", "pop", "setdefault"}) ||
        ctx.TypeOf(dot->X) != Type::Dict)
      return;
    for (syntax::Expr* arg : call->List) {
      // A named argument is represented as an assignment with an identifier on its left. In
      // d.get("k", default = 1) the finding covers "default = 1"; a positional argument leaves kw
      // or name null and is skipped.
      auto* kw = As<syntax::AssignExpr>(arg);
      auto* name = kw ? As<syntax::Ident>(kw->LHS) : nullptr;
      if (name != nullptr && name->Name == "default")
        out.push_back(FindingOver(arg, kMessage));
    }
  });
  return out;
}

std::vector<LinterFinding> integerDivisionWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  std::vector<LinterFinding> out;
  // A scan of the node index for either operator, done first so that files without a division skip
  // both the type query and the walk over the tree.
  const bool divides =
      AnyOf<syntax::BinaryExpr>(ctx.Nodes(), [](syntax::BinaryExpr* b) { return b->Op == "/"; }) ||
      AnyOf<syntax::AssignExpr>(ctx.Nodes(), [](syntax::AssignExpr* a) { return a->Op == "/="; });
  if (!divides || !ctx.MayHaveType(Type::Int))
    return out;
  // Both operands must be integers, unlike the one-sided tests of the union and concatenation
  // checks: with a float or an undetected type on one side, replacing "/" could change the result.
  auto ints = [&](const syntax::Expr* a, const syntax::Expr* b) {
    return ctx.TypeOf(a) == Type::Int && ctx.TypeOf(b) == Type::Int;
  };
  ChainSpans spans;
  syntax::Expr* root = f;
  syntax::WalkPointers(root, [&](syntax::Expr*& slot, syntax::Stack) {
    if (auto* bin = As<syntax::BinaryExpr>(slot)) {
      if (bin->Op != "/" || !ints(bin->X, bin->Y))
        return;
      // The operator is changed on a copy, so the tree being walked keeps its "/" and later type
      // queries see the original code.
      auto* fixed = As<syntax::BinaryExpr>(syntax::Copy(*f->arena, bin));
      fixed->Op = "//";
      out.push_back(spans.Over(
          bin, "The \"/\" operator for integer division is deprecated in favor of \"//\".",
          {{.Old = &slot, .New = fixed}}));
    } else if (auto* assign = As<syntax::AssignExpr>(slot)) {
      if (assign->Op != "/=" || !ints(assign->LHS, assign->RHS))
        return;
      auto* fixed = As<syntax::AssignExpr>(syntax::Copy(*f->arena, assign));
      fixed->Op = "//=";
      out.push_back(spans.Over(
          assign, "The \"/=\" operator for integer division is deprecated in favor of \"//=\".",
          {{.Old = &slot, .New = fixed}}));
    }
  });
  return out;
}

std::vector<LinterFinding> listAppendWarning(CheckContext& ctx) {
  syntax::File* f = ctx.File;
  constexpr std::string_view kMessage =
      "Prefer using \".append()\" to adding a single element list. NOTE: This does not work if "
      "the target is a select, hence this warning can safely be ignored or suppressed.";
  std::vector<LinterFinding> out;
  // Tests the same condition as the walk below, and the two must stay in step: a case accepted
  // only by the walk would be missed in files where nothing passes here. No type is consulted; the
  // literal one-element list on the right is what counts.
  if (!AnyOf<syntax::AssignExpr>(ctx.Nodes(), [](syntax::AssignExpr* a) {
        auto* list = As<syntax::ListExpr>(a->RHS);
        return list != nullptr && a->Op == "+=" && list->List.size() == 1;
      }))
    return out;
  syntax::Expr* root = f;
  syntax::WalkPointers(root, [&](syntax::Expr*& slot, syntax::Stack) {
    auto* assign = As<syntax::AssignExpr>(slot);
    // A node that is not an assignment leaves list null too, so the single null test below also
    // protects the reads of assign.
    auto* list = assign ? As<syntax::ListExpr>(assign->RHS) : nullptr;
    if (list == nullptr || assign->Op != "+=" || list->List.size() != 1)
      return;
    // A number followed by ".append" would read back as another number: no fix for it.
    if (syntax::Is<syntax::LiteralExpr>(assign->LHS)) {
      out.push_back(FindingOver(assign, kMessage));
      return;
    }
    syntax::Arena& arena = *f->arena;
    syntax::Position end = syntax::SpanEnd(assign);
    auto* dot = arena.New<syntax::DotExpr>();
    dot->X = assign->LHS;
    // The dot and the name have no counterpart in the source and are placed at the end of the
    // target.
    dot->Dot = syntax::SpanEnd(assign->LHS);
    dot->NamePos = dot->Dot;
    dot->Name = "append";
    auto* call = arena.New<syntax::CallExpr>();
    // The call takes over the slot of the assignment, so comments attached to the assignment have
    // to be carried along or they would vanish with it.
    call->Comments = assign->Comments.Clone(arena);
    call->X = dot;
    // The brackets of the list turn into the parentheses of the call: "x += [y]" becomes
    // "x.append(y)", opening where "[" stood and closing at the end of the assignment.
    call->ListStart = list->Start;
    call->List = list->List.Clone(arena);
    call->End.Pos = end;
    out.push_back(FindingOver(assign, kMessage, {{.Old = &slot, .New = call}}));
  });
  return out;
}

std::vector<LinterFinding> stringIterationWarning(CheckContext& ctx) {
  constexpr std::string_view kMessage = "String iteration is deprecated.";
  std::vector<LinterFinding> out;
  if (!ctx.MayHaveType(Type::String))
    return out;
  // Only loops and a few calls iterate.
  const NodeIndex& nodes = ctx.Nodes();
  if (nodes.OfKind(syntax::Kind::ForStmt).empty() &&
      nodes.OfKind(syntax::Kind::ForClause).empty() &&
      !AnyOf<syntax::CallExpr>(nodes, [](syntax::CallExpr* call) {
        // These names, with zip, repeat those tested in the visitor below. A name added only there
        // would go unreported in a file that has no loop and none of the calls listed here.
        return oneOf(calleeName(call), {"zip", "all", "any", "max", "min", "reversed"});
      }))
    return out;
  auto check = [&](const syntax::Expr* e) {
    if (e != nullptr && ctx.TypeOf(e) == Type::String)
      out.push_back(FindingOver(e, kMessage));
  };
  ForEachOfKinds(nodes, {syntax::Kind::ForStmt, syntax::Kind::ForClause, syntax::Kind::CallExpr},
                 [&](syntax::Expr* node) {
                   // The slot is only read here, since these findings offer no fix; that is why
                   // the node index is enough and no pointer walk is needed.
                   if (syntax::Expr** it = iteratedSlot(node)) {
                     check(*it);
                     return;
                   }
                   auto* call = As<syntax::CallExpr>(node);
                   if (call == nullptr)
                     return;
                   std::string_view name = calleeName(call);
                   // zip is checked argument by argument, whatever their number. The other calls
                   // count only with one argument: max("abc") iterates the string, max("a", "b")
                   // compares two.
                   if (name == "zip") {
                     for (const syntax::Expr* arg : call->List)
                       check(arg);
                   } else if (call->List.size() == 1 &&
                              oneOf(name, {"all", "any", "max", "min", "reversed"})) {
                     check(call->List[0]);
                   }
                 });
  return out;
}

}  // namespace quendel::warn
