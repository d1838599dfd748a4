// The batch editor's library of tree edits. For now it holds the comment helper that the linter
// shares with the editor's cleanup fixes.
#pragma once

#include <string_view>

#include "syntax/syntax.h"

namespace quendel::edit {

// Returns whether any Before, Suffix or After comment of node contains text, both lower-cased
// (plain substring). False for a null node.
bool ContainsComments(const syntax::Expr* node, std::string_view text);

}  // namespace quendel::edit
