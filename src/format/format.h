// The formatting facade: the canonical text of a file is what the printer makes of the tree
// once the canonical rewrites have run on it. The three programs format through this entry.
#pragma once

#include <string>

#include "syntax/syntax.h"

namespace quendel::format {

// Runs the canonical rewrites on f (in place), then returns the file's canonical text, laid out
// for f->Type. A non-empty text ends with exactly one line break, and formatting it again gives
// it back. When the printer had to write suffix comments as comment lines, the text is that of
// a second run over the text read back, whose tree f does not hold.
std::string Format(syntax::File* f);

}  // namespace quendel::format
