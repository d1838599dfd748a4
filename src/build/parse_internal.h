// Shared between the grammar (parse.y) and the reader (parse.cc): the semantic value every
// grammar symbol carries and the state of one reading.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "build/arena.h"
#include "build/lex.h"
#include "build/syntax.h"

namespace quendel::build {

// The value of a grammar symbol; only the parts meaningful for the symbol are used. Trivially
// copyable: lists are arena slices.
struct Val {
  std::string_view tok;  // token text
  std::string_view str;  // decoded string value
  Position pos;
  bool triple = false;
  Expr* expr = nullptr;
  Slice<Expr*> exprs;
  KeyValueExpr* kv = nullptr;
  Slice<KeyValueExpr*> kvs;
  IfStmt* ifstmt = nullptr;  // the innermost if of an elif chain
  DefStmt* def = nullptr;
  Ident* loadFromOne = nullptr;
  Ident* loadToOne = nullptr;
  Slice<Ident*> loadFrom;
  Slice<Ident*> loadTo;
  Position comma;            // the first trailing comma, zero when none
  Expr* lastStmt = nullptr;  // the statement a following comment line belongs to
};

// The state of one reading: the lexer, the arena of the tree, the File being built, and the
// bracket and block nesting seen so far.
struct ParseState {
  ParseState(std::string_view filename, std::string_view text, Arena& a)
      : lex(filename, text, a), arena(a) {}
  Lexer lex;
  Arena& arena;
  File* file = nullptr;
  int nesting = 0;
};

// Joins the texts of adjacent number tokens ("1" "." "5" gives "1.5"), without copying when they
// stand next to each other in the source.
inline std::string_view joinTokens(ParseState* ps, std::initializer_list<std::string_view> toks) {
  const char* start = toks.begin()->data();
  size_t total = 0;
  bool adjacent = true;
  for (std::string_view t : toks) {
    if (t.data() != start + total) adjacent = false;
    total += t.size();
  }
  if (adjacent) return {start, total};
  char* p = static_cast<char*>(ps->arena.Allocate(total, 1));
  size_t n = 0;
  for (std::string_view t : toks) {
    std::memcpy(p + n, t.data(), t.size());
    n += t.size();
  }
  return {p, total};
}

}  // namespace quendel::build
