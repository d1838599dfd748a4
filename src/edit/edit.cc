// The batch editor's library of tree edits: the comment helper shared with the linter.
#include "edit/edit.h"

#include <string>

namespace quendel::edit {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool ContainsComments(const syntax::Expr* node, std::string_view text) {
  if (node == nullptr)
    return false;
  const std::string want = lower(text);
  const syntax::Comments& c = node->Comments;
  for (const auto* list : {&c.Before(), &c.Suffix(), &c.After()}) {
    for (const syntax::Comment& com : *list) {
      if (lower(com.Token).find(want) != std::string::npos)
        return true;
    }
  }
  return false;
}

}  // namespace quendel::edit
