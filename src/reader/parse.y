// The Quendel grammar: an LALR(1) grammar with operator precedences, run by the reader over the
// lexer's token stream. Besides building the nodes it sets the layout hints the printer relies
// on (ForceCompact, ForceMultiLine, LineBreak, NoBrackets) and places the whole-line comments
// that reach it as tokens into statement lists: comment blocks, the After list of the statement
// above, or the Before list of the statement below. Runs of commas between arguments, items and
// entries are accepted and dropped.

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
int qdllex(QDLSTYPE* val, quendel::reader::ParseState* ps);
void qdlerror(quendel::reader::ParseState* ps, const char* msg);
}

%code {
using namespace quendel::syntax;
using namespace quendel::reader;

namespace {

// Builds an AssignExpr for "=" and the augmented operators, else a BinaryExpr. LineBreak records
// that y starts on a later line than the one on which x ends.
Expr* binary(ParseState* ps, Expr* x, Position pos, std::string_view op, Expr* y) {
  bool lineBreak = spanEndLine(x) < SpanStart(y).Line;
  if (op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "//=" ||
      op == "%=" || op == "&=" || op == "|=" || op == "^=" || op == "<<=" || op == ">>=") {
    auto* a = ps->arena.New<AssignExpr>();
    a->LHS = x;
    a->OpPos = pos;
    a->Op = op;
    a->LineBreak = lineBreak;
    a->RHS = y;
    return a;
  }
  auto* b = ps->arena.New<BinaryExpr>();
  b->X = x;
  b->OpStart = pos;
  b->Op = op;
  b->LineBreak = lineBreak;
  b->Y = y;
  return b;
}

// Simple items are strings, identifiers, numbers, the ellipsis, empty brackets, and a unary
// operator applied to an identifier or a number.
bool isSimple(const Expr* e) {
  switch (e->kind) {
    case Kind::StringExpr:
    case Kind::Ident:
    case Kind::LiteralExpr:
    case Kind::EllipsisExpr:
      return true;
    case Kind::ListExpr:
      return static_cast<const ListExpr*>(e)->List.empty();
    case Kind::DictExpr:
      return static_cast<const DictExpr*>(e)->List.empty();
    case Kind::SetExpr:
      return static_cast<const SetExpr*>(e)->List.empty();
    case Kind::TupleExpr:
      return static_cast<const TupleExpr*>(e)->List.empty();
    case Kind::UnaryExpr: {
      const Expr* x = static_cast<const UnaryExpr*>(e)->X;
      return Is<Ident>(x) || Is<LiteralExpr>(x);
    }
    default:
      return false;
  }
}

// True when at least two simple items are written entirely on the line of the brackets.
template <typename T>
bool forceCompact(Position open, const Slice<T>& items, Position close) {
  if (items.size() <= 1) return false;
  int32_t line = open.Line;
  for (const Expr* x : items) {
    if (!isSimple(x)) return false;
    PosRange r = Span(x);
    if (r.Start.Line != line) return false;
    line = r.End.Line;
  }
  return close.Line == line;
}

// True when a sequence of at most one item is not written on one line with its brackets.
template <typename T>
bool forceMultiLine(Position open, const Slice<T>& items, Position close) {
  if (items.size() > 1) return false;
  if (items.empty()) return open.Line != close.Line;
  PosRange r = Span(items[0]);
  return r.Start.Line != open.Line || r.End.Line != close.Line;
}

bool forceMultiLineComprehension(Position open, Expr* body, const Slice<Expr*>& clauses,
                                 Position close) {
  PosRange r = Span(body);
  if (r.Start.Line != open.Line) return true;
  int32_t line = r.End.Line;
  for (const Expr* c : clauses) {
    PosRange cr = Span(c);
    if (cr.Start.Line != line) return true;
    line = cr.End.Line;
  }
  return close.Line != line;
}

// Appends x to a bare tuple on the left, or starts one.
Expr* tupleAppend(ParseState* ps, Expr* left, Expr* x) {
  if (auto* t = As<TupleExpr>(left); t != nullptr && t->NoBrackets) {
    t->List.push_back(ps->arena, x);
    return t;
  }
  auto* t = ps->arena.New<TupleExpr>();
  t->NoBrackets = true;
  t->ForceCompact = true;
  t->List.push_back(ps->arena, left);
  t->List.push_back(ps->arena, x);
  return t;
}

Ident* newIdent(ParseState* ps, Position pos, std::string_view name) {
  auto* id = ps->arena.New<Ident>();
  id->NamePos = pos;
  id->Name = name;
  return id;
}

End* newEnd(ParseState* ps, Position pos) {
  auto* e = ps->arena.New<End>();
  e->Pos = pos;
  return e;
}

// The position just after the opening quote (or triple quote) of a string literal.
Position afterOpeningQuote(const StringExpr* s) {
  std::string_view tok = s->Token;
  size_t n = 0;
  if (!tok.empty() && tok[0] == 'r') n = 1;
  n += s->TripleQuote ? 3 : 1;
  if (n > tok.size()) n = tok.size();
  return add(s->Start, tok.substr(0, n));
}

// Gives dictionary entries their typed list.
Slice<KeyValueExpr*> keyValues(ParseState* ps, const Slice<Expr*>& entries) {
  Slice<KeyValueExpr*> out;
  out.reserve(ps->arena, entries.size());
  for (Expr* e : entries) out.push_back(ps->arena, static_cast<KeyValueExpr*>(e));
  return out;
}

// Splits the local/loaded name pairs of load symbols into the statement's To and From lists.
void setLoadSymbols(ParseState* ps, LoadStmt* l, const Slice<Expr*>& pairs) {
  l->To.reserve(ps->arena, pairs.size() / 2);
  l->From.reserve(ps->arena, pairs.size() / 2);
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    l->To.push_back(ps->arena, static_cast<Ident*>(pairs[i]));
    l->From.push_back(ps->arena, static_cast<Ident*>(pairs[i + 1]));
  }
}

// Builds a ParenExpr for one item without a trailing comma, else a TupleExpr.
Expr* parenOrTuple(ParseState* ps, Position open, const Val& items, Position close) {
  if (items.exprs.size() == 1 && items.comma.IsZero()) {
    auto* p = ps->arena.New<ParenExpr>();
    p->Start = open;
    p->X = items.exprs[0];
    p->End.Pos = close;
    p->ForceMultiLine = forceMultiLine(open, items.exprs, close);
    return p;
  }
  auto* t = ps->arena.New<TupleExpr>();
  t->Start = open;
  t->List = items.exprs;
  t->End.Pos = close;
  t->ForceCompact = forceCompact(open, items.exprs, close);
  t->ForceMultiLine = forceMultiLine(open, items.exprs, close);
  return t;
}

// Sets the Before comments of x, giving it comment lists only when there is something to hold.
void setBefore(Arena& a, Expr* x, const Slice<Comment>& comments) {
  if (!comments.empty() || !x->Comments.Before().empty()) x->Comments.Mut(a).Before = comments;
}

// A statement line: a comment block standing last is folded into the Before list of the first
// new statement; otherwise the After comments of the last statement move there.
void appendStmts(ParseState* ps, Val& list, const Val& line) {
  if (line.exprs.empty()) return;
  Expr* first = line.exprs[0];
  if (auto* cb = As<CommentBlock>(list.lastStmt)) {
    list.exprs.truncate(list.exprs.size() - 1);
    setBefore(ps->arena, first, cb->Comments.After());
  } else if (list.lastStmt != nullptr) {
    setBefore(ps->arena, first, list.lastStmt->Comments.After());
    if (!list.lastStmt->Comments.After().empty()) list.lastStmt->Comments.Mut(ps->arena).After = {};
  }
  list.exprs.append(ps->arena, line.exprs);
  list.lastStmt = line.lastStmt;
}

// A whole-line comment: it joins the After list of the last statement, or of a new comment block
// when there is no last statement or the last one is compound.
void appendComment(ParseState* ps, Val& list, Position pos, std::string_view text) {
  Expr* last = list.lastStmt;
  if (last == nullptr || Is<IfStmt>(last) || Is<DefStmt>(last) || Is<ForStmt>(last)) {
    auto* cb = ps->arena.New<CommentBlock>();
    cb->Start = pos;
    list.exprs.push_back(ps->arena, cb);
    last = cb;
    list.lastStmt = cb;
  }
  last->Comments.Mut(ps->arena).After.push_back(ps->arena, Comment{pos, text});
}

// The body that ends a compound statement.
Slice<Expr*>* lastBody(Expr* stmt) {
  switch (stmt->kind) {
    case Kind::DefStmt:
      return &static_cast<DefStmt*>(stmt)->Function.Body;
    case Kind::ForStmt:
      return &static_cast<ForStmt*>(stmt)->Body;
    case Kind::IfStmt: {
      auto* s = static_cast<IfStmt*>(stmt);
      // An elif chain nests; follow it iteratively.
      while (true) {
        if (s->False.empty()) return &s->True;
        if (s->False.size() == 1 && Is<IfStmt>(s->False[0])) {
          s = static_cast<IfStmt*>(s->False[0]);
          continue;
        }
        return &s->False;
      }
    }
    default:
      return nullptr;
  }
}

// Moves whole-line comments written left of a block's statements out of the block, after the
// compound statement. Returns the extracted elements (empty when nothing moved).
Slice<Expr*> extractTrailingComments(ParseState* ps, Expr* stmt) {
  Slice<Expr*> out;
  Slice<Expr*>* body = lastBody(stmt);
  if (body == nullptr || body->empty()) return out;
  int b = -1;
  for (size_t i = 0; i < body->size(); i++) {
    if (!Is<CommentBlock>((*body)[i])) b = static_cast<int>(i);
  }
  if (b < 0) return out;
  int32_t col = Span((*body)[0]).Start.LineRune;
  for (size_t i = static_cast<size_t>(b); i < body->size(); i++) {
    Expr* el = (*body)[i];
    if (el->Comments.After().empty()) continue;
    Slice<Comment>& after = el->Comments.Mut(ps->arena).After;
    for (size_t k = 0; k < after.size(); k++) {
      int32_t c = after[k].Start.LineRune;
      if (c > 0 && c < col) {
        auto* cb = ps->arena.New<CommentBlock>();
        cb->Start = after[k].Start;
        cb->Comments.Mut(ps->arena).After =
            Slice<Comment>::From(ps->arena, std::span<const Comment>(after.data() + k,
                                                                     after.size() - k));
        after.truncate(k);
        out.push_back(ps->arena, cb);
        for (size_t j = i + 1; j < body->size(); j++) out.push_back(ps->arena, (*body)[j]);
        size_t keep = i + 1;
        if (static_cast<int>(i) > b && Is<CommentBlock>(el) && after.empty()) keep = i;
        body->truncate(keep);
        return out;
      }
    }
  }
  return out;
}

}  // namespace
}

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

%nterm file stmts stmt compound_stmt if_else_stmt if_chain elif def_header def_header_typed
%nterm suite block_comments simple_stmt more_small_stmts small_stmt type_alias_head
%nterm type_alias_stmt type_params_opt type_param_list expression_list expression_list_opt
%nterm test primary arguments_opt arguments argument load_arguments load_argument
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

file:
  stmts
  {
    ps->file->Stmt = $1.exprs;
    $$ = $1;
  }

stmts:
  %empty
  {
    $$ = Val{};
  }
| stmts stmt
  {
    $$ = $1;
    appendStmts(ps, $$, $2);
  }
| stmts '\n'
  {
    $$ = $1;
    $$.lastStmt = nullptr;
  }
| stmts _COMMENT '\n'
  {
    $$ = $1;
    appendComment(ps, $$, $2.pos, $2.tok);
  }

stmt:
  simple_stmt
  {
    $$ = $1;
    $$.lastStmt = $1.exprs.back();
  }
| compound_stmt
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
    $$.lastStmt = $1.expr;
    Slice<Expr*> extracted = extractTrailingComments(ps, $1.expr);
    if (!extracted.empty()) {
      $$.exprs.append(ps->arena, extracted);
      $$.lastStmt = extracted.back();
      if ($1.lastStmt == nullptr) $$.lastStmt = nullptr;
    }
  }

compound_stmt:
  def_header_typed ':' suite
  {
    auto* d = static_cast<DefStmt*>($1.aux);
    d->Function.Body = $3.exprs;
    d->ColonPos = newEnd(ps, $2.pos);
    $$ = Val{};
    $$.expr = d;
    $$.lastStmt = $3.lastStmt;
  }
| _FOR loop_vars _IN expression_list ':' suite
  {
    auto* f = ps->arena.New<ForStmt>();
    f->For = $1.pos;
    f->Vars = $2.expr;
    f->X = $4.expr;
    f->Body = $6.exprs;
    $$ = Val{};
    $$.expr = f;
    $$.lastStmt = $6.lastStmt;
  }
| if_else_stmt
  {
    $$ = $1;
  }

if_else_stmt:
  if_chain
  {
    $$ = $1;
  }
| if_chain _ELSE ':' suite
  {
    $$ = $1;
    static_cast<IfStmt*>($1.aux)->ElsePos.Pos = $2.pos;
    static_cast<IfStmt*>($1.aux)->False = $4.exprs;
    $$.lastStmt = $4.lastStmt;
  }

if_chain:
  _IF expression_list ':' suite
  {
    auto* s = ps->arena.New<IfStmt>();
    s->If = $1.pos;
    s->Cond = $2.expr;
    s->True = $4.exprs;
    $$ = Val{};
    $$.expr = s;
    $$.aux = s;
    $$.lastStmt = $4.lastStmt;
  }
| if_chain elif expression_list ':' suite
  {
    auto* s = ps->arena.New<IfStmt>();
    s->If = $2.pos;
    s->Cond = $3.expr;
    s->True = $5.exprs;
    $$ = $1;
    static_cast<IfStmt*>($1.aux)->ElsePos.Pos = $2.pos;
    static_cast<IfStmt*>($1.aux)->False = Slice<Expr*>::From(ps->arena, {static_cast<Expr*>(s)});
    $$.aux = s;
    $$.lastStmt = $5.lastStmt;
  }

elif:
  _ELSE _IF
  {
    $$ = $1;
  }
| _ELIF
  {
    $$ = $1;
  }

def_header:
  _DEF _IDENT type_params_opt '(' parameters_opt ')'
  {
    auto* d = ps->arena.New<DefStmt>();
    d->Function.StartPos = $1.pos;
    d->Name = $2.tok;
    d->TypeParams = $3.expr;
    d->Function.Params = $5.exprs;
    d->ParamsEnd = newEnd(ps, $6.pos);
    d->ForceCompact = forceCompact($4.pos, $5.exprs, $6.pos);
    d->ForceMultiLine = forceMultiLine($4.pos, $5.exprs, $6.pos);
    $$ = Val{};
    $$.aux = d;
  }

def_header_typed:
  def_header
  {
    $$ = $1;
  }
| def_header _ARROW type
  {
    $$ = $1;
    static_cast<DefStmt*>($$.aux)->Type = $3.expr;
  }

suite:
  '\n' block_comments _INDENT stmts _UNINDENT
  {
    $$ = Val{};
    Slice<Expr*> comments = $2.exprs;
    Slice<Expr*> stmts = $4.exprs;
    if (!comments.empty() && !stmts.empty()) {
      auto* cb = As<CommentBlock>(comments.back());
      if (cb != nullptr && !cb->Comments.After().empty() &&
          Span(stmts[0]).Start.Line == cb->Comments.After().back().Start.Line + 1) {
        setBefore(ps->arena, stmts[0], cb->Comments.After());
        comments.truncate(comments.size() - 1);
      }
    }
    $$.exprs = comments;
    $$.exprs.append(ps->arena, stmts);
    $$.lastStmt = $4.lastStmt;
  }
| simple_stmt trailing_newlines
  {
    $$ = $1;
    $$.lastStmt = $1.exprs.back();
  }

block_comments:
  %empty
  {
    $$ = Val{};
  }
| block_comments _COMMENT '\n'
  {
    $$ = $1;
    appendComment(ps, $$, $2.pos, $2.tok);
  }
| block_comments '\n'
  {
    $$ = $1;
    $$.lastStmt = nullptr;
  }

trailing_newlines:
  %empty
| trailing_newlines '\n'

simple_stmt:
  small_stmt more_small_stmts semicolon_opt '\n'
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
    $$.exprs.append(ps->arena, $2.exprs);
  }

more_small_stmts:
  %empty
  {
    $$ = Val{};
  }
| more_small_stmts ';' small_stmt
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

semicolon_opt:
  %empty
| ';'

small_stmt:
  expression_list
  {
    $$ = $1;
  }
| _RETURN expression_list
  {
    auto* r = ps->arena.New<ReturnStmt>();
    r->Return = $1.pos;
    r->Result = $2.expr;
    $$ = Val{};
    $$.expr = r;
  }
| _RETURN
  {
    auto* r = ps->arena.New<ReturnStmt>();
    r->Return = $1.pos;
    $$ = Val{};
    $$.expr = r;
  }
| expression_list '=' expression_list
  {
    $$ = Val{};
    $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr);
  }
| ident ':' type '=' expression_list
  {
    auto* t = ps->arena.New<TypedIdent>();
    t->Ident = $1.expr;
    t->Type = $3.expr;
    $$ = Val{};
    $$.expr = binary(ps, t, $4.pos, $4.tok, $5.expr);
  }
| ident ':' type
  {
    auto* t = ps->arena.New<TypedIdent>();
    t->Ident = $1.expr;
    t->Type = $3.expr;
    $$ = Val{};
    $$.expr = t;
  }
| type_alias_stmt
  {
    $$ = $1;
  }
| expression_list _AUGM expression_list
  {
    $$ = Val{};
    $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr);
  }
| _PASS
  {
    auto* b = ps->arena.New<BranchStmt>();
    b->Token = $1.tok;
    b->TokenPos = $1.pos;
    $$ = Val{};
    $$.expr = b;
  }
| _BREAK
  {
    auto* b = ps->arena.New<BranchStmt>();
    b->Token = $1.tok;
    b->TokenPos = $1.pos;
    $$ = Val{};
    $$.expr = b;
  }
| _CONTINUE
  {
    auto* b = ps->arena.New<BranchStmt>();
    b->Token = $1.tok;
    b->TokenPos = $1.pos;
    $$ = Val{};
    $$.expr = b;
  }

type_alias_head:
  ident ident
  {
    auto* first = static_cast<Ident*>($1.expr);
    auto* second = static_cast<Ident*>($2.expr);
    if (first->Name != "type") {
      ps->lex.ErrorAt(add(second->NamePos, second->Name),
                      "syntax error near " + std::string(second->Name));
      YYABORT;
    }
    auto* a = ps->arena.New<TypeAliasStmt>();
    a->TypePos = first->NamePos;
    a->Name = second;
    $$ = Val{};
    $$.expr = a;
  }

type_alias_stmt:
  type_alias_head type_params_opt '=' type
  {
    auto* a = static_cast<TypeAliasStmt*>($1.expr);
    a->TypeParams = $2.expr;
    a->EqualPos = $3.pos;
    a->Type = $4.expr;
    a->LineBreak = $3.pos.Line < SpanStart($4.expr).Line;
    $$ = $1;
  }

type_params_opt:
  %empty
  {
    $$ = Val{};
  }
| '[' type_param_list comma_opt ']'
  {
    auto* l = ps->arena.New<ListExpr>();
    l->Start = $1.pos;
    l->List = $2.exprs;
    l->End.Pos = $4.pos;
    l->ForceMultiLine = forceMultiLine($1.pos, $2.exprs, $4.pos);
    $$ = Val{};
    $$.expr = l;
  }

type_param_list:
  ident
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| type_param_list ',' ident
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

expression_list:
  test %prec ShiftInstead
  {
    $$ = $1;
  }
| expression_list ',' test
  {
    $$ = Val{};
    $$.expr = tupleAppend(ps, $1.expr, $3.expr);
  }

expression_list_opt:
  %empty
  {
    $$ = Val{};
  }
| expression_list
  {
    $$ = $1;
  }

test:
  primary
  {
    $$ = $1;
  }
| _LAMBDA lambda_parameters_opt ':' expression_list
  {
    auto* l = ps->arena.New<LambdaExpr>();
    l->Function.StartPos = $1.pos;
    l->Function.Params = $2.exprs;
    l->Function.Body = Slice<Expr*>::From(ps->arena, {$4.expr});
    $$ = Val{};
    $$.expr = l;
  }
| _NOT test %prec _UNARY
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = $2.expr;
    $$ = Val{};
    $$.expr = u;
  }
| '-' test %prec _UNARY
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = $2.expr;
    $$ = Val{};
    $$.expr = u;
  }
| '+' test %prec _UNARY
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = $2.expr;
    $$ = Val{};
    $$.expr = u;
  }
| '~' test %prec _UNARY
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = $2.expr;
    $$ = Val{};
    $$.expr = u;
  }
| test '*' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '%' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '/' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _INT_DIV test { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '+' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '-' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '<' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '>' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _EQ test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _LE test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _NE test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _GE test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _IN test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _OR test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _AND test     { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '|' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '&' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test '^' test      { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _BIT_LSH test { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _BIT_RSH test { $$ = Val{}; $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr); }
| test _NOT _IN test %prec _IN
  {
    $$ = Val{};
    $$.expr = binary(ps, $1.expr, $2.pos, "not in", $4.expr);
  }
| test _IS test
  {
    $$ = Val{};
    auto* u = As<UnaryExpr>($3.expr);
    if (u != nullptr && u->Op == "not") {
      $$.expr = binary(ps, $1.expr, $2.pos, "is not", u->X);
    } else {
      $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr);
    }
  }
| test _IF test _ELSE test
  {
    auto* c = ps->arena.New<ConditionalExpr>();
    c->Then = $1.expr;
    c->IfStart = $2.pos;
    c->Test = $3.expr;
    c->ElseStart = $4.pos;
    c->Else = $5.expr;
    $$ = Val{};
    $$.expr = c;
  }

primary:
  ident
  {
    $$ = $1;
  }
| number
  {
    $$ = $1;
  }
| ellipsis
  {
    $$ = $1;
  }
| string
  {
    $$ = $1;
  }
| primary '.' _IDENT
  {
    auto* d = ps->arena.New<DotExpr>();
    d->X = $1.expr;
    d->Dot = $2.pos;
    d->NamePos = $3.pos;
    d->Name = $3.tok;
    $$ = Val{};
    $$.expr = d;
  }
| _LOAD '(' commas_opt string commas load_arguments commas_opt ')'
  {
    auto* l = ps->arena.New<LoadStmt>();
    l->Load = $1.pos;
    l->Module = static_cast<StringExpr*>($4.expr);
    setLoadSymbols(ps, l, $6.exprs);
    l->Rparen.Pos = $8.pos;
    l->ForceCompact = $2.pos.Line == $8.pos.Line;
    $$ = Val{};
    $$.expr = l;
  }
| _CAST '(' type commas argument commas_opt ')'
  {
    auto* c = ps->arena.New<CallExpr>();
    c->X = newIdent(ps, $1.pos, "cast");
    c->ListStart = $2.pos;
    c->List = Slice<Expr*>::From(ps->arena, {$3.expr, $5.expr});
    c->End.Pos = $7.pos;
    c->ForceCompact = forceCompact($2.pos, c->List, $7.pos);
    c->ForceMultiLine = forceMultiLine($2.pos, c->List, $7.pos);
    c->CallExprKind = CallCast;
    $$ = Val{};
    $$.expr = c;
  }
| _ISINSTANCE '(' argument commas type commas_opt ')'
  {
    auto* c = ps->arena.New<CallExpr>();
    c->X = newIdent(ps, $1.pos, "isinstance");
    c->ListStart = $2.pos;
    c->List = Slice<Expr*>::From(ps->arena, {$3.expr, $5.expr});
    c->End.Pos = $7.pos;
    c->ForceCompact = forceCompact($2.pos, c->List, $7.pos);
    c->ForceMultiLine = forceMultiLine($2.pos, c->List, $7.pos);
    c->CallExprKind = CallIsinstance;
    $$ = Val{};
    $$.expr = c;
  }
| primary '(' arguments_opt ')'
  {
    auto* c = ps->arena.New<CallExpr>();
    c->X = $1.expr;
    c->ListStart = $2.pos;
    c->List = $3.exprs;
    c->End.Pos = $4.pos;
    c->ForceCompact = forceCompact($2.pos, $3.exprs, $4.pos);
    c->ForceMultiLine = forceMultiLine($2.pos, $3.exprs, $4.pos);
    $$ = Val{};
    $$.expr = c;
  }
| primary '[' expression_list ']'
  {
    auto* x = ps->arena.New<IndexExpr>();
    x->X = $1.expr;
    x->IndexStart = $2.pos;
    x->Y = $3.expr;
    x->End = $4.pos;
    $$ = Val{};
    $$.expr = x;
  }
| primary '[' expression_list_opt ':' test_opt ']'
  {
    auto* s = ps->arena.New<SliceExpr>();
    s->X = $1.expr;
    s->SliceStart = $2.pos;
    s->From = $3.expr;
    s->FirstColon = $4.pos;
    s->To = $5.expr;
    s->End = $6.pos;
    $$ = Val{};
    $$.expr = s;
  }
| primary '[' expression_list_opt ':' test_opt ':' test_opt ']'
  {
    auto* s = ps->arena.New<SliceExpr>();
    s->X = $1.expr;
    s->SliceStart = $2.pos;
    s->From = $3.expr;
    s->FirstColon = $4.pos;
    s->To = $5.expr;
    s->SecondColon = $6.pos;
    s->Step = $7.expr;
    s->End = $8.pos;
    $$ = Val{};
    $$.expr = s;
  }
| '[' tests_opt ']'
  {
    auto* l = ps->arena.New<ListExpr>();
    l->Start = $1.pos;
    l->List = $2.exprs;
    l->End.Pos = $3.pos;
    l->ForceMultiLine = forceMultiLine($1.pos, $2.exprs, $3.pos);
    $$ = Val{};
    $$.expr = l;
  }
| '[' test comprehension_clauses ']'
  {
    auto* c = ps->arena.New<Comprehension>();
    c->Lbrack = $1.pos;
    c->Body = $2.expr;
    c->Clauses = $3.exprs;
    c->End.Pos = $4.pos;
    c->ForceMultiLine = forceMultiLineComprehension($1.pos, $2.expr, $3.exprs, $4.pos);
    $$ = Val{};
    $$.expr = c;
  }
| '{' keyvalue comprehension_clauses '}'
  {
    auto* c = ps->arena.New<Comprehension>();
    c->Curly = true;
    c->Lbrack = $1.pos;
    c->Body = $2.expr;
    c->Clauses = $3.exprs;
    c->End.Pos = $4.pos;
    c->ForceMultiLine = forceMultiLineComprehension($1.pos, $2.expr, $3.exprs, $4.pos);
    $$ = Val{};
    $$.expr = c;
  }
| '{' keyvalues_opt '}'
  {
    auto* d = ps->arena.New<DictExpr>();
    d->Start = $1.pos;
    d->List = keyValues(ps, $2.exprs);
    d->End.Pos = $3.pos;
    d->ForceMultiLine = forceMultiLine($1.pos, $2.exprs, $3.pos);
    $$ = Val{};
    $$.expr = d;
  }
| '{' tests comma_opt '}'
  {
    auto* s = ps->arena.New<SetExpr>();
    s->Start = $1.pos;
    s->List = $2.exprs;
    s->End.Pos = $4.pos;
    s->ForceMultiLine = forceMultiLine($1.pos, $2.exprs, $4.pos);
    $$ = Val{};
    $$.expr = s;
  }
| '(' tests_opt ')'
  {
    $$ = Val{};
    $$.expr = parenOrTuple(ps, $1.pos, $2, $3.pos);
  }

arguments_opt:
  %empty
  {
    $$ = Val{};
  }
| arguments commas_opt
  {
    $$ = $1;
  }

arguments:
  commas_opt argument
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $2.expr);
  }
| arguments commas argument
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

argument:
  test
  {
    $$ = $1;
  }
| ident '=' test
  {
    $$ = Val{};
    $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr);
  }
| '*' test
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = $2.expr;
    $$ = Val{};
    $$.expr = u;
  }
| _STAR_STAR test
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = $2.expr;
    $$ = Val{};
    $$.expr = u;
  }

load_arguments:
  load_argument
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.aux);
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| load_arguments ',' load_argument
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.aux);
    $$.exprs.push_back(ps->arena, $3.expr);
  }

load_argument:
  string
  {
    auto* s = static_cast<StringExpr*>($1.expr);
    Position p = afterOpeningQuote(s);
    $$ = Val{};
    $$.expr = newIdent(ps, p, s->Value);
    $$.aux = newIdent(ps, p, s->Value);
  }
| ident '=' string
  {
    auto* s = static_cast<StringExpr*>($3.expr);
    $$ = Val{};
    $$.expr = newIdent(ps, afterOpeningQuote(s), s->Value);
    $$.aux = $1.expr;
  }

lambda_parameters_opt:
  %empty
  {
    $$ = Val{};
  }
| lambda_parameters comma_opt
  {
    $$ = $1;
  }

lambda_parameters:
  parameter
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| lambda_parameters ',' parameter
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

parameters_opt:
  %empty
  {
    $$ = Val{};
  }
| parameters comma_opt
  {
    $$ = $1;
  }

parameters:
  typed_parameter
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| parameters ',' typed_parameter
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

parameter:
  ident
  {
    $$ = $1;
  }
| ident '=' test
  {
    $$ = Val{};
    $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr);
  }
| '*' ident
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = $2.expr;
    $$ = Val{};
    $$.expr = u;
  }
| '*'
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    $$ = Val{};
    $$.expr = u;
  }
| _STAR_STAR ident
  {
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = $2.expr;
    $$ = Val{};
    $$.expr = u;
  }

typed_parameter:
  parameter
  {
    $$ = $1;
  }
| ident ':' type
  {
    auto* t = ps->arena.New<TypedIdent>();
    t->Ident = $1.expr;
    t->Type = $3.expr;
    $$ = Val{};
    $$.expr = t;
  }
| ident ':' type '=' test
  {
    auto* t = ps->arena.New<TypedIdent>();
    t->Ident = $1.expr;
    t->Type = $3.expr;
    $$ = Val{};
    $$.expr = binary(ps, t, $4.pos, $4.tok, $5.expr);
  }
| '*' ident ':' type
  {
    auto* t = ps->arena.New<TypedIdent>();
    t->Ident = $2.expr;
    t->Type = $4.expr;
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = t;
    $$ = Val{};
    $$.expr = u;
  }
| _STAR_STAR ident ':' type
  {
    auto* t = ps->arena.New<TypedIdent>();
    t->Ident = $2.expr;
    t->Type = $4.expr;
    auto* u = ps->arena.New<UnaryExpr>();
    u->OpStart = $1.pos;
    u->Op = $1.tok;
    u->X = t;
    $$ = Val{};
    $$.expr = u;
  }

tests:
  test
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| tests commas test
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

tests_opt:
  %empty
  {
    $$ = Val{};
  }
| tests commas_opt
  {
    $$ = $1;
    $$.comma = $2.comma;
  }

test_opt:
  %empty
  {
    $$ = Val{};
  }
| test
  {
    $$ = $1;
  }

comma_opt:
  %empty
| ','

commas:
  ','
  {
    $$ = Val{};
    $$.comma = $1.pos;
  }
| commas ','
  {
    $$ = $1;
  }

commas_opt:
  %empty
  {
    $$ = Val{};
  }
| commas
  {
    $$ = $1;
  }

keyvalue:
  test ':' test
  {
    auto* kv = ps->arena.New<KeyValueExpr>();
    kv->Key = $1.expr;
    kv->Colon = $2.pos;
    kv->Value = $3.expr;
    $$ = Val{};
    $$.expr = kv;
  }

keyvalues:
  keyvalue
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| keyvalues commas keyvalue
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

keyvalues_opt:
  %empty
  {
    $$ = Val{};
  }
| keyvalues
  {
    $$ = $1;
  }
| keyvalues commas
  {
    $$ = $1;
  }

loop_vars:
  primary
  {
    $$ = $1;
  }
| loop_vars ',' primary
  {
    $$ = Val{};
    $$.expr = tupleAppend(ps, $1.expr, $3.expr);
  }

for_clause:
  _FOR loop_vars _IN test
  {
    auto* f = ps->arena.New<ForClause>();
    f->For = $1.pos;
    f->Vars = $2.expr;
    f->In = $3.pos;
    f->X = $4.expr;
    $$ = Val{};
    $$.expr = f;
  }

for_clause_with_ifs:
  for_clause
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| for_clause_with_ifs _IF test
  {
    auto* c = ps->arena.New<IfClause>();
    c->If = $2.pos;
    c->Cond = $3.expr;
    $$ = $1;
    $$.exprs.push_back(ps->arena, c);
  }

comprehension_clauses:
  for_clause_with_ifs
  {
    $$ = $1;
  }
| comprehension_clauses for_clause_with_ifs
  {
    $$ = $1;
    $$.exprs.append(ps->arena, $2.exprs);
  }

string:
  _STRING
  {
    auto* s = ps->arena.New<StringExpr>();
    s->Start = $1.pos;
    s->Value = $1.str;
    s->TripleQuote = $1.triple;
    s->End = add($1.pos, $1.tok);
    s->Token = $1.tok;
    $$ = Val{};
    $$.expr = s;
  }

ident:
  _IDENT
  {
    $$ = Val{};
    $$.expr = newIdent(ps, $1.pos, $1.tok);
  }

number:
  _INT '.' _INT
  {
    auto* l = ps->arena.New<LiteralExpr>();
    l->Start = $1.pos;
    l->Token = joinTokens(ps, {$1.tok, $2.tok, $3.tok});
    $$ = Val{};
    $$.expr = l;
  }
| _INT '.'
  {
    auto* l = ps->arena.New<LiteralExpr>();
    l->Start = $1.pos;
    l->Token = joinTokens(ps, {$1.tok, $2.tok});
    $$ = Val{};
    $$.expr = l;
  }
| '.' _INT
  {
    auto* l = ps->arena.New<LiteralExpr>();
    l->Start = $1.pos;
    l->Token = joinTokens(ps, {$1.tok, $2.tok});
    $$ = Val{};
    $$.expr = l;
  }
| _INT %prec ShiftInstead
  {
    auto* l = ps->arena.New<LiteralExpr>();
    l->Start = $1.pos;
    l->Token = $1.tok;
    $$ = Val{};
    $$.expr = l;
  }

ellipsis:
  _ELLIPSIS
  {
    auto* e = ps->arena.New<EllipsisExpr>();
    e->Pos = $1.pos;
    $$ = Val{};
    $$.expr = e;
  }

type:
  simple_type
  {
    $$ = $1;
  }
| type '|' simple_type
  {
    $$ = Val{};
    $$.expr = binary(ps, $1.expr, $2.pos, $2.tok, $3.expr);
  }

simple_type:
  type_name
  {
    $$ = $1;
  }
| type_application
  {
    $$ = $1;
  }
| '(' types_opt ')'
  {
    $$ = Val{};
    $$.expr = parenOrTuple(ps, $1.pos, $2, $3.pos);
  }

type_name:
  ident
  {
    $$ = $1;
  }
| type_name '.' _IDENT
  {
    auto* d = ps->arena.New<DotExpr>();
    d->X = $1.expr;
    d->Dot = $2.pos;
    d->NamePos = $3.pos;
    d->Name = $3.tok;
    $$ = Val{};
    $$.expr = d;
  }

type_application:
  type_name '[' type_arguments ']'
  {
    auto* t = ps->arena.New<TypeAppExpr>();
    t->Type = $1.expr;
    t->ArgsStart = $2.pos;
    t->Args = $3.exprs;
    t->End.Pos = $4.pos;
    t->ForceCompact = forceCompact($2.pos, $3.exprs, $4.pos);
    t->ForceMultiLine = forceMultiLine($2.pos, $3.exprs, $4.pos);
    $$ = Val{};
    $$.expr = t;
  }

types_opt:
  %empty
  {
    $$ = Val{};
  }
| types commas_opt
  {
    $$ = $1;
    $$.comma = $2.comma;
  }

types:
  type
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| types commas type
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

type_arguments:
  type_argument
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| type_arguments commas type_argument
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

type_arguments_opt:
  %empty
  {
    $$ = Val{};
  }
| type_arguments commas_opt
  {
    $$ = $1;
  }

type_argument:
  type
  {
    $$ = $1;
  }
| bracketed_types
  {
    $$ = $1;
  }
| type_dict
  {
    $$ = $1;
  }
| ellipsis
  {
    $$ = $1;
  }

bracketed_types:
  '[' type_arguments_opt ']'
  {
    auto* l = ps->arena.New<ListExpr>();
    l->Start = $1.pos;
    l->List = $2.exprs;
    l->End.Pos = $3.pos;
    l->ForceMultiLine = forceMultiLine($1.pos, $2.exprs, $3.pos);
    $$ = Val{};
    $$.expr = l;
  }

type_dict:
  '{' type_dict_entries_opt '}'
  {
    auto* d = ps->arena.New<DictExpr>();
    d->Start = $1.pos;
    d->List = keyValues(ps, $2.exprs);
    d->End.Pos = $3.pos;
    d->ForceMultiLine = forceMultiLine($1.pos, $2.exprs, $3.pos);
    $$ = Val{};
    $$.expr = d;
  }

type_dict_entries_opt:
  %empty
  {
    $$ = Val{};
  }
| type_dict_entries commas_opt
  {
    $$ = $1;
  }

type_dict_entries:
  type_dict_entry
  {
    $$ = Val{};
    $$.exprs.push_back(ps->arena, $1.expr);
  }
| type_dict_entries commas type_dict_entry
  {
    $$ = $1;
    $$.exprs.push_back(ps->arena, $3.expr);
  }

type_dict_entry:
  string ':' type_argument
  {
    auto* kv = ps->arena.New<KeyValueExpr>();
    kv->Key = $1.expr;
    kv->Colon = $2.pos;
    kv->Value = $3.expr;
    $$ = Val{};
    $$.expr = kv;
  }

%%
