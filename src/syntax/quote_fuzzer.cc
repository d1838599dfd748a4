// libFuzzer target of the string literal codec: encoding any bytes and decoding the literal gives
// the bytes back with the same quoting; decoding any text either fails with a message or gives a
// value whose encoding decodes to that value again; the allocation-free decoder agrees with the
// allocating one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/check.h"
#include "syntax/quote.h"

using namespace quendel;
using namespace quendel::syntax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Unquote(quote(v)) == v, for single and triple quoting.
  for (bool triple : {false, true}) {
    const std::string q = quote(bytes, triple);
    UnquoteResult r = Unquote(q);
    if (!r.error.empty() || r.value != bytes || r.triple != triple) {
      Fatal("Unquote(quote(v)) != v for " + q + ": " + r.error);
    }
  }

  // Any text: a failure with a message, or a value that survives a second round trip.
  UnquoteResult r = Unquote(bytes);
  std::string buf;
  bool triple = false;
  std::string error;
  const std::string_view view = UnquoteView(bytes, buf, triple, error);
  if (error != r.error)
    Fatal("UnquoteView and Unquote disagree on the error: " + error + " / " + r.error);
  if (r.error.empty()) {
    if (view != r.value || triple != r.triple)
      Fatal("UnquoteView and Unquote disagree on the value");
    UnquoteResult again = Unquote(quote(r.value, r.triple));
    if (!again.error.empty() || again.value != r.value)
      Fatal("decoded value does not round trip");
  }
  return 0;
}
