// The lexer: turns the text of a Quendel file into the token stream the grammar consumes. It
// produces the layout tokens of an indentation-based language (newline, indent, unindent),
// returns whole-line comments outside brackets as tokens, and collects every other comment for
// attachment after parsing. One Lexer serves one reading; the grammar pulls one token at a time.
//
// A failure is recorded as a ParseError in the lexer (error()) and the token kind kError is
// returned; the grammar then abandons the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/arena.h"
#include "syntax/syntax.h"

namespace quendel::reader {

using syntax::Arena;
using syntax::Comment;
using syntax::Position;

// Every reading failure: what went wrong, the file name given to the reader, and the position.
struct ParseError {
  std::string Reason;  // the message without file and position: "syntax error near )"
  std::string Filename;
  Position Pos;
  // Returns "file:line:col: reason" ("<stdin>" for an empty file name).
  std::string Message() const;
};

// Token kinds. Single-character tokens are the characters themselves ('(' , ',' , '\n', ...);
// named tokens start at 256 and carry the numbers of the grammar's %token lines (parse.y), which
// parse.cc checks at compile time.
enum Tok : int {
  kError = -1,  // a failure was recorded (error())
  kEOF = 0,
  kIdent = 256,
  kInt,
  kString,
  kComment,
  kIndent,
  kUnindent,
  kAugm,
  kEq,
  kNe,
  kLe,
  kGe,
  kStarStar,
  kIntDiv,
  kBitLsh,
  kBitRsh,
  kArrow,
  kEllipsis,
  kAnd,
  kCast,
  kDef,
  kElif,
  kElse,
  kFor,
  kIf,
  kIn,
  kIs,
  kIsinstance,
  kLambda,
  kLoad,
  kNot,
  kOr,
  kReturn,
  kPass,
  kBreak,
  kContinue,
  kTokEnd,  // one past the last named token; not a token
};

// Returns a readable name of a token kind, for tests ("_IDENT", "'('", "NL").
std::string TokName(int kind);

struct Token {
  int kind = kEOF;
  std::string_view text;  // the token's source text (for layout tokens: a word, see lastToken)
  Position pos;           // start position
  std::string_view str;   // strings: the decoded value (arena memory); other tokens leave it
  bool triple = false;    // strings: triple-quoted; other tokens leave it
};

class Lexer {
 public:
  // text must already end with the extra newline the reader appends; it must outlive the lexer
  // and every tree built from it. Decoded string values are allocated in the arena.
  Lexer(std::string_view filename, std::string_view text, Arena& arena);

  // Reads the next token into *tok and returns its kind (kError after a failure).
  int Lex(Token* tok);

  // Records a failure at the current position (the grammar's "syntax error"): when the message
  // is exactly "syntax error" and lastToken is not empty, " near " + lastToken is appended.
  void Error(std::string_view message);
  // Records a failure at the given position (same "near" rule).
  void ErrorAt(Position pos, std::string_view message);

  bool failed() const { return parseError_.has_value(); }
  const ParseError& error() const { return *parseError_; }

  Position pos() const { return posAt(off_); }
  std::string_view lastToken() const { return lastToken_; }
  std::string_view filename() const { return filename_; }

  // Comments collected for attachment (whole-line comments inside brackets with blank-line
  // markers, and suffix comments), in source order.
  std::vector<Comment>& lineComments() { return lineComments_; }
  std::vector<Comment>& suffixComments() { return suffixComments_; }

 private:
  // implementation state (see lex.cc)
  std::string_view filename_;
  std::string_view complete_;
  size_t off_ = 0;  // offset of the next unread byte in complete_
  std::string lastTokenStore_;
  std::string_view lastToken_;
  // The position of a byte on the current line follows from its offset: the line, the offset of
  // the line's first byte, and how many bytes more than characters the line has before the
  // read position (bytes of characters above ASCII after the first).
  int32_t line_ = 1;
  size_t lineStart_ = 0;
  int32_t lineAdj_ = 0;
  Position lastNewlinePos_{1, 1, 0};
  std::vector<Comment> lineComments_;
  std::vector<Comment> suffixComments_;
  int depth_ = 0;
  bool cleanLine_ = true;
  int indent_ = 0;
  std::vector<int> indents_{0};
  std::optional<ParseError> parseError_;
  Arena& arena_;
  std::string decodeBuf_;  // reused for string values that need decoding

  // The position of byte o of the current line, at or after the last character above ASCII read.
  Position posAt(size_t o) const {
    return {line_, static_cast<int32_t>(o - lineStart_) + 1 - lineAdj_, static_cast<int32_t>(o)};
  }
  // Moves the read position to byte end, counting lines and characters on the way.
  void advanceTo(size_t end);
  // Moves the read position to next, the first byte of a new line.
  void newLine(size_t next);
  // Skips blanks, line ends, continuations and comments, and returns a layout, newline or
  // comment token (or kError) when one is due before the next token; else kNoToken.
  static constexpr int kNoToken = -2;
  int skipToToken(Token* tok);
  // Records a failure at pos and reports kError in *tok.
  int fail(Token* tok, Position pos, std::string_view message);
  // Completes a token that started at byte start and ends at the read position.
  int finish(Token* tok, int kind, size_t start, Position startPos);
  // Returns a layout token (indent, unindent, EOF) whose text is the given word.
  int layout(Token* tok, int kind, std::string_view word);
  // Scans a string literal whose opening quote is at quoteOff (after an "r" prefix, if any).
  int lexString(Token* tok, size_t quoteOff, Position startPos);
  friend class LexerTestPeer;
};

}  // namespace quendel::reader
