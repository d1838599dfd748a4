// The batch editor's library of tree edits: the comment helper shared with the linter.
#include "edit/edit.h"

#include <string>

#include "base/ascii.h"

namespace quendel::edit {
bool ContainsComments(const syntax::Expr* node, std::string_view text) {
  if (node == nullptr)
    return false;
  const std::string want = AsciiLower(text);
  const syntax::Comments& c = node->Comments;
  for (const auto* list : {&c.Before(), &c.Suffix(), &c.After()}) {
    for (const syntax::Comment& com : *list) {
      if (ContainsLowered(com.Token, want))
        return true;
    }
  }
  return false;
}

}  // namespace quendel::edit
