#include "tidyfmt/driver.h"

#include <gtest/gtest.h>

namespace quendel::tidyfmt {
namespace {

TEST(ReaderCountTest, TenthOfTheFilesRoundedUpAtMostAHundred) {
  struct Case {
    size_t files;
    size_t want;
  };
  const Case cases[] = {
      {0, 0}, {1, 1}, {10, 1}, {11, 2}, {25, 3}, {999, 100}, {1000, 100}, {1001, 100}, {2000, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReaderCount(c.files), c.want) << c.files << " files";
  }
}

}  // namespace
}  // namespace quendel::tidyfmt
