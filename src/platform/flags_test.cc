/*
 * Checks the flag parser through its public functions, mostly with tables of cases. The shared
 * helper binds a set of flags to a plain record, a test parses an argument list, and the record,
 * the positional arguments or the returned error are compared with what the case expects. Error
 * messages, the listing and the completion table are compared as exact text, so a change of
 * wording or spacing in the parser has to be made here too. The list splitter and the value
 * parsers are also tested directly.
 */
#include "platform/flags.h"

#include <gtest/gtest.h>

namespace quendel::platform {
namespace {

// The two booleans start with opposite values, so that both switching on and switching off by
// "=false" can be seen.
struct Record {
  bool b = false;
  bool on = true;
  std::string s;
  int64_t n = 0;
  std::vector<std::string> list;
};

// The returned set can be moved or copied freely, because its setters point into r and not into
// the set; r must outlive it.
FlagSet newSet(Record& r) {
  FlagSet fs("prog");
  fs.Bool("b", &r.b, "a boolean");
  fs.Bool("on", &r.on, "on by default");
  fs.String("mode", &r.s, "the mode");
  fs.Int("n", &r.n, "a number");
  fs.Strings("list", &r.list, "repeatable");
  return fs;
}

// Each row gives the full expected state, so a flag that wrongly changes another field also fails.
TEST(FlagSetTest, ParsesEveryForm) {
  struct Case {
    std::vector<std::string> args;
    bool b;
    bool on;
    std::string s;
    int64_t n;
    std::vector<std::string> list;
    std::vector<std::string> rest;
  };
  // Two rows rest on repetition: "-n=0x10" followed by "-n -7" leaves -7, since an integer is
  // overwritten, while "-list" keeps both values as separate entries, with the comma and the
  // blanks untouched.
  const Case cases[] = {
      {{}, false, true, "", 0, {}, {}},
      {{"-b"}, true, true, "", 0, {}, {}},
      {{"--b"}, true, true, "", 0, {}, {}},
      {{"-on=false", "x"}, false, false, "", 0, {}, {"x"}},
      {{"-b", "false"}, true, true, "", 0, {}, {"false"}},  // a bool takes no separate value
      {{"-mode=check", "f"}, false, true, "check", 0, {}, {"f"}},
      {{"-mode", "check"}, false, true, "check", 0, {}, {}},
      {{"--mode", "-x"}, false, true, "-x", 0, {}, {}},  // the next word is the value
      {{"-mode="}, false, true, "", 0, {}, {}},
      {{"-mode=a=b"}, false, true, "a=b", 0, {}, {}},
      {{"-n=0x10", "-n", "-7"}, false, true, "", -7, {}, {}},
      {{"-list=a,b", "-list", " c "}, false, true, "", 0, {"a,b", " c "}, {}},
      {{"x", "-b"}, false, true, "", 0, {}, {"x", "-b"}},  // flags stop at the first positional
      {{"-", "-b"}, false, true, "", 0, {}, {"-", "-b"}},
      {{"--", "-b"}, false, true, "", 0, {}, {"-b"}},
      {{"-mode=a", "-mode=b"}, false, true, "b", 0, {}, {}},  // the last one wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A fresh record for each case is needed because Parse does not reset fields, and list entries
    // would pile up from one case to the next.
    Record r;
    FlagSet fs = newSet(r);
    ASSERT_TRUE(fs.Parse(c.args).ok());
    EXPECT_EQ(r.b, c.b);
    EXPECT_EQ(r.on, c.on);
    EXPECT_EQ(r.s, c.s);
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(r.list, c.list);
    EXPECT_EQ(fs.Args(), c.rest);
  }
}

TEST(FlagSetTest, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool help;
  };
  // The twenty nines exceed even the unsigned 64-bit range, so that case fails while the digits
  // are being read and not in the later check against the signed limit.
  const Case cases[] = {
      {{"-zz"}, "flag provided but not defined: -zz", false},
      {{"-h"}, "flag: help requested", true},
      {{"--help"}, "flag: help requested", true},
      {{"-b=maybe"}, "invalid boolean value \"maybe\" for -b: parse error", false},
      {{"-n=1x"}, "invalid value \"1x\" for flag -n: parse error", false},
      {{"-n=99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -n: value out of range",
       false},
      {{"-mode"}, "flag needs an argument: -mode", false},
      {{"---b"}, "bad flag syntax: ---b", false},
      {{"-=x"}, "bad flag syntax: -=x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Record r;
    FlagSet fs = newSet(r);
    Status<FlagError> st = fs.Parse(c.args);
    // The error is read below, so the test must stop here if parsing succeeded.
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message, c.message);
    EXPECT_EQ(st.error().Help, c.help);
  }
}

// The help request is only a fallback for an undefined name. Once the program registers "help",
// the parse succeeds and sets the field.
TEST(FlagSetTest, DefinedHelpFlagIsAnOrdinaryFlag) {
  bool help = false;
  FlagSet fs("prog");
  fs.Bool("help", &help, "print usage");
  ASSERT_TRUE(fs.Parse({"-help"}).ok());
  EXPECT_TRUE(help);
  EXPECT_TRUE(fs.Seen("help"));
  EXPECT_FALSE(fs.Seen("other"));
}

TEST(FlagSetTest, ListingKeepsRegistrationOrderAndCurrentValuesAsDefaults) {
  // The values are set before registration, because the default text is taken at that moment.
  Record r;
  r.s = "fix";
  r.n = 3;
  r.list = {"a", "b"};
  FlagSet fs("prog");
  fs.Bool("v", &r.b, "verbose");
  fs.String("mode", &r.s, "formatting mode");
  fs.Bool("on", &r.on, "on by default");
  fs.Int("n", &r.n, "count");
  fs.Strings("list", &r.list, "entries");
  std::string empty;
  fs.String("path", &empty, "two\nlines");
  // The layout turns on length: "  -v" has four characters and keeps its help on the line, while "
  // -on" has five and does not. Only the string default is quoted, and the false boolean and the
  // empty path show no default.
  EXPECT_EQ(fs.Defaults(),
            "  -v\tverbose\n"
            "  -mode string\n    \tformatting mode (default \"fix\")\n"
            "  -on\n    \ton by default (default true)\n"
            "  -n int\n    \tcount (default 3)\n"
            "  -list value\n    \tentries (default a,b)\n"
            "  -path string\n    \ttwo\n    \tlines\n");
}

TEST(FlagSetTest, TableListsEveryFlagWithItsCompletion) {
  Record r;
  FlagSet fs = newSet(r);
  std::vector<std::string> kinds;
  // The tab and the line end in the help text must come out as blanks, or the row would gain a
  // column or break in two.
  fs.List("kinds", &kinds, "a\tcomma\nlist");
  // Completions come after the registrations, since naming an undefined flag ends the process.
  fs.Complete("mode", Values::kWord, {"check", "fix"});
  fs.Complete("kinds", Values::kWordList, {"x", "y"});
  fs.Complete("list", Values::kFile);
  fs.CompleteArgs(Values::kDirectory);
  EXPECT_EQ(fs.Table(),
            "flag\tb\tbool\tany\t\ta boolean\n"
            "flag\ton\tbool\tany\t\ton by default\n"
            "flag\tmode\tstring\tword\tcheck fix\tthe mode\n"
            "flag\tn\tint\tany\t\ta number\n"
            "flag\tlist\tstrings\tfile\t\trepeatable\n"
            "flag\tkinds\tlist\twordlist\tx y\ta comma list\n"
            "args\t\t\tdirectory\t\t\n");
}

TEST(FlagSetTest, HiddenTableFlagAsksForTheTableAlone) {
  struct Case {
    std::vector<std::string> args;
    bool table;
  };
  // In the last two rows the name is looked up like any other and fails as undefined, so there is
  // still an error but without the table mark.
  const Case cases[] = {
      {{"-flag_table"}, true},
      {{"--flag_table"}, true},
      {{"-flag_table", "x"}, false},  // not alone: an unknown flag
      {{"-b", "-flag_table"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    Record r;
    FlagSet fs = newSet(r);
    Status<FlagError> st = fs.Parse(c.args);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().Table, c.table) << st.error().message;
    EXPECT_FALSE(st.error().Help);
  }
  // It is not listed.
  Record r;
  EXPECT_EQ(newSet(r).Defaults().find("flag_table"), std::string::npos);
}

// Shows that a repeatable flag adds to the entries its field held at registration and does not
// replace them.
TEST(FlagSetTest, ArgumentValuesAppendAfterCurrentEntries) {
  Record r;
  r.list = {"from-file"};
  FlagSet fs = newSet(r);
  ASSERT_TRUE(fs.Parse({"-list=x"}).ok());
  EXPECT_EQ(r.list, (std::vector<std::string>{"from-file", "x"}));
}

TEST(FlagSetTest, VarUsesCallbacks) {
  int calls = 0;
  FlagSet fs("prog");
  fs.Var(
      "k", [] { return std::string("dflt"); },
      [&](std::string_view v) -> Status<> {
        // Counted before the value is judged. The count of 2 below shows that registration does
        // not call the setter and that both ways of writing a value reach it once each.
        ++calls;
        if (v == "bad")
          return Error{"no good"};
        return {};
      },
      "custom", "kind");
  EXPECT_EQ(fs.Defaults(), "  -k kind\n    \tcustom (default dflt)\n");
  ASSERT_TRUE(fs.Parse({"-k", "a", "-k=b"}).ok());
  EXPECT_EQ(calls, 2);
  Status<FlagError> st = fs.Parse({"-k=bad"});
  ASSERT_FALSE(st.ok());
  // The callback's own message comes after the parser's prefix, which names the flag and quotes
  // the value.
  EXPECT_EQ(st.error().message, "invalid value \"bad\" for flag -k: no good");
}

TEST(SplitListTest, SplitsAtCommasAndTrimsAndJoinsBack) {
  struct Case {
    std::string value;
    std::vector<std::string> want;
  };
  // Only the ends of a part are trimmed, so the blank inside "-c opt" stays, and the empty part
  // between two commas is kept.
  const std::vector<Case> cases = {
      {"", {}},
      {"--config=ci, -c opt", {"--config=ci", "-c opt"}},
      {" a ,,b", {"a", "", "b"}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SplitList(c.value), c.want);
    // Joining and splitting again gives the same list here because the expected parts are already
    // trimmed and hold no commas.
    EXPECT_EQ(SplitList(JoinList(c.want)), c.want);
  }
}

TEST(ParseValueTest, BoolsAndInts) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"})
    EXPECT_TRUE(ParseBool(t).value());
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_FALSE(ParseBool(f).value());
  }
  for (const char* bad : {"", "yes", "tRUE", "2"})
    EXPECT_FALSE(ParseBool(bad).ok()) << bad;
  struct Case {
    const char* in;
    int64_t want;
  };
  // The last value is the smallest int64_t, whose magnitude is one more than the largest positive
  // value; the same digits without the sign are among the bad inputs below.
  const Case ints[] = {{"42", 42},   {"-42", -42}, {"+5", 5},
                       {"0x1F", 31}, {"017", 15},  {"0b101", 5},
                       {"0o17", 15}, {"0", 0},     {"-9223372036854775808", INT64_MIN}};
  for (const Case& c : ints) {
    SCOPED_TRACE(c.in);
    ASSERT_TRUE(ParseInt(c.in).ok());
    EXPECT_EQ(ParseInt(c.in).value(), c.want);
  }
  // "08" fails because the leading zero selects octal, where 8 is not a digit, and "0x" because no
  // digit follows the prefix.
  for (const char* bad : {"", "-", "0x", "12a", "--1", "9223372036854775808", "08"}) {
    EXPECT_FALSE(ParseInt(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace quendel::platform
