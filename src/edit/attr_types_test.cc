// Tests of the attribute type table: the type of a few names and the classes the commands use.
#include "edit/attr_types.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quendel::edit {
namespace {

TEST(AttributeTypesTest, TypesAndClasses) {
  struct Case {
    std::string_view name;
    AttrType type;
    bool list, string, label;
  };
  // The three flags are not exclusive: LABEL is both a string and a label type, LABEL_LIST both a
  // list and a label type. A dictionary belongs to no class even when it holds labels, as
  // deps_mapping shows. The near miss "adb_" checks that a name has to match an entry exactly,
  // whereas "$adb" is found with its dollar sign.
  const std::vector<Case> cases = {
      {"srcs", AttrType::LABEL_LIST, true, false, true},
      {"deps", AttrType::LABEL_LIST, true, false, true},
      {"visibility", AttrType::STRING_LIST, true, false, false},
      {"licenses", AttrType::LICENSE, true, false, false},
      {"distribs", AttrType::DISTRIBUTION_SET, true, false, false},
      {"name", AttrType::STRING, false, true, false},
      {"main_class", AttrType::STRING, false, true, false},
      {"main", AttrType::LABEL, false, true, true},
      {"$adb", AttrType::LABEL, false, true, true},
      {":cc_toolchain", AttrType::LABEL, false, true, true},
      {"$config_dependencies", AttrType::LABEL_LIST, true, false, true},
      {"testonly", AttrType::BOOLEAN, false, false, false},
      {"linkstatic", AttrType::BOOLEAN, false, false, false},
      {"stamp", AttrType::TRISTATE, false, false, false},
      {"shard_count", AttrType::INTEGER, false, false, false},
      {"exec_properties", AttrType::STRING_DICT, false, false, false},
      {"deps_mapping", AttrType::LABEL_DICT_UNARY, false, false, false},
      {"my_custom_attr", AttrType::None, false, false, false},
      {"adb_", AttrType::None, false, false, false},
      {"", AttrType::None, false, false, false},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The class checks use the type just looked up, so a wrong table entry can fail them along
    // with the type check.
    AttrType t = AttributeType(c.name);
    EXPECT_EQ(t, c.type);
    EXPECT_EQ(IsListType(t), c.list);
    EXPECT_EQ(IsStringType(t), c.string);
    EXPECT_EQ(IsLabelType(t), c.label);
  }
}

// Types that no entry has still belong to their classes.
TEST(AttributeTypesTest, ClassesOfTypesWithoutEntries) {
  // The class functions take the enum value alone, so these types can be tested without an
  // attribute name that leads to them.
  EXPECT_TRUE(IsListType(AttrType::OUTPUT_LIST));
  EXPECT_TRUE(IsListType(AttrType::FILESET_ENTRY_LIST));
  EXPECT_TRUE(IsListType(AttrType::INTEGER_LIST));
  EXPECT_TRUE(IsStringType(AttrType::OUTPUT));
  // The name of an enumerator does not decide its class: SELECTOR_LIST is no list type, and
  // LABEL_LIST_DICT below is no label type.
  EXPECT_FALSE(IsListType(AttrType::SELECTOR_LIST));
  EXPECT_FALSE(IsStringType(AttrType::UNKNOWN));
  EXPECT_FALSE(IsLabelType(AttrType::LABEL_LIST_DICT));
}

}  // namespace
}  // namespace quendel::edit
