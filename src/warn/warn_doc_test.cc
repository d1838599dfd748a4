// Tests that the warnings page documents every category of the catalogue under an anchor named
// after it, and that the findings' links point at those anchors.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "warn/warn.h"

namespace quendel::warn {
namespace {

std::string readPage() {
  std::ifstream in(QUENDEL_WARNINGS_DOC);
  EXPECT_TRUE(in.good()) << "cannot read " << QUENDEL_WARNINGS_DOC;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WarningsPageTest, EveryCategoryHasASectionWithItsAnchor) {
  const std::string page = readPage();
  const std::vector<std::string>& all = AllCategories();
  ASSERT_FALSE(all.empty());
  for (const std::string& name : all) {
    EXPECT_NE(page.find("\n<a id=\"" + name + "\"></a>\n"), std::string::npos)
        << "no anchor for " << name;
    EXPECT_NE(page.find("\n## " + name + "\n"), std::string::npos) << "no section for " << name;
  }
}

TEST(WarningsPageTest, LinksPointAtTheCategoryAnchorOfThePage) {
  const std::vector<std::string>& all = AllCategories();
  ASSERT_FALSE(all.empty());
  for (const std::string& name : all) {
    const std::string suffix = "docs/warnings.md#" + name;
    const std::string url = docURL(name);
    EXPECT_TRUE(url.ends_with(suffix)) << url << " does not end with " << suffix;
  }
}

}  // namespace
}  // namespace quendel::warn
