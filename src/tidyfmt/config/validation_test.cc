/*
 * Checks Config::Validate and its helpers against tables of cases, comparing error messages, the
 * mode strings after defaults are filled in, and the resulting warning lists. Cases for the whole
 * validation go the way of the program: flags or JSON text are loaded into a Config with input
 * type "auto", and then Validate runs with a small made-up category set. Each of them builds its
 * own Config, so no setting carries over to the next. Modes, lint modes and warning lists are also
 * tested by calling the helpers directly.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "tidyfmt/config/config.h"

namespace quendel::tidyfmt::config {
namespace {

// The defaults are a strict part of all categories, so the empty text and "all" give different
// results, "+a" visibly adds a name and "-b" visibly removes one.
const Categories kCats = {.All = {"a", "b", "c", "d"}, .Default = {"b", "c"}};

TEST(ValidateTest, ChecksInOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> files;
    std::string wantError;  // empty: success
    // Expected strings after Validate; an empty mode skips the comparison of both. The "mixing
    // warnings" row gives them along with an error, because the modes are settled before the
    // warnings are looked at.
    std::string mode, lint;
  };
  // Some rows depend on the order of the checks. "format with -d" fails because the format is
  // checked while the mode is still empty, and "path with -r and one dir" passes because one
  // argument is counted, whatever the directory holds.
  const Case cases[] = {
      {"defaults", {}, {}, "", "fix", "off"},
      {"bad type",
       {"-type=nosuch"},
       {},
       "unrecognized input type nosuch; valid types are build, tvl, workspace, default, module, repo, vendor, auto",
       "",
       ""},
      {"format needs check",
       {"-format=json"},
       {},
       "cannot specify --format without --mode=check",
       "",
       ""},
      {"format with -d",
       {"-format=json", "-d"},
       {},
       "cannot specify --format without --mode=check",
       "",
       ""},
      {"format with check", {"-format=sarif", "-mode=check"}, {}, "", "check", "off"},
      {"bad format",
       {"-format=xml", "-mode=check"},
       {},
       "unrecognized format xml; valid types are text, json, sarif",
       "",
       ""},
      {"-d and -mode", {"-d", "-mode=diff"}, {}, "cannot specify both -d and -mode flags", "", ""},
      {"-d", {"-d"}, {}, "", "diff", "off"},
      {"bad mode",
       {"-mode=pipe"},
       {},
       "unrecognized mode pipe; valid modes are check, diff, fix, print_if_changed",
       "",
       ""},
      {"lint fix defaults mode", {"-lint=fix"}, {}, "", "fix", "fix"},
      {"lint fix with check",
       {"-lint=fix", "-mode=check"},
       {},
       "--lint=fix is only compatible with --mode=fix",
       "",
       ""},
      {"bad lint",
       {"-lint=on"},
       {},
       "unrecognized lint mode on; valid modes are warn and fix",
       "",
       ""},
      {"path with two files",
       {"-path=x/BUILD"},
       {"a", "b"},
       "can only format one file when using -path flag or -mode=print_if_changed",
       "",
       ""},
      {"print_if_changed two files",
       {"-mode=print_if_changed"},
       {"a", "b"},
       "can only format one file when using -path flag or -mode=print_if_changed",
       "",
       ""},
      {"path with -r and one dir", {"-path=x/BUILD", "-r"}, {"dir"}, "", "fix", "off"},
      {"mixing warnings",
       {"-warnings=a,+b"},
       {},
       "warning categories with modifiers (\"+\" or \"-\") can't be mixed with raw warning categories",
       "fix",
       "off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg;
    // Set before parsing, so that the -type flag of the "bad type" row can replace it.
    // ValidateInputType would refuse an empty type.
    cfg.InputType = "auto";
    ASSERT_TRUE(cfg.FlagSet("tidyfmt")->Parse(c.args).ok());
    Status<> st = cfg.Validate(c.files, kCats);
    if (!c.wantError.empty()) {
      // Reading the error is valid only for a failed status, so the test stops here if Validate
      // succeeded.
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().message, c.wantError);
    } else {
      ASSERT_TRUE(st.ok()) << st.error().message;
    }
    if (!c.mode.empty()) {
      EXPECT_EQ(cfg.Mode, c.mode);
      EXPECT_EQ(cfg.Lint, c.lint);
    }
    // The parsed fields are assigned only after ValidateModes has passed. The helpers return
    // optionals, and a plain value never equals an empty one, so a success row has to give real
    // names for mode and lint.
    if (c.wantError.empty()) {
      EXPECT_EQ(cfg.ParsedMode, ParseMode(c.mode));
      EXPECT_EQ(cfg.ParsedLint, ParseLintMode(c.lint));
    }
  }
  // Validate passes no extra modes, so these are tested by a direct call. The first call turns the
  // empty lint into "off", which the second call reuses.
  std::string mode = "other", lint = "";
  EXPECT_TRUE(ValidateModes(mode, lint, false, {"other"}).ok());
  mode = "x";
  Status<> st = ValidateModes(mode, lint, false, {"other"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message,
            "unrecognized mode x; valid modes are check, diff, fix, print_if_changed, other");
}

// Each name goes through both parsers, which shows that the two sets of names stay apart: only
// "fix" is known to both.
TEST(ParseModeTest, NamesOfTheFlags) {
  struct Case {
    std::string_view name;
    std::optional<Mode> mode;
    std::optional<LintMode> lint;
  };
  const Case cases[] = {
      {"check", Mode::kCheck, std::nullopt},
      {"diff", Mode::kDiff, std::nullopt},
      {"fix", Mode::kFix, LintMode::kFix},
      {"print_if_changed", Mode::kPrintIfChanged, std::nullopt},
      {"off", std::nullopt, LintMode::kOff},
      {"warn", std::nullopt, LintMode::kWarn},
      {"pipe", std::nullopt, std::nullopt},  // fix mode on standard input has no flag value
      {"Check", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  ASSERT_FALSE(std::empty(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseMode(c.name), c.mode);
    EXPECT_EQ(ParseLintMode(c.name), c.lint);
  }
}

TEST(ValidateWarningsTest, Lists) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
    // Rows may leave this out. When it is true, an error is expected and want is ignored.
    bool mixing = false;
  };
  // "-c,-b" removes both defaults, and the empty list still counts as success. "d,a,d" comes back
  // sorted and without the duplicate. In "all,+x" the word "all" is no keyword but a raw name, so
  // the row is a mix.
  const Case cases[] = {
      {"", {"b", "c"}},      {"default", {"b", "c"}},    {"all", {"a", "b", "c", "d"}},
      {"+a,-b", {"a", "c"}}, {"+a,-a", {"a", "b", "c"}}, {"-c,-b", {}},
      {"d,a,d", {"a", "d"}}, {"a,,b", {"", "a", "b"}},   {"+x", {"b", "c", "x"}},
      {" a", {" a"}},  // entries are not trimmed
      {"a,+b", {}, true},    {"all,+x", {}, true},       {"-a,b", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<std::vector<std::string>> got = ValidateWarnings(c.text, kCats.All, kCats.Default);
    if (c.mixing) {
      EXPECT_FALSE(got.ok());
    } else {
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(got.value(), c.want);
    }
  }
}

TEST(ValidateTest, WarningsListComesAheadOfWarnings) {
  Config cfg;
  cfg.InputType = "auto";
  ASSERT_TRUE(cfg.LoadString(R"({"warningsList": ["+x"]})").ok());
  // Either source would be valid alone; the failure comes from joining them.
  ASSERT_TRUE(cfg.FlagSet("tidyfmt")->Parse({"-warnings=y"}).ok());
  EXPECT_FALSE(cfg.Validate({}, kCats).ok());  // "+x,y" mixes modifiers and raw names

  Config ok;
  ok.InputType = "auto";
  // The joined text is "+x,-b,+d". From the defaults b and c, the minus leaves c, then d and x are
  // added, and the result is sorted.
  ASSERT_TRUE(ok.LoadString(R"({"warningsList": ["+x", "-b"], "warnings": "+d"})").ok());
  ASSERT_TRUE(ok.Validate({}, kCats).ok());
  EXPECT_EQ(ok.LintWarnings, (std::vector<std::string>{"c", "d", "x"}));
}

TEST(ValidateTest, TablesErrors) {
  std::string dir = std::filesystem::temp_directory_path().string() + "/vt-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs the writable buffer, and dir holds
  // the real path afterwards.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before Validate reads it.
  std::ofstream(dir + "/bad.json") << "{not json";
  std::ofstream(dir + "/good.json") << R"({"IsLabelArg": {"zz": true}})";
  struct Case {
    std::vector<std::string> args;
    // Only the start is compared, as the rest of the message is the text of the underlying lookup
    // or parse error.
    std::string prefix;  // of the error; empty: success
  };
  const Case cases[] = {
      {{"-tables=/nonexistent/t.json"}, "failed to find /nonexistent/t.json for -tables: "},
      {{"-add_tables=/nonexistent/t.json"}, "failed to find /nonexistent/t.json for -add_tables: "},
      {{"-tables=" + dir + "/bad.json"}, "failed to parse " + dir + "/bad.json for -tables: "},
      {{"-add_tables=" + dir + "/bad.json"},
       "failed to parse " + dir + "/bad.json for -add_tables: "},
      {{"-add_tables=" + dir + "/good.json"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Config cfg;
    cfg.InputType = "auto";
    ASSERT_TRUE(cfg.FlagSet("tidyfmt")->Parse(c.args).ok());
    Status<> st = cfg.Validate({}, kCats);
    if (c.prefix.empty()) {
      EXPECT_TRUE(st.ok()) << st.error().message;
    } else {
      ASSERT_FALSE(st.ok());
      // A search limited to position 0 gives 0 only when the message begins with the prefix, and
      // npos otherwise.
      EXPECT_EQ(st.error().message.rfind(c.prefix, 0), 0u) << st.error().message;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quendel::tidyfmt::config
