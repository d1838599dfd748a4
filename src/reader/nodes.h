// The node builders of the grammar: each production of parse.y builds its node by one call here,
// so that the grammar file holds the productions and the values they pass, and this file the
// construction rules. Besides the fields, the builders set the layout hints the printer relies on
// (ForceCompact, ForceMultiLine, LineBreak, NoBrackets) and place the whole-line comments that
// reach the grammar as tokens into statement lists. Every node lives in the arena of the reading.
// The comments the lexer collects for later are placed after the grammar by attach.h.
#pragma once

#include <initializer_list>
#include <string_view>

#include "reader/parse_internal.h"
#include "syntax/arena.h"
#include "syntax/syntax.h"

namespace quendel::reader {

using syntax::AssignExpr;
using syntax::BinaryExpr;
using syntax::BranchStmt;
using syntax::CallExpr;
using syntax::CallExprKindValue;
using syntax::Comprehension;
using syntax::ConditionalExpr;
using syntax::DefStmt;
using syntax::DictExpr;
using syntax::DotExpr;
using syntax::EllipsisExpr;
using syntax::End;
using syntax::ForClause;
using syntax::ForStmt;
using syntax::IfClause;
using syntax::IfStmt;
using syntax::IndexExpr;
using syntax::KeyValueExpr;
using syntax::LambdaExpr;
using syntax::ListExpr;
using syntax::LoadStmt;
using syntax::ReturnStmt;
using syntax::SetExpr;
using syntax::SliceExpr;
using syntax::StringExpr;
using syntax::TypeAppExpr;
using syntax::TypedIdent;
using syntax::UnaryExpr;

// Leaves.

End* newEnd(Arena& a, Position pos);
EllipsisExpr* newEllipsis(Arena& a, Position pos);
// A string literal token: tok is its source text, value the decoded string.
StringExpr* newString(Arena& a, Position pos, std::string_view tok, std::string_view value,
                      bool triple);
// The same when the position after the token, end, is known (the lexer's position after it);
// inline, for the token feed.
inline StringExpr* newString(Arena& a, Position pos, Position end, std::string_view tok,
                             std::string_view value, bool triple) {
  auto* s = a.New<StringExpr>();
  s->Start = pos;
  s->Value = value;
  s->TripleQuote = triple;
  s->End = end;
  s->Token = tok;
  return s;
}
// A number written as one or more adjacent tokens ("1" "." "5"); the token texts are joined, in
// the arena when they do not stand next to each other in the source.
LiteralExpr* newNumber(Arena& a, Position start, std::initializer_list<std::string_view> toks);

// Operators.

// An AssignExpr for "=" and the augmented operators, else a BinaryExpr. LineBreak records that
// y starts on a later line than the one on which x ends.
Expr* newBinary(Arena& a, Expr* x, Position opPos, std::string_view op, Expr* y);
// The same when the grammar knows which of the two op is.
AssignExpr* newAssign(Arena& a, Expr* x, Position opPos, std::string_view op, Expr* y);
BinaryExpr* newBinaryOp(Arena& a, Expr* x, Position opPos, std::string_view op, Expr* y);
// "x is y", folded into the operator "is not" when y is a "not" operation.
Expr* newIs(Arena& a, Expr* x, Position opPos, std::string_view op, Expr* y);
// A prefix operation; x is null for a bare "*" parameter.
UnaryExpr* newUnary(Arena& a, Position opPos, std::string_view op, Expr* x);
ConditionalExpr* newConditional(Arena& a, Expr* then, Position ifPos, Expr* test, Position elsePos,
                                Expr* otherwise);
LambdaExpr* newLambda(Arena& a, Position start, const Slice<Expr*>& params, Expr* body);
TypedIdent* newTypedIdent(Arena& a, Expr* ident, Expr* type);
// Appends x to the bare tuple on the left (which it changes), or starts a bare tuple of both.
Expr* tupleAppend(Arena& a, Expr* left, Expr* x);

// Primaries. open and close are the positions of the brackets.

DotExpr* newDot(Arena& a, Expr* x, Position dot, Position namePos, std::string_view name);
CallExpr* newCall(Arena& a, Expr* fn, Position open, const Slice<Expr*>& args, Position close);
// A call of the name with its two arguments, read by a production of its own (cast,
// isinstance) and marked with kind.
CallExpr* newTwoArgCall(Arena& a, Position namePos, std::string_view name, Position open,
                        Expr* first, Expr* second, Position close, CallExprKindValue kind);
// pairs holds the local and the loaded name of each symbol in turn.
LoadStmt* newLoad(Arena& a, Position load, Position open, Expr* module, const Slice<Expr*>& pairs,
                  Position close);
// The loaded name of a load symbol written as a string: an identifier at the string's text.
Ident* loadedName(Arena& a, Expr* str);
IndexExpr* newIndex(Arena& a, Expr* x, Position open, Expr* y, Position close);
// secondColon is zero and step null when the slice has one colon.
SliceExpr* newSlice(Arena& a, Expr* x, Position open, Expr* from, Position firstColon, Expr* to,
                    Position secondColon, Expr* step, Position close);
ListExpr* newList(Arena& a, Position open, const Slice<Expr*>& items, Position close);
SetExpr* newSet(Arena& a, Position open, const Slice<Expr*>& items, Position close);
// entries are KeyValueExprs.
DictExpr* newDict(Arena& a, Position open, const Slice<Expr*>& entries, Position close);
KeyValueExpr* newKeyValue(Arena& a, Expr* key, Position colon, Expr* value);
// A ParenExpr for one item without a trailing comma, else a TupleExpr.
Expr* newParenOrTuple(Arena& a, Position open, const Slice<Expr*>& items, bool comma,
                      Position close);
Comprehension* newComprehension(Arena& a, bool curly, Position open, Expr* body,
                                const Slice<Expr*>& clauses, Position close);
ForClause* newForClause(Arena& a, Position forPos, Expr* vars, Position in, Expr* x);
IfClause* newIfClause(Arena& a, Position ifPos, Expr* cond);
TypeAppExpr* newTypeApp(Arena& a, Expr* type, Position open, const Slice<Expr*>& args,
                        Position close);

// Statements.

// result is null for a bare return.
ReturnStmt* newReturn(Arena& a, Position pos, Expr* result);
// pass, break or continue.
BranchStmt* newBranch(Arena& a, Position pos, std::string_view tok);
// The head "type Name" of a type alias. Returns null after recording a syntax error in the lexer
// when the first identifier is not "type".
Expr* newTypeAliasHead(ParseState* ps, Expr* first, Expr* second);
// Completes the alias built by newTypeAliasHead.
void setTypeAlias(Expr* head, Expr* typeParams, Position eq, Expr* type);
// The header of a def up to its closing parenthesis; the body follows with setDefBody.
DefStmt* newDefHeader(Arena& a, Position def, std::string_view name, Expr* typeParams,
                      Position open, const Slice<Expr*>& params, Position close);
void setDefReturnType(Expr* def, Expr* type);
void setDefBody(Arena& a, Expr* def, Position colon, const Slice<Expr*>& body);
ForStmt* newForStmt(Arena& a, Position forPos, Expr* vars, Expr* x, const Slice<Expr*>& body);
IfStmt* newIf(Arena& a, Position ifPos, Expr* cond, const Slice<Expr*>& body);
// Hangs an elif onto the innermost IfStmt of a chain and returns the new innermost one.
IfStmt* appendElif(Arena& a, Expr* innermost, Position elifPos, Expr* cond,
                   const Slice<Expr*>& body);
// Gives the innermost IfStmt of a chain its else branch.
void setElse(Expr* innermost, Position elsePos, const Slice<Expr*>& body);

// Statement lists. A list value carries its statements in exprs and, in lastStmt, the statement a
// following comment line belongs to (null after a blank line).

// A compound statement as a line of statements: the whole-line comments written left of its
// last block's statements move out of the block, after the statement. compound.n.expr is the
// statement and compound.lastStmt the last block's.
Val compoundLine(Arena& a, const Val& compound);
// An indented block: the comment lines before its first statement, then the statements. A
// comment block standing on the line right above the first statement becomes its Before list.
Val indentedBlock(Arena& a, const Val& comments, const Val& stmts);
// Appends a line of statements: a comment block standing last is folded into the Before list of
// the first new statement; otherwise the After comments of the last statement move there.
void appendStmts(Arena& a, Val& list, const Val& line);
// Appends a whole-line comment: it joins the After list of the last statement, or of a new
// comment block when there is no last statement or the last one is compound.
void appendComment(Arena& a, Val& list, Position pos, std::string_view text);

}  // namespace quendel::reader
