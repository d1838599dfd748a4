// Helpers the edit library's files and the editor's commands share: label search over several
// lists, the string node for a value typed by the user, the order of inserted values, first-match
// substitution, and appending symbols to an existing load.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/edit.h"
#include "syntax/quote.h"

namespace quendel::edit {

// Returns the first string element of the lists whose value is the label value in package pkg,
// or null.
StringExpr* listsFind(std::span<ListExpr* const> lists, std::string_view value,
                      std::string_view pkg);
// Searches the plain lists and then the select lists of expr as listsFind does.
StringExpr* listOrSelectFind(Expr* expr, std::string_view value, std::string_view pkg);

// The content of a quoted string literal, or the text as typed (a command-line value).
inline std::string UnquotedOrAsTyped(std::string_view text) {
  syntax::UnquoteResult u = syntax::Unquote(text);
  return u.error.empty() ? std::move(u.value) : std::string(text);
}

// Returns a new string literal for a value typed by the user: the content of a quoted literal
// (keeping its triple quotes) or the text as typed, shortened relative to pkg when label
// shortening is on.
StringExpr* getLabelStringExpr(Arena& arena, std::string_view value, std::string_view pkg);

// The order of inserted values: non-strings before strings (two non-strings are unordered);
// among strings, values not starting with "//" before those that do, then byte order.
bool isExprLessThan(const Expr* a, const Expr* b);
// Inserts e right before the first element that e is less than, or at the end.
void sortedInsert(Arena& arena, Slice<Expr*>& list, Expr* e);

// Replaces the first match of regexp in text by the expanded template. Returns the new text and
// true, or the text unchanged and false when nothing matched.
std::pair<std::string, bool> stringSubstitute(std::string_view text, const re2::RE2& regexp,
                                              std::string_view tmpl);

// Adds the pairs to[i] = from[i] to the last top-level load of module, except the local names
// some load of module binds already. Returns false, changing nothing, when no load of module
// exists.
bool appendLoad(Arena& arena, Slice<Expr*>& stmts, std::string_view module,
                std::span<const std::string> from, std::span<const std::string> to);

}  // namespace quendel::edit
