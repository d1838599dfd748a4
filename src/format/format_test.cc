// The facade: Format runs the rewrites before printing, and a second run changes nothing.
#include "format/format.h"

#include <optional>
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

// The check before a canonical text replaces a file: a text that reads gives no error; one that
// does not gives the reader's error at its position, and the message names the file.
TEST(ReadBackTest, ReportsTextThatDoesNotRead) {
  struct Case {
    FileType type;
    const char* text;
    int line;  // 0: the text reads
  };
  const Case cases[] = {
      {FileTypeBuild, "x = (2).real\n", 0},
      {FileTypeBuild, "x = 2.real\n", 1},
      {FileTypeTvl, "x = a, [-b]  # c\n", 0},
      {FileTypeTvl, "x =\n    a,  # c\n    [-b]\n", 2},
      {FileTypeBuild, "isinstance(\n    x,\n    n = \"\",\n)\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<ParseError> e = ReadBackError(c.type, "pkg/BUILD", c.text);
    if (c.line == 0) {
      EXPECT_FALSE(e.has_value()) << e->Message();
      continue;
    }
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->Pos.Line, c.line);
    EXPECT_EQ(e->Filename, "pkg/BUILD");
  }
  ParseError e{"syntax error near real", "pkg/BUILD", Position{.Line = 1, .LineRune = 9}};
  EXPECT_EQ(NotReadBackMessage("pkg/BUILD", e),
            "pkg/BUILD: internal error: the formatted text does not read back (" + e.Message() +
                "); the file is left unchanged");
}

}  // namespace
}  // namespace quendel::format
