// Tests of the built-in contents of the attribute tables and of restoring them.
#include "tables/tables.h"

#include <string>

#include <gtest/gtest.h>

namespace quendel::tables {
namespace {

// Lookup gives false both for a missing name and for a stored false, so this reads the stored
// values themselves. It returns true for an empty table, which is why the callers check the size
// as well.
bool allTrue(const BoolTable& t) {
  for (const auto& [k, v] : t) {
    if (!v)
      return false;
  }
  return true;
}

TEST(TablesTest, BuiltinSizes) {
  // The tables are process-wide and other tests change them, so each test resets first and does
  // not depend on the order in which the tests run.
  ResetBuiltinTables();
  EXPECT_EQ(IsLabelArg.size(), 68u);
  EXPECT_TRUE(allTrue(IsLabelArg));
  EXPECT_EQ(IsSortableListArg.size(), 44u);
  EXPECT_TRUE(allTrue(IsSortableListArg));
  EXPECT_EQ(NamePriority.size(), 31u);
  EXPECT_TRUE(IsListArg.empty());
  EXPECT_TRUE(SortableAllowlist.empty());
  EXPECT_TRUE(AllowedSymbolLoadLocations.empty());
  EXPECT_FALSE(StripLabelLeadingSlashes);
  EXPECT_FALSE(ShortenAbsoluteLabelsToRelative);
}

TEST(TablesTest, BuiltinBoolTables) {
  ResetBuiltinTables();
  struct Case {
    // Points at the global table itself, so one loop can cover several tables.
    const BoolTable* table;
    std::string_view key;
    bool want;
  };
  const Case cases[] = {
      {&IsLabelArg, "app_target", true},
      {&IsLabelArg, "deps", true},
      {&IsLabelArg, "visibility", true},
      {&IsLabelArg, "of", true},
      {&IsLabelArg, "name", false},
      {&IsLabelArg, "hdrs", false},  // sortable, but not a label argument
      {&IsLabelArg, "Deps", false},  // names are case-sensitive
      {&LabelDenylist, "package_group.includes", true},
      {&LabelDenylist, "includes", false},
      {&IsSortableListArg, "srcs", true},
      {&IsSortableListArg, "to_start_extensions", true},
      {&IsSortableListArg, "cc_deps", true},
      {&IsSortableListArg, "test_tags", true},
      {&IsSortableListArg, "src", false},
      {&IsSortableListArg, "visibility", true},
      {&SortableDenylist, "genrule.outs", true},
      {&SortableDenylist, "genrule.srcs", true},
      {&SortableDenylist, "cc_embed_data.srcs", true},
      {&SortableDenylist, "genrule.deps", false},
      {&IsModuleOverride, "archive_override", true},
      {&IsModuleOverride, "git_override", true},
      {&IsModuleOverride, "local_path_override", true},
      {&IsModuleOverride, "multiple_version_override", true},
      {&IsModuleOverride, "single_version_override", true},
      {&IsModuleOverride, "tovel_dep", false},
      {&IsListArg, "srcs", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Lookup(*c.table, c.key), c.want);
  }
  // The cases above look up five overrides, three sortable keys and one label key as true. With
  // equal sizes here, the tables can hold no further entries.
  EXPECT_EQ(IsModuleOverride.size(), 5u);
  EXPECT_EQ(SortableDenylist.size(), 3u);
  EXPECT_EQ(LabelDenylist.size(), 1u);
}

// Lower priorities stand first: name (-99) comes before srcs (-90), then names without an entry
// (0), then deps (4). Lookup takes the key as one string, so "cc_library.deps" gives 0 although
// "deps" alone has 4.
TEST(TablesTest, BuiltinNamePriority) {
  ResetBuiltinTables();
  struct Case {
    std::string_view key;
    int64_t want;
  };
  const Case cases[] = {
      {"name", -99},
      {"single_version_override.module_name", -99},
      {"tovel_dep.version", -98},
      {"module.version", -98},
      {"vesk_name", -98},
      {"package_name", -97},
      {"srcs", -90},
      {"baseline", -83},
      {"destdir", 1},
      {"deps", 4},
      {"alwayslink", 7},
      {"visibility", 0},  // no entry
      {"cc_library.deps", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Lookup(NamePriority, c.key), c.want);
  }
}

TEST(TablesTest, BuiltinModuleToRepoName) {
  ResetBuiltinTables();
  // A wrong size ends the test here, before at() could throw on an empty table.
  ASSERT_EQ(ModuleToRepoName.size(), 1u);
  EXPECT_EQ(ModuleToRepoName.at("protobuf"), "com_orvex_protobuf");
}

// Damages the tables by clearing, adding and overwriting, so a reset that only inserted missing
// names would fail: "deps" would stay at 100 and "x" would remain in IsListArg.
TEST(TablesTest, ResetRestoresBuiltins) {
  IsLabelArg.clear();
  IsListArg["x"] = true;
  NamePriority["deps"] = 100;
  StripLabelLeadingSlashes = true;
  ShortenAbsoluteLabelsToRelative = true;
  AllowedSymbolLoadLocations["sym"] = {"//a:b.tvl"};
  ModuleToRepoName.clear();
  ResetBuiltinTables();
  EXPECT_EQ(IsLabelArg.size(), 68u);
  EXPECT_TRUE(IsListArg.empty());
  EXPECT_EQ(Lookup(NamePriority, "deps"), 4);
  EXPECT_FALSE(StripLabelLeadingSlashes);
  EXPECT_FALSE(ShortenAbsoluteLabelsToRelative);
  EXPECT_TRUE(AllowedSymbolLoadLocations.empty());
  EXPECT_EQ(ModuleToRepoName.size(), 1u);
}

TEST(TablesTest, LookupByViewWithoutCopy) {
  ResetBuiltinTables();
  std::string text = "xx deps yy";
  // The view covers "deps" inside a longer text with no terminator after it, so the lookup has to
  // respect the view's length. The shorter view "de" must not match as a prefix.
  EXPECT_TRUE(Lookup(IsLabelArg, std::string_view(text).substr(3, 4)));
  EXPECT_FALSE(Lookup(IsLabelArg, std::string_view(text).substr(3, 2)));  // "de"
}

}  // namespace
}  // namespace quendel::tables
