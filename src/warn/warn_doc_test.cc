// Tests of the warnings page, the one documentation of the categories: it documents every category
// of the catalogue, and nothing else, under an anchor named after it, and the findings' links
// point at those anchors.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

// The page is the one documentation of the categories: it has a section for each category and
// for nothing else, and each tells what the category finds, why that matters, and whether the
// finding is fixed, as the catalogue says.
TEST(WarningsPageTest, SectionsAreTheCatalogueCategoriesWithTheirParts) {
  const std::string page = readPage();
  std::vector<std::string> sections;
  for (size_t at = page.find("\n## "); at != std::string::npos; at = page.find("\n## ", at + 1)) {
    const size_t start = at + 4;
    sections.push_back(page.substr(start, page.find('\n', start) - start));
  }
  EXPECT_EQ(sections, AllCategories());
  for (size_t i = 0; i < sections.size(); i++) {
    const std::string& name = sections[i];
    const size_t start = page.find("\n## " + name + "\n");
    const size_t end =
        i + 1 < sections.size() ? page.find("\n## " + sections[i + 1] + "\n") : page.size();
    const std::string section = page.substr(start, end - start);
    EXPECT_NE(section.find("\n**What it finds.** "), std::string::npos) << name;
    EXPECT_NE(section.find("\n**Why it matters.** "), std::string::npos) << name;
    const size_t fix = section.find("\n**Fix.** ");
    ASSERT_NE(fix, std::string::npos) << name;
    const Check* check = Checks().Find(name);
    ASSERT_NE(check, nullptr) << name;
    const std::string_view notFixed = "\n**Fix.** No.";
    EXPECT_EQ(section.compare(fix, notFixed.size(), notFixed) != 0, check->Fixable) << name;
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
