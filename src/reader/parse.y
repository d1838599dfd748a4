// The Quendel grammar: an LALR(1) grammar with operator precedences, run by the reader over the
// lexer's token stream. Each production's action passes the values of its symbols to a builder
// of nodes.h, which sets the node's fields and layout hints and places the whole-line comments
// that reach the grammar as tokens into statement lists; the reader (parse.cc) runs the parse and
// attaches the other comments afterwards. Runs of commas between arguments, items and entries
// are accepted and dropped.

%define api.pure full
%define parse.error simple
%define api.prefix {qdl}
%define api.value.type {quendel::reader::Val}
%lex-param {quendel::reader::ParseState* ps}
%parse-param {quendel::reader::ParseState* ps}
%expect 1

%code requires {
#include "reader/parse_internal.h"
}

%code provides {
void qdlerror(quendel::reader::ParseState* ps, const char* msg);
}

%code {
#include <array>
#include <cassert>
#include <cstdint>

#include "reader/nodes.h"

// The parser's stacks start this deep and grow on the heap when a parse needs more. The stack
// arrays are value-initialised on every parse, so a small start keeps that cost off small files.
#define YYINITDEPTH 32

using namespace quendel::syntax;
using namespace quendel::reader;

namespace {

// How a token changes the count of open brackets and blocks.
constexpr std::array<int8_t, kTokEnd> makeNestingTable() {
  std::array<int8_t, kTokEnd> t{};
  t['('] = t['['] = t['{'] = t[kIndent] = 1;
  t[')'] = t[']'] = t['}'] = t[kUnindent] = -1;
  return t;
}
constexpr std::array<int8_t, kTokEnd> kNesting = makeNestingTable();

// The token feed of the grammar: the lexer's next token as a value, a string token with its
// node, and the limit on open brackets and blocks. Defined here so that the parser's loop has it
// inline.
[[gnu::always_inline]] inline int qdllex(QDLSTYPE* val, ParseState* ps) {
  Token& t = ps->token;
  const int k = ps->lex.Lex(&t);
  if (k == kError)
    return QDLerror;
  // The grammar finds a token's text at its start in the text being read (layout tokens have
  // no text there, and the grammar never asks for theirs).
  assert(t.text.data() == ps->text + t.pos.Byte || k == kIndent || k == kUnindent || k == kEOF);
  val->t.pos = t.pos;
  val->t.len = static_cast<uint32_t>(t.text.size());
  if (k == kString)
    val->n = {newString(ps->arena, t.pos, ps->lex.pos(), t.text, t.str, t.triple), nullptr};
  if (const int d = kNesting[static_cast<size_t>(k)]; d != 0) {
    if (d > 0) {
      if (++ps->nesting > kMaxNesting) {
        nestingTooDeep(ps, t.pos);
        return QDLerror;
      }
    } else if (ps->nesting > 0) {
      ps->nesting--;
    }
  }
  return k;
}

// The value of a symbol that stands for one node.
Val node(Expr* e) {
  Val v;
  v.n = {e, nullptr};
  return v;
}

// The binary operation x op y.
Val binaryOp(ParseState* ps, const Val& x, const Val& op, const Val& y) {
  return node(newBinaryOp(ps->arena, x.n.expr, op.t.pos, ps->tok(op), y.n.expr));
}

// A line of simple statements as a statement list: a following comment line belongs to the last.
Val simpleLine(const Val& stmts) {
  Val v = stmts;
  v.lastStmt = stmts.exprs.back();
  return v;
}

// The value of a list without items yet, and the same for a bracketed list (without a comma).
Val emptyList() {
  Val v;
  v.exprs = Slice<Expr*>();
  return v;
}
Val emptyItems() {
  Val v = emptyList();
  v.comma = false;
  return v;
}

}  // namespace
}

// Each named token carries the number of its entry in the lexer's enum Tok (reader/lex.h);
// parse.cc checks every pair at compile time.
%token _IDENT 256
%token _INT 257
%token _STRING 258
%token _COMMENT 259
%token _INDENT 260
%token _UNINDENT 261
%token _AUGM 262
%token _EQ 263
%token _NE 264
%token _LE 265
%token _GE 266
%token _STAR_STAR 267
%token _INT_DIV 268
%token _BIT_LSH 269
%token _BIT_RSH 270
%token _ARROW 271
%token _ELLIPSIS 272
%token _AND 273
%token _CAST 274
%token _DEF 275
%token _ELIF 276
%token _ELSE 277
%token _FOR 278
%token _IF 279
%token _IN 280
%token _IS 281
%token _ISINSTANCE 282
%token _LAMBDA 283
%token _LOAD 284
%token _NOT 285
%token _OR 286
%token _RETURN 287
%token _PASS 288
%token _BREAK 289
%token _CONTINUE 290
%token '%' '(' ')' '*' '+' ',' '-' '.' '/' ':' '<' '=' '>' '[' ']' '{' '}' '|' '&' '^' '~' ';' '\n' '!'

%nterm file stmts compound_stmt if_else_stmt if_chain elif def_header def_header_typed
%nterm suite block_comments simple_stmt small_stmts small_stmt type_alias_head
%nterm type_alias_stmt type_params_opt type_param_list expression_list expression_list_opt
%nterm test operand primary arguments extra_commas argument load_arguments load_argument
%nterm lambda_parameters_opt lambda_parameters parameters_opt parameters parameter
%nterm typed_parameter tests tests_opt test_opt keyvalue keyvalues keyvalues_opt loop_vars
%nterm for_clause for_clause_with_ifs comprehension_clauses string ident number ellipsis
%nterm type simple_type type_name type_application types_opt types type_arguments
%nterm type_arguments_opt type_argument bracketed_types type_dict type_dict_entries_opt
%nterm type_dict_entries type_dict_entry

// Precedences, loosest first. Every binary level groups to the left.
%precedence ShiftInstead
%precedence ','
%precedence ':'
%left _IF _ELSE
%left _IS
%left _OR
%left _AND
%left _IN _NOT '<' '>' _EQ _NE _LE _GE
%left '|'
%left '^'
%left '&'
%left _BIT_LSH _BIT_RSH
%left '+' '-'
%left '*' '/' _INT_DIV '%'
%precedence _UNARY
%precedence '.'

%start file

%%

// The parser copies the value of a rule's first symbol into the rule's value before the action
// runs: a rule without an action passes it on, and an action that extends it works on $$.

file:
  stmts
  {
    ps->file->Stmt = $1.exprs;
  }

stmts:
  %empty
  {
    $$ = emptyList();
  }
| stmts small_stmts '\n'
  {
    appendStmts(ps->arena, $$, simpleLine($2));
  }
| stmts small_stmts ';' '\n'
  {
    appendStmts(ps->arena, $$, simpleLine($2));
  }
| stmts compound_stmt
  {
    appendStmts(ps->arena, $$, compoundLine(ps->arena, $2));
  }
| stmts '\n'
  {
    $$.lastStmt = nullptr;
  }
| stmts _COMMENT '\n'
  {
    appendComment(ps->arena, $$, $2.t.pos, ps->tok($2));
  }

compound_stmt:
  def_header_typed ':' suite
  {
    setDefBody(ps->arena, $1.n.expr, $2.t.pos, $3.exprs);
    $$ = node($1.n.expr);
    $$.lastStmt = $3.lastStmt;
  }
| _FOR loop_vars _IN expression_list ':' suite
  {
    $$ = node(newForStmt(ps->arena, $1.t.pos, $2.n.expr, $4.n.expr, $6.exprs));
    $$.lastStmt = $6.lastStmt;
  }
| if_else_stmt

if_else_stmt:
  if_chain
| if_chain _ELSE ':' suite
  {
    setElse($1.n.aux, $2.t.pos, $4.exprs);
    $$.lastStmt = $4.lastStmt;
  }

if_chain:
  _IF expression_list ':' suite
  {
    $$ = node(newIf(ps->arena, $1.t.pos, $2.n.expr, $4.exprs));
    $$.n.aux = $$.n.expr;
    $$.lastStmt = $4.lastStmt;
  }
| if_chain elif expression_list ':' suite
  {
    $$.n.aux = appendElif(ps->arena, $1.n.aux, $2.t.pos, $3.n.expr, $5.exprs);
    $$.lastStmt = $5.lastStmt;
  }

elif:
  _ELSE _IF
| _ELIF

def_header:
  _DEF _IDENT type_params_opt '(' parameters_opt ')'
  {
    $$ = node(newDefHeader(ps->arena, $1.t.pos, ps->tok($2), $3.n.expr, $4.t.pos, $5.exprs,
                           $6.t.pos));
  }

def_header_typed:
  def_header
| def_header _ARROW type
  {
    setDefReturnType($$.n.expr, $3.n.expr);
  }

suite:
  '\n' block_comments _INDENT stmts _UNINDENT
  {
    $$ = indentedBlock(ps->arena, $2, $4);
  }
| simple_stmt trailing_newlines
  {
    $$ = simpleLine($1);
  }

block_comments:
  %empty
  {
    $$ = emptyList();
  }
| block_comments _COMMENT '\n'
  {
    appendComment(ps->arena, $$, $2.t.pos, ps->tok($2));
  }
| block_comments '\n'
  {
    $$.lastStmt = nullptr;
  }

trailing_newlines:
  %empty
| trailing_newlines '\n'

simple_stmt:
  small_stmts '\n'
| small_stmts ';' '\n'

small_stmts:
  small_stmt
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| small_stmts ';' small_stmt
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

small_stmt:
  expression_list
| _RETURN expression_list
  {
    $$ = node(newReturn(ps->arena, $1.t.pos, $2.n.expr));
  }
| _RETURN
  {
    $$ = node(newReturn(ps->arena, $1.t.pos, nullptr));
  }
| expression_list '=' expression_list
  {
    $$ = node(newAssign(ps->arena, $1.n.expr, $2.t.pos, ps->tok($2), $3.n.expr));
  }
| ident ':' type '=' expression_list
  {
    $$ = node(newAssign(ps->arena, newTypedIdent(ps->arena, $1.n.expr, $3.n.expr), $4.t.pos,
                        ps->tok($4), $5.n.expr));
  }
| ident ':' type
  {
    $$ = node(newTypedIdent(ps->arena, $1.n.expr, $3.n.expr));
  }
| type_alias_stmt
| expression_list _AUGM expression_list
  {
    $$ = node(newBinary(ps->arena, $1.n.expr, $2.t.pos, ps->tok($2), $3.n.expr));
  }
| _PASS
  {
    $$ = node(newBranch(ps->arena, $1.t.pos, ps->tok($1)));
  }
| _BREAK
  {
    $$ = node(newBranch(ps->arena, $1.t.pos, ps->tok($1)));
  }
| _CONTINUE
  {
    $$ = node(newBranch(ps->arena, $1.t.pos, ps->tok($1)));
  }

type_alias_head:
  ident ident
  {
    $$ = node(newTypeAliasHead(ps, $1.n.expr, $2.n.expr));
    if ($$.n.expr == nullptr)
      YYABORT;
  }

type_alias_stmt:
  type_alias_head type_params_opt '=' type
  {
    setTypeAlias($1.n.expr, $2.n.expr, $3.t.pos, $4.n.expr);
  }

type_params_opt:
  %empty
  {
    $$ = node(nullptr);
  }
| '[' type_param_list comma_opt ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, $2.exprs, $4.t.pos));
  }

type_param_list:
  ident
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| type_param_list ',' ident
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

expression_list:
  test %prec ShiftInstead
| expression_list ',' test
  {
    $$ = node(tupleAppend(ps->arena, $1.n.expr, $3.n.expr));
  }

expression_list_opt:
  %empty
  {
    $$ = node(nullptr);
  }
| expression_list

// A bare identifier or string, a call and a list become a test in one step; operand is what a
// suffix (selection, call, index, slice) applies to, so that only operands followed by a suffix
// take the extra step. The most frequent of them are read by test and operand alike instead of
// through primary.
test:
  primary
| _IDENT
  {
    $$ = node(NewIdent(ps->arena, $1.t.pos, ps->tok($1)));
  }
| _STRING
| operand '(' ')'
  {
    $$ = node(newCall(ps->arena, $1.n.expr, $2.t.pos, Slice<Expr*>(), $3.t.pos));
  }
| operand '(' arguments ')'
  {
    $$ = node(newCall(ps->arena, $1.n.expr, $2.t.pos, $3.exprs, $4.t.pos));
  }
| operand '(' arguments ',' ')'
  {
    $$ = node(newCall(ps->arena, $1.n.expr, $2.t.pos, $3.exprs, $5.t.pos));
  }
| operand '(' arguments ',' extra_commas ')'
  {
    $$ = node(newCall(ps->arena, $1.n.expr, $2.t.pos, $3.exprs, $6.t.pos));
  }
| '[' ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, Slice<Expr*>(), $2.t.pos));
  }
| '[' tests ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, $2.exprs, $3.t.pos));
  }
| '[' tests ',' ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, $2.exprs, $4.t.pos));
  }
| '[' tests ',' extra_commas ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, $2.exprs, $5.t.pos));
  }
| _LAMBDA lambda_parameters_opt ':' expression_list
  {
    $$ = node(newLambda(ps->arena, $1.t.pos, $2.exprs, $4.n.expr));
  }
| _NOT test %prec _UNARY { $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), $2.n.expr)); }
| '-' test %prec _UNARY  { $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), $2.n.expr)); }
| '+' test %prec _UNARY  { $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), $2.n.expr)); }
| '~' test %prec _UNARY  { $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), $2.n.expr)); }
| test '*' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test '%' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test '/' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _INT_DIV test { $$ = binaryOp(ps, $1, $2, $3); }
| test '+' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test '-' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test '<' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test '>' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _EQ test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _LE test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _NE test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _GE test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _IN test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _OR test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _AND test     { $$ = binaryOp(ps, $1, $2, $3); }
| test '|' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test '&' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test '^' test      { $$ = binaryOp(ps, $1, $2, $3); }
| test _BIT_LSH test { $$ = binaryOp(ps, $1, $2, $3); }
| test _BIT_RSH test { $$ = binaryOp(ps, $1, $2, $3); }
| test _NOT _IN test %prec _IN
  {
    $$ = node(newBinaryOp(ps->arena, $1.n.expr, $2.t.pos, "not in", $4.n.expr));
  }
| test _IS test
  {
    $$ = node(newIs(ps->arena, $1.n.expr, $2.t.pos, ps->tok($2), $3.n.expr));
  }
| test _IF test _ELSE test
  {
    $$ = node(newConditional(ps->arena, $1.n.expr, $2.t.pos, $3.n.expr, $4.t.pos, $5.n.expr));
  }

// Identifiers and strings are read here and in test directly rather than through ident and
// string: every reduction costs a step of the parser, and these are the most frequent operands.
operand:
  primary
| _IDENT
  {
    $$ = node(NewIdent(ps->arena, $1.t.pos, ps->tok($1)));
  }
| _STRING
| operand '(' ')'
  {
    $$ = node(newCall(ps->arena, $1.n.expr, $2.t.pos, Slice<Expr*>(), $3.t.pos));
  }
| operand '(' arguments ')'
  {
    $$ = node(newCall(ps->arena, $1.n.expr, $2.t.pos, $3.exprs, $4.t.pos));
  }
| operand '(' arguments ',' ')'
  {
    $$ = node(newCall(ps->arena, $1.n.expr, $2.t.pos, $3.exprs, $5.t.pos));
  }
| operand '(' arguments ',' extra_commas ')'
  {
    $$ = node(newCall(ps->arena, $1.n.expr, $2.t.pos, $3.exprs, $6.t.pos));
  }
| '[' ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, Slice<Expr*>(), $2.t.pos));
  }
| '[' tests ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, $2.exprs, $3.t.pos));
  }
| '[' tests ',' ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, $2.exprs, $4.t.pos));
  }
| '[' tests ',' extra_commas ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, $2.exprs, $5.t.pos));
  }

primary:
  number
| ellipsis
| operand '.' _IDENT
  {
    $$ = node(newDot(ps->arena, $1.n.expr, $2.t.pos, $3.t.pos, ps->tok($3)));
  }
| _LOAD '(' commas_opt string commas load_arguments commas_opt ')'
  {
    $$ = node(newLoad(ps->arena, $1.t.pos, $2.t.pos, $4.n.expr, $6.exprs, $8.t.pos));
  }
| _CAST '(' type commas argument commas_opt ')'
  {
    $$ = node(newTwoArgCall(ps->arena, $1.t.pos, "cast", $2.t.pos, $3.n.expr, $5.n.expr, $7.t.pos,
                            CallCast));
  }
| _ISINSTANCE '(' argument commas type commas_opt ')'
  {
    $$ = node(newTwoArgCall(ps->arena, $1.t.pos, "isinstance", $2.t.pos, $3.n.expr, $5.n.expr,
                            $7.t.pos, CallIsinstance));
  }
| operand '[' expression_list ']'
  {
    $$ = node(newIndex(ps->arena, $1.n.expr, $2.t.pos, $3.n.expr, $4.t.pos));
  }
| operand '[' expression_list_opt ':' test_opt ']'
  {
    $$ = node(newSlice(ps->arena, $1.n.expr, $2.t.pos, $3.n.expr, $4.t.pos, $5.n.expr, Position{},
                       nullptr, $6.t.pos));
  }
| operand '[' expression_list_opt ':' test_opt ':' test_opt ']'
  {
    $$ = node(newSlice(ps->arena, $1.n.expr, $2.t.pos, $3.n.expr, $4.t.pos, $5.n.expr, $6.t.pos,
                       $7.n.expr, $8.t.pos));
  }
| '[' test comprehension_clauses ']'
  {
    $$ = node(newComprehension(ps->arena, false, $1.t.pos, $2.n.expr, $3.exprs, $4.t.pos));
  }
| '{' keyvalue comprehension_clauses '}'
  {
    $$ = node(newComprehension(ps->arena, true, $1.t.pos, $2.n.expr, $3.exprs, $4.t.pos));
  }
| '{' keyvalues_opt '}'
  {
    $$ = node(newDict(ps->arena, $1.t.pos, $2.exprs, $3.t.pos));
  }
| '{' tests comma_opt '}'
  {
    $$ = node(newSet(ps->arena, $1.t.pos, $2.exprs, $4.t.pos));
  }
| '(' tests_opt ')'
  {
    $$ = node(newParenOrTuple(ps->arena, $1.t.pos, $2.exprs, $2.comma, $3.t.pos));
  }

// A run of commas is spelt as one comma and extra_commas, so that the common single comma costs
// no reduction of its own.
arguments:
  argument
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| extra_commas argument
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $2.n.expr);
  }
| arguments ',' argument
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }
| arguments ',' extra_commas argument
  {
    $$.exprs.push_back(ps->arena, $4.n.expr);
  }

argument:
  test
| _IDENT '=' test
  {
    $$ = node(newAssign(ps->arena, NewIdent(ps->arena, $1.t.pos, ps->tok($1)), $2.t.pos,
                        ps->tok($2), $3.n.expr));
  }
| '*' test
  {
    $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), $2.n.expr));
  }
| _STAR_STAR test
  {
    $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), $2.n.expr));
  }

load_arguments:
  load_argument
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.aux);
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| load_arguments ',' load_argument
  {
    $$.exprs.push_back(ps->arena, $3.n.aux);
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

load_argument:
  string
  {
    $$ = node(loadedName(ps->arena, $1.n.expr));
    $$.n.aux = loadedName(ps->arena, $1.n.expr);
  }
| ident '=' string
  {
    $$ = node(loadedName(ps->arena, $3.n.expr));
    $$.n.aux = $1.n.expr;
  }

lambda_parameters_opt:
  %empty
  {
    $$ = emptyList();
  }
| lambda_parameters comma_opt

lambda_parameters:
  parameter
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| lambda_parameters ',' parameter
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

parameters_opt:
  %empty
  {
    $$ = emptyList();
  }
| parameters comma_opt

parameters:
  typed_parameter
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| parameters ',' typed_parameter
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

parameter:
  ident
| ident '=' test
  {
    $$ = node(newAssign(ps->arena, $1.n.expr, $2.t.pos, ps->tok($2), $3.n.expr));
  }
| '*' ident
  {
    $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), $2.n.expr));
  }
| '*'
  {
    $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), nullptr));
  }
| _STAR_STAR ident
  {
    $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1), $2.n.expr));
  }

typed_parameter:
  parameter
| ident ':' type
  {
    $$ = node(newTypedIdent(ps->arena, $1.n.expr, $3.n.expr));
  }
| ident ':' type '=' test
  {
    $$ = node(newAssign(ps->arena, newTypedIdent(ps->arena, $1.n.expr, $3.n.expr), $4.t.pos,
                        ps->tok($4), $5.n.expr));
  }
| '*' ident ':' type
  {
    $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1),
                       newTypedIdent(ps->arena, $2.n.expr, $4.n.expr)));
  }
| _STAR_STAR ident ':' type
  {
    $$ = node(newUnary(ps->arena, $1.t.pos, ps->tok($1),
                       newTypedIdent(ps->arena, $2.n.expr, $4.n.expr)));
  }

tests:
  test
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| tests ',' test
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }
| tests ',' extra_commas test
  {
    $$.exprs.push_back(ps->arena, $4.n.expr);
  }

tests_opt:
  %empty
  {
    $$ = emptyItems();
  }
| tests
  {
    $$.comma = false;
  }
| tests ','
  {
    $$.comma = true;
  }
| tests ',' extra_commas
  {
    $$.comma = true;
  }

test_opt:
  %empty
  {
    $$ = node(nullptr);
  }
| test

comma_opt:
  %empty
| ','

commas:
  ','
  {
    $$.comma = true;
  }
| commas ','

// The commas after the first of a run.
extra_commas:
  ','
| extra_commas ','

commas_opt:
  %empty
  {
    $$ = Val{};
    $$.comma = false;
  }
| commas

keyvalue:
  test ':' test
  {
    $$ = node(newKeyValue(ps->arena, $1.n.expr, $2.t.pos, $3.n.expr));
  }

keyvalues:
  keyvalue
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| keyvalues commas keyvalue
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

keyvalues_opt:
  %empty
  {
    $$ = emptyList();
  }
| keyvalues
| keyvalues commas

loop_vars:
  operand
| loop_vars ',' operand
  {
    $$ = node(tupleAppend(ps->arena, $1.n.expr, $3.n.expr));
  }

for_clause:
  _FOR loop_vars _IN test
  {
    $$ = node(newForClause(ps->arena, $1.t.pos, $2.n.expr, $3.t.pos, $4.n.expr));
  }

for_clause_with_ifs:
  for_clause
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| for_clause_with_ifs _IF test
  {
    $$.exprs.push_back(ps->arena, newIfClause(ps->arena, $2.t.pos, $3.n.expr));
  }

comprehension_clauses:
  for_clause_with_ifs
| comprehension_clauses for_clause_with_ifs
  {
    $$.exprs.append(ps->arena, $2.exprs);
  }

// The token feed builds the node of a string token (it has the decoded value, which the
// grammar's values do not carry) and passes it in n.expr.
string:
  _STRING

ident:
  _IDENT
  {
    $$ = node(NewIdent(ps->arena, $1.t.pos, ps->tok($1)));
  }

number:
  _INT '.' _INT
  {
    $$ = node(newNumber(ps->arena, $1.t.pos, {ps->tok($1), ps->tok($2), ps->tok($3)}));
  }
| _INT '.'
  {
    $$ = node(newNumber(ps->arena, $1.t.pos, {ps->tok($1), ps->tok($2)}));
  }
| '.' _INT
  {
    $$ = node(newNumber(ps->arena, $1.t.pos, {ps->tok($1), ps->tok($2)}));
  }
| _INT %prec ShiftInstead
  {
    $$ = node(newNumber(ps->arena, $1.t.pos, {ps->tok($1)}));
  }

ellipsis:
  _ELLIPSIS
  {
    $$ = node(newEllipsis(ps->arena, $1.t.pos));
  }

type:
  simple_type
| type '|' simple_type
  {
    $$ = node(newBinaryOp(ps->arena, $1.n.expr, $2.t.pos, ps->tok($2), $3.n.expr));
  }

simple_type:
  type_name
| type_application
| '(' types_opt ')'
  {
    $$ = node(newParenOrTuple(ps->arena, $1.t.pos, $2.exprs, $2.comma, $3.t.pos));
  }

type_name:
  ident
| type_name '.' _IDENT
  {
    $$ = node(newDot(ps->arena, $1.n.expr, $2.t.pos, $3.t.pos, ps->tok($3)));
  }

type_application:
  type_name '[' type_arguments ']'
  {
    $$ = node(newTypeApp(ps->arena, $1.n.expr, $2.t.pos, $3.exprs, $4.t.pos));
  }

types_opt:
  %empty
  {
    $$ = emptyItems();
  }
| types commas_opt
  {
    $$.comma = $2.comma;
  }

types:
  type
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| types commas type
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

type_arguments:
  type_argument
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| type_arguments commas type_argument
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

type_arguments_opt:
  %empty
  {
    $$ = emptyList();
  }
| type_arguments commas_opt

type_argument:
  type
| bracketed_types
| type_dict
| ellipsis

bracketed_types:
  '[' type_arguments_opt ']'
  {
    $$ = node(newList(ps->arena, $1.t.pos, $2.exprs, $3.t.pos));
  }

type_dict:
  '{' type_dict_entries_opt '}'
  {
    $$ = node(newDict(ps->arena, $1.t.pos, $2.exprs, $3.t.pos));
  }

type_dict_entries_opt:
  %empty
  {
    $$ = emptyList();
  }
| type_dict_entries commas_opt

type_dict_entries:
  type_dict_entry
  {
    $$ = emptyList();
    $$.exprs.push_back(ps->arena, $1.n.expr);
  }
| type_dict_entries commas type_dict_entry
  {
    $$.exprs.push_back(ps->arena, $3.n.expr);
  }

type_dict_entry:
  string ':' type_argument
  {
    $$ = node(newKeyValue(ps->arena, $1.n.expr, $2.t.pos, $3.n.expr));
  }

%%
