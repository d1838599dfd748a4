// The printer's state record and the operations its source files share: print.cc holds the
// output primitives, comments, statements and entry points; print_expr.cc the node kinds;
// print_seq.cc the sequence routine with its one-line-or-multi-line decision; print_module.cc the
// rule that decides whether two consecutive statements are kept together, with the module-file
// groupings.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "syntax/arena.h"
#include "syntax/syntax.h"

namespace quendel::printer {

using syntax::Arena;
using syntax::CallExpr;
using syntax::Comment;
using syntax::Comments;
using syntax::Comprehension;
using syntax::End;
using syntax::Expr;
using syntax::File;
using syntax::FileType;
using syntax::IfStmt;
using syntax::LoadStmt;
using syntax::Position;

// Modes of the sequence routine: how items are separated, whether a trailing comma follows the
// last item and which compactness rules apply.
enum class SeqMode : uint8_t {
  Call = 1,       // call arguments
  List = 2,       // list or set items
  Tuple = 3,      // parenthesised tuple
  Paren = 4,      // parenthesised single expression
  Dict = 5,       // dictionary entries
  BareTuple = 6,  // tuple without brackets
  Def = 7,        // parameters of a "def"
  Load = 8,       // arguments of a "load"
  TypeApp = 9,    // arguments of a type application
  TypeParams = 10,
};

// Returns whether the type is one of the declarative file types (build, workspace, module, repo,
// vendor), whose top level gets the stricter layout.
bool IsDeclarative(FileType t);

class Printer {
 public:
  explicit Printer(FileType fileType) : fileType_(fileType) {}

  // Prints a whole file: its Before comments, statements and After comments.
  void file(const File* f);
  // Prints one node at the given precedence context.
  void expr(const Expr* v, int outerPrec);

  // Prints v as an item inside brackets and returns how many suffix comments are still waiting
  // for the end of its last line.
  size_t trailingComments(const Expr* v);

  std::string& output() { return out_; }
  // Whether suffix comments were written as comment lines (see FormatFile).
  bool commentsMoved() const { return commentsMoved_; }
  void reserve(size_t n) { out_.reserve(n); }

  // Whether two consecutive statements are printed without an empty line between them.
  bool compactStmt(const Expr* first, const Expr* next) const;

 private:
  // A link of an operator or suffix chain whose left part is being written: the node, with
  // what its part after the left operand needs.
  struct ChainLink {
    const Expr* node = nullptr;
    int margin = 0;          // the margin before the node
    int prec = 0;            // a binary operation's precedence
    bool paren = false;      // whether the node opened a parenthesis
    bool lineBreak = false;  // whether a binary operation breaks the line after its operator
  };

  // A line break followed by the spaces of the margins most lines start with.
  static constexpr std::string_view kBreakAndMargin =
      "\n                                                                "
      "                                                                ";

  // Output primitives.
  // Ends the line (after the waiting suffix comments, without its trailing spaces) and starts
  // the next at the margin.
  void newline() {
    needsNewline_ = false;
    if (pending_.empty() && !out_.empty() && out_.back() != ' ' &&
        static_cast<unsigned>(margin_) < kBreakAndMargin.size()) {
      out_.append(kBreakAndMargin.substr(0, static_cast<size_t>(margin_) + 1));
      return;
    }
    endLine();
  }
  // newline with comments waiting, spaces to trim or an unusual margin.
  void endLine();
  // Writes the waiting suffix comments.
  void flushComments() {
    if (!pending_.empty())
      writePending();
  }
  void writePending();
  void breakline();
  // breakline before the dot of an attribute selection; further waiting comments stay waiting.
  void breaklineBeforeDot();
  // Starts the first item of a multi-line tuple without brackets, whose items stand indent
  // columns right of the outer margin.
  void startBareTuple(int indent);
  void trimTrailingSpaces();
  void writeComment(const Comment& c);
  void spaces(int n) { out_.append(static_cast<size_t>(n), ' '); }
  int column() const;
  // Whether the current line holds nothing but margin spaces after at least one line break.
  // Whether the last character written, blanks aside, opens a bracket.
  bool afterOpeningBracket() const;
  bool atLineStart() const;
  // Lets the suffix comments of c wait for the end of the line.
  void addPending(const Comments& c) {
    if (!c.Suffix().empty())
      addPendingSuffix(c);
  }
  void addPendingSuffix(const Comments& c);
  // Whether code that ends a node (a name, number, string or closing bracket) was written since
  // the first of the waiting suffix comments became waiting.
  bool codeSincePending() const;

  // Ends the line a statement left open, then writes the comment lines before v.
  void commentsBefore(const Expr* v) {
    if (needsNewline_)
      newline();
    if (!v->Comments.Before().empty())
      commentLinesBefore(v);
  }
  void commentLinesBefore(const Expr* v);
  // Prints v, which is no name, number or string, at the given precedence context: the links
  // of the chain it heads, if any, and the node at the chain's left end.
  void chain(const Expr* v, int outerPrec);
  // Prints a node that is no link of a chain (expr has written its comments before).
  void node(const Expr* v, int outerPrec);
  // Writes the part of a chain's link after its left operand or object, and closes the link.
  void afterLeft(const ChainLink& link);
  void statements(std::span<Expr* const> stmts);
  void nestedBlock(std::span<Expr* const> stmts);
  void typeParams(const Expr* tp);
  void ifStmt(const IfStmt* s);
  void loadStmt(const LoadStmt* l);
  void comprehension(const Comprehension* c);

  // Writes a bracketed or comma-separated sequence. Defined in print_seq.cc and instantiated
  // there for the element types Expr and KeyValueExpr.
  template <typename T>
  void seq(const char* brack, Position start, std::span<T* const> items, const End* end,
           SeqMode mode, bool forceCompact, bool forceMultiLine);
  template <typename T>
  // Whether items are written on one line; count of them are not null, and itemComments tells
  // whether one has comment lines or suffix comments.
  bool useCompactMode(Position start, std::span<T* const> items, size_t count, bool itemComments,
                      const End* end, SeqMode mode, bool forceCompact, bool forceMultiLine) const;

  bool callForceCompact(const CallExpr* c) const;
  // Whether the arguments of c, each printed as the compact form of the call would print them,
  // stay on one line (remembered per call, in the table shared with nested trial printers).
  bool argumentsPrintOnOneLine(const CallExpr* c) const;

  FileType fileType_;
  std::string out_;
  std::vector<Comment> pending_;
  // The size of the output when the first of the waiting comments was added.
  size_t pendingSince_ = 0;
  int margin_ = 0;
  int depth_ = 0;
  // The links of the chains being written, innermost last (see expr).
  std::vector<ChainLink> chain_;
  int level_ = 0;
  bool needsNewline_ = false;
  bool commentsMoved_ = false;
  // Set when a nested block ended by writing suffix comments on lines of their own.
  bool blockEndedWithCommentLines_ = false;
  mutable std::unordered_map<const CallExpr*, bool> oneLineCalls_;
  std::unordered_map<const CallExpr*, bool>* sharedOneLineCalls_ = nullptr;
  // Holds the short-lived nodes a load statement's symbols are printed through.
  Arena scratch_;
};

}  // namespace quendel::printer
