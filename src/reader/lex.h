// The lexer: turns the text of a Quendel file into the token stream the grammar consumes. It
// produces the layout tokens of an indentation-based language (newline, indent, unindent),
// returns whole-line comments outside brackets as tokens, and collects every other comment for
// attachment after parsing. One Lexer serves one reading; the grammar pulls one token at a time.
//
// A failure is recorded as a ParseError in the lexer (error()) and the token kind kError is
// returned; the grammar then abandons the run.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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
  // The same for the character at the read position, which starts no token.
  int failCharacter(Token* tok, Position pos);
  // Completes a token that started at byte start and ends at the read position.
  int finish(Token* tok, int kind, size_t start, Position startPos);
  // Returns a layout token (indent, unindent, EOF) whose text is the given word.
  int layout(Token* tok, int kind, std::string_view word);
  // Scans a string literal whose opening quote is at quoteOff (after an "r" prefix, if any).
  int lexString(Token* tok, size_t quoteOff, Position startPos);
  friend class LexerTestPeer;
};

// The token loop is defined here, inline, so that the grammar's token feed runs it without a
// call; the rarer paths (blanks and line ends, strings, failures) stay in lex.cc.

namespace lex_detail {

// Characters that make up words (identifiers, keywords, numbers): ASCII letters and digits, "_",
// and every byte of a character above code point 127.
constexpr std::array<bool, 256> makeWordTable() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; c++) {
    t[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c >= 0x80;
  }
  return t;
}
inline constexpr std::array<bool, 256> kWordByte = makeWordTable();

// Bytes that do not start a token: blanks, the line break, the backslash of a line continuation
// and the "#" of a comment (an unexpected backslash is reported after the blanks are skipped).
constexpr std::array<bool, 256> makeSkipTable() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; c++)
    t[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\\' || c == '#';
  return t;
}
inline constexpr std::array<bool, 256> kSkipByte = makeSkipTable();

// Returns the token of a keyword, or 0 when the word is not one.
inline int keyword(const char* w, size_t n) {
  auto is = [&](const char* k) { return std::memcmp(w, k, n) == 0; };
  switch (n) {
    case 2:
      if (is("if"))
        return kIf;
      if (is("in"))
        return kIn;
      if (is("is"))
        return kIs;
      if (is("or"))
        return kOr;
      return 0;
    case 3:
      if (is("and"))
        return kAnd;
      if (is("def"))
        return kDef;
      if (is("for"))
        return kFor;
      if (is("not"))
        return kNot;
      return 0;
    case 4:
      if (is("cast"))
        return kCast;
      if (is("elif"))
        return kElif;
      if (is("else"))
        return kElse;
      if (is("load"))
        return kLoad;
      if (is("pass"))
        return kPass;
      return 0;
    case 5:
      if (is("break"))
        return kBreak;
      return 0;
    case 6:
      if (is("lambda"))
        return kLambda;
      if (is("return"))
        return kReturn;
      return 0;
    case 8:
      if (is("continue"))
        return kContinue;
      return 0;
    case 10:
      if (is("isinstance"))
        return kIsinstance;
      return 0;
    default:
      return 0;
  }
}

}  // namespace lex_detail

inline int Lexer::finish(Token* tok, int kind, size_t start, Position startPos) {
  tok->kind = kind;
  tok->text = complete_.substr(start, off_ - start);
  tok->pos = startPos;
  lastToken_ = tok->text;
  return kind;
}

[[gnu::always_inline]] inline int Lexer::Lex(Token* tok) {
  if (parseError_)
    return fail(tok, parseError_->Pos, parseError_->Reason);

  const char* s = complete_.data();
  const size_t n = complete_.size();
  const auto* u = reinterpret_cast<const unsigned char*>(s);

  // The common case: spaces between two tokens of a line, then the next token. Anything else
  // (other blanks, line ends, comments, indentation, the end) takes the full loop.
  if (!cleanLine_) {
    size_t o = off_;
    while (o < n && s[o] == ' ')
      o++;
    off_ = o;
  }
  if (cleanLine_ || off_ >= n || lex_detail::kSkipByte[u[off_]]) {
    const int k = skipToToken(tok);
    if (k != kNoToken)
      return k;
  }

  const size_t start = off_;
  const Position startPos = pos();
  const char c = s[off_];
  auto take = [&](size_t k) {  // consumes k ASCII characters
    off_ += k;
  };
  auto next = [&]() -> char { return off_ < n ? s[off_] : '\0'; };

  switch (c) {
    case '!':
    case '%':
    case '&':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '^':
    case '|':
    case '~': {
      take(1);
      if (c == '~')
        return finish(tok, '~', start, startPos);
      if (c == '*' && next() == '*') {
        take(1);
        return finish(tok, kStarStar, start, startPos);
      }
      if (c == '-' && next() == '>') {
        take(1);
        return finish(tok, kArrow, start, startPos);
      }
      int kind = c;
      if (next() == c) {
        if (c == '/') {
          take(1);
          kind = kIntDiv;
        } else if (c == '<') {
          take(1);
          kind = kBitLsh;
        } else if (c == '>') {
          take(1);
          kind = kBitRsh;
        }
      }
      if (next() == '=') {
        take(1);
        switch (kind) {
          case '!':
            kind = kNe;
            break;
          case '<':
            kind = kLe;
            break;
          case '=':
            kind = kEq;
            break;
          case '>':
            kind = kGe;
            break;
          default:
            kind = kAugm;
            break;
        }
      }
      return finish(tok, kind, start, startPos);
    }
    case '(':
    case '[':
    case '{':
      depth_++;
      take(1);
      return finish(tok, c, start, startPos);
    case ')':
    case ']':
    case '}':
      depth_--;
      take(1);
      return finish(tok, c, start, startPos);
    case ',':
    case ':':
    case ';':
      take(1);
      return finish(tok, c, start, startPos);
    case '.':
      if (off_ + 2 < n && s[off_ + 1] == '.' && s[off_ + 2] == '.') {
        take(3);
        return finish(tok, kEllipsis, start, startPos);
      }
      take(1);
      return finish(tok, '.', start, startPos);
    case '"':
    case '\'':
      return lexString(tok, off_, startPos);
    case 'r':
      if (off_ + 1 < n && (s[off_ + 1] == '"' || s[off_ + 1] == '\'')) {
        return lexString(tok, off_ + 1, startPos);
      }
      break;
    default:
      break;
  }

  if (!lex_detail::kWordByte[u[off_]]) {
    // Every byte above ASCII is a word byte, so the character is the one byte.
    return failCharacter(tok, startPos);
  }

  // A word. An exponent sign continues a word that begins with a digit and ends in "e" or "E".
  const bool number = c >= '0' && c <= '9';
  size_t i = off_;
  unsigned char high = 0;
  for (;;) {
    while (i < n && lex_detail::kWordByte[u[i]])
      high |= u[i++];
    if (number && i < n && (s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E')) {
      i++;
      continue;
    }
    break;
  }
  if (high & 0x80) {
    advanceTo(i);
  } else {
    take(i - off_);
  }
  int kind = number ? kInt : lex_detail::keyword(s + start, i - start);
  if (kind == 0)
    kind = kIdent;
  return finish(tok, kind, start, startPos);
}

}  // namespace quendel::reader
