#include "tidyfmt/lint.h"

#include <gtest/gtest.h>

#include "reader/parse.h"

namespace quendel::tidyfmt {
namespace {

TEST(LintTest, OffModeRunsNoCheckAndChangesNothing) {
  // Category names are only checked when a check runs: an unknown name is harmless when off.
  auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
  ASSERT_TRUE(tree.ok());
  Result<std::vector<warn::Finding>> got =
      Lint(tree.value().get(), config::LintMode::kOff, {"no-such-check"}, true);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got.value().empty());
  EXPECT_EQ(tree.value()->Stmt.size(), 1u);
}

TEST(LintTest, NoEnabledCategoriesGiveNoFindings) {
  for (config::LintMode mode : {config::LintMode::kWarn, config::LintMode::kFix}) {
    auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
    ASSERT_TRUE(tree.ok());
    tree.value()->WorkspaceRoot = "/nonexistent";
    Result<std::vector<warn::Finding>> got = Lint(tree.value().get(), mode, {}, false);
    ASSERT_TRUE(got.ok()) << static_cast<int>(mode);
    EXPECT_TRUE(got.value().empty()) << static_cast<int>(mode);
  }
}

TEST(LintTest, UnknownCategoryIsAnErrorWhenLinting) {
  for (config::LintMode mode : {config::LintMode::kWarn, config::LintMode::kFix}) {
    auto tree = reader::ParseBuild("pkg/BUILD", "x = 1\n");
    ASSERT_TRUE(tree.ok());
    Result<std::vector<warn::Finding>> got =
        Lint(tree.value().get(), mode, {"no-such-check"}, false);
    ASSERT_FALSE(got.ok()) << static_cast<int>(mode);
    EXPECT_EQ(got.error().Message(), "unexpected warning \"no-such-check\"")
        << static_cast<int>(mode);
  }
}

}  // namespace
}  // namespace quendel::tidyfmt
