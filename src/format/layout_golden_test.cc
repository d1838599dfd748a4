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

// The file type of a golden case is the name of the directory holding it.
FileType caseType(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().filename().string();
  if (dir == "build")
    return FileTypeBuild;
  if (dir == "tvl")
    return FileTypeTvl;
  if (dir == "module")
    return FileTypeModule;
  return FileTypeDefault;
}

// Parses and formats text; records a failure and returns "" when it does not parse.
std::string formatText(FileType type, const std::string& name, const std::string& text) {
  ParseResult r = ParseAs(type, name, text);
  if (!r.ok()) {
    ADD_FAILURE() << name << ": " << r.error().Error();
    return "";
  }
  return Format(r.value().get());
}

TEST(PrintGoldenTest, Cases) {
  std::vector<std::string> cases = testing::GoldenCases(testdataDir());
  ASSERT_GE(cases.size(), 30u);
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    FileType type = caseType(c);
    std::string in = testing::ReadFileOrDie(c + ".in");
    std::string got = formatText(type, c + ".in", in);
    testing::ExpectGolden(c + ".golden", got);
    // The golden text is canonical: it formats to itself.
    std::string golden = testing::ReadFileOrDie(c + ".golden");
    EXPECT_EQ(formatText(type, c + ".golden", golden), golden);
  }
}

TEST(PrintPropertyTest, CanonicalTextIsStable) {
  for (const std::string& c : testing::GoldenCases(testdataDir())) {
    SCOPED_TRACE(c);
    FileType type = caseType(c);
    std::string once = formatText(type, c, testing::ReadFileOrDie(c + ".in"));
    ParseResult again = ParseAs(type, c, once);
    ASSERT_TRUE(again.ok()) << again.error().Error() << "\n" << once;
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
