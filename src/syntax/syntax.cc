/*
 * Computes source positions of syntax nodes and provides the basic operations on them: naming
 * their kinds, copying, small tests and creation. Nodes store the start of their tokens, and ends
 * are mostly computed on demand by advancing such a start over the token's text, so a span follows
 * the fields as they are now. Start and end are found separately, each by a loop that moves to the
 * leftmost or rightmost child until a node can answer from its own fields. Nodes live in an Arena
 * that a Tree owns; a copied node keeps pointing to the same children, while its comment lists are
 * its own.
 */
#include "syntax/syntax.h"

#include <cstring>
#include <span>

#include "base/ascii.h"
#include "base/check.h"
#include "base/utf8.h"

namespace quendel::syntax {

// The macro turns each entry of node_kinds.def into a case that returns its spelling. The call to
// Fatal is thus reached only by a value that is not in that list, such as a bad cast to Kind.
std::string_view KindName(Kind k) {
  switch (k) {
#define NODE_KIND(Name) \
  case Kind::Name:      \
    return #Name;
#include "syntax/node_kinds.def"
  }
  Fatal("unknown node kind " + std::to_string(static_cast<int>(k)));
}

// Kind::Ident gives "*build.Ident", the same form as the type names written out in the GetIdent
// errors.
std::string TypeName(Kind k) {
  return "*build." + std::string(KindName(k));
}

// Unlike KindName, a value outside the enum is tolerated here and gives "unknown".
std::string_view FileTypeString(FileType t) {
  switch (t) {
    case FileTypeDefault:
      return "default";
    case FileTypeBuild:
      return "BUILD";
    case FileTypeWorkspace:
      return "WORKSPACE";
    case FileTypeTvl:
      return ".tvl";
    case FileTypeModule:
      return "MODULE.tovel";
    case FileTypeRepo:
      return "REPO.tovel";
    case FileTypeVendor:
      return "VENDOR.tovel";
  }
  return "unknown";
}

Position add(Position pos, std::string_view s) {
  pos.Byte += static_cast<int32_t>(s.size());
  int32_t runes = 0;
  bool newline = false;
  for (size_t i = 0; i < s.size();) {
    // Eight plain ASCII characters at a time, when none of them is a line break.
    if (i + 8 <= s.size()) {
      uint64_t w;
      // memcpy reads the eight bytes without requiring s to be aligned. Byte order does not
      // matter, because the tests below only ask whether some byte matches, not which one.
      std::memcpy(&w, s.data() + i, 8);
      const uint64_t nl = w ^ 0x0A0A0A0A0A0A0A0AULL;  // a zero byte where w has '\n'
      // The first test rejects a block with a non-ASCII byte. The second is nonzero exactly when
      // some byte of nl is zero, that is, when the block holds a line break. A rejected block is
      // not skipped: the code below takes one character, and the block test is tried again from
      // the next one.
      if ((w & 0x8080808080808080ULL) == 0 &&
          ((nl - 0x0101010101010101ULL) & ~nl & 0x8080808080808080ULL) == 0) {
        runes += 8;
        i += 8;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      pos.Line++;
      newline = true;
      // Characters before the break no longer count towards the column, so only those after the
      // last break remain at the end.
      runes = 0;
      i++;
      continue;
    }
    // One character per UTF-8 sequence; an invalid byte counts as one character.
    runes++;
    if (c < 0x80) {
      i++;
      continue;
    }
    i += Utf8Len(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
  }
  // After a line break the old column is irrelevant and counting restarts at column 1. Without
  // one, the characters extend the column that pos already had.
  if (newline) {
    pos.LineRune = 1 + runes;
  } else {
    pos.LineRune += runes;
  }
  return pos;
}

std::string File::CanonicalPath() const {
  // Without this case an empty package would give three slashes: label "c" would become "///c"
  // instead of "//c".
  if (Pkg.empty())
    return "//" + std::string(Label);
  return "//" + std::string(Pkg) + "/" + std::string(Label);
}

// Inside this struct the plain name Ident means the field, so the node type has to be written
// syntax::Ident. A missing node is reported as "<nil>", since its kind cannot be read.
Result<Ident*> TypedIdent::GetIdent() const {
  if (auto* id = As<syntax::Ident>(Ident))
    return id;
  return Error{"expected *build.Ident for variable of typed identifier, got " +
               (Ident ? TypeName(Ident->kind) : std::string("<nil>"))};
}

Result<Ident*> TypeAliasStmt::GetIdent() const {
  if (auto* id = As<syntax::Ident>(Name))
    return id;
  return Error{"expected *build.Ident for variable of a type alias, got " +
               (Name ? TypeName(Name->kind) : std::string("<nil>"))};
}

// Finds the variable in both "x = 1" and "x: T = 1", looking through one typed layer. Other
// targets, such as "a.b" or a tuple, give null rather than an error.
Ident* AssignExpr::LHSIdent() const {
  if (auto* id = As<Ident>(LHS))
    return id;
  if (auto* t = As<TypedIdent>(LHS))
    return As<Ident>(t->Ident);
  return nullptr;
}

// The node must not be null, and neither may a child the loop moves to, since its kind is read at
// once. In the cases, "continue" restarts the outer loop with the child. For a.b(c) the path is
// CallExpr, DotExpr, Ident, and the result is the NamePos of a.
Position SpanStart(const Expr* e) {
  // Descends along the leftmost child without recursion: left-deep chains (a + b + c ...,
  // a.b.c, f()()) can be long.
  while (true) {
    switch (e->kind) {
      case Kind::TypedIdent:
        e = static_cast<const TypedIdent*>(e)->Ident;
        continue;
      case Kind::TypeAppExpr:
        e = static_cast<const TypeAppExpr*>(e)->Type;
        continue;
      case Kind::CallExpr:
        e = static_cast<const CallExpr*>(e)->X;
        continue;
      case Kind::DotExpr:
        e = static_cast<const DotExpr*>(e)->X;
        continue;
      case Kind::KeyValueExpr:
        e = static_cast<const KeyValueExpr*>(e)->Key;
        continue;
      case Kind::BinaryExpr:
        e = static_cast<const BinaryExpr*>(e)->X;
        continue;
      case Kind::AssignExpr:
        e = static_cast<const AssignExpr*>(e)->LHS;
        continue;
      case Kind::SliceExpr:
        e = static_cast<const SliceExpr*>(e)->X;
        continue;
      case Kind::IndexExpr:
        e = static_cast<const IndexExpr*>(e)->X;
        continue;
      case Kind::ConditionalExpr:
        e = static_cast<const ConditionalExpr*>(e)->Then;
        continue;
      case Kind::TupleExpr: {
        auto* x = static_cast<const TupleExpr*>(e);
        // Without brackets there is no token of the tuple's own to start at, so the first element
        // decides. Such a tuple must have at least one element.
        if (!x->NoBrackets)
          return x->Start;
        e = x->List.front();
        continue;
      }
      case Kind::File: {
        auto* f = static_cast<const File*>(e);
        if (f->Stmt.empty())
          return {1, 1, 0};
        return {};
      }
      case Kind::CommentBlock:
        return static_cast<const CommentBlock*>(e)->Start;
      case Kind::End:
        return static_cast<const End*>(e)->Pos;
      case Kind::Ident:
        return static_cast<const Ident*>(e)->NamePos;
      case Kind::EllipsisExpr:
        return static_cast<const EllipsisExpr*>(e)->Pos;
      case Kind::BranchStmt:
        return static_cast<const BranchStmt*>(e)->TokenPos;
      case Kind::LiteralExpr:
        return static_cast<const LiteralExpr*>(e)->Start;
      case Kind::StringExpr:
        return static_cast<const StringExpr*>(e)->Start;
      case Kind::Comprehension:
        return static_cast<const Comprehension*>(e)->Lbrack;
      case Kind::ForClause:
        return static_cast<const ForClause*>(e)->For;
      case Kind::IfClause:
        return static_cast<const IfClause*>(e)->If;
      case Kind::DictExpr:
        return static_cast<const DictExpr*>(e)->Start;
      case Kind::SetExpr:
        return static_cast<const SetExpr*>(e)->Start;
      case Kind::ListExpr:
        return static_cast<const ListExpr*>(e)->Start;
      case Kind::ParenExpr:
        return static_cast<const ParenExpr*>(e)->Start;
      case Kind::UnaryExpr:
        return static_cast<const UnaryExpr*>(e)->OpStart;
      case Kind::Function:
        return static_cast<const Function*>(e)->StartPos;
      case Kind::LambdaExpr:
        return static_cast<const LambdaExpr*>(e)->Function.StartPos;
      case Kind::DefStmt:
        return static_cast<const DefStmt*>(e)->Function.StartPos;
      case Kind::LoadStmt:
        return static_cast<const LoadStmt*>(e)->Load;
      case Kind::TypeAliasStmt:
        return static_cast<const TypeAliasStmt*>(e)->TypePos;
      case Kind::ReturnStmt:
        return static_cast<const ReturnStmt*>(e)->Return;
      case Kind::ForStmt:
        return static_cast<const ForStmt*>(e)->For;
      case Kind::IfStmt:
        return static_cast<const IfStmt*>(e)->If;
    }
    // Each case above returns or continues, so this is reached only when no case matches the kind.
    Fatal("Span: unexpected type " + TypeName(e->kind));
  }
}

namespace {

// The last non-null statement of a list, or null.
const Expr* lastStmt(std::span<Expr* const> stmts) {
  // Entries can be null, so the last slot alone is not enough: {a, null} gives a. Counting i from
  // the size down to 1 and reading i - 1 keeps the unsigned index from wrapping below zero.
  for (size_t i = stmts.size(); i > 0; i--) {
    if (stmts[i - 1] != nullptr)
      return stmts[i - 1];
  }
  return nullptr;
}

}  // namespace

// The end is the position just past the last character: an Ident "foo" at column 5 ends at column
// 8. Closing tokens are stored by their start, which is why their text is added. As in SpanStart,
// the node and the children visited must not be null.
Position SpanEnd(const Expr* e) {
  // Descends along the rightmost child without recursion.
  while (true) {
    switch (e->kind) {
      case Kind::File: {
        auto* f = static_cast<const File*>(e);
        if (f->Stmt.empty())
          return {1, 1, 0};
        e = lastStmt(f->Stmt);
        if (e == nullptr)
          return {};
        continue;
      }
      case Kind::CommentBlock:
        return static_cast<const CommentBlock*>(e)->Start;
      case Kind::End:
        return add(static_cast<const End*>(e)->Pos, ")");
      case Kind::Ident: {
        auto* x = static_cast<const Ident*>(e);
        return add(x->NamePos, x->Name);
      }
      case Kind::TypedIdent:
        e = static_cast<const TypedIdent*>(e)->Type;
        continue;
      case Kind::TypeAppExpr:
        return add(static_cast<const TypeAppExpr*>(e)->End.Pos, "]");
      case Kind::EllipsisExpr:
        return add(static_cast<const EllipsisExpr*>(e)->Pos, "...");
      case Kind::BranchStmt: {
        auto* x = static_cast<const BranchStmt*>(e);
        return add(x->TokenPos, x->Token);
      }
      case Kind::LiteralExpr: {
        auto* x = static_cast<const LiteralExpr*>(e);
        return add(x->Start, x->Token);
      }
      case Kind::StringExpr:
        return static_cast<const StringExpr*>(e)->End;
      case Kind::CallExpr:
        return add(static_cast<const CallExpr*>(e)->End.Pos, ")");
      case Kind::DotExpr: {
        auto* x = static_cast<const DotExpr*>(e);
        return add(x->NamePos, x->Name);
      }
      case Kind::Comprehension:
        return add(static_cast<const Comprehension*>(e)->End.Pos, "]");
      case Kind::ForClause:
        e = static_cast<const ForClause*>(e)->X;
        continue;
      case Kind::IfClause:
        e = static_cast<const IfClause*>(e)->Cond;
        continue;
      case Kind::KeyValueExpr:
        e = static_cast<const KeyValueExpr*>(e)->Value;
        continue;
      case Kind::DictExpr:
        return add(static_cast<const DictExpr*>(e)->End.Pos, "}");
      case Kind::SetExpr:
        return add(static_cast<const SetExpr*>(e)->End.Pos, "}");
      case Kind::ListExpr:
        return add(static_cast<const ListExpr*>(e)->End.Pos, "]");
      case Kind::TupleExpr: {
        auto* x = static_cast<const TupleExpr*>(e);
        // Mirrors SpanStart: without brackets the last element gives the end, so the list must not
        // be empty.
        if (!x->NoBrackets)
          return add(x->End.Pos, ")");
        e = x->List.back();
        continue;
      }
      case Kind::ParenExpr:
        return add(static_cast<const ParenExpr*>(e)->End.Pos, ")");
      case Kind::UnaryExpr: {
        auto* x = static_cast<const UnaryExpr*>(e);
        // With no operand to move to, as for a bare "*" parameter, the end equals the start.
        if (x->X == nullptr)
          return x->OpStart;
        e = x->X;
        continue;
      }
      case Kind::BinaryExpr:
        e = static_cast<const BinaryExpr*>(e)->Y;
        continue;
      case Kind::AssignExpr:
        e = static_cast<const AssignExpr*>(e)->RHS;
        continue;
      case Kind::SliceExpr:
        return add(static_cast<const SliceExpr*>(e)->End, "]");
      case Kind::IndexExpr:
        return add(static_cast<const IndexExpr*>(e)->End, "]");
      // A body can be empty (a block that the reader got no statement for, or built by code).
      case Kind::Function:
        // When no statement is found, the result is the zero Position and not the end of the
        // header. Callers have to expect that for each kind of node that ends with a body.
        e = lastStmt(static_cast<const Function*>(e)->Body);
        if (e == nullptr)
          return {};
        continue;
      case Kind::LambdaExpr:
        e = lastStmt(static_cast<const LambdaExpr*>(e)->Function.Body);
        if (e == nullptr)
          return {};
        continue;
      case Kind::DefStmt:
        e = lastStmt(static_cast<const DefStmt*>(e)->Function.Body);
        if (e == nullptr)
          return {};
        continue;
      case Kind::ConditionalExpr:
        e = static_cast<const ConditionalExpr*>(e)->Else;
        continue;
      case Kind::LoadStmt:
        return add(static_cast<const LoadStmt*>(e)->Rparen.Pos, ")");
      case Kind::TypeAliasStmt:
        e = static_cast<const TypeAliasStmt*>(e)->Type;
        continue;
      case Kind::ReturnStmt: {
        auto* x = static_cast<const ReturnStmt*>(e);
        if (x->Result == nullptr)
          return add(x->Return, "return");
        e = x->Result;
        continue;
      }
      case Kind::ForStmt:
        e = lastStmt(static_cast<const ForStmt*>(e)->Body);
        if (e == nullptr)
          return {};
        continue;
      case Kind::IfStmt: {
        auto* x = static_cast<const IfStmt*>(e);
        // The else branch comes later in the source, so it decides whenever it has entries. If its
        // last statement is itself an IfStmt, the loop goes on into that one. A False list holding
        // only null entries gives the zero Position; True is not tried then.
        e = lastStmt(x->False.empty() ? x->True : x->False);
        if (e == nullptr)
          return {};
        continue;
      }
    }
    Fatal("Span: unexpected type " + TypeName(e->kind));
  }
}

PosRange Span(const Expr* e) {
  return {SpanStart(e), SpanEnd(e)};
}

Position StmtsEnd(std::span<Expr* const> stmts) {
  const Expr* last = lastStmt(stmts);
  return last == nullptr ? Position{} : SpanEnd(last);
}

PosRange HeaderSpan(const DefStmt* d) {
  // Without a colon node the start is still filled in and the end stays the zero Position, so the
  // two halves must be checked separately.
  if (d->ColonPos == nullptr)
    return {d->Function.StartPos, {}};
  return {d->Function.StartPos, SpanEnd(d->ColonPos)};
}

namespace {

// End nodes are held by value, so copying the parent copies them too, but their comment lists
// still have to be separated from the original's.
void cloneEnd(Arena& a, End& e) {
  e.Comments = e.Comments.Clone(a);
}

// The static_cast is unchecked: T must be the type that belongs to e->kind, which the switch in
// Copy ensures.
template <typename T>
Expr* copyNode(Arena& a, const Expr* e) {
  T* c = a.New<T>(*static_cast<const T*>(e));
  return c;
}

}  // namespace

// The copy is shallow. Child pointers are taken over as they are, so a change inside a child shows
// in both nodes, and the arena holding the children must live as long as the copy. To get
// independent children, a caller has to copy them one by one and put them in place.
Expr* Copy(Arena& a, const Expr* e) {
  Expr* c = nullptr;
  switch (e->kind) {
#define NODE_KIND(Name)       \
  case Kind::Name:            \
    c = copyNode<Name>(a, e); \
    break;
#include "syntax/node_kinds.def"
  }
  if (c == nullptr)
    Fatal("Copy: unexpected type " + TypeName(e->kind));
  // The copy's comments, and those of the End nodes it holds, are lists of its own.
  c->Comments = c->Comments.Clone(a);
  // Lists are shared element for element; the copy grows into storage of its own.
  switch (c->kind) {
    case Kind::File: {
      auto* x = static_cast<File*>(c);
      x->Stmt = x->Stmt.Shared();
      break;
    }
    case Kind::TypeAppExpr:
      static_cast<TypeAppExpr*>(c)->Args = static_cast<TypeAppExpr*>(c)->Args.Shared();
      cloneEnd(a, static_cast<TypeAppExpr*>(c)->End);
      break;
    case Kind::CallExpr:
      static_cast<CallExpr*>(c)->List = static_cast<CallExpr*>(c)->List.Shared();
      cloneEnd(a, static_cast<CallExpr*>(c)->End);
      break;
    case Kind::Comprehension:
      static_cast<Comprehension*>(c)->Clauses = static_cast<Comprehension*>(c)->Clauses.Shared();
      cloneEnd(a, static_cast<Comprehension*>(c)->End);
      break;
    case Kind::DictExpr:
      static_cast<DictExpr*>(c)->List = static_cast<DictExpr*>(c)->List.Shared();
      cloneEnd(a, static_cast<DictExpr*>(c)->End);
      break;
    case Kind::ListExpr:
      static_cast<ListExpr*>(c)->List = static_cast<ListExpr*>(c)->List.Shared();
      cloneEnd(a, static_cast<ListExpr*>(c)->End);
      break;
    case Kind::SetExpr:
      static_cast<SetExpr*>(c)->List = static_cast<SetExpr*>(c)->List.Shared();
      cloneEnd(a, static_cast<SetExpr*>(c)->End);
      break;
    case Kind::TupleExpr:
      static_cast<TupleExpr*>(c)->List = static_cast<TupleExpr*>(c)->List.Shared();
      cloneEnd(a, static_cast<TupleExpr*>(c)->End);
      break;
    case Kind::Function: {
      auto* x = static_cast<Function*>(c);
      x->Params = x->Params.Shared();
      x->Body = x->Body.Shared();
      break;
    }
    case Kind::LambdaExpr: {
      auto* x = static_cast<LambdaExpr*>(c);
      x->Function.Params = x->Function.Params.Shared();
      x->Function.Body = x->Function.Body.Shared();
      break;
    }
    // Function is held by value here, so its lists are handled in place. ColonPos is a pointer and
    // keeps referring to the original's node.
    case Kind::DefStmt: {
      auto* x = static_cast<DefStmt*>(c);
      x->Function.Params = x->Function.Params.Shared();
      x->Function.Body = x->Function.Body.Shared();
      break;
    }
    case Kind::LoadStmt: {
      auto* x = static_cast<LoadStmt*>(c);
      x->From = x->From.Shared();
      x->To = x->To.Shared();
      cloneEnd(a, x->Rparen);
      break;
    }
    case Kind::ForStmt:
      static_cast<ForStmt*>(c)->Body = static_cast<ForStmt*>(c)->Body.Shared();
      break;
    case Kind::IfStmt: {
      auto* x = static_cast<IfStmt*>(c);
      x->True = x->True.Shared();
      x->False = x->False.Shared();
      cloneEnd(a, x->ElsePos);
      break;
    }
    case Kind::ParenExpr:
      cloneEnd(a, static_cast<ParenExpr*>(c)->End);
      break;
    // A kind that gains a list or an End node by value needs its own case above; otherwise it
    // would skip the Shared or Clone step that separates the copy from the original.
    default:
      break;
  }
  return c;
}

// The name is stored as passed, without the arena.Str call that Rule::SetAttr makes for its key. A
// caller whose text may go away before the node should pass it through arena.Str first.
Ident* NewIdent(Arena& a, Position pos, std::string_view name) {
  auto* id = a.New<Ident>();
  id->NamePos = pos;
  id->Name = name;
  return id;
}

// Only a plain identifier as callee matches: "glob" accepts glob(...) but not native.glob(...),
// whose callee is a DotExpr.
bool IsCallOf(const Expr* e, std::string_view name) {
  const auto* call = As<CallExpr>(e);
  if (call == nullptr)
    return false;
  const auto* id = As<Ident>(call->X);
  return id != nullptr && id->Name == name;
}

// Looks only at comments attached to this node, not at those of its children or of an End node it
// holds. One hit in any of the three lists is enough.
bool ContainsComments(const Expr* node, std::string_view text) {
  if (node == nullptr)
    return false;
  // Lowered once before the loops, because ContainsLowered expects the searched text in lower
  // case.
  const std::string want = AsciiLower(text);
  const Comments& c = node->Comments;
  for (const auto* list : {&c.Before(), &c.Suffix(), &c.After()}) {
    for (const Comment& com : *list) {
      if (ContainsLowered(com.Token, want))
        return true;
    }
  }
  return false;
}

// The arena comes first because the File itself is allocated in it. The returned Tree takes over
// ownership, so the File stays valid only as long as some owner of the arena remains.
Tree NewTree(FileType type) {
  auto arena = std::make_shared<Arena>();
  File* f = arena->New<File>();
  f->Type = type;
  // This is a plain pointer without ownership. A shared one, stored in a node inside the arena,
  // would make the arena keep itself alive.
  f->arena = arena.get();
  return Tree(std::move(arena), f);
}

}  // namespace quendel::syntax
