// Tests of tables files: decoding, case-insensitive keys, errors, and the replace and merge
// semantics of loading a file into the process-wide tables.
#include "tables/jsonparser.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace quendel::tables {
namespace {

// Writes text to a fresh file under the test temporary directory and returns its path.
std::string writeTemp(std::string_view name, std::string_view text) {
  // Tests that use the same name share one file, and the later call overwrites it.
  std::string path = ::testing::TempDir() + "tables_" + std::string(name) + ".json";
  // The stream closes when the function returns, so the text is fully written before the caller
  // opens the path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return path;
}

// The tables are process-wide, so each test starts from the built-in contents and puts them back
// afterwards; otherwise the size checks would depend on the order in which tests run.
class JsonTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetBuiltinTables(); }
  void TearDown() override { ResetBuiltinTables(); }
};

TEST_F(JsonTablesTest, DecodesEveryField) {
  Result<Definitions> d = DecodeJSONDefinitions(R"({
    "IsLabelArg": {"deps": true, "srcs": false},
    "LabelDenylist": {"cc_library.deps": true},
    "IsListArg": {"srcs": true},
    "IsSortableListArg": {"srcs": true},
    "SortableDenylist": {"genrule.srcs": true},
    "SortableAllowlist": {"my_rule.things": true},
    "NamePriority": {"name": -99, "cc_library.deps": 12, "deps": 4},
    "StripLabelLeadingSlashes": true,
    "ShortenAbsoluteLabelsToRelative": true,
    "AllowedSymbolLoadLocations": {"cc_library": ["@rules_cc//cc:defs.tvl", "//x:y.tvl"]}
  })");
  // An assertion rather than an expectation, since the lines below dereference d and need a
  // successful result.
  ASSERT_TRUE(d.ok()) << d.error().message;
  // The false entry for "srcs" is kept as an entry, not dropped; a merge relies on that to switch
  // off a built-in true.
  EXPECT_EQ(d->IsLabelArg, (BoolTable{{"deps", true}, {"srcs", false}}));
  EXPECT_EQ(d->LabelDenylist, (BoolTable{{"cc_library.deps", true}}));
  EXPECT_EQ(d->IsListArg, (BoolTable{{"srcs", true}}));
  EXPECT_EQ(d->IsSortableListArg, (BoolTable{{"srcs", true}}));
  EXPECT_EQ(d->SortableDenylist, (BoolTable{{"genrule.srcs", true}}));
  EXPECT_EQ(d->SortableAllowlist, (BoolTable{{"my_rule.things", true}}));
  // Both key forms are kept as written.
  EXPECT_EQ(d->NamePriority, (IntTable{{"name", -99}, {"cc_library.deps", 12}, {"deps", 4}}));
  EXPECT_TRUE(d->StripLabelLeadingSlashes);
  EXPECT_TRUE(d->ShortenAbsoluteLabelsToRelative);
  // The size is asserted first so that extra symbols are noticed, which the lookup of "cc_library"
  // alone would miss.
  ASSERT_EQ(d->AllowedSymbolLoadLocations.size(), 1u);
  EXPECT_EQ(d->AllowedSymbolLoadLocations.at("cc_library"),
            (std::vector<std::string>{"@rules_cc//cc:defs.tvl", "//x:y.tvl"}));
}

TEST_F(JsonTablesTest, FreshRecordIsEmpty) {
  // An empty object, a null document and an object of unknown keys must all give the same empty
  // record. The 3 under "other" is no type error, because a key that matches no field is never
  // passed to a decoder.
  const char* texts[] = {"{}", "null", R"({"Unknown": {"deps": true}, "other": 3})"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Result<Definitions> d = DecodeJSONDefinitions(text);
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_TRUE(d->IsLabelArg.empty());
    EXPECT_TRUE(d->IsSortableListArg.empty());
    EXPECT_TRUE(d->NamePriority.empty());
    EXPECT_TRUE(d->AllowedSymbolLoadLocations.empty());
    EXPECT_FALSE(d->StripLabelLeadingSlashes);
    EXPECT_FALSE(d->ShortenAbsoluteLabelsToRelative);
  }
}

TEST_F(JsonTablesTest, KeysMatchIgnoringLetterCase) {
  Result<Definitions> d = DecodeJSONDefinitions(R"({
    "islabelarg": {"a": true},
    "NAMEPRIORITY": {"b": 3},
    "stripLabelLeadingSlashes": true,
    "sortableallowLIST": {"k.c": true},
    "IsLabelArgs": {"ignored": true},
    "Is_Label_Arg": {"ignored": true},
    "I\u017fListArg": {"long_s": true}
  })");
  ASSERT_TRUE(d.ok()) << d.error().message;
  // Exact equality also proves that the near misses were skipped, as a match would have added
  // "ignored".
  EXPECT_EQ(d->IsLabelArg, (BoolTable{{"a", true}}));
  EXPECT_EQ(d->NamePriority, (IntTable{{"b", 3}}));
  EXPECT_TRUE(d->StripLabelLeadingSlashes);
  EXPECT_EQ(d->SortableAllowlist, (BoolTable{{"k.c", true}}));
  // The long s is the other case form of s.
  EXPECT_EQ(d->IsListArg, (BoolTable{{"long_s", true}}));
  // Entry names inside a table are not case-folded.
  EXPECT_FALSE(d->IsLabelArg.contains("A"));
}

TEST_F(JsonTablesTest, TwoSpellingsOfOneFieldAddUp) {
  Result<Definitions> d = DecodeJSONDefinitions(
      R"({"IsLabelArg": {"a": true, "b": true}, "isLabelArg": {"b": false}})");
  ASSERT_TRUE(d.ok()) << d.error().message;
  // The first spelling supplies a and b, then the second overwrites b alone.
  EXPECT_EQ(d->IsLabelArg, (BoolTable{{"a", true}, {"b", false}}));
}

TEST_F(JsonTablesTest, NullValues) {
  // Covers null at each level: as a table entry, as a whole table, as a flag and as a symbol's
  // list.
  Result<Definitions> d = DecodeJSONDefinitions(
      R"({"IsLabelArg": {"a": null}, "NamePriority": null, "StripLabelLeadingSlashes": null,
          "AllowedSymbolLoadLocations": {"s": null}})");
  ASSERT_TRUE(d.ok()) << d.error().message;
  // The entry exists with the value false, because boolTable stores its starting value when the
  // entry is null.
  EXPECT_EQ(d->IsLabelArg, (BoolTable{{"a", false}}));
  EXPECT_TRUE(d->NamePriority.empty());
  EXPECT_FALSE(d->StripLabelLeadingSlashes);
  // Asserted before at(), which throws for a missing key.
  ASSERT_TRUE(d->AllowedSymbolLoadLocations.contains("s"));
  EXPECT_TRUE(d->AllowedSymbolLoadLocations.at("s").empty());
}

TEST_F(JsonTablesTest, DecodeErrors) {
  struct Case {
    std::string_view text;
    // Only a part of the message is compared, so the position details that the JSON library adds
    // can vary.
    std::string_view wantSubstr;
  };
  // The cases go from syntax errors through a wrong top-level type to wrong types inside fields.
  // 1e2 fails although its value is whole, because it is parsed as floating point, and
  // 18446744073709551615 fails because it does not fit a signed 64-bit integer.
  const Case cases[] = {
      {"", "parse error"},
      {"{", "parse error"},
      {R"({"IsLabelArg": {"a": tru}})", "parse error"},
      {R"({"IsLabelArg": {"a": true},})", "parse error"},
      {"[]", "cannot unmarshal array into Definitions"},
      {"3", "cannot unmarshal number into Definitions"},
      {R"({"IsLabelArg": ["deps"]})", "cannot unmarshal array into Definitions.IsLabelArg"},
      {R"({"IsLabelArg": {"deps": "yes"}})",
       "cannot unmarshal string into Definitions.IsLabelArg of type bool"},
      {R"({"NamePriority": {"deps": 1.5}})", "Definitions.NamePriority of type int"},
      {R"({"NamePriority": {"deps": 1e2}})", "Definitions.NamePriority of type int"},
      {R"({"NamePriority": {"deps": 18446744073709551615}})", "of type int"},
      {R"({"NamePriority": {"deps": "4"}})", "cannot unmarshal string"},
      {R"({"StripLabelLeadingSlashes": "true"})",
       "Definitions.StripLabelLeadingSlashes of type bool"},
      {R"({"AllowedSymbolLoadLocations": {"s": "//a:b.tvl"}})", "of type []string"},
      {R"({"AllowedSymbolLoadLocations": {"s": [1]}})", "of type string"},
  };
  for (const Case& c : cases) {
    // Names the failing input in the output, as all cases share the same assertions.
    SCOPED_TRACE(c.text);
    Result<Definitions> d = DecodeJSONDefinitions(c.text);
    ASSERT_FALSE(d.ok());
    EXPECT_NE(d.error().message.find(c.wantSubstr), std::string::npos) << d.error().message;
  }
}

TEST_F(JsonTablesTest, ParseJSONDefinitionsReadsFile) {
  std::string path = writeTemp("read", R"({"IsListArg": {"srcs": true}})");
  Result<Definitions> d = ParseJSONDefinitions(path);
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_EQ(d->IsListArg, (BoolTable{{"srcs", true}}));
}

TEST_F(JsonTablesTest, MissingFileAndDirectoryAreErrors) {
  std::string missing = ::testing::TempDir() + "tables_no_such_file.json";
  // Removes a file that may be left from an earlier run. The result is ignored because having
  // nothing to remove is the usual case.
  std::remove(missing.c_str());
  Result<Definitions> d = ParseJSONDefinitions(missing);
  ASSERT_FALSE(d.ok());
  // The path has to appear in the message so that a user can tell which file was meant.
  EXPECT_NE(d.error().message.find(missing), std::string::npos) << d.error().message;
  EXPECT_NE(d.error().message.find("No such file"), std::string::npos) << d.error().message;

  // Only the failure is checked here, not whether opening or reading the directory reports it.
  Result<Definitions> dir = ParseJSONDefinitions(::testing::TempDir());
  EXPECT_FALSE(dir.ok());
}

TEST_F(JsonTablesTest, ReplaceEmptiesTablesTheFileOmits) {
  std::string path = writeTemp("replace_only_priority", R"({"NamePriority": {"deps": -5}})");
  // These two are false and empty after the reset, so without setting them first the checks below
  // would pass even if a replace skipped them.
  StripLabelLeadingSlashes = true;
  AllowedSymbolLoadLocations["old"] = {"//a:b.tvl"};
  ASSERT_TRUE(ParseAndUpdateJSONDefinitions(path, /*merge=*/false).ok());
  EXPECT_TRUE(IsLabelArg.empty());
  EXPECT_TRUE(LabelDenylist.empty());
  EXPECT_TRUE(IsListArg.empty());
  EXPECT_TRUE(IsSortableListArg.empty());
  EXPECT_TRUE(SortableDenylist.empty());
  EXPECT_TRUE(SortableAllowlist.empty());
  // The built-in priorities are gone as well; only the file's single entry remains.
  EXPECT_EQ(NamePriority, (IntTable{{"deps", -5}}));
  EXPECT_FALSE(StripLabelLeadingSlashes);
  EXPECT_FALSE(ShortenAbsoluteLabelsToRelative);
  EXPECT_TRUE(AllowedSymbolLoadLocations.empty());
  // The fixed tables are not loadable and stay as they were.
  EXPECT_EQ(ModuleToRepoName.size(), 1u);
  // Five is the number of names in builtinIsModuleOverride, and ReplaceTables does not assign that
  // table.
  EXPECT_EQ(IsModuleOverride.size(), 5u);
}

TEST_F(JsonTablesTest, ReplaceTakesTheFilesValues) {
  // "//a:x.tvl" is listed twice on purpose, to show that three list items become a set of two.
  std::string path = writeTemp("replace_all", R"({
    "IsLabelArg": {"only": true},
    "ShortenAbsoluteLabelsToRelative": true,
    "AllowedSymbolLoadLocations": {"sym": ["//a:x.tvl", "//a:x.tvl", "//b:y.tvl"]}
  })");
  ASSERT_TRUE(ParseAndUpdateJSONDefinitions(path, false).ok());
  EXPECT_EQ(IsLabelArg, (BoolTable{{"only", true}}));
  EXPECT_TRUE(ShortenAbsoluteLabelsToRelative);
  // Lists become sets.
  EXPECT_EQ(AllowedSymbolLoadLocations.at("sym"), (StringSet{"//a:x.tvl", "//b:y.tvl"}));
}

TEST_F(JsonTablesTest, MergeOverwritesEntriesAndAddsNewOnes) {
  std::string path = writeTemp("merge", R"({
    "IsSortableListArg": {"srcs": false, "my_list": true},
    "NamePriority": {"deps": 50, "cc_library.copts": -1},
    "AllowedSymbolLoadLocations": {"sym": ["//new:x.tvl"]}
  })");
  // "sym" is also in the file and "other" is not, so one load shows both the replaced and the kept
  // case.
  AllowedSymbolLoadLocations["sym"] = {"//old:x.tvl", "//old:y.tvl"};
  AllowedSymbolLoadLocations["other"] = {"//o:o.tvl"};
  ASSERT_TRUE(ParseAndUpdateJSONDefinitions(path, /*merge=*/true).ok());
  // False overrides a built-in true.
  EXPECT_FALSE(Lookup(IsSortableListArg, "srcs"));
  // The entry must still be present with the value false, not erased.
  EXPECT_TRUE(IsSortableListArg.contains("srcs"));
  EXPECT_TRUE(Lookup(IsSortableListArg, "my_list"));
  EXPECT_TRUE(Lookup(IsSortableListArg, "deps"));
  // The 44 built-in names plus "my_list" make 45; "srcs" was already there and adds nothing.
  EXPECT_EQ(IsSortableListArg.size(), 45u);
  // The three priorities cover an overwritten entry (4 becomes 50), a new one, and a built-in one
  // the file does not mention.
  EXPECT_EQ(Lookup(NamePriority, "deps"), 50);
  EXPECT_EQ(Lookup(NamePriority, "cc_library.copts"), -1);
  EXPECT_EQ(Lookup(NamePriority, "name"), -99);
  // Tables the file omits keep their contents.
  EXPECT_EQ(IsLabelArg.size(), 68u);
  EXPECT_EQ(SortableDenylist.size(), 3u);
  // A symbol's set is replaced, other symbols are kept.
  EXPECT_EQ(AllowedSymbolLoadLocations.at("sym"), (StringSet{"//new:x.tvl"}));
  EXPECT_EQ(AllowedSymbolLoadLocations.at("other"), (StringSet{"//o:o.tvl"}));
}

TEST_F(JsonTablesTest, MergeNeverTurnsAFlagOff) {
  std::string on = writeTemp("flags_on", R"({"StripLabelLeadingSlashes": true})");
  std::string off =
      writeTemp("flags_off",
                R"({"StripLabelLeadingSlashes": false, "ShortenAbsoluteLabelsToRelative": true})");
  // Loaded without merge, so both flags come from the file: the one it gives is true, the one it
  // omits false.
  ASSERT_TRUE(ParseAndUpdateJSONDefinitions(on, /*merge=*/false).ok());
  EXPECT_TRUE(StripLabelLeadingSlashes);
  EXPECT_FALSE(ShortenAbsoluteLabelsToRelative);
  // The file's false leaves the first flag on, while its true turns the second on.
  ASSERT_TRUE(ParseAndUpdateJSONDefinitions(off, /*merge=*/true).ok());
  EXPECT_TRUE(StripLabelLeadingSlashes);
  EXPECT_TRUE(ShortenAbsoluteLabelsToRelative);
  // A replace does turn it off.
  ASSERT_TRUE(ParseAndUpdateJSONDefinitions(off, /*merge=*/false).ok());
  // The same file that could not clear the flag by merging clears it here, so the difference lies
  // in the mode alone.
  EXPECT_FALSE(StripLabelLeadingSlashes);
}

TEST_F(JsonTablesTest, ErrorsChangeNothing) {
  struct Case {
    std::string_view name;
    std::string_view text;
  };
  // The first text lacks its final brace. In the second, "x" decodes correctly before the priority
  // fails, so a loader that applied fields as it went would leave "x" behind.
  const Case cases[] = {
      {"bad_syntax", R"({"IsLabelArg": {})"},
      {"bad_type", R"({"IsLabelArg": {"x": true}, "NamePriority": {"deps": "high"}})"},
  };
  for (bool merge : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (merge ? " merge" : " replace"));
      // Each round starts from the built-in tables, so a change leaked by one case is not blamed
      // on the next.
      ResetBuiltinTables();
      std::string path = writeTemp(c.name, c.text);
      Status<> st = ParseAndUpdateJSONDefinitions(path, merge);
      EXPECT_FALSE(st.ok());
      EXPECT_FALSE(st.error().message.empty());
      EXPECT_EQ(IsLabelArg.size(), 68u);
      // Detects a partial load of the bad_type case, whose first field is valid.
      EXPECT_FALSE(IsLabelArg.contains("x"));
      EXPECT_EQ(Lookup(NamePriority, "deps"), 4);
    }
  }
  ResetBuiltinTables();
  // An absent file fails before any decoding, a different route to the same promise that the
  // tables stay unchanged.
  Status<> st = ParseAndUpdateJSONDefinitions(::testing::TempDir() + "tables_absent.json", false);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(IsLabelArg.size(), 68u);
}

}  // namespace
}  // namespace quendel::tables
