// Tests of the driver's per-file steps that need no disk: the top-level variables and the
// cleaning and built-in formatting of an edited tree.
#include "ruleedit/driver.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "reader/parse.h"

namespace quendel::ruleedit {
namespace {

TEST(GetGlobalVariablesTest, MapsEachTopLevelNameToItsLastAssignment) {
  reader::ParseResult parsed = reader::Parse("pkg/BUILD",
                                             "A = 1\n"
                                             "B: int = 2\n"
                                             "A = 3\n"
                                             "x.y = 4\n"
                                             "[c, d] = [5, 6]\n"
                                             "def f():\n"
                                             "    E = 7\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().Error();
  edit::VarMap vars = getGlobalVariables(parsed.value()->Stmt);
  std::map<std::string, std::string> got;
  for (const auto& [name, assign] : vars) {
    const syntax::LiteralExpr* value = syntax::As<syntax::LiteralExpr>(assign->RHS);
    got[name] = value == nullptr ? "?" : std::string(value->Token);
  }
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"A", "3"}, {"B", "2"}}));
}

TEST(CleanAndTidifyTest, DropsEmptyDeclarationsAndFormats) {
  struct Case {
    std::string_view name;
    std::string_view in;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      // A package() without arguments goes; one that sets something stays.
      {"pkg/BUILD", "package()\ncc_library(name='a')\n", "cc_library(name = \"a\")\n"},
      {"pkg/BUILD", "package(features=['x'])\n", "package(features = [\"x\"])\n"},
      // A use_repo call left with only its extension goes, in module files only.
      {"MODULE.tovel", "use_repo(ext)\nuse_repo(ext, 'r')\n", "use_repo(ext, \"r\")\n"},
      {"pkg/BUILD", "use_repo(ext)\n", "use_repo(ext)\n"},
      // Every statement removed: the empty file.
      {"pkg/BUILD", "package()\n", ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    reader::ParseResult parsed = reader::Parse(c.name, c.in);
    ASSERT_TRUE(parsed.ok()) << parsed.error().Error();
    Result<std::string> got = cleanAndTidify(edit::Options{}, parsed.value().get());
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got.value(), c.want);
  }
}

}  // namespace
}  // namespace quendel::ruleedit
