/*
 * Checks the summaries against the linter's own list of categories, so that one without a summary
 * fails under its name.
 */
#include "lsp/summaries.h"

#include <string>

#include <gtest/gtest.h>

#include "warn/warn.h"

namespace quendel::lsp {
namespace {

TEST(SummariesTest, EveryCategoryHasItsPagesSummary) {
  // With an empty list the loop would pass without checking anything.
  ASSERT_FALSE(warn::AllCategories().empty());
  for (const std::string& c : warn::AllCategories()) {
    SCOPED_TRACE(c);
    std::string_view s = CategorySummary(c);
    EXPECT_FALSE(s.empty());
    EXPECT_FALSE(s.starts_with("**")) << s;  // the paragraph's label is not part of it
    EXPECT_EQ(s.find('\n'), std::string_view::npos) << s;
  }
  EXPECT_TRUE(CategorySummary("no-such-category").empty());
}

}  // namespace
}  // namespace quendel::lsp
