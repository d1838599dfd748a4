// The layout goldens: testdata/print/<type>/NAME.in formatted as a file of the directory's type
// (build, tvl, module, default) gives NAME.golden, and canonical text reads back and prints to the
// same bytes.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "format/format.h"
#include "reader/parse.h"
#include "testing/golden.h"

namespace quendel::format {

using namespace syntax;
using namespace reader;
namespace {

std::string testdataDir() {
  return (std::filesystem::path(__FILE__).parent_path() / "testdata" / "print").string();
}

// Parses and formats text; records a failure and returns "" when it does not parse.
std::string formatText(FileType type, const std::string& name, const std::string& text) {
  ParseResult r = ParseAs(type, name, text);
  if (!r.ok()) {
    ADD_FAILURE() << name << ": " << r.error().Message();
    return "";
  }
  return Format(r.value().get());
}

TEST(PrintGoldenTest, Cases) {
  testing::RunFormatGoldens(testdataDir(),
                            [](const testing::FormatCase& c, const std::string& text) {
                              return formatText(c.Type, c.Path + ".in", text);
                            });
}

TEST(PrintPropertyTest, CanonicalTextIsStable) {
  for (const testing::FormatCase& c : testing::FormatCases(testdataDir())) {
    SCOPED_TRACE(c.Path);
    std::string once = formatText(c.Type, c.Path, testing::ReadFileOrDie(c.Path + ".in"));
    ParseResult again = ParseAs(c.Type, c.Path, once);
    ASSERT_TRUE(again.ok()) << again.error().Message() << "\n" << once;
    std::string twice = Format(again.value().get());
    EXPECT_EQ(twice, once);
    // No line has trailing blanks; a non-empty text ends with exactly one line break.
    EXPECT_EQ(once.find(" \n"), std::string::npos);
    if (!once.empty()) {
      EXPECT_EQ(once.back(), '\n');
      EXPECT_FALSE(once.size() >= 2 && once[once.size() - 2] == '\n');
    }
  }
}

}  // namespace
}  // namespace quendel::format
