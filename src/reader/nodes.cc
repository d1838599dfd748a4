// The node builders of the grammar (see nodes.h): node fields, the layout hints the printer reads
// from how the source was written, and the placement of whole-line comments in statement lists.
#include "reader/nodes.h"

#include <cstring>
#include <span>
#include <string>

namespace quendel::reader {

using syntax::add;
using syntax::AssignExpr;
using syntax::BinaryExpr;
using syntax::Comment;
using syntax::CommentBlock;
using syntax::Is;
using syntax::Kind;
using syntax::ParenExpr;
using syntax::PosRange;
using syntax::Span;
using syntax::SpanStart;
using syntax::TupleExpr;
using syntax::TypeAliasStmt;

namespace {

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
      // One level of operator only: -1 and -x are simple, while - -1 is not, because the operand
      // is then itself a UnaryExpr.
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
  // Sequences of fewer than two items belong to forceMultiLine, which in turn returns false for
  // two or more, so one sequence can't get both hints.
  if (items.size() <= 1)
    return false;
  int32_t line = open.Line;
  for (const Expr* x : items) {
    if (!isSimple(x))
      return false;
    PosRange r = Span(x);
    if (r.Start.Line != line)
      return false;
    line = r.End.Line;
  }
  return close.Line == line;
}

// True when a sequence of at most one item is not written on one line with its brackets.
template <typename T>
bool forceMultiLine(Position open, const Slice<T>& items, Position close) {
  if (items.size() > 1)
    return false;
  if (items.empty())
    return open.Line != close.Line;
  PosRange r = Span(items[0]);
  return r.Start.Line != open.Line || r.End.Line != close.Line;
}

// True when the body and each clause of a comprehension do not follow one another on the line
// of the brackets.
bool forceMultiLineComprehension(Position open, Expr* body, const Slice<Expr*>& clauses,
                                 Position close) {
  PosRange r = Span(body);
  if (r.Start.Line != open.Line)
    return true;
  int32_t line = r.End.Line;
  for (const Expr* c : clauses) {
    PosRange cr = Span(c);
    if (cr.Start.Line != line)
      return true;
    line = cr.End.Line;
  }
  return close.Line != line;
}

// The position just after the opening quote (or triple quote) of a string literal.
Position afterOpeningQuote(const StringExpr* s) {
  // Works on the token as written, since the prefix and quotes are part of it: r"a" skips 2
  // characters, """a""" skips 3 and r"""a""" skips 4.
  std::string_view tok = s->Token;
  size_t n = 0;
  if (!tok.empty() && tok[0] == 'r')
    n = 1;
  n += s->TripleQuote ? 3 : 1;
  if (n > tok.size())
    n = tok.size();
  return add(s->Start, tok.substr(0, n));
}

// Gives dictionary entries their typed list.
Slice<KeyValueExpr*> keyValues(Arena& a, const Slice<Expr*>& entries) {
  // The casts are unchecked, so the entries must all be KeyValueExpr nodes. The nodes themselves
  // are shared with the input; only the list is new.
  Slice<KeyValueExpr*> out;
  out.reserve(a, entries.size());
  for (Expr* e : entries)
    out.push_back(a, static_cast<KeyValueExpr*>(e));
  return out;
}

// Sets the Before comments of x, giving it comment lists only when there is something to hold.
void setBefore(Arena& a, Expr* x, const Slice<Comment>& comments) {
  // Replaces the old list rather than adding to it. The second test matters when comments is empty
  // but x already has Before comments: they are then cleared.
  if (!comments.empty() || !x->Comments.Before().empty())
    x->Comments.Mut(a).Before = comments;
}

// The body that ends a compound statement.
Slice<Expr*>* lastBody(Expr* stmt) {
  // Returns a pointer to the list inside the node, so that extractTrailingComments can shorten the
  // body in place. Simple statements have no body and give nullptr.
  switch (stmt->kind) {
    case Kind::DefStmt:
      return &static_cast<DefStmt*>(stmt)->Function.Body;
    case Kind::ForStmt:
      return &static_cast<ForStmt*>(stmt)->Body;
    case Kind::IfStmt: {
      auto* s = static_cast<IfStmt*>(stmt);
      // An elif chain nests; follow it iteratively.
      while (true) {
        if (s->False.empty())
          return &s->True;
        // appendElif stores an elif as a single IfStmt in False. An else body made of just one if
        // has the same shape and is followed too.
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
Slice<Expr*> extractTrailingComments(Arena& a, Expr* stmt) {
  Slice<Expr*> out;
  Slice<Expr*>* body = lastBody(stmt);
  if (body == nullptr || body->empty())
    return out;
  // Index of the last real statement. From there on, the body holds that statement and then
  // nothing but comment blocks, so this tail can be moved without carrying code out of the block.
  int b = -1;
  for (size_t i = 0; i < body->size(); i++) {
    if (!Is<CommentBlock>((*body)[i]))
      b = static_cast<int>(i);
  }
  // A body made up only of comments is left whole.
  if (b < 0)
    return out;
  // appendComment does not look at indentation, so the column of the block's first element decides
  // here which comments are written too far left to belong to it.
  int32_t col = Span((*body)[0]).Start.LineRune;
  for (size_t i = static_cast<size_t>(b); i < body->size(); i++) {
    Expr* el = (*body)[i];
    if (el->Comments.After().empty())
      continue;
    Slice<Comment>& after = el->Comments.Mut(a).After;
    for (size_t k = 0; k < after.size(); k++) {
      int32_t c = after[k].Start.LineRune;
      // The first comment left of the block takes everything after it along, to keep source order.
      // With the block at column 5 and comments at columns 5, 1 and 5, the first stays and the
      // other two move. A column of 0 does not count as left.
      if (c > 0 && c < col) {
        auto* cb = a.New<CommentBlock>();
        cb->Start = after[k].Start;
        // The tail has to be taken before the truncate below, which shortens the list that this
        // reads.
        cb->Comments.Mut(a).After =
            Slice<Comment>::From(a, std::span<const Comment>(after.data() + k, after.size() - k));
        after.truncate(k);
        out.push_back(a, cb);
        // Elements past i are comment blocks, because i is at or after the last real statement.
        // They move as they are, whatever their column.
        for (size_t j = i + 1; j < body->size(); j++)
          out.push_back(a, (*body)[j]);
        size_t keep = i + 1;
        // Drops a comment block that has just lost all its comments, so no empty one stays in the
        // body. A real statement at b is kept even when its After list is now empty.
        if (static_cast<int>(i) > b && Is<CommentBlock>(el) && after.empty())
          keep = i;
        body->truncate(keep);
        return out;
      }
    }
  }
  return out;
}

}  // namespace

// For fields that hold an End by pointer, such as ParamsEnd and ColonPos of a DefStmt. Most
// bracketed nodes here embed their End and just set its Pos.
End* newEnd(Arena& a, Position pos) {
  auto* e = a.New<End>();
  e->Pos = pos;
  return e;
}

EllipsisExpr* newEllipsis(Arena& a, Position pos) {
  auto* e = a.New<EllipsisExpr>();
  e->Pos = pos;
  return e;
}

StringExpr* newString(Arena& a, Position pos, std::string_view tok, std::string_view value,
                      bool triple) {
  // The end position comes from advancing pos over the whole token, quotes included, rather than
  // over the unquoted value.
  return newString(a, pos, add(pos, tok), tok, value, triple);
}

// Builds one number from the pieces it was read in. The list must not be empty, because the first
// piece is read unconditionally.
LiteralExpr* newNumber(Arena& a, Position start, std::initializer_list<std::string_view> toks) {
  auto* l = a.New<LiteralExpr>();
  l->Start = start;
  const char* first = toks.begin()->data();
  size_t total = 0;
  bool adjacent = true;
  for (std::string_view t : toks) {
    // A piece is adjacent when it begins exactly where the previous ones end in memory: pieces of
    // 2, 1 and 3 characters must start at offsets 0, 2 and 3 from the first. The loop continues
    // after a gap because the copy below needs the full total.
    if (t.data() != first + total)
      adjacent = false;
    total += t.size();
  }
  if (adjacent) {
    // Contiguous pieces need no copy; the token is a view of the same text, which must therefore
    // outlive the node.
    l->Token = {first, total};
    return l;
  }
  // Pieces with a gap between them are joined in arena memory, leaving out whatever lay between,
  // so the token stays valid as long as the arena does.
  char* p = static_cast<char*>(a.Allocate(total, 1));
  size_t n = 0;
  for (std::string_view t : toks) {
    std::memcpy(p + n, t.data(), t.size());
    n += t.size();
  }
  l->Token = {p, total};
  return l;
}

AssignExpr* newAssign(Arena& a, Expr* x, Position opPos, std::string_view op, Expr* y) {
  auto* as = a.New<AssignExpr>();
  as->LHS = x;
  as->OpPos = opPos;
  as->Op = op;
  // Compares the end of the left side with the start of the right side, so it does not matter on
  // which side of the break the operator stands.
  as->LineBreak = spanEndLine(x) < SpanStart(y).Line;
  as->RHS = y;
  return as;
}

BinaryExpr* newBinaryOp(Arena& a, Expr* x, Position opPos, std::string_view op, Expr* y) {
  auto* b = a.New<BinaryExpr>();
  b->X = x;
  b->OpStart = opPos;
  b->Op = op;
  b->LineBreak = spanEndLine(x) < SpanStart(y).Line;
  b->Y = y;
  return b;
}

// Plain and augmented assignments arrive through the same path as other binary operators and are
// told apart by spelling. Comparisons such as == and <= are not in the list and become BinaryExpr.
Expr* newBinary(Arena& a, Expr* x, Position opPos, std::string_view op, Expr* y) {
  if (op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "//=" ||
      op == "%=" || op == "&=" || op == "|=" || op == "^=" || op == "<<=" || op == ">>=") {
    return newAssign(a, x, opPos, op, y);
  }
  return newBinaryOp(a, x, opPos, op, y);
}

// In "x is not y" the right side arrives as a unary not around y. It is unwrapped and the operator
// becomes "is not", still positioned at opPos. A parenthesised "x is (not y)" has a ParenExpr on
// the right and stays as written.
Expr* newIs(Arena& a, Expr* x, Position opPos, std::string_view op, Expr* y) {
  auto* u = As<UnaryExpr>(y);
  if (u != nullptr && u->Op == "not")
    return newBinaryOp(a, x, opPos, "is not", u->X);
  return newBinaryOp(a, x, opPos, op, y);
}

UnaryExpr* newUnary(Arena& a, Position opPos, std::string_view op, Expr* x) {
  auto* u = a.New<UnaryExpr>();
  u->OpStart = opPos;
  u->Op = op;
  u->X = x;
  return u;
}

ConditionalExpr* newConditional(Arena& a, Expr* then, Position ifPos, Expr* test, Position elsePos,
                                Expr* otherwise) {
  auto* c = a.New<ConditionalExpr>();
  c->Then = then;
  c->IfStart = ifPos;
  c->Test = test;
  c->ElseStart = elsePos;
  c->Else = otherwise;
  return c;
}

LambdaExpr* newLambda(Arena& a, Position start, const Slice<Expr*>& params, Expr* body) {
  auto* l = a.New<LambdaExpr>();
  l->Function.StartPos = start;
  l->Function.Params = params;
  // Function keeps its body as a list for def and lambda alike, so the single expression is
  // wrapped in a list of one.
  l->Function.Body = Slice<Expr*>::From(a, {body});
  return l;
}

TypedIdent* newTypedIdent(Arena& a, Expr* ident, Expr* type) {
  auto* t = a.New<TypedIdent>();
  t->Ident = ident;
  t->Type = type;
  return t;
}

// Builds an unbracketed tuple one comma at a time. For a, b, c the first call makes a tuple of a
// and b, and the second adds c to that same node. In (a, b), c the left side has brackets, so it
// becomes the first element of a new tuple.
Expr* tupleAppend(Arena& a, Expr* left, Expr* x) {
  if (auto* t = As<TupleExpr>(left); t != nullptr && t->NoBrackets) {
    t->List.push_back(a, x);
    return t;
  }
  auto* t = a.New<TupleExpr>();
  t->NoBrackets = true;
  // There are no brackets to measure against, so the hint is set outright instead of through
  // forceCompact.
  t->ForceCompact = true;
  t->List.push_back(a, left);
  t->List.push_back(a, x);
  return t;
}

DotExpr* newDot(Arena& a, Expr* x, Position dot, Position namePos, std::string_view name) {
  auto* d = a.New<DotExpr>();
  d->X = x;
  d->Dot = dot;
  d->NamePos = namePos;
  d->Name = name;
  return d;
}

CallExpr* newCall(Arena& a, Expr* fn, Position open, const Slice<Expr*>& args, Position close) {
  auto* c = a.New<CallExpr>();
  c->X = fn;
  c->ListStart = open;
  c->List = args;
  c->End.Pos = close;
  // On one line, f(a, b) sets ForceCompact. A lone argument on its own line sets ForceMultiLine.
  // Two arguments split over lines set neither.
  c->ForceCompact = forceCompact(open, args, close);
  c->ForceMultiLine = forceMultiLine(open, args, close);
  return c;
}

// Gives a two-operand construct the shape of an ordinary call, with name as the callee;
// CallExprKind is what tells the two apart afterwards.
CallExpr* newTwoArgCall(Arena& a, Position namePos, std::string_view name, Position open,
                        Expr* first, Expr* second, Position close, CallExprKindValue kind) {
  auto* c = a.New<CallExpr>();
  c->X = syntax::NewIdent(a, namePos, name);
  c->ListStart = open;
  c->List = Slice<Expr*>::From(a, {first, second});
  c->End.Pos = close;
  c->ForceCompact = forceCompact(open, c->List, close);
  c->ForceMultiLine = forceMultiLine(open, c->List, close);
  c->CallExprKind = kind;
  return c;
}

LoadStmt* newLoad(Arena& a, Position load, Position open, Expr* module, const Slice<Expr*>& pairs,
                  Position close) {
  auto* l = a.New<LoadStmt>();
  l->Load = load;
  l->Module = static_cast<StringExpr*>(module);
  l->To.reserve(a, pairs.size() / 2);
  l->From.reserve(a, pairs.size() / 2);
  // Pairs are flattened as To, From, To, From, so four entries give two names in each list,
  // matched by index. The bound ignores an unpaired last entry. The casts are unchecked: the
  // entries must be Ident nodes.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    l->To.push_back(a, static_cast<Ident*>(pairs[i]));
    l->From.push_back(a, static_cast<Ident*>(pairs[i + 1]));
  }
  l->Rparen.Pos = close;
  // Looks only at the brackets, unlike forceCompact, so a load of a single name on one line is
  // compact too.
  l->ForceCompact = open.Line == close.Line;
  return l;
}

// Turns a quoted name into an identifier placed inside the quotes: for "foo" the name is foo and
// its position is that of the f. str must be a StringExpr.
Ident* loadedName(Arena& a, Expr* str) {
  auto* s = static_cast<StringExpr*>(str);
  return syntax::NewIdent(a, afterOpeningQuote(s), s->Value);
}

IndexExpr* newIndex(Arena& a, Expr* x, Position open, Expr* y, Position close) {
  auto* ix = a.New<IndexExpr>();
  ix->X = x;
  ix->IndexStart = open;
  ix->Y = y;
  ix->End = close;
  return ix;
}

SliceExpr* newSlice(Arena& a, Expr* x, Position open, Expr* from, Position firstColon, Expr* to,
                    Position secondColon, Expr* step, Position close) {
  auto* s = a.New<SliceExpr>();
  s->X = x;
  s->SliceStart = open;
  s->From = from;
  s->FirstColon = firstColon;
  s->To = to;
  s->SecondColon = secondColon;
  s->Step = step;
  s->End = close;
  return s;
}

ListExpr* newList(Arena& a, Position open, const Slice<Expr*>& items, Position close) {
  auto* l = a.New<ListExpr>();
  l->Start = open;
  l->List = items;
  l->End.Pos = close;
  // Lists, sets and dictionaries get only this hint; calls, tuples, type applications and def
  // headers also get ForceCompact.
  l->ForceMultiLine = forceMultiLine(open, items, close);
  return l;
}

SetExpr* newSet(Arena& a, Position open, const Slice<Expr*>& items, Position close) {
  auto* s = a.New<SetExpr>();
  s->Start = open;
  s->List = items;
  s->End.Pos = close;
  s->ForceMultiLine = forceMultiLine(open, items, close);
  return s;
}

DictExpr* newDict(Arena& a, Position open, const Slice<Expr*>& entries, Position close) {
  auto* d = a.New<DictExpr>();
  d->Start = open;
  d->List = keyValues(a, entries);
  d->End.Pos = close;
  d->ForceMultiLine = forceMultiLine(open, entries, close);
  return d;
}

KeyValueExpr* newKeyValue(Arena& a, Expr* key, Position colon, Expr* value) {
  auto* kv = a.New<KeyValueExpr>();
  kv->Key = key;
  kv->Colon = colon;
  kv->Value = value;
  return kv;
}

Expr* newParenOrTuple(Arena& a, Position open, const Slice<Expr*>& items, bool comma,
                      Position close) {
  // The comma decides for a single item: (x) is a ParenExpr, while (x,) is a tuple. Empty brackets
  // also fall through to the tuple.
  if (items.size() == 1 && !comma) {
    auto* p = a.New<ParenExpr>();
    p->Start = open;
    p->X = items[0];
    p->End.Pos = close;
    p->ForceMultiLine = forceMultiLine(open, items, close);
    return p;
  }
  auto* t = a.New<TupleExpr>();
  t->Start = open;
  t->List = items;
  t->End.Pos = close;
  t->ForceCompact = forceCompact(open, items, close);
  t->ForceMultiLine = forceMultiLine(open, items, close);
  return t;
}

Comprehension* newComprehension(Arena& a, bool curly, Position open, Expr* body,
                                const Slice<Expr*>& clauses, Position close) {
  auto* c = a.New<Comprehension>();
  c->Curly = curly;
  c->Lbrack = open;
  c->Body = body;
  c->Clauses = clauses;
  c->End.Pos = close;
  c->ForceMultiLine = forceMultiLineComprehension(open, body, clauses, close);
  return c;
}

ForClause* newForClause(Arena& a, Position forPos, Expr* vars, Position in, Expr* x) {
  auto* f = a.New<ForClause>();
  f->For = forPos;
  f->Vars = vars;
  f->In = in;
  f->X = x;
  return f;
}

IfClause* newIfClause(Arena& a, Position ifPos, Expr* cond) {
  auto* c = a.New<IfClause>();
  c->If = ifPos;
  c->Cond = cond;
  return c;
}

TypeAppExpr* newTypeApp(Arena& a, Expr* type, Position open, const Slice<Expr*>& args,
                        Position close) {
  auto* t = a.New<TypeAppExpr>();
  t->Type = type;
  t->ArgsStart = open;
  t->Args = args;
  t->End.Pos = close;
  t->ForceCompact = forceCompact(open, args, close);
  t->ForceMultiLine = forceMultiLine(open, args, close);
  return t;
}

ReturnStmt* newReturn(Arena& a, Position pos, Expr* result) {
  auto* r = a.New<ReturnStmt>();
  r->Return = pos;
  r->Result = result;
  return r;
}

BranchStmt* newBranch(Arena& a, Position pos, std::string_view tok) {
  auto* b = a.New<BranchStmt>();
  b->Token = tok;
  b->TokenPos = pos;
  return b;
}

Expr* newTypeAliasHead(ParseState* ps, Expr* first, Expr* second) {
  auto* kw = static_cast<Ident*>(first);
  auto* name = static_cast<Ident*>(second);
  // Two identifiers in a row only begin a statement as "type Name".
  if (kw->Name != "type") {
    ps->lex.ErrorAt(add(name->NamePos, name->Name), "syntax error near " + std::string(name->Name));
    return nullptr;
  }
  auto* t = ps->arena.New<TypeAliasStmt>();
  t->TypePos = kw->NamePos;
  t->Name = name;
  return t;
}

// Completes the node begun by newTypeAliasHead, so head must be a real node, not the null returned
// after an error.
void setTypeAlias(Expr* head, Expr* typeParams, Position eq, Expr* type) {
  auto* t = static_cast<TypeAliasStmt*>(head);
  t->TypeParams = typeParams;
  t->EqualPos = eq;
  t->Type = type;
  // Measured from the equals sign, where newAssign measures from the end of the left side.
  t->LineBreak = eq.Line < SpanStart(type).Line;
}

// A def is built in steps: this header, then setDefReturnType if there is a return type, then
// setDefBody. The opening parenthesis is used only for the layout hints and is not stored.
DefStmt* newDefHeader(Arena& a, Position def, std::string_view name, Expr* typeParams,
                      Position open, const Slice<Expr*>& params, Position close) {
  auto* d = a.New<DefStmt>();
  d->Function.StartPos = def;
  d->Name = name;
  d->TypeParams = typeParams;
  d->Function.Params = params;
  d->ParamsEnd = newEnd(a, close);
  d->ForceCompact = forceCompact(open, params, close);
  d->ForceMultiLine = forceMultiLine(open, params, close);
  return d;
}

void setDefReturnType(Expr* def, Expr* type) {
  static_cast<DefStmt*>(def)->Type = type;
}

void setDefBody(Arena& a, Expr* def, Position colon, const Slice<Expr*>& body) {
  auto* d = static_cast<DefStmt*>(def);
  d->Function.Body = body;
  d->ColonPos = newEnd(a, colon);
}

ForStmt* newForStmt(Arena& a, Position forPos, Expr* vars, Expr* x, const Slice<Expr*>& body) {
  auto* f = a.New<ForStmt>();
  f->For = forPos;
  f->Vars = vars;
  f->X = x;
  f->Body = body;
  return f;
}

IfStmt* newIf(Arena& a, Position ifPos, Expr* cond, const Slice<Expr*>& body) {
  auto* s = a.New<IfStmt>();
  s->If = ifPos;
  s->Cond = cond;
  s->True = body;
  return s;
}

// Returns the new inner node, which the caller must pass as innermost for the next elif or else;
// the first IfStmt remains the statement itself. For if A, elif B, else C, the False list of A
// holds only B, and the False list of B is the body C.
IfStmt* appendElif(Arena& a, Expr* innermost, Position elifPos, Expr* cond,
                   const Slice<Expr*>& body) {
  IfStmt* s = newIf(a, elifPos, cond, body);
  auto* outer = static_cast<IfStmt*>(innermost);
  outer->ElsePos.Pos = elifPos;
  outer->False = Slice<Expr*>::From(a, {static_cast<Expr*>(s)});
  return s;
}

void setElse(Expr* innermost, Position elsePos, const Slice<Expr*>& body) {
  auto* s = static_cast<IfStmt*>(innermost);
  // Holds the position of the else keyword here, but of the elif keyword when appendElif sets it.
  s->ElsePos.Pos = elsePos;
  s->False = body;
}

Val compoundLine(Arena& a, const Val& compound) {
  Val line;
  line.exprs = Slice<Expr*>();
  line.exprs.push_back(a, compound.n.expr);
  // With the compound statement as lastStmt, a comment that follows starts its own block in
  // appendComment instead of being attached to the statement.
  line.lastStmt = compound.n.expr;
  Slice<Expr*> extracted = extractTrailingComments(a, compound.n.expr);
  if (!extracted.empty()) {
    line.exprs.append(a, extracted);
    // Later comments now join the extracted block. A null lastStmt coming from the compound is
    // kept, however: the next comment then starts a new block, and the next statement does not
    // absorb the extracted one.
    line.lastStmt = extracted.back();
    if (compound.lastStmt == nullptr)
      line.lastStmt = nullptr;
  }
  return line;
}

Val indentedBlock(Arena& a, const Val& comments, const Val& stmts) {
  Val block;
  block.exprs = Slice<Expr*>();
  Slice<Expr*> lead = comments.exprs;
  const Slice<Expr*>& body = stmts.exprs;
  if (!lead.empty() && !body.empty()) {
    auto* cb = As<CommentBlock>(lead.back());
    if (cb != nullptr && !cb->Comments.After().empty() &&
        Span(body[0]).Start.Line == cb->Comments.After().back().Start.Line + 1) {
      setBefore(a, body[0], cb->Comments.After());
      // The comments now live on the statement, so leaving the block in the list would hold them
      // twice.
      lead.truncate(lead.size() - 1);
    }
  }
  block.exprs = lead;
  block.exprs.append(a, body);
  block.lastStmt = stmts.lastStmt;
  return block;
}

void appendStmts(Arena& a, Val& list, const Val& line) {
  // An empty line leaves lastStmt alone, so comments collected so far still wait for the next
  // statement.
  if (line.exprs.empty())
    return;
  Expr* first = line.exprs[0];
  if (auto* cb = As<CommentBlock>(list.lastStmt)) {
    // The block's comments pass to the new statement. This relies on a CommentBlock in lastStmt
    // being the final element of the list, and must happen before the new elements are appended.
    list.exprs.truncate(list.exprs.size() - 1);
    setBefore(a, first, cb->Comments.After());
  } else if (list.lastStmt != nullptr) {
    // appendComment parks comments in the After list of the preceding simple statement. Now that
    // another statement follows, they become its Before comments, and the After list is emptied so
    // they are not held twice. When lastStmt is null, nothing is transferred.
    setBefore(a, first, list.lastStmt->Comments.After());
    if (!list.lastStmt->Comments.After().empty())
      list.lastStmt->Comments.Mut(a).After = {};
  }
  list.exprs.append(a, line.exprs);
  list.lastStmt = line.lastStmt;
}

void appendComment(Arena& a, Val& list, Position pos, std::string_view text) {
  Expr* last = list.lastStmt;
  // Comments after a simple statement collect on it until appendStmts moves them or the list ends.
  // After a compound statement, or with lastStmt null, a new block is started and becomes
  // lastStmt, so a run of comments shares one block.
  if (last == nullptr || Is<IfStmt>(last) || Is<DefStmt>(last) || Is<ForStmt>(last)) {
    auto* cb = a.New<CommentBlock>();
    cb->Start = pos;
    list.exprs.push_back(a, cb);
    last = cb;
    list.lastStmt = cb;
  }
  last->Comments.Mut(a).After.push_back(a, Comment{pos, text});
}

}  // namespace quendel::reader
