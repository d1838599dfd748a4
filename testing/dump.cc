/*
 * Renders a syntax tree as compact text, so that two trees can be compared as strings. The walk is
 * recursive: node handles null, lets body write the part specific to the kind, then adds the
 * comments attached to the node, while body calls node and list for the children. All output is
 * appended to one string in visiting order. Each entry point uses a new Dumper and differs from
 * the other only in whether positions are written.
 */
#include "testing/dump.h"

#include <string_view>

namespace quendel::testing {

using namespace quendel::syntax;

namespace {

class Dumper {
 public:
  explicit Dumper(bool positions) : positions_(positions) {}

  // Children go through here rather than straight to body, as this is where null is caught and
  // attached comments are added. A null child still fills its place as "nil", so the remaining
  // operands cannot be mistaken for it.
  void node(const Expr* e) {
    if (e == nullptr) {
      out += "nil";
      return;
    }
    body(e);
    comments(e->Comments);
  }

  // Grows through the whole walk and is never cleared, so a Dumper serves one tree.
  std::string out;

 private:
  // Writes line and rune, as in "@3:5", or nothing when positions are off, so callers need no test
  // of their own. Just the kinds that call it show a position; a call or a list, for example,
  // shows those of its parts.
  void pos(Position p) {
    if (!positions_)
      return;
    out += "@" + std::to_string(p.Line) + ":" + std::to_string(p.LineRune);
  }

  // Escaping the backslash as well as the newline keeps the two apart: a real line break becomes
  // \n, while a backslash followed by the letter n becomes \\n. Other bytes, tabs and UTF-8
  // sequences included, pass through unchanged.
  void quoted(std::string_view s) {
    out += '"';
    for (char c : s) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
    out += '"';
  }

  // An empty list still prints its brackets, so "[]" marks a list without elements where "nil"
  // marks a missing node.
  void list(std::span<Expr* const> xs, const char* open = "[", const char* close = "]") {
    out += open;
    for (size_t i = 0; i < xs.size(); i++) {
      if (i > 0)
        out += ' ';
      node(xs[i]);
    }
    out += close;
  }

  void commentList(const char* tag, const Slice<Comment>& cs) {
    if (cs.empty())
      return;
    out += tag;
    out += "[";
    for (size_t i = 0; i < cs.size(); i++) {
      if (i > 0)
        out += ' ';
      quoted(cs[i].Token);
    }
    out += "]";
  }

  // Writes nothing for a node without comments, otherwise groups such as {b:["x"] s:["y"]}.
  // Comparing the length with mark, taken just after the brace, tells whether an earlier group was
  // written and a space is needed; a lone last group gives {a:["z"]}.
  void comments(const Comments& c) {
    if (c.Before().empty() && c.Suffix().empty() && c.After().empty())
      return;
    out += "{";
    size_t mark = out.size();
    commentList("b:", c.Before());
    if (!c.Suffix().empty() && out.size() != mark)
      out += ' ';
    size_t mark2 = out.size();
    commentList("s:", c.Suffix());
    if (!c.After().empty() && out.size() != mark)
      out += ' ';
    (void)mark2;
    commentList("a:", c.After());
    out += "}";
  }

  // Callers pass false for a flag they do not report. With both set, a call starts
  // "Call/compact/multi(".
  void flags(bool compact, bool multi) {
    if (compact)
      out += "/compact";
    if (multi)
      out += "/multi";
  }

  // For an End held inside another node, which the walk does not reach through node. It is
  // mentioned only when it carries comments, and its position is left out even when positions are
  // on.
  void end(const End& e) {
    if (e.Comments.empty())
      return;
    out += " End";
    comments(e.Comments);
  }

  // The static casts rely on kind matching the node's real type. Each case returns, so the line
  // after the switch is reached only by a kind that has no case.
  void body(const Expr* e) {
    switch (e->kind) {
      case Kind::File: {
        auto* x = static_cast<const File*>(e);
        out += "File";
        list(x->Stmt);
        return;
      }
      // Only the tag and position come from here; the comments held by the block are added by node
      // afterwards.
      case Kind::CommentBlock:
        out += "CommentBlock";
        pos(static_cast<const CommentBlock*>(e)->Start);
        return;
      case Kind::End:
        out += "End";
        pos(static_cast<const End*>(e)->Pos);
        return;
      case Kind::Ident: {
        auto* x = static_cast<const Ident*>(e);
        out += "Ident(";
        out += x->Name;
        out += ")";
        pos(x->NamePos);
        return;
      }
      case Kind::TypedIdent: {
        auto* x = static_cast<const TypedIdent*>(e);
        out += "Typed(";
        node(x->Ident);
        out += ' ';
        node(x->Type);
        out += ")";
        return;
      }
      case Kind::TypeAppExpr: {
        auto* x = static_cast<const TypeAppExpr*>(e);
        out += "TypeApp";
        flags(x->ForceCompact, x->ForceMultiLine);
        out += "(";
        node(x->Type);
        out += ' ';
        list(x->Args);
        end(x->End);
        out += ")";
        return;
      }
      case Kind::EllipsisExpr:
        out += "Ellipsis";
        pos(static_cast<const EllipsisExpr*>(e)->Pos);
        return;
      case Kind::BranchStmt: {
        auto* x = static_cast<const BranchStmt*>(e);
        out += "Branch(";
        out += x->Token;
        out += ")";
        pos(x->TokenPos);
        return;
      }
      case Kind::LiteralExpr: {
        auto* x = static_cast<const LiteralExpr*>(e);
        // The token is copied as stored, without converting it to a number, so 0x10 and 16 stay
        // different.
        out += "Literal(";
        out += x->Token;
        out += ")";
        pos(x->Start);
        return;
      }
      case Kind::StringExpr: {
        auto* x = static_cast<const StringExpr*>(e);
        // Of the string's own data, only the value, the triple-quote flag and the position are
        // shown; strings that agree in these print alike.
        out += x->TripleQuote ? "String3(" : "String(";
        quoted(x->Value);
        out += ")";
        pos(x->Start);
        return;
      }
      case Kind::CallExpr: {
        auto* x = static_cast<const CallExpr*>(e);
        // Any kind other than the two tested prints as "Call".
        out += x->CallExprKind == CallCast         ? "Cast"
               : x->CallExprKind == CallIsinstance ? "Isinstance"
                                                   : "Call";
        flags(x->ForceCompact, x->ForceMultiLine);
        out += "(";
        node(x->X);
        out += ' ';
        list(x->List);
        end(x->End);
        out += ")";
        return;
      }
      case Kind::DotExpr: {
        auto* x = static_cast<const DotExpr*>(e);
        out += "Dot(";
        node(x->X);
        out += " ";
        out += x->Name;
        out += ")";
        return;
      }
      case Kind::Comprehension: {
        auto* x = static_cast<const Comprehension*>(e);
        // Curly alone picks the name; whether the body is a key and value pair shows in the body's
        // own text, as "KV(".
        out += x->Curly ? "DictComp" : "ListComp";
        flags(false, x->ForceMultiLine);
        out += "(";
        node(x->Body);
        out += ' ';
        list(x->Clauses);
        end(x->End);
        out += ")";
        return;
      }
      case Kind::ForClause: {
        auto* x = static_cast<const ForClause*>(e);
        out += "For(";
        node(x->Vars);
        out += ' ';
        node(x->X);
        out += ")";
        return;
      }
      case Kind::IfClause:
        out += "If(";
        node(static_cast<const IfClause*>(e)->Cond);
        out += ")";
        return;
      case Kind::KeyValueExpr: {
        auto* x = static_cast<const KeyValueExpr*>(e);
        out += "KV(";
        node(x->Key);
        out += ' ';
        node(x->Value);
        out += ")";
        return;
      }
      case Kind::DictExpr: {
        auto* x = static_cast<const DictExpr*>(e);
        out += "Dict";
        flags(false, x->ForceMultiLine);
        out += "(";
        // A span of pointers to a derived type does not convert to a span of Expr*, so the entries
        // are converted one by one into a vector that lives until list returns.
        std::vector<Expr*> kvs(x->List.begin(), x->List.end());
        list(kvs);
        end(x->End);
        out += ")";
        return;
      }
      case Kind::ListExpr: {
        auto* x = static_cast<const ListExpr*>(e);
        // The brackets of list enclose the elements here, so comments of the End follow the
        // closing bracket: List[Ident(a)] End{...}. Sets and tuples do the same.
        out += "List";
        flags(false, x->ForceMultiLine);
        list(x->List);
        end(x->End);
        return;
      }
      case Kind::SetExpr: {
        auto* x = static_cast<const SetExpr*>(e);
        out += "Set";
        flags(false, x->ForceMultiLine);
        list(x->List);
        end(x->End);
        return;
      }
      case Kind::TupleExpr: {
        auto* x = static_cast<const TupleExpr*>(e);
        out += x->NoBrackets ? "BareTuple" : "Tuple";
        flags(x->ForceCompact, x->ForceMultiLine);
        list(x->List);
        end(x->End);
        return;
      }
      case Kind::UnaryExpr: {
        auto* x = static_cast<const UnaryExpr*>(e);
        out += "Unary(";
        out += x->Op;
        out += ' ';
        node(x->X);
        out += ")";
        return;
      }
      case Kind::BinaryExpr: {
        auto* x = static_cast<const BinaryExpr*>(e);
        // The operator stands between its operands, and the parentheses show the grouping: with b
        // * c as the right operand of a sum, the result is Binary(Ident(a) + Binary(Ident(b) *
        // Ident(c))).
        out += x->LineBreak ? "Binary/break(" : "Binary(";
        node(x->X);
        out += ' ';
        out += x->Op;
        out += ' ';
        node(x->Y);
        out += ")";
        return;
      }
      case Kind::AssignExpr: {
        auto* x = static_cast<const AssignExpr*>(e);
        out += x->LineBreak ? "Assign/break(" : "Assign(";
        node(x->LHS);
        out += ' ';
        out += x->Op;
        out += ' ';
        node(x->RHS);
        out += ")";
        return;
      }
      case Kind::ParenExpr: {
        auto* x = static_cast<const ParenExpr*>(e);
        // Parentheses are a node of their own, so (a) gives Paren(Ident(a)) and differs from a
        // plain Ident(a).
        out += "Paren";
        flags(false, x->ForceMultiLine);
        out += "(";
        node(x->X);
        end(x->End);
        out += ")";
        return;
      }
      case Kind::SliceExpr: {
        auto* x = static_cast<const SliceExpr*>(e);
        // All four places are always written. With only From set to the literal 1, x gives
        // Slice(Ident(x) Literal(1) nil nil).
        out += "Slice(";
        node(x->X);
        out += ' ';
        node(x->From);
        out += ' ';
        node(x->To);
        out += ' ';
        node(x->Step);
        out += ")";
        return;
      }
      case Kind::IndexExpr: {
        auto* x = static_cast<const IndexExpr*>(e);
        out += "Index(";
        node(x->X);
        out += ' ';
        node(x->Y);
        out += ")";
        return;
      }
      case Kind::Function: {
        auto* x = static_cast<const Function*>(e);
        out += "Function(";
        list(x->Params);
        out += ' ';
        list(x->Body);
        out += ")";
        return;
      }
      case Kind::LambdaExpr: {
        auto* x = static_cast<const LambdaExpr*>(e);
        out += "Lambda(";
        // The embedded function's lists are printed directly, without a "Function(" wrapper;
        // DefStmt does likewise.
        list(x->Function.Params);
        out += ' ';
        list(x->Function.Body);
        out += ")";
        return;
      }
      case Kind::ConditionalExpr: {
        auto* x = static_cast<const ConditionalExpr*>(e);
        // The order is that of the source form "a if t else b": the value, the test, the
        // alternative.
        out += "Cond(";
        node(x->Then);
        out += ' ';
        node(x->Test);
        out += ' ';
        node(x->Else);
        out += ")";
        return;
      }
      case Kind::LoadStmt: {
        auto* x = static_cast<const LoadStmt*>(e);
        out += "Load";
        flags(x->ForceCompact, false);
        out += "(";
        node(x->Module);
        // From and To are parallel arrays, paired by index. The loop is bounded by From, so To
        // must have at least as many entries. Each pair prints To first, as in Ident(y)=Ident(z).
        for (size_t i = 0; i < x->From.size(); i++) {
          out += ' ';
          node(x->To[i]);
          out += '=';
          node(x->From[i]);
        }
        end(x->Rparen);
        out += ")";
        return;
      }
      case Kind::TypeAliasStmt: {
        auto* x = static_cast<const TypeAliasStmt*>(e);
        out += x->LineBreak ? "TypeAlias/break(" : "TypeAlias(";
        node(x->Name);
        out += ' ';
        // Missing type parameters print as "nil" here, whereas DefStmt leaves them out altogether.
        node(x->TypeParams);
        out += ' ';
        node(x->Type);
        out += ")";
        return;
      }
      case Kind::DefStmt: {
        auto* x = static_cast<const DefStmt*>(e);
        out += "Def";
        flags(x->ForceCompact, x->ForceMultiLine);
        out += "(";
        out += x->Name;
        out += ' ';
        if (x->TypeParams != nullptr) {
          node(x->TypeParams);
          out += ' ';
        }
        list(x->Function.Params);
        if (x->Type != nullptr) {
          out += " -> ";
          node(x->Type);
        }
        // These comments get no tag; they directly follow the parameter list, or the return type
        // when there is one.
        if (x->ParamsEnd != nullptr)
          comments(x->ParamsEnd->Comments);
        // The tag appears only when a comment stands before or beside the colon, so an ordinary
        // def has no "Colon" in its dump.
        if (x->ColonPos != nullptr &&
            !(x->ColonPos->Comments.Before().empty() && x->ColonPos->Comments.Suffix().empty())) {
          out += " Colon";
          comments(x->ColonPos->Comments);
        }
        out += ' ';
        list(x->Function.Body);
        out += ")";
        return;
      }
      case Kind::ReturnStmt:
        out += "Return(";
        // A null result gives "Return(nil)".
        node(static_cast<const ReturnStmt*>(e)->Result);
        out += ")";
        return;
      case Kind::ForStmt: {
        auto* x = static_cast<const ForStmt*>(e);
        out += "ForStmt(";
        node(x->Vars);
        out += ' ';
        node(x->X);
        out += ' ';
        list(x->Body);
        out += ")";
        return;
      }
      case Kind::IfStmt: {
        auto* x = static_cast<const IfStmt*>(e);
        out += "IfStmt(";
        node(x->Cond);
        out += ' ';
        list(x->True);
        // An empty else branch prints nothing at all. Otherwise ElsePos is written by hand instead
        // of through end, since its position is wanted too: " else@4:1 [...]" with positions on.
        if (!x->False.empty()) {
          out += " else";
          pos(x->ElsePos.Pos);
          comments(x->ElsePos.Comments);
          out += ' ';
          list(x->False);
        }
        out += ")";
        return;
      }
    }
    out += "?";
  }

  bool positions_;
};

}  // namespace

// Positions are left out, so trees whose nodes differ only in where they stood give equal text;
// comments, line-break flags and the compact and multi-line flags still count. A null tree gives
// "nil".
std::string Dump(const Expr* e) {
  Dumper d(false);
  d.node(e);
  return d.out;
}

// For comparisons in which the places of the tokens matter as well.
std::string DumpWithPositions(const Expr* e) {
  Dumper d(true);
  d.node(e);
  return d.out;
}

}  // namespace quendel::testing
