// The formatting facade: the canonical text of a file is what the printer makes of the tree
// once the canonical rewrites have run on it. The three programs format through this entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "reader/lex.h"
#include "syntax/syntax.h"

namespace quendel::format {

// Runs the canonical rewrites on f (in place), then returns the file's canonical text, laid out
// for f->Type. A non-empty text ends with exactly one line break, and formatting it again gives
// it back. When the printer had to write suffix comments as comment lines, the text is that of
// a second run over the text read back, whose tree f does not hold.
std::string Format(syntax::File* f);

// Reads a canonical text back as a file of the given type, as a program does before the text
// replaces a file: a formatter that never damages a file does not write text it cannot read.
// Returns the reader's error when the text does not read, else nothing.
std::optional<reader::ParseError> ReadBackError(syntax::FileType type, std::string_view path,
                                                std::string_view text);

// The message a program prints when the canonical text of a file does not read back, naming
// the file: "<path>: internal error: the formatted text does not read back (<error>); the file
// is left unchanged".
std::string NotReadBackMessage(std::string_view path, const reader::ParseError& e);
// The same message without the file: for a program that names the file itself.
std::string NotReadBackReason(const reader::ParseError& e);

}  // namespace quendel::format
