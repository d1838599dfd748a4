// String literals: the decoder of a literal's source text (Unquote, and UnquoteView for the lexer,
// which avoids copying a value that needs no decoding), the encoder that writes a value as a
// double-quoted literal (quote), and the printer's choice between a StringExpr's own token and a
// freshly encoded literal (AppendStringText).
#include "syntax/quote.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/escape.h"
#include "base/utf8.h"

namespace quendel::syntax {

namespace {

// Reads digits hexadecimal digits of s; returns false when one is not a hexadecimal digit.
bool parseHex(std::string_view s, uint32_t& value) {
  value = 0;
  for (char c : s) {
    int d = HexValue(c);
    if (d < 0)
      return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// Decodes the backslash sequences of body into buf; returns an error message or "".
std::string decodeEscapes(std::string_view body, std::string& buf) {
  buf.clear();
  buf.reserve(body.size());
  while (!body.empty()) {
    size_t i = body.find('\\');
    if (i == std::string_view::npos)
      i = body.size();
    buf.append(body.data(), i);
    body.remove_prefix(i);
    if (body.empty())
      break;
    if (body.size() == 1)
      return "truncated escape sequence \\";
    char c = body[1];
    switch (c) {
      case '\n':  // line continuation
        body.remove_prefix(2);
        break;
      case 'a':
        buf += '\a';
        body.remove_prefix(2);
        break;
      case 'b':
        buf += '\b';
        body.remove_prefix(2);
        break;
      case 'f':
        buf += '\f';
        body.remove_prefix(2);
        break;
      case 'n':
        buf += '\n';
        body.remove_prefix(2);
        break;
      case 'r':
        buf += '\r';
        body.remove_prefix(2);
        break;
      case 't':
        buf += '\t';
        body.remove_prefix(2);
        break;
      case 'v':
        buf += '\v';
        body.remove_prefix(2);
        break;
      case '\\':
      case '\'':
      case '"':
        buf += c;
        body.remove_prefix(2);
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        // Up to three octal digits; the value must fit in one byte.
        unsigned v = static_cast<unsigned>(c - '0');
        body.remove_prefix(2);
        for (int k = 1; k < 3 && !body.empty() && body[0] >= '0' && body[0] <= '7'; k++) {
          v = v * 8 + static_cast<unsigned>(body[0] - '0');
          body.remove_prefix(1);
        }
        if (v >= 256) {
          char msg[40];
          std::snprintf(msg, sizeof msg, "invalid escape sequence \\%03o", v);
          return msg;
        }
        buf += static_cast<char>(v);
        break;
      }
      case 'x':
      case 'u':
      case 'U': {
        // Exactly 2, 4 or 8 hexadecimal digits.
        size_t len = c == 'x' ? 4 : c == 'u' ? 6 : 10;
        if (body.size() < len)
          return "truncated escape sequence " + std::string(body);
        std::string_view seq = body.substr(0, len);
        uint32_t v = 0;
        if (!parseHex(seq.substr(2), v))
          return "invalid escape sequence " + std::string(seq);
        if (c == 'x') {
          buf += static_cast<char>(v);
        } else {
          if (v >= 0xD800 && v < 0xE000)
            return "invalid dangling surrogate " + std::string(seq);
          if (v > 0x10FFFF)
            return "Unicode value out of range " + std::string(seq);
          AppendUtf8(buf, v);
        }
        body.remove_prefix(len);
        break;
      }
      default:
        // An unknown escape stays as written, backslash included.
        buf.append(body.data(), 2);
        body.remove_prefix(2);
        break;
    }
  }
  return "";
}

// Reports whether every escape of a token starts with a character the printer may keep as
// written. The token is read escape by escape: the character after a backslash belongs to that
// escape, so the second backslash of an escaped backslash starts nothing.
bool isCorrectEscaping(std::string_view token) {
  for (size_t i = 0; i < token.size(); i++) {
    if (token[i] != '\\')
      continue;
    if (i + 1 >= token.size())
      return false;
    char c = token[++i];
    if (c >= '0' && c <= '9')
      continue;
    switch (c) {
      case '\n':
      case '"':
      case '\'':
      case 'U':
      case '\\':
      case 'a':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
      case 'u':
      case 'v':
      case 'x':
        continue;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

std::string_view UnquoteView(std::string_view text, std::string& buf, bool& triple,
                             std::string& error) {
  triple = false;
  error.clear();
  bool raw = false;
  if (!text.empty() && text[0] == 'r') {
    raw = true;
    text.remove_prefix(1);
  }
  if (text.size() < 2) {
    error = "string literal too short";
    return {};
  }
  const char q = text[0];
  if ((q != '"' && q != '\'') || text.back() != q)
    error = "string literal has invalid quotes";
  const size_t n = text.size();
  if (n >= 6 && text[1] == q && text[2] == q && text[n - 3] == q && text[n - 2] == q &&
      text[n - 1] == q) {
    triple = true;
    text = text.substr(3, n - 6);
  } else {
    text = text.substr(1, n - 2);
  }
  if (raw || text.find('\\') == std::string_view::npos)
    return text;
  std::string escapeError = decodeEscapes(text, buf);
  if (!escapeError.empty()) {
    error = std::move(escapeError);
    return {};
  }
  return buf;
}

UnquoteResult Unquote(std::string_view text) {
  UnquoteResult r;
  std::string buf;
  std::string_view v = UnquoteView(text, buf, r.triple, r.error);
  r.value.assign(v.data(), v.size());
  return r;
}

std::string quote(std::string_view value, bool triple) {
  std::string out;
  out.reserve(value.size() + 8);
  const char* delim = triple ? "\"\"\"" : "\"";
  out += delim;
  const size_t n = value.size();
  for (size_t i = 0; i < n; i++) {
    const char c = value[i];
    if (c == '"' && triple) {
      // Up to two quotes pass through when a non-quote byte follows them; a quote that would
      // make three in a row or touch the closing delimiter is escaped below.
      if (i + 1 < n && value[i + 1] != '"') {
        out += c;
        continue;
      }
      if (i + 2 < n && value[i + 2] != '"') {
        out += "\"\"";
        i++;
        continue;
      }
    }
    if (c == '\n' && triple) {
      out += c;
      continue;
    }
    switch (c) {
      case '\'':
        out += c;
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\v':
        out += "\\v";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b <= 127) {
      out += c;
      continue;
    }
    // Control bytes and every byte of a non-ASCII character: three octal digits.
    out += '\\';
    out += static_cast<char>('0' + (b >> 6));
    out += static_cast<char>('0' + ((b >> 3) & 7));
    out += static_cast<char>('0' + (b & 7));
  }
  out += delim;
  return out;
}

void AppendStringText(std::string& out, const StringExpr* s) {
  std::string_view token = s->Token;
  // Most strings are written "like this", without escapes: such a token reads back as the text
  // between its quotes, and is kept when that is still the value.
  if (!s->TripleQuote && token.size() >= 2 && token.front() == '"' && token.back() == '"' &&
      !(token.size() >= 6 && token.substr(0, 3) == "\"\"\"") &&
      token.find('\\') == std::string_view::npos) {
    // The reader gives such a token the text between its quotes itself as its value, which
    // then needs no comparing.
    const std::string_view inner = token.substr(1, token.size() - 2);
    if ((inner.data() == s->Value.data() && inner.size() == s->Value.size()) || inner == s->Value) {
      out += token;
      return;
    }
  }
  std::string buf, error;
  bool triple = false;
  std::string_view value = UnquoteView(token, buf, triple, error);
  if (error.empty() && value == s->Value && triple == s->TripleQuote) {
    if (token[0] == 'r') {
      // A raw literal keeps its text; single quotes become double quotes when the value holds
      // no double quote.
      if (token.back() == '\'' && s->Value.find('"') == std::string_view::npos) {
        if (triple) {
          out += "r\"\"\"";
          out += token.substr(4, token.size() - 7);
          out += "\"\"\"";
        } else {
          out += "r\"";
          out += token.substr(2, token.size() - 3);
          out += '"';
        }
        return;
      }
      out += token;
      return;
    }
    if ((token[0] == '"' || s->Value.find('"') != std::string_view::npos) &&
        isCorrectEscaping(token)) {
      out += token;
      return;
    }
  }
  // A value of printable ASCII without quotes or backslashes is its own text between quotes,
  // as quote writes it.
  if (!s->TripleQuote && std::all_of(s->Value.begin(), s->Value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 32 && b <= 127 && c != '"' && c != '\\';
      })) {
    out += '"';
    out += s->Value;
    out += '"';
    return;
  }
  out += quote(s->Value, s->TripleQuote);
}

}  // namespace quendel::syntax
