/*
 * Pins how Lint treats edge cases of its mode and category arguments, using one-statement trees
 * parsed from strings in memory.
 */
#include "tidyfmt/utils/utils.h"

#include <gtest/gtest.h>

#include "reader/parse.h"

namespace quendel::tidyfmt::utils {
namespace {

TEST(LintTest, OffModeRunsNoCheckAndChangesNothing) {
  // Category names are only checked when a check runs: an unknown name is harmless when off.
  auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
  ASSERT_TRUE(tree.ok());
  EXPECT_TRUE(Lint(tree.value().get(), config::LintMode::kOff, {"no-such-check"}, true).empty());
  EXPECT_EQ(tree.value()->Stmt.size(), 1u);
}

TEST(LintTest, NoEnabledCategoriesGiveNoFindings) {
  for (config::LintMode mode : {config::LintMode::kWarn, config::LintMode::kFix}) {
    auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
    ASSERT_TRUE(tree.ok());
    // A non-empty root makes Lint set up its workspace reader; the directory can be absent because
    // no enabled check reads through it.
    tree.value()->WorkspaceRoot = "/nonexistent";
    EXPECT_TRUE(Lint(tree.value().get(), mode, {}, false).empty()) << static_cast<int>(mode);
  }
}

TEST(LintDeathTest, UnknownCategoryEndsTheProcessWhenLinting) {
  auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
  ASSERT_TRUE(tree.ok());
  // The call runs in a child process, so its exit leaves the test program running; the pattern is
  // matched against stderr.
  EXPECT_EXIT(Lint(tree.value().get(), config::LintMode::kWarn, {"no-such-check"}, false),
              ::testing::ExitedWithCode(1), "unexpected warning \"no-such-check\"");
}

}  // namespace
}  // namespace quendel::tidyfmt::utils
