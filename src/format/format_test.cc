// The facade: Format runs the rewrites before printing, and a second run changes nothing.
#include "format/format.h"

#include <string>

#include <gtest/gtest.h>

#include "reader/parse.h"

namespace quendel::format {

using namespace syntax;
using namespace reader;
namespace {

TEST(RewritePipelineTest, FormatTwiceIsStable) {
  ParseResult r = ParseBuild("BUILD", "cc_library(deps = [\"//b:b\", \"//a\"], name = \"x\")\n");
  ASSERT_TRUE(r.ok());
  std::string once = Format(r.value().get());
  EXPECT_EQ(Format(r.value().get()), once);
  EXPECT_EQ(
      once,
      "cc_library(\n    name = \"x\",\n    deps = [\n        \"//a\",\n        \"//b\",\n    ],\n)\n");
}

}  // namespace
}  // namespace quendel::format
