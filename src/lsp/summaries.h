// The one-paragraph summary of each lint category ("What it finds"), taken from the warnings
// page when the program is built, for hover on a category named in a suppression comment.
#pragma once

#include <string_view>

namespace quendel::lsp {

// Returns the summary of the category, or "" when the page has none.
std::string_view CategorySummary(std::string_view category);

}  // namespace quendel::lsp
