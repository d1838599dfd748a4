/*
 * Checks how a Config takes its values from flags and from JSON, how it is written back, and how
 * the configuration and tables files are found. The flag tests follow the two-step use of the
 * record: a first parser, then the loaded file, then a second parser whose defaults are the loaded
 * values. The loading tests compare the output of String(), which leaves out empty values and so
 * also reveals settings that should not have changed. The search tests build a temporary directory
 * tree and change the environment and the working directory, which are shared by the whole process
 * and have to be put back.
 */
#include "tidyfmt/config/config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quendel::tidyfmt::config {
namespace {

TEST(FlagSetTest, ParsesIntoTheRecord) {
  Config c;
  c.InputType = "auto";
  auto fs = c.FlagSet("tidyfmt");
  // Mixes the accepted spellings: -name=value, -name value and --name=value. A bare boolean such
  // as -v takes no value from the next word, and -d=false sets one explicitly. The first word that
  // is no flag, f1, begins the positional arguments.
  ASSERT_TRUE(fs->Parse({"-mode=check", "-v", "-d=false", "-r", "-lint", "warn",
                         "-tidyfmt_disable=a,b", "-tidyfmt_disable", "c", "-allowsort=x",
                         "-disable_symlink_safety", "--path=p/BUILD", "-type=build", "f1", "f2"})
                  .ok());
  EXPECT_EQ(c.Mode, "check");
  EXPECT_TRUE(c.Verbose);
  EXPECT_FALSE(c.DiffMode);
  EXPECT_TRUE(c.Recursive);
  EXPECT_EQ(c.Lint, "warn");
  // One occurrence is one entry: a,b is a single name.
  EXPECT_EQ(c.DisableRewrites.Entries, (std::vector<std::string>{"a,b", "c"}));
  // The joined text looks like three names although there are two entries, so the entries are
  // compared separately above.
  EXPECT_EQ(c.DisableRewrites.String(), "a,b,c");
  EXPECT_EQ(c.AllowSort.Entries, (std::vector<std::string>{"x"}));
  EXPECT_TRUE(c.DisableSymlinkSafety);
  EXPECT_EQ(c.WorkspaceRelativePath, "p/BUILD");
  EXPECT_EQ(c.InputType, "build");
  EXPECT_EQ(fs->Args(), (std::vector<std::string>{"f1", "f2"}));
}

// Mode shows the layering: the first parse sets "fix", the file changes it to "check", and the
// second parse sets "fix" again. Lint is named only in the file and keeps "warn" to the end.
TEST(FlagSetTest, SecondParserKeepsFileValuesAndResetsTheThree) {
  Config c;
  c.InputType = "auto";
  auto first = c.FlagSet("tidyfmt");
  ASSERT_TRUE(first->Parse({"-help", "-version", "-config=x.json", "-mode=fix"}).ok());
  ASSERT_TRUE(c.LoadString(R"({"mode": "check", "tidyfmt_disable": ["f"], "lint": "warn"})").ok());
  auto second = c.FlagSet("tidyfmt");
  // Checked before the second Parse, because making the parser is what resets these three fields.
  EXPECT_FALSE(c.Help);
  EXPECT_FALSE(c.Version);
  EXPECT_EQ(c.ConfigPath, "");
  // The listing shows the defaults taken at registration, here the values from the file.
  std::string listing = second->Defaults();
  EXPECT_NE(listing.find("  -mode string\n    \tformatting mode: check, diff, or fix (default fix) "
                         "(default \"check\")\n"),
            std::string::npos);
  EXPECT_NE(listing.find("  -tidyfmt_disable value\n    \tlist of tidyfmt rewrites to disable "
                         "(default f)\n"),
            std::string::npos);
  // Flags override the file; list entries from the command line follow the file's.
  ASSERT_TRUE(second->Parse({"-mode=fix", "-tidyfmt_disable=g"}).ok());
  EXPECT_EQ(c.Mode, "fix");
  EXPECT_EQ(c.Lint, "warn");
  EXPECT_EQ(c.DisableRewrites.Entries, (std::vector<std::string>{"f", "g"}));
}

TEST(FlagSetTest, ListingOrderAndHelpTexts) {
  Config c;
  c.InputType = "auto";
  std::string listing = c.FlagSet("tidyfmt")->Defaults();
  // The character after each name keeps it from matching a longer one: "-v\t" cannot match
  // "-version", nor "-d\t" "-diff_command". One-letter booleans have their help on the same line
  // after a tab, while longer names have it on the next line.
  const char* order[] = {"-help\n",
                         "-version\n",
                         "-v\t",
                         "-d\t",
                         "-r\t",
                         "-multi_diff\n",
                         "-mode string",
                         "-format string",
                         "-diff_command string",
                         "-lint string",
                         "-warnings string",
                         "-path string",
                         "-tables string",
                         "-add_tables string",
                         "-type string",
                         "-config string",
                         "-allowsort value",
                         "-tidyfmt_disable value",
                         "-disable_symlink_safety\n"};
  size_t at = 0;
  for (const char* flag : order) {
    // Each search starts just after the previous hit, so a flag listed too early is not found and
    // the test fails. This checks the order as well as the presence.
    size_t found = listing.find(std::string("  ") + flag, at);
    ASSERT_NE(found, std::string::npos) << flag;
    at = found + 1;
  }
  EXPECT_NE(listing.find("  -v\tprint verbose information to standard error\n"), std::string::npos);
  EXPECT_NE(listing.find("comma-separated warnings used in the lint mode or \"all\"\n"),
            std::string::npos);
  EXPECT_NE(listing.find("or auto (default, based on the filename) (default \"auto\")\n"),
            std::string::npos);
  EXPECT_NE(listing.find("  -disable_symlink_safety\n    \tper default Tidyfmt will not write to "
                         "symlinks pointing outside of the Tovel workspace. Setting this to true "
                         "will disable this behavior\n"),
            std::string::npos);
}

TEST(LoadTest, DecodesKeys) {
  struct Case {
    std::string name;
    std::string json;
    std::string wantError;  // empty: success
    std::string wantString;
  };
  const Case cases[] = {
      {"every key", R"({"type":"build","format":"json","mode":"check","diffMode":true,"lint":"warn",
        "warnings":"-a","warningsList":["+b"],"recursive":true,"verbose":true,"diffCommand":"d",
        "multiDiff":true,"tables":"t.json","addTables":"u.json","path":"p",
        "tidyfmt_disable":["x"],"allowsort":["y","z"],"disable_symlink_safety":true})",
       "",
       R"({
  "type": "build",
  "format": "json",
  "mode": "check",
  "diffMode": true,
  "lint": "warn",
  "warnings": "-a",
  "warningsList": [
    "+b"
  ],
  "recursive": true,
  "verbose": true,
  "diffCommand": "d",
  "multiDiff": true,
  "tables": "t.json",
  "addTables": "u.json",
  "path": "p",
  "tidyfmt_disable": [
    "x"
  ],
  "allowsort": [
    "y",
    "z"
  ],
  "disable_symlink_safety": true
})"},
      {"case-insensitive keys, unknown ignored",
       R"({"MODE":"diff","DiffCommand":"<x>","help":true,"configPath":"z","other":1})", "",
       "{\n  \"mode\": \"diff\",\n  \"diffCommand\": \"\\u003cx\\u003e\"\n}"},
      {"exact match wins over case-folded", R"({"Mode":"a","mode":"b"})", "",
       "{\n  \"mode\": \"b\"\n}"},
      {"null leaves values", R"({"mode":null})", "", "{}"},
      {"empty object", "{}", "", "{}"},
      {"empty values are left out", R"({"mode":"","warningsList":[],"verbose":false})", "", "{}"},
      {"wrong type", R"({"mode":1})", "cannot decode number into the string setting \"mode\"", ""},
      {"wrong list entry", R"({"allowsort":[1]})",
       "cannot decode number into the list of strings setting \"allowsort\"", ""},
      {"not an object", "[]", "cannot decode array into the configuration", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case, so no value from an earlier case can show up in String().
    Config cfg;
    Status<> st = cfg.LoadString(c.json);
    if (!c.wantError.empty()) {
      ASSERT_FALSE(st.ok());
      // The whole message is compared, so a change of wording in typeError or LoadString has to be
      // made here too.
      EXPECT_EQ(st.error().message, c.wantError);
      continue;
    }
    ASSERT_TRUE(st.ok()) << st.error().message;
    EXPECT_EQ(cfg.String(), c.wantString);
    // String() never writes Help or ConfigPath, so they are checked directly. One case passes
    // "help" and "configPath" as keys, which must be ignored as unknown.
    EXPECT_FALSE(cfg.Help);
    EXPECT_EQ(cfg.ConfigPath, "");
  }
  Config cfg;
  // A cut-off object and an empty text are both parse errors, unlike "{}", which loads and changes
  // nothing. Parsing fails before any field is stored, so the same record can be used again below.
  EXPECT_FALSE(cfg.LoadString("{").ok());
  EXPECT_FALSE(cfg.LoadString("").ok());
  std::istringstream in(R"({"lint":"fix"})");
  ASSERT_TRUE(cfg.LoadReader(in).ok());
  EXPECT_EQ(cfg.Lint, "fix");
}

TEST(LoadTest, ArrayReplacesListAndFileLoads) {
  Config cfg;
  cfg.WarningsList = {"old"};
  // The old entry must be gone: loading replaces a list, whereas a repeated flag appends to it.
  ASSERT_TRUE(cfg.LoadString(R"({"warningsList":["a","b"]})").ok());
  EXPECT_EQ(cfg.WarningsList, (std::vector<std::string>{"a", "b"}));
  cfg.ConfigPath = "/nonexistent/.tidyfmt.json";
  Status<> st = cfg.LoadFile();
  ASSERT_FALSE(st.ok());
  // The path does not exist, so opening fails and the message has the "open <path>: <reason>"
  // form, with the system's text as the reason.
  EXPECT_EQ(st.error().message, "open /nonexistent/.tidyfmt.json: No such file or directory");
}

// Gives each test its own directory tree and an unset TIDYFMT_CONFIG, since a value inherited from
// the environment would be returned before any search.
class FindConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/cfg-XXXXXX";
    // mkdtemp replaces the X characters in the buffer it is given, so it needs writable data, and
    // root_ can be taken from tmpl only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    unsetenv("TIDYFMT_CONFIG");
  }
  void TearDown() override {
    unsetenv("TIDYFMT_CONFIG");
    std::error_code ec;
    // With an error code argument, a failed removal is not thrown as an exception out of the
    // clean-up.
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
};

TEST_F(FindConfigTest, SearchesUpwardsForARegularFile) {
  std::filesystem::create_directories(root_ + "/a/b/.tidyfmt.json");  // a directory: skipped
  std::filesystem::create_directories(root_ + "/a/b/c");
  std::ofstream(root_ + "/a/.tidyfmt.json") << "{}";
  // The search starts in c, which holds nothing, passes b, where the name belongs to a directory,
  // and stops at the regular file in a.
  EXPECT_EQ(FindConfigPath(root_ + "/a/b/c"), root_ + "/a/.tidyfmt.json");
  EXPECT_EQ(FindConfigPath(root_ + "/a"), root_ + "/a/.tidyfmt.json");
  // The search goes on above root_, so this holds only if no parent of the temporary directory
  // contains a .tidyfmt.json file.
  EXPECT_EQ(FindConfigPath(root_), "");
  setenv("TIDYFMT_CONFIG", "", 1);  // set but empty: no file, no search
  EXPECT_EQ(FindConfigPath(root_ + "/a/b/c"), "");
  setenv("TIDYFMT_CONFIG", "off", 1);
  EXPECT_EQ(FindConfigPath(root_ + "/a/b/c"), "off");
}

TEST_F(FindConfigTest, TablesFileFoundAsGivenOrUpwards) {
  std::filesystem::create_directories(root_ + "/ws/sub");
  std::ofstream(root_ + "/ws/t.json") << "{}";
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/ws/sub");
  const char* oldPwd = std::getenv("PWD");
  // The value is copied because the pointer from getenv may no longer be valid once the variable
  // is removed. Changing the directory does not update PWD, which would still name the old one.
  std::string savedPwd = oldPwd ? oldPwd : "";
  unsetenv("PWD");
  Result<std::string> up = FindTablesPath("t.json");
  Result<std::string> direct = FindTablesPath(root_ + "/ws/t.json");
  Result<std::string> miss = FindTablesPath("none.json");
  // Directory and PWD are restored before the assertions, because a failed ASSERT leaves the test
  // at once and TearDown then deletes the tree the process would still be in.
  std::filesystem::current_path(old);
  if (oldPwd)
    setenv("PWD", savedPwd.c_str(), 1);
  ASSERT_TRUE(up.ok()) << up.error().message;
  // The upward search begins at the working directory, whose path may have symbolic links
  // resolved, so root_ is made canonical for the comparison. The direct path below comes back
  // exactly as given.
  EXPECT_EQ(up.value(), std::filesystem::canonical(root_).string() + "/ws/t.json");
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(direct.value(), root_ + "/ws/t.json");
  EXPECT_FALSE(miss.ok());
}

}  // namespace
}  // namespace quendel::tidyfmt::config
