/*
 * Names, measures and copies syntax nodes, dispatching on the kind tag of each and casting to the
 * matching struct. The cases for naming and copying are generated from node_kinds.def, while Span
 * lists its cases by hand. Span derives an end that is not stored by recursing into the last child
 * or by moving a stored position over the token's text with add. Copies are shallow and live in
 * the arena the caller passes. NewTree makes the arena and the empty File a new tree starts from.
 */
#include "build/syntax.h"

#include <span>

#include "base/check.h"

namespace quendel::build {

// The list of kinds is included with NODE_KIND defined as a case, so a kind added to
// node_kinds.def gets its name here without an edit.
std::string_view KindName(Kind k) {
  switch (k) {
#define NODE_KIND(Name) \
  case Kind::Name:      \
    return #Name;
#include "build/node_kinds.def"
  }
  Fatal("unknown node kind " + std::to_string(static_cast<int>(k)));
}

// Gives names such as "*build.Ident", the form the GetIdent errors use.
std::string TypeName(Kind k) { return "*build." + std::string(KindName(k)); }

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
  // A value that is none of the single types, such as several of them combined, ends here.
  return "unknown";
}

Position add(Position pos, std::string_view s) {
  pos.Byte += static_cast<int32_t>(s.size());
  int32_t runes = 0;
  bool newline = false;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      pos.Line++;
      newline = true;
      runes = 0;
      i++;
      continue;
    }
    // One character per UTF-8 sequence; an invalid byte counts as one character.
    size_t n = 1;
    // The lead bytes 0xC0, 0xC1 and those above 0xF4 are left out, as they begin no valid UTF-8
    // sequence.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
    }
    if (n > 1) {
      // A sequence counts as one character only if its continuation bytes (10xxxxxx) all lie
      // within s. A lone 0xC3 at the end of s falls back to n = 1, so the loop neither reads past
      // the end nor skips a byte.
      bool valid = i + n <= s.size();
      for (size_t j = 1; valid && j < n; j++) {
        valid = (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80;
      }
      if (!valid) n = 1;
    }
    runes++;
    i += n;
  }
  if (newline) {
    pos.LineRune = 1 + runes;
  } else {
    pos.LineRune += runes;
  }
  return pos;
}

// An empty Pkg must not leave a slash of its own: Label "BUILD" gives "//BUILD", and with Pkg
// "a/b" it gives "//a/b/BUILD".
std::string File::CanonicalPath() const {
  if (Pkg.empty()) return "//" + std::string(Label);
  return "//" + std::string(Pkg) + "/" + std::string(Label);
}

// The field Ident hides the type of that name inside this method, hence build::Ident. The error
// names the kind found instead, or "<nil>" for a null field.
Result<Ident*> TypedIdent::GetIdent() const {
  if (auto* id = As<build::Ident>(Ident)) return id;
  return Error{"expected *build.Ident for variable of typed identifier, got " +
               (Ident ? TypeName(Ident->kind) : std::string("<nil>"))};
}

Result<Ident*> TypeAliasStmt::GetIdent() const {
  if (auto* id = As<build::Ident>(Name)) return id;
  return Error{"expected *build.Ident for variable of a type alias, got " +
               (Name ? TypeName(Name->kind) : std::string("<nil>"))};
}

// Finds the plain name being assigned, looking through a type annotation: x = 1 and x: int = 1
// both give x. Other targets, such as a tuple, give null, which callers must test for.
Ident* AssignExpr::LHSIdent() const {
  if (auto* id = As<Ident>(LHS)) return id;
  if (auto* t = As<TypedIdent>(LHS)) return As<Ident>(t->Ident);
  return nullptr;
}

// Goes backwards past null entries to the last real statement. A list without one gives the zero
// position.
Position StmtsEnd(std::span<Expr* const> stmts) {
  for (size_t i = stmts.size(); i > 0; i--) {
    if (stmts[i - 1] != nullptr) return Span(stmts[i - 1]).End;
  }
  return {};
}

namespace {

Position endOf(const Expr* e) { return Span(e).End; }
Position startOf(const Expr* e) { return Span(e).Start; }

}  // namespace

// Returns where e starts and the position just past its last character. e must not be null, nor
// may the first and last children that a case recurses into, except where the case tests for it.
PosRange Span(const Expr* e) {
  switch (e->kind) {
    case Kind::File: {
      auto* f = static_cast<const File*>(e);
      // An empty file has equal start and end. One with statements starts at the zero position,
      // not at its first statement.
      if (f->Stmt.empty()) return {{1, 1, 0}, {1, 1, 0}};
      return {{}, StmtsEnd(f->Stmt)};
    }
    case Kind::CommentBlock: {
      auto* x = static_cast<const CommentBlock*>(e);
      // A comment block has no extent here: it ends where it starts, however many comments it
      // carries.
      return {x->Start, x->Start};
    }
    case Kind::End: {
      auto* x = static_cast<const End*>(e);
      return {x->Pos, add(x->Pos, ")")};
    }
    case Kind::Ident: {
      auto* x = static_cast<const Ident*>(e);
      return {x->NamePos, add(x->NamePos, x->Name)};
    }
    case Kind::TypedIdent: {
      auto* x = static_cast<const TypedIdent*>(e);
      return {startOf(x->Ident), endOf(x->Type)};
    }
    case Kind::TypeAppExpr: {
      auto* x = static_cast<const TypeAppExpr*>(e);
      return {startOf(x->Type), add(x->End.Pos, "]")};
    }
    case Kind::EllipsisExpr: {
      auto* x = static_cast<const EllipsisExpr*>(e);
      return {x->Pos, add(x->Pos, "...")};
    }
    case Kind::BranchStmt: {
      auto* x = static_cast<const BranchStmt*>(e);
      return {x->TokenPos, add(x->TokenPos, x->Token)};
    }
    case Kind::LiteralExpr: {
      auto* x = static_cast<const LiteralExpr*>(e);
      return {x->Start, add(x->Start, x->Token)};
    }
    case Kind::StringExpr: {
      auto* x = static_cast<const StringExpr*>(e);
      return {x->Start, x->End};
    }
    case Kind::CallExpr: {
      auto* x = static_cast<const CallExpr*>(e);
      return {startOf(x->X), add(x->End.Pos, ")")};
    }
    case Kind::DotExpr: {
      auto* x = static_cast<const DotExpr*>(e);
      return {startOf(x->X), add(x->NamePos, x->Name)};
    }
    case Kind::Comprehension: {
      auto* x = static_cast<const Comprehension*>(e);
      return {x->Lbrack, add(x->End.Pos, "]")};
    }
    case Kind::ForClause: {
      auto* x = static_cast<const ForClause*>(e);
      return {x->For, endOf(x->X)};
    }
    case Kind::IfClause: {
      auto* x = static_cast<const IfClause*>(e);
      return {x->If, endOf(x->Cond)};
    }
    case Kind::KeyValueExpr: {
      auto* x = static_cast<const KeyValueExpr*>(e);
      return {startOf(x->Key), endOf(x->Value)};
    }
    case Kind::DictExpr: {
      auto* x = static_cast<const DictExpr*>(e);
      return {x->Start, add(x->End.Pos, "}")};
    }
    case Kind::SetExpr: {
      auto* x = static_cast<const SetExpr*>(e);
      return {x->Start, add(x->End.Pos, "}")};
    }
    case Kind::ListExpr: {
      auto* x = static_cast<const ListExpr*>(e);
      return {x->Start, add(x->End.Pos, "]")};
    }
    case Kind::TupleExpr: {
      auto* x = static_cast<const TupleExpr*>(e);
      // Without brackets the range comes from the elements alone, so List must not be empty.
      if (x->NoBrackets) return {startOf(x->List.front()), endOf(x->List.back())};
      return {x->Start, add(x->End.Pos, ")")};
    }
    case Kind::UnaryExpr: {
      auto* x = static_cast<const UnaryExpr*>(e);
      // An operator without an operand gets an empty range at its own start.
      if (x->X == nullptr) return {x->OpStart, x->OpStart};
      return {x->OpStart, endOf(x->X)};
    }
    case Kind::BinaryExpr: {
      auto* x = static_cast<const BinaryExpr*>(e);
      return {startOf(x->X), endOf(x->Y)};
    }
    case Kind::AssignExpr: {
      auto* x = static_cast<const AssignExpr*>(e);
      return {startOf(x->LHS), endOf(x->RHS)};
    }
    case Kind::ParenExpr: {
      auto* x = static_cast<const ParenExpr*>(e);
      return {x->Start, add(x->End.Pos, ")")};
    }
    case Kind::SliceExpr: {
      auto* x = static_cast<const SliceExpr*>(e);
      // End is a plain position in slice and index expressions, whereas in calls and lists the
      // position is End.Pos.
      return {startOf(x->X), add(x->End, "]")};
    }
    case Kind::IndexExpr: {
      auto* x = static_cast<const IndexExpr*>(e);
      return {startOf(x->X), add(x->End, "]")};
    }
    case Kind::Function: {
      auto* x = static_cast<const Function*>(e);
      // The body needs at least one statement, and its last one must not be null, since null
      // entries are not skipped here as in StmtsEnd. The same holds for lambda and def below.
      return {x->StartPos, endOf(x->Body.back())};
    }
    case Kind::LambdaExpr: {
      auto* x = static_cast<const LambdaExpr*>(e);
      return {x->Function.StartPos, endOf(x->Function.Body.back())};
    }
    case Kind::DefStmt: {
      auto* x = static_cast<const DefStmt*>(e);
      return {x->Function.StartPos, endOf(x->Function.Body.back())};
    }
    case Kind::ConditionalExpr: {
      auto* x = static_cast<const ConditionalExpr*>(e);
      return {startOf(x->Then), endOf(x->Else)};
    }
    case Kind::LoadStmt: {
      auto* x = static_cast<const LoadStmt*>(e);
      return {x->Load, add(x->Rparen.Pos, ")")};
    }
    case Kind::TypeAliasStmt: {
      auto* x = static_cast<const TypeAliasStmt*>(e);
      return {x->TypePos, endOf(x->Type)};
    }
    case Kind::ReturnStmt: {
      auto* x = static_cast<const ReturnStmt*>(e);
      if (x->Result == nullptr) return {x->Return, add(x->Return, "return")};
      return {x->Return, endOf(x->Result)};
    }
    case Kind::ForStmt: {
      auto* x = static_cast<const ForStmt*>(e);
      return {x->For, StmtsEnd(x->Body)};
    }
    case Kind::IfStmt: {
      auto* x = static_cast<const IfStmt*>(e);
      // The else part follows the true branch in the source, so it decides the end when there is
      // one.
      if (!x->False.empty()) return {x->If, StmtsEnd(x->False)};
      return {x->If, StmtsEnd(x->True)};
    }
  }
  Fatal("Span: unexpected type " + TypeName(e->kind));
}

// The header runs from the start of the function to the end of its colon. Without a ColonPos the
// end is the zero position, which callers must tell from a real one.
PosRange HeaderSpan(const DefStmt* d) {
  if (d->ColonPos == nullptr) return {d->Function.StartPos, {}};
  return {d->Function.StartPos, endOf(d->ColonPos)};
}

namespace {

// Copies the struct member by member, so child pointers still lead to the children of the
// original. The cast is unchecked: T must be the type that e's kind stands for.
template <typename T>
Expr* copyNode(Arena& a, const Expr* e) {
  T* c = a.New<T>(*static_cast<const T*>(e));
  return c;
}

void shareComments(Comments& c) {
  c.Before = c.Before.Shared();
  c.Suffix = c.Suffix.Shared();
  c.After = c.After.Shared();
}

}  // namespace

// Makes a shallow copy: the node is new but its children are the same nodes, so a change made to a
// child through the copy shows in the original too. The first switch copies the struct, the second
// treats its lists. A new kind that holds a list needs a case in the second switch, or its list is
// copied without Shared().
Expr* Copy(Arena& a, const Expr* e) {
  Expr* c = nullptr;
  switch (e->kind) {
#define NODE_KIND(Name)              \
  case Kind::Name:                   \
    c = copyNode<Name>(a, e);        \
    break;
#include "build/node_kinds.def"
  }
  if (c == nullptr) Fatal("Copy: unexpected type " + TypeName(e->kind));
  shareComments(c->Comments);
  // Lists are shared element for element; the copy grows into storage of its own.
  switch (c->kind) {
    case Kind::File: {
      auto* x = static_cast<File*>(c);
      x->Stmt = x->Stmt.Shared();
      break;
    }
    case Kind::TypeAppExpr:
      static_cast<TypeAppExpr*>(c)->Args = static_cast<TypeAppExpr*>(c)->Args.Shared();
      break;
    case Kind::CallExpr:
      static_cast<CallExpr*>(c)->List = static_cast<CallExpr*>(c)->List.Shared();
      break;
    case Kind::Comprehension:
      static_cast<Comprehension*>(c)->Clauses = static_cast<Comprehension*>(c)->Clauses.Shared();
      break;
    case Kind::DictExpr:
      static_cast<DictExpr*>(c)->List = static_cast<DictExpr*>(c)->List.Shared();
      break;
    case Kind::ListExpr:
      static_cast<ListExpr*>(c)->List = static_cast<ListExpr*>(c)->List.Shared();
      break;
    case Kind::SetExpr:
      static_cast<SetExpr*>(c)->List = static_cast<SetExpr*>(c)->List.Shared();
      break;
    case Kind::TupleExpr:
      static_cast<TupleExpr*>(c)->List = static_cast<TupleExpr*>(c)->List.Shared();
      break;
    case Kind::Function: {
      auto* x = static_cast<Function*>(c);
      x->Params = x->Params.Shared();
      x->Body = x->Body.Shared();
      break;
    }
    case Kind::LambdaExpr: {
      // Lambda and def nodes hold their Function by value, so its lists are members of the copied
      // node and are treated here rather than by the Function case.
      auto* x = static_cast<LambdaExpr*>(c);
      x->Function.Params = x->Function.Params.Shared();
      x->Function.Body = x->Function.Body.Shared();
      break;
    }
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
      break;
    }
    case Kind::ForStmt:
      static_cast<ForStmt*>(c)->Body = static_cast<ForStmt*>(c)->Body.Shared();
      break;
    case Kind::IfStmt: {
      auto* x = static_cast<IfStmt*>(c);
      x->True = x->True.Shared();
      x->False = x->False.Shared();
      break;
    }
    default:
      break;
  }
  return c;
}

// The File lives in the arena that the returned tree takes over, and its own arena pointer does
// not own it. The pointer has to be stored before std::move, which leaves the local arena null.
Tree NewTree(FileType type) {
  auto arena = std::make_shared<Arena>();
  File* f = arena->New<File>();
  f->Type = type;
  f->arena = arena.get();
  return Tree(std::move(arena), f);
}

}  // namespace quendel::build
