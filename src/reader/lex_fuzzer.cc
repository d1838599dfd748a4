// libFuzzer target of the lexer and the string literal codec: any bytes lex to a token stream
// ending in _EOF or to one positioned failure, every token lies inside the text, and encoding any
// value then decoding it gives the value back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/check.h"
#include "reader/lex.h"
#include "syntax/arena.h"
#include "syntax/quote.h"

using namespace quendel;
using namespace quendel::syntax;
using namespace quendel::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // As the reader does, and also without the final newline.
  for (bool appendNewline : {true, false}) {
    std::string text(bytes);
    if (appendNewline)
      text += '\n';
    Arena arena;
    Lexer lx("fuzz", text, arena);
    int32_t lastByte = 0;
    for (size_t steps = 0;; steps++) {
      if (steps > 4 * text.size() + 8)
        Fatal("lexer makes no progress");
      Token tok;
      int k = lx.Lex(&tok);
      if (k == kError) {
        if (!lx.failed() || lx.error().Reason.empty())
          Fatal("failure without a message");
        break;
      }
      if (k == kEOF)
        break;
      if (k == kIndent || k == kUnindent)
        continue;
      if (tok.pos.Byte < lastByte || static_cast<size_t>(tok.pos.Byte) > text.size() ||
          std::string_view(text).substr(tok.pos.Byte, tok.text.size()) != tok.text) {
        Fatal("token outside the text or out of order");
      }
      lastByte = lx.pos().Byte;
    }
    if (static_cast<size_t>(lx.pos().Byte) > text.size())
      Fatal("read past the end");
  }

  // Encoding then decoding gives the value back.
  for (bool triple : {false, true}) {
    std::string q = quote(bytes, triple);
    UnquoteResult r = Unquote(q);
    if (!r.error.empty() || r.value != bytes || r.triple != triple) {
      Fatal("Unquote(quote(v)) != v for " + q);
    }
  }
  // Decoding never fails silently and never reads outside the text.
  UnquoteResult r = Unquote(bytes);
  (void)r;
  return 0;
}
