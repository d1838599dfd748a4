// The lexer of the reader: a byte-oriented scanner over the whole text of one file, producing the
// tokens the grammar pulls one at a time, the layout tokens of indentation (newline, indent,
// unindent) and the comments collected for attachment. Token texts are views into the source;
// decoded string values point into the source when no escape needs decoding, else into the arena.
// Every byte sequence ends in tokens or in one positioned ParseError; nothing reads past the end.
// The token loop itself is inline in lex.h; this file holds the paths it calls: blanks, line ends
// and comments, string literals, columns after characters above ASCII, and failures.
#include "reader/lex.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/escape.h"
#include "base/utf8.h"
#include "syntax/quote.h"

namespace quendel::reader {

using syntax::Arena;
using syntax::Comment;
using syntax::Position;
using syntax::quote;
using syntax::UnquoteView;

namespace {

// Bytes that need a look inside a one-line string literal: the quotes, the backslash, the line
// break, and every byte of a character above code point 127.
constexpr std::array<bool, 256> makeStringStopTable() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; c++)
    t[c] = c == '"' || c == '\'' || c == '\\' || c == '\n' || c >= 0x80;
  return t;
}
constexpr std::array<bool, 256> kStringStop = makeStringStopTable();

// Returns the offset of the first byte at or after i, and before n, that is the quote q, a
// backslash, a line break or a byte above 127; n when there is none. Bytes of kStringStop that
// are none of these (the other quote) may also stop it.
size_t stringStop(const unsigned char* u, size_t i, size_t n, char q) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(q);
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i newline = _mm_set1_epi8('\n');
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmpeq_epi8(v, newline));
    // The sign bit of each byte of v marks the bytes above 127.
    const int mask = _mm_movemask_epi8(_mm_or_si128(hit, v));
    if (mask != 0)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < n && !kStringStop[u[i]])
    i++;
  return i;
}

// Returns the number of spaces at i and after, before n: the indentation of lines inside
// brackets is read sixteen bytes at a time.
size_t spaceRun(const unsigned char* u, size_t i, size_t n) {
  const size_t from = i;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const unsigned other =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space))) & 0xffffu;
    if (other != 0)
      return i + static_cast<size_t>(__builtin_ctz(other)) - from;
    i += 16;
  }
#endif
  while (i < n && u[i] == ' ')
    i++;
  return i - from;
}

// Returns the number of characters in the n bytes at p (ASCII runs are counted eight bytes at a
// time; a character may not straddle the end).
int32_t runeCount(const unsigned char* p, size_t n) {
  size_t i = 0;
  int32_t count = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        count += 8;
        continue;
      }
    }
    i += p[i] < 0x80 ? 1 : Utf8Len(p + i, n - i);
    count++;
  }
  return count;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string ParseError::Message() const {
  return (Filename.empty() ? std::string("<stdin>") : Filename) + ":" + std::to_string(Pos.Line) +
         ":" + std::to_string(Pos.LineRune) + ": " + Reason;
}

std::string TokName(int kind) {
  switch (kind) {
    case kError:
      return "ERROR";
    case kEOF:
      return "_EOF";
    case kIdent:
      return "_IDENT";
    case kInt:
      return "_INT";
    case kString:
      return "_STRING";
    case kComment:
      return "_COMMENT";
    case kIndent:
      return "_INDENT";
    case kUnindent:
      return "_UNINDENT";
    case kAugm:
      return "_AUGM";
    case kEq:
      return "_EQ";
    case kNe:
      return "_NE";
    case kLe:
      return "_LE";
    case kGe:
      return "_GE";
    case kStarStar:
      return "_STAR_STAR";
    case kIntDiv:
      return "_INT_DIV";
    case kBitLsh:
      return "_BIT_LSH";
    case kBitRsh:
      return "_BIT_RSH";
    case kArrow:
      return "_ARROW";
    case kEllipsis:
      return "_ELLIPSIS";
    case kAnd:
      return "_AND";
    case kCast:
      return "_CAST";
    case kDef:
      return "_DEF";
    case kElif:
      return "_ELIF";
    case kElse:
      return "_ELSE";
    case kFor:
      return "_FOR";
    case kIf:
      return "_IF";
    case kIn:
      return "_IN";
    case kIs:
      return "_IS";
    case kIsinstance:
      return "_ISINSTANCE";
    case kLambda:
      return "_LAMBDA";
    case kLoad:
      return "_LOAD";
    case kNot:
      return "_NOT";
    case kOr:
      return "_OR";
    case kReturn:
      return "_RETURN";
    case kPass:
      return "_PASS";
    case kBreak:
      return "_BREAK";
    case kContinue:
      return "_CONTINUE";
    case '\n':
      return "NL";
    default:
      if (kind > 0 && kind < 128)
        return std::string("'") + static_cast<char>(kind) + "'";
      return "TOKEN(" + std::to_string(kind) + ")";
  }
}

Lexer::Lexer(std::string_view filename, std::string_view text, Arena& arena)
    : filename_(filename), complete_(text), arena_(arena) {
  // Every comment starts with a "#": reserving that many entries spares the comment lists their
  // regrowth on comment-heavy files (untouched reserved memory costs no pages). The cap keeps a
  // text full of "#" inside strings from reserving more than a few times its own size.
  size_t hashes = 0;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '#', static_cast<size_t>(end - p)));
    if (p == nullptr)
      break;
    ++hashes;
  }
  const size_t reserve = std::min(hashes, text.size() / 16);
  lineComments_.reserve(reserve);
  suffixComments_.reserve(reserve);
}

void Lexer::Error(std::string_view message) {
  ErrorAt(pos(), message);
}

void Lexer::ErrorAt(Position pos, std::string_view message) {
  // The first failure ends the reading; a later report (the grammar reacting to the error token
  // of a lexer failure) must not replace it.
  if (parseError_)
    return;
  std::string msg(message);
  if (msg == "syntax error" && !lastToken_.empty()) {
    msg += " near ";
    msg += lastToken_;
  }
  parseError_ = ParseError{std::move(msg), std::string(filename_), pos};
}

void Lexer::advanceTo(size_t end) {
  const auto* s = reinterpret_cast<const unsigned char*>(complete_.data());
  const auto* nl = static_cast<const unsigned char*>(memrchr(s + off_, '\n', end - off_));
  if (nl == nullptr) {
    lineAdj_ += static_cast<int32_t>(end - off_) - runeCount(s + off_, end - off_);
  } else {
    const size_t last = static_cast<size_t>(nl - s);
    line_ += static_cast<int32_t>(std::count(s + off_, s + last + 1, '\n'));
    lineStart_ = last + 1;
    lineAdj_ = static_cast<int32_t>(end - lineStart_) - runeCount(s + lineStart_, end - lineStart_);
  }
  off_ = end;
}

void Lexer::newLine(size_t next) {
  off_ = next;
  line_++;
  lineStart_ = next;
  lineAdj_ = 0;
}

int Lexer::fail(Token* tok, Position pos, std::string_view message) {
  ErrorAt(pos, message);
  tok->kind = kError;
  tok->text = {};
  tok->pos = pos;
  return kError;
}

int Lexer::failCharacter(Token* tok, Position pos) {
  return fail(tok, pos,
              "unexpected input character " +
                  QuoteText(std::string_view(complete_.data() + off_, 1), '\''));
}

int Lexer::layout(Token* tok, int kind, std::string_view word) {
  lastToken_ = word;
  tok->kind = kind;
  tok->text = word;
  tok->pos = pos();
  return kind;
}

int Lexer::skipToToken(Token* tok) {
  const char* s = complete_.data();
  const size_t n = complete_.size();
  const auto* u = reinterpret_cast<const unsigned char*>(s);

  // Blanks, line ends, continuations and comments.
  int countNL = 0;  // newlines skipped inside brackets since the last token or comment
  while (off_ < n) {
    char c = s[off_];
    if (c == ' ' || c == '\t' || c == '\r') {
      // A run of blanks; only spaces count towards the indentation (tabs do not indent).
      size_t j = off_;
      int spaces = 0;
      for (;;) {
        const size_t run = spaceRun(u, j, n);
        spaces += static_cast<int>(run);
        j += run;
        if (j < n && (s[j] == '\t' || s[j] == '\r')) {
          j++;
          continue;
        }
        break;
      }
      if (cleanLine_)
        indent_ += spaces;
      off_ = j;
      continue;
    }
    if (c == '\n') {
      indent_ = 0;
      cleanLine_ = true;
      if (depth_ > 0) {  // a newline inside brackets is blank space
        newLine(off_ + 1);
        countNL++;
        continue;
      }
      Position nl = pos();
      size_t start = off_;
      newLine(off_ + 1);
      lastNewlinePos_ = nl;
      return finish(tok, '\n', start, nl);
    }
    if (c == '\\' && off_ + 1 < n && s[off_ + 1] == '\n') {
      // A line continuation neither ends the line nor resets the indentation.
      newLine(off_ + 2);
      continue;
    }
    if (c == '#') {
      indent_ = 0;
      bool wasClean = cleanLine_;
      cleanLine_ = true;
      // A comment after code is a suffix comment, unless the code ends by opening a bracket:
      // then it is the first whole-line comment inside that bracket.
      size_t b = lineStart_, e = off_;
      while (b < e && isBlank(s[b]))
        b++;
      while (e > b && isBlank(s[e - 1]))
        e--;
      bool suffix = b < e && s[e - 1] != '(' && s[e - 1] != '[' && s[e - 1] != '{';

      size_t start = off_;
      Position startPos = pos();
      const void* nl = std::memchr(s + off_, '\n', n - off_);
      size_t end = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - s) : n;
      advanceTo(end);
      std::string_view text = complete_.substr(start, end - start);
      lastToken_ = "comment";
      if (depth_ <= 0 && wasClean) {
        tok->kind = kComment;
        tok->text = text;
        tok->pos = startPos;
        return kComment;
      }
      if (countNL > 1)
        lineComments_.push_back(Comment{startPos, {}});
      (suffix ? suffixComments_ : lineComments_).push_back(Comment{startPos, text});
      countNL = 0;
      continue;
    }
    break;
  }

  // Indentation, at the first token of a line outside brackets. The end of the text is no
  // token: blanks and a line continuation before it open no block.
  if (depth_ <= 0 && cleanLine_) {
    if (indent_ > indents_.back() && off_ < n) {
      indents_.push_back(indent_);
      cleanLine_ = false;
      return layout(tok, kIndent, "indent");
    }
    if (indent_ < indents_.back()) {
      indents_.pop_back();
      if (indents_.back() < indent_) {
        // The line matches no open level.
        return fail(tok, lastNewlinePos_, "unexpected indentation");
      }
      // cleanLine stays set: the next call pops again until the levels match.
      return layout(tok, kUnindent, "unindent");
    }
  }

  cleanLine_ = false;
  if (off_ >= n) {
    if (indents_.size() > 1) {
      indents_.pop_back();
      return layout(tok, kUnindent, "unindent");
    }
    return layout(tok, kEOF, "EOF");
  }
  return kNoToken;
}

int Lexer::lexString(Token* tok, size_t quoteOff, Position startPos) {
  tok->triple = false;
  const size_t start = off_;
  const char* s = complete_.data();
  const size_t n = complete_.size();
  const char q = s[quoteOff];
  size_t i = quoteOff;
  if (i + 2 < n && s[i + 1] == q && s[i + 2] == q) {
    // Triple-quoted: up to three consecutive unescaped quotes. An escaped character does not
    // count as a quote; the backslash before it does count as the last character.
    i += 3;
    char c1 = 0, c2 = 0, c3 = 0;
    for (;;) {
      if (i >= n)
        return fail(tok, startPos, "unexpected EOF in string");
      c1 = c2;
      c2 = c3;
      c3 = s[i++];
      if (c1 == q && c2 == q && c3 == q)
        break;
      if (c3 == '\\') {
        if (i >= n)
          return fail(tok, startPos, "unexpected EOF in string");
        i++;
      }
    }
  } else {
    // Up to the next unescaped quote, on one line unless a backslash escapes a newline.
    i++;
    bool simple = true;  // ASCII only and no escaped newline: the column grows by the length
    bool escapes = false;
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    for (;;) {
      i = stringStop(u, i, n, q);
      if (i >= n)
        return fail(tok, startPos, "unexpected EOF in string");
      const char c = s[i];
      if (c == q) {
        i++;
        break;
      }
      if (c == '\n') {
        advanceTo(i);
        return fail(tok, pos(), "unexpected newline in string");
      }
      if (c == '\\') {
        if (i + 1 >= n)
          return fail(tok, startPos, "unexpected EOF in string");
        if (s[i + 1] == '\n' || (s[i + 1] & 0x80))
          simple = false;
        escapes = true;
        i += 2;
        continue;
      }
      if (c & 0x80)
        simple = false;
      i++;
    }
    if (simple) {
      off_ = i;
    } else {
      advanceTo(i);
    }
    if (!escapes) {
      // Nothing to decode: the value is the text between the quotes.
      const size_t body = quoteOff + 1;
      tok->str = complete_.substr(body, i - 1 - body);
      return finish(tok, kString, start, startPos);
    }
  }
  if (off_ != i)
    advanceTo(i);
  std::string_view text = complete_.substr(start, i - start);
  std::string error;
  std::string_view value = UnquoteView(text, decodeBuf_, tok->triple, error);
  if (!error.empty()) {
    tok->triple = false;
    return fail(tok, pos(), error);
  }
  // A value decoded into the buffer moves to the arena; an undecoded one is the source itself.
  tok->str = value.data() == decodeBuf_.data() ? arena_.Str(value) : value;
  return finish(tok, kString, start, startPos);
}

}  // namespace quendel::reader
