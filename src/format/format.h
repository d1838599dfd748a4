// The formatting facade: the canonical text of a file is what the printer makes of the tree
// once the canonical rewrites have run on it. The three programs format through this entry.
#pragma once

#include <string>

#include "syntax/syntax.h"

namespace quendel::format {

// Runs the canonical rewrites on f (in place), then returns the file's canonical text, laid out
// for f->Type. A non-empty text ends with exactly one line break.
std::string Format(syntax::File* f);

}  // namespace quendel::format
