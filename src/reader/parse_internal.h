// Shared by the reader's files: the semantic value every grammar symbol carries (parse.y and its
// node builders, nodes.h), the state of one reading (parse.cc), and the span ends of the nodes
// the reader builds (nodes.cc, attach.cc).
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "reader/lex.h"
#include "syntax/arena.h"
#include "syntax/syntax.h"

namespace quendel::reader {

using syntax::Arena;
using syntax::As;
using syntax::Expr;
using syntax::File;
using syntax::Ident;
using syntax::LiteralExpr;
using syntax::Position;
using syntax::Slice;
using syntax::SpanEnd;

// SpanEnd(x).Byte and SpanEnd(x).Line of a node built by the reader, without counting the
// characters of an identifier's or a literal's text: the reader's names and number literals
// never hold a line break.
inline int32_t spanEndByte(const Expr* x) {
  if (const auto* id = As<Ident>(x)) {
    return id->NamePos.Byte + static_cast<int32_t>(id->Name.size());
  }
  if (const auto* lit = As<LiteralExpr>(x)) {
    return lit->Start.Byte + static_cast<int32_t>(lit->Token.size());
  }
  return SpanEnd(x).Byte;
}
inline int32_t spanEndLine(const Expr* x) {
  if (const auto* id = As<Ident>(x))
    return id->NamePos.Line;
  if (const auto* lit = As<LiteralExpr>(x))
    return lit->Start.Line;
  return SpanEnd(x).Line;
}

// Returns the left operand of a binary operation, or the object of a suffix (selection, index,
// slice, call), else null: the child along which operator and suffix chains grow, and the one
// whose start is the node's start.
inline Expr* chainLeft(const Expr* n) {
  switch (n->kind) {
    case syntax::Kind::BinaryExpr:
      return static_cast<const syntax::BinaryExpr*>(n)->X;
    case syntax::Kind::DotExpr:
      return static_cast<const syntax::DotExpr*>(n)->X;
    case syntax::Kind::IndexExpr:
      return static_cast<const syntax::IndexExpr*>(n)->X;
    case syntax::Kind::SliceExpr:
      return static_cast<const syntax::SliceExpr*>(n)->X;
    case syntax::Kind::CallExpr:
      return static_cast<const syntax::CallExpr*>(n)->X;
    default:
      return nullptr;
  }
}

// The value of a token: its start and the length of its text, which begins at pos.Byte in the
// text being read.
struct TokenVal {
  Position pos;
  uint32_t len = 0;
};

// The value of a symbol that stands for nodes: the node, and a second one for the symbols that
// carry two (an if chain's innermost IfStmt, a load symbol's local name).
struct NodeVal {
  Expr* expr;
  Expr* aux;
};

// The value of a grammar symbol. The parser copies values at every shift and reduction, so the
// record is three words: tokens, lists and nodes share the first two (only the part meaningful
// for the symbol is used), and the third holds what statement lists and bracketed lists carry
// besides their items. Dictionary entries and load symbols travel in exprs (load symbols as
// local/loaded pairs) and are given their typed lists when the node is built. Trivially
// copyable: lists are arena slices.
struct Val {
  Val() : t() {}
  union {
    TokenVal t;          // tokens (a string token's StringExpr is in n.expr)
    Slice<Expr*> exprs;  // lists
    NodeVal n;           // nodes
  };
  union {
    Expr* lastStmt = nullptr;  // statement lists: the statement a following comment line
                               // belongs to
    bool comma;                // bracketed lists: a comma follows the items
  };
};
static_assert(std::is_trivially_copyable_v<Val>);
static_assert(sizeof(Val) == 3 * sizeof(void*));

// Brackets and blocks open at once, and the depth of the finished tree (not counting the left
// spines of operator and suffix chains, which every pass walks with a loop), are limited so that
// no later recursive pass (printer, linter) can overflow the stack on hostile input. The printer
// spends up to two levels of recursion per level of the tree (a prefix operation under another
// gets parentheses); at this limit it stays within an 8 MiB stack even unoptimised and with
// AddressSanitizer's larger frames.
constexpr int kMaxNesting = 300;

// The state of one reading: the lexer, the arena of the tree, the File being built, and the
// bracket and block nesting seen so far.
struct ParseState {
  ParseState(std::string_view filename, std::string_view text, Arena& a)
      : lex(filename, text, a), arena(a), text(text.data()) {}
  // The source text of a token.
  std::string_view tok(const Val& v) const { return {text + v.t.pos.Byte, v.t.len}; }
  Lexer lex;
  Token token;  // the token being fed to the grammar
  Arena& arena;
  const char* text;
  File* file = nullptr;
  int nesting = 0;
};

// Records the failure of opening more than kMaxNesting brackets and blocks at pos.
void nestingTooDeep(ParseState* ps, Position pos);

}  // namespace quendel::reader
