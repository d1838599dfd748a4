// String literals: decoding the source text of a literal (Unquote), encoding a value as a
// double-quoted literal (quote), and the printer's choice between the source text of a
// StringExpr and a freshly encoded literal (AppendStringText).
#pragma once

#include <string>
#include <string_view>

#include "syntax/syntax.h"

namespace quendel::syntax {

struct UnquoteResult {
  std::string value;
  bool triple = false;
  std::string error;  // empty when decoding succeeded
};

// Decodes the complete source text of a literal (optional "r" prefix, quotes included). The
// triple flag is set with every result; on error the value is empty, except for "string literal
// has invalid quotes", which comes with the decoded value.
UnquoteResult Unquote(std::string_view text);

// Decodes like Unquote without allocating when it can: returns a view into text when the value
// is the literal's body as written, else a view into buf (overwritten). error is empty on success.
std::string_view UnquoteView(std::string_view text, std::string& buf, bool& triple,
                             std::string& error);

// Returns a double-quoted literal ("..." or """...""") whose decoding is value.
std::string quote(std::string_view value, bool triple);

// Appends the text the printer writes for a string: its token when that still says the same
// thing in an acceptable form, else quote(Value, TripleQuote).
void AppendStringText(std::string& out, const StringExpr* s);

}  // namespace quendel::syntax
