// The syntax tree of a Quendel file.
//
// Every node kind is a struct deriving from Expr, which holds the kind tag and the node's
// Comments. Behaviour that varies by kind is a switch on the tag; As<T>(e) is the checked cast.
// Nodes, their lists (Slice) and their strings (string_view) live in the Arena of the tree that
// holds them and are never freed one by one. A parse returns a Tree: the File root together with
// shared ownership of its arena. Nodes made by code (rewrites, edits) are allocated in the arena
// of the File they are added to; nodes never move between trees, they are copied.
//
// Positions are plain values: line and column from 1, byte offset from 0; the all-zero position
// means unknown. Spans are computed from the nodes (Span), never stored twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "syntax/arena.h"

namespace quendel::syntax {

enum class Kind : uint8_t {
#define NODE_KIND(Name) Name,
#include "syntax/node_kinds.def"
};

// The number of node kinds.
inline constexpr size_t kKindCount = 0
#define NODE_KIND(Name) +1
#include "syntax/node_kinds.def"
    ;

// Returns the kind's name ("CallExpr").
std::string_view KindName(Kind k);
// Returns the kind's name as a type in messages ("*build.CallExpr").
std::string TypeName(Kind k);

// A point in the source text.
struct Position {
  int32_t Line = 0;
  int32_t LineRune = 0;
  int32_t Byte = 0;
  friend bool operator==(const Position&, const Position&) = default;
  bool IsZero() const { return Line == 0 && LineRune == 0 && Byte == 0; }
};

// Returns pos advanced over the text s: Byte by its length, Line by its newlines, LineRune by the
// characters after the last newline (UTF-8; an invalid byte counts as one character).
Position add(Position pos, std::string_view s);

// One comment as written: the "#" position and the text from "#" to the end of the line. An
// empty Token is a blank-line marker.
struct Comment {
  Position Start;
  std::string_view Token;
  friend bool operator==(const Comment& a, const Comment& b) {
    return a.Start == b.Start && a.Token == b.Token;
  }
};

// The three comment lists of a node.
struct CommentLists {
  Slice<syntax::Comment> Before;  // whole-line comments above the node
  Slice<syntax::Comment> Suffix;  // comments after the node on its line
  Slice<syntax::Comment> After;   // whole-line comments below the node
};

inline constexpr CommentLists kNoComments{};

// The comments every node carries. Most nodes have none, so the lists live in the arena and a
// node holds one pointer, null until its first comment: reading gives empty lists then, and
// changing a list needs the tree's arena. Copying a Comments shares the lists; Clone does not.
class Comments {
 public:
  const Slice<syntax::Comment>& Before() const { return lists().Before; }
  const Slice<syntax::Comment>& Suffix() const { return lists().Suffix; }
  const Slice<syntax::Comment>& After() const { return lists().After; }
  // Tells whether all three lists are empty.
  bool empty() const {
    return p_ == nullptr || (p_->Before.empty() && p_->Suffix.empty() && p_->After.empty());
  }
  // Returns the lists for change, allocated in a on first use.
  CommentLists& Mut(Arena& a) {
    if (p_ == nullptr)
      p_ = a.New<CommentLists>();
    return *p_;
  }
  // Returns a copy whose lists are its own: growing them never touches these.
  Comments Clone(Arena& a) const {
    Comments c;
    if (p_ != nullptr) {
      c.p_ = a.New<CommentLists>(CommentLists{.Before = p_->Before.Shared(),
                                              .Suffix = p_->Suffix.Shared(),
                                              .After = p_->After.Shared()});
    }
    return c;
  }
  Comments& Comment() { return *this; }

 private:
  const CommentLists& lists() const { return p_ != nullptr ? *p_ : kNoComments; }
  CommentLists* p_ = nullptr;
};

struct Expr {
  explicit Expr(Kind k) : kind(k) {}
  const Kind kind;
  syntax::Comments Comments;
  syntax::Comments& Comment() { return Comments; }
};

// Checked casts: As<T>(e) gives a T* when e is a T, else null (also for a null e).
template <typename T>
T* As(Expr* e) {
  return e != nullptr && e->kind == T::kKind ? static_cast<T*>(e) : nullptr;
}
template <typename T>
const T* As(const Expr* e) {
  return e != nullptr && e->kind == T::kKind ? static_cast<const T*>(e) : nullptr;
}
template <typename T>
bool Is(const Expr* e) {
  return e != nullptr && e->kind == T::kKind;
}

#define QUENDEL_NODE(Name)                  \
  static constexpr Kind kKind = Kind::Name; \
  Name() : Expr(kKind) {}

enum FileType : int32_t {
  FileTypeDefault = 1,
  FileTypeBuild = 2,
  FileTypeWorkspace = 4,
  FileTypeTvl = 8,
  FileTypeModule = 16,
  FileTypeRepo = 32,
  FileTypeVendor = 64,
};

// Returns the text form of a file type ("BUILD", ".tvl", ...; "unknown" for other values).
std::string_view FileTypeString(FileType t);

struct File : Expr {
  QUENDEL_NODE(File)
  std::string_view Path;
  std::string_view Pkg;
  std::string_view Label;
  std::string_view WorkspaceRoot;
  FileType Type = FileTypeDefault;
  Slice<Expr*> Stmt;

  // The arena that holds this tree; nodes added to the tree are allocated here.
  Arena* arena = nullptr;

  // Returns Path, or "<stdin>" when Path is empty.
  std::string_view DisplayPath() const { return Path.empty() ? "<stdin>" : Path; }
  // Returns "//Label" when Pkg is empty, else "//Pkg/Label".
  std::string CanonicalPath() const;
};

struct CommentBlock : Expr {
  QUENDEL_NODE(CommentBlock)
  Position Start;
};

struct End : Expr {
  QUENDEL_NODE(End)
  Position Pos;
};

struct Ident : Expr {
  QUENDEL_NODE(Ident)
  Position NamePos;
  std::string_view Name;
};

struct TypedIdent : Expr {
  QUENDEL_NODE(TypedIdent)
  Expr* Ident = nullptr;  // always an Ident when built by the reader
  Expr* Type = nullptr;
  // Returns the identifier part, or an error naming the kind found when it is not an Ident.
  Result<syntax::Ident*> GetIdent() const;
};

struct TypeAppExpr : Expr {
  QUENDEL_NODE(TypeAppExpr)
  Expr* Type = nullptr;
  Position ArgsStart;
  Slice<Expr*> Args;
  syntax::End End;
  bool ForceCompact = false;
  bool ForceMultiLine = false;
};

struct EllipsisExpr : Expr {
  QUENDEL_NODE(EllipsisExpr)
  Position Pos;
};

struct BranchStmt : Expr {
  QUENDEL_NODE(BranchStmt)
  std::string_view Token;  // "pass", "break" or "continue"
  Position TokenPos;
};

struct LiteralExpr : Expr {
  QUENDEL_NODE(LiteralExpr)
  Position Start;
  std::string_view Token;
};

struct StringExpr : Expr {
  QUENDEL_NODE(StringExpr)
  Position Start;
  std::string_view Value;  // decoded
  bool TripleQuote = false;
  Position End;            // just after the closing quote
  std::string_view Token;  // source text, prefix and quotes included
};

enum CallExprKindValue : int32_t { CallPlain = 0, CallCast = 1, CallIsinstance = 2 };

struct CallExpr : Expr {
  QUENDEL_NODE(CallExpr)
  Expr* X = nullptr;
  Position ListStart;
  Slice<Expr*> List;
  syntax::End End;
  bool ForceCompact = false;
  bool ForceMultiLine = false;
  CallExprKindValue CallExprKind = CallPlain;
};

struct DotExpr : Expr {
  QUENDEL_NODE(DotExpr)
  Expr* X = nullptr;
  Position Dot;
  Position NamePos;
  std::string_view Name;
};

struct Comprehension : Expr {
  QUENDEL_NODE(Comprehension)
  bool Curly = false;
  Position Lbrack;
  Expr* Body = nullptr;
  Slice<Expr*> Clauses;
  bool ForceMultiLine = false;
  syntax::End End;
};

struct ForClause : Expr {
  QUENDEL_NODE(ForClause)
  Position For;
  Expr* Vars = nullptr;
  Position In;
  Expr* X = nullptr;
};

struct IfClause : Expr {
  QUENDEL_NODE(IfClause)
  Position If;
  Expr* Cond = nullptr;
};

struct KeyValueExpr : Expr {
  QUENDEL_NODE(KeyValueExpr)
  Expr* Key = nullptr;
  Position Colon;
  Expr* Value = nullptr;
};

struct DictExpr : Expr {
  QUENDEL_NODE(DictExpr)
  Position Start;
  Slice<KeyValueExpr*> List;
  syntax::End End;
  bool ForceMultiLine = false;
};

struct ListExpr : Expr {
  QUENDEL_NODE(ListExpr)
  Position Start;
  Slice<Expr*> List;
  syntax::End End;
  bool ForceMultiLine = false;
};

struct SetExpr : Expr {
  QUENDEL_NODE(SetExpr)
  Position Start;
  Slice<Expr*> List;
  syntax::End End;
  bool ForceMultiLine = false;
};

struct TupleExpr : Expr {
  QUENDEL_NODE(TupleExpr)
  bool NoBrackets = false;
  Position Start;
  Slice<Expr*> List;
  syntax::End End;
  bool ForceCompact = false;
  bool ForceMultiLine = false;
};

struct UnaryExpr : Expr {
  QUENDEL_NODE(UnaryExpr)
  Position OpStart;
  std::string_view Op;
  Expr* X = nullptr;  // null for the bare "*" parameter
};

struct BinaryExpr : Expr {
  QUENDEL_NODE(BinaryExpr)
  Expr* X = nullptr;
  Position OpStart;
  std::string_view Op;  // as written: "+", "not in", "and"
  bool LineBreak = false;
  Expr* Y = nullptr;
};

struct AssignExpr : Expr {
  QUENDEL_NODE(AssignExpr)
  Expr* LHS = nullptr;
  Position OpPos;
  std::string_view Op;
  bool LineBreak = false;
  Expr* RHS = nullptr;
  // Returns the identifier assigned to when LHS is an Ident or a TypedIdent; else null.
  Ident* LHSIdent() const;
};

struct ParenExpr : Expr {
  QUENDEL_NODE(ParenExpr)
  Position Start;
  Expr* X = nullptr;
  syntax::End End;
  bool ForceMultiLine = false;
};

struct SliceExpr : Expr {
  QUENDEL_NODE(SliceExpr)
  Expr* X = nullptr;
  Position SliceStart;
  Expr* From = nullptr;
  Position FirstColon;
  Expr* To = nullptr;
  Position SecondColon;
  Expr* Step = nullptr;
  Position End;
};

struct IndexExpr : Expr {
  QUENDEL_NODE(IndexExpr)
  Expr* X = nullptr;
  Position IndexStart;
  Expr* Y = nullptr;
  Position End;
};

struct Function : Expr {
  QUENDEL_NODE(Function)
  Position StartPos;
  Slice<Expr*> Params;
  Slice<Expr*> Body;
};

struct LambdaExpr : Expr {
  QUENDEL_NODE(LambdaExpr)
  syntax::Function Function;
};

struct ConditionalExpr : Expr {
  QUENDEL_NODE(ConditionalExpr)
  Expr* Then = nullptr;
  Position IfStart;
  Expr* Test = nullptr;
  Position ElseStart;
  Expr* Else = nullptr;
};

struct LoadStmt : Expr {
  QUENDEL_NODE(LoadStmt)
  Position Load;
  StringExpr* Module = nullptr;
  Slice<Ident*> From;
  Slice<Ident*> To;
  syntax::End Rparen;
  bool ForceCompact = false;
};

struct TypeAliasStmt : Expr {
  QUENDEL_NODE(TypeAliasStmt)
  Position TypePos;
  Expr* Name = nullptr;        // always an Ident when built by the reader
  Expr* TypeParams = nullptr;  // a ListExpr or null
  Position EqualPos;
  Expr* Type = nullptr;
  bool LineBreak = false;
  // Returns Name as an Ident, or an error naming the kind found.
  Result<syntax::Ident*> GetIdent() const;
};

struct DefStmt : Expr {
  QUENDEL_NODE(DefStmt)
  syntax::Function Function;
  std::string_view Name;
  Expr* TypeParams = nullptr;  // a ListExpr or null
  Expr* ParamsEnd = nullptr;   // an End at the ")" of the parameters
  Expr* ColonPos = nullptr;    // an End at the ":" of the header
  bool ForceCompact = false;
  bool ForceMultiLine = false;
  Expr* Type = nullptr;  // the return type, or null
};

struct ReturnStmt : Expr {
  QUENDEL_NODE(ReturnStmt)
  Position Return;
  Expr* Result = nullptr;
};

struct ForStmt : Expr {
  QUENDEL_NODE(ForStmt)
  Position For;
  Expr* Vars = nullptr;
  Expr* X = nullptr;
  Slice<Expr*> Body;
};

struct IfStmt : Expr {
  QUENDEL_NODE(IfStmt)
  Position If;
  Expr* Cond = nullptr;
  Slice<Expr*> True;
  syntax::End ElsePos;
  Slice<Expr*> False;
};

#undef QUENDEL_NODE

// The start and end of a node's text; the end lies just after its last character.
struct PosRange {
  Position Start;
  Position End;
};

// Returns the span of a node. SpanStart and SpanEnd give either half without computing the
// other; none of them recurses, so they are safe on long operator chains.
PosRange Span(const Expr* e);
Position SpanStart(const Expr* e);
Position SpanEnd(const Expr* e);
// Returns the end of a statement list: the end of its last non-null element, else zero.
Position StmtsEnd(std::span<Expr* const> stmts);
// Returns the span of a def header: from StartPos to one character after the colon, or to the
// zero position when ColonPos is null.
PosRange HeaderSpan(const DefStmt* d);

// Returns a shallow copy of the node, allocated in the arena: same children, lists holding the
// same elements (appending to the copy's lists never changes the original's).
Expr* Copy(Arena& a, const Expr* e);

// Returns a new identifier named name at pos (the zero position when it has none). The node keeps
// name as given, so name must be text the tree holds: its source, or a copy made by Arena::Str.
Ident* NewIdent(Arena& a, Position pos, std::string_view name);

// Whether e is a call whose callee is the identifier name.
bool IsCallOf(const Expr* e, std::string_view name);

// Whether any Before, Suffix or After comment of node contains text, both lower-cased (plain
// substring). False for a null node.
bool ContainsComments(const Expr* node, std::string_view text);

// A parsed file: the root together with shared ownership of the arena holding its nodes.
class Tree {
 public:
  Tree() = default;
  Tree(std::shared_ptr<Arena> arena, File* file) : arena_(std::move(arena)), file_(file) {}
  File* get() const { return file_; }
  File* operator->() const { return file_; }
  File& operator*() const { return *file_; }
  Arena& arena() const { return *arena_; }
  const std::shared_ptr<Arena>& arenaPtr() const { return arena_; }
  explicit operator bool() const { return file_ != nullptr; }

 private:
  std::shared_ptr<Arena> arena_;
  File* file_ = nullptr;
};

// Returns a new empty tree with its own arena.
Tree NewTree(FileType type = FileTypeDefault);

}  // namespace quendel::syntax
