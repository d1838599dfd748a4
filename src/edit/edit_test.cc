// Tests of the edit library's comment helper.
#include "edit/edit.h"

#include <gtest/gtest.h>

#include "reader/parse.h"

namespace quendel::edit {
namespace {

TEST(ContainsCommentsTest, FindsTextInAnyCommentListIgnoringCase) {
  struct Case {
    std::string_view source;
    std::string_view text;
    bool want;
  };
  const Case cases[] = {
      {"# keep @Unused\nx = 1\n", "@unused", true},  // Before, capitals in the comment
      {"x = 1  # @unused\n", "@UNUSED", true},       // Suffix, capitals in the text
      {"x = 1  # nothing here\n", "@unused", false},
      {"x = 1\n", "@unused", false},            // no comments at all
      {"x = 1  # @unuse\n", "@unused", false},  // a prefix of the text is not enough
  };
  for (const Case& c : cases) {
    auto tree = reader::ParseDefault("f.tvl", c.source);
    ASSERT_TRUE(tree.ok()) << c.source;
    ASSERT_FALSE(tree.value()->Stmt.empty());
    EXPECT_EQ(ContainsComments(tree.value()->Stmt[0], c.text), c.want) << c.source;
  }
}

TEST(ContainsCommentsTest, ReadsAfterCommentsAndToleratesNull) {
  syntax::Tree tree = syntax::NewTree();
  syntax::Arena& a = tree.arena();
  auto* id = a.New<syntax::Ident>();
  id->Name = "x";
  EXPECT_FALSE(ContainsComments(id, "@unused"));
  id->Comments.Mut(a).After.push_back(a, syntax::Comment{{3, 1, 20}, "# Marked @UNUSED here"});
  EXPECT_TRUE(ContainsComments(id, "@unused"));
  EXPECT_FALSE(ContainsComments(nullptr, "@unused"));
}

}  // namespace
}  // namespace quendel::edit
