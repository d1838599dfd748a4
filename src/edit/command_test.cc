// Tests of the command language: tokenising, splitting at unescaped separators, telling commands
// from targets, the argument-count check, grouping by build file and reading command files.
#include "edit/command.h"

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit/command_internal.h"
#include "file/fake.h"

namespace quendel::edit {
namespace {

using Strings = std::vector<std::string>;

TEST(SplitOnSpacesTest, TokensAndEscapes) {
  struct Case {
    std::string text;
    Strings want;
  };
  const std::vector<Case> cases = {
      {"set name foo\\ bar", {"set", "name", "foo bar"}},
      {"", {}},
      {"   ", {}},
      {" \n \n", {}},
      {"  print   name  ", {"print", "name"}},
      {"a\nb", {"a", "b"}},
      {"a\\\nb", {"a\nb"}},  // an escaped newline joins the token
      {"\\ ", {" "}},        // a token that is one space
      {"add deps \"//x:y\" 'z'", {"add", "deps", "\"//x:y\"", "'z'"}},  // quotes stay
      {"a\tb c", {"a\tb", "c"}},                                        // a tab does not separate
      {"x\\y \\t", {"x\\y", "\\t"}},                                    // other backslashes stay
      {"end\\", {"end\\"}},                                             // a final backslash stays
      {"a\\\\ b", {"a\\ b"}},  // the second backslash escapes the space
      {"a\\|b", {"a\\|b"}},    // "|" is no escape within an argument
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitOnSpaces(c.text), c.want);
  }
}

TEST(SplitOnNonEscapedTest, CutsAtUnescapedSeparators) {
  struct Case {
    std::string text;
    char separator;
    int limit;
    Strings want;
  };
  const std::vector<Case> cases = {
      {"a|b|c", '|', -1, {"a", "b", "c"}},
      {"a||b", '|', -1, {"a", "|b"}},       // of two adjacent separators only the first splits
      {"a|||b", '|', -1, {"a", "|", "b"}},  // the third follows the second, which did not split
      {"|a", '|', -1, {"|a"}},              // a separator at the start never splits
      {"a\\|b|c", '|', -1, {"a\\|b", "c"}},
      {"a|", '|', -1, {"a", ""}},
      {"", '|', -1, {""}},
      {"a:b|c", '|', -1, {"a:b", "c"}},  // only the given separator counts
      {"a|b|c", '|', 1, {"a|b|c"}},
      {"k:v:w", ':', 2, {"k", "v:w"}},
      {"k\\:x:v", ':', 2, {"k\\:x", "v"}},
      {"\xc3\xa9:v", ':', 2, {"\xc3\xa9", "v"}},  // a multi-byte character before the colon
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitOnNonEscaped(c.text, c.separator, c.limit), c.want);
  }
}

TEST(RemoveEscapesTest, DropsTheBackslashBeforeTheSeparator) {
  Strings pieces = {"a\\|b", "\\|", "a\\b", "\\\\|", "a\\:b"};
  removeEscapes(pieces, '|');
  EXPECT_EQ(pieces, (Strings{"a|b", "|", "a\\b", "\\|", "a\\:b"}));
}

// Expected outcome of reading commands: either the parse or an error.
struct ParseWant {
  std::vector<Strings> commands;
  Strings targets;
  std::optional<CommandErrorKind> kind;
  std::string message;
};

ParseWant parses(std::vector<Strings> commands, Strings targets) {
  ParseWant w;
  w.commands = std::move(commands);
  w.targets = std::move(targets);
  return w;
}

ParseWant fails(CommandErrorKind kind, std::string message) {
  ParseWant w;
  w.kind = kind;
  w.message = std::move(message);
  return w;
}

TEST(ParseCommandsTest, CommandsTargetsAndArgumentCounts) {
  using enum CommandErrorKind;
  struct Case {
    Strings arguments;
    ParseWant want;
  };
  const std::vector<Case> cases = {
      {{"set name foo\\ bar", "//pkg:x"}, parses({{"set", "name", "foo bar"}}, {"//pkg:x"})},
      {{"//a:b", "add deps :x", "//c:d", "delete"},
       parses({{"add", "deps", ":x"}, {"delete"}}, {"//a:b", "//c:d"})},
      // A target is kept as given, blanks included; names are case-sensitive.
      {{" //pkg:x ", "Add deps x"}, parses({}, {" //pkg:x ", "Add deps x"})},
      {{"print", "print a b c d e"}, parses({{"print"}, {"print", "a", "b", "c", "d", "e"}}, {})},
      {{"new cc_library x after y"}, parses({{"new", "cc_library", "x", "after", "y"}}, {})},
      {{}, parses({}, {})},
      {{"set name x", "  "}, fails(EmptyCommandList, "empty command list")},
      {{""}, fails(EmptyCommandList, "empty command list")},
      {{"add deps"},
       fails(ArgumentCount, "Too few arguments for command 'add', expected at least 2.")},
      {{"delete x"},
       fails(ArgumentCount, "Too many arguments for command 'delete', expected at most 0.")},
      {{"//pkg:x", "rename a b c"},
       fails(ArgumentCount, "Too many arguments for command 'rename', expected at most 2.")},
      {{"new a b after c d"},
       fails(ArgumentCount, "Too many arguments for command 'new', expected at most 4.")},
      {{"dict_replace_if_equal attr key old"},
       fails(ArgumentCount,
             "Too few arguments for command 'dict_replace_if_equal', expected at least 4.")},
      {{"new_load"},
       fails(ArgumentCount, "Too few arguments for command 'new_load', expected at least 1.")},
      // The first failing argument decides.
      {{"delete x", ""},
       fails(ArgumentCount, "Too many arguments for command 'delete', expected at most 0.")},
      {{"", "delete x"}, fails(EmptyCommandList, "empty command list")},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Result<ParsedCommands, CommandError> got = parseCommands(c.arguments);
    if (c.want.kind) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Kind, *c.want.kind);
      EXPECT_EQ(got.error().Message(), c.want.message);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Message();
    EXPECT_EQ(got->commands, c.want.commands);
    EXPECT_EQ(got->targets, c.want.targets);
  }
}

TEST(CommandErrorTest, NamesCommandsAndTarget) {
  const std::vector<Command> one = {{"add", "deps", ":x"}};
  EXPECT_EQ(commandError(one, "//pkg:a", Error{"E"}).Message(),
            "error while executing commands [{[add deps :x]}] on target //pkg:a: E");
  const std::vector<Command> two = {{"add", "deps", ":x"}, {"delete"}};
  EXPECT_EQ(commandError(two, "//pkg:b", Error{"bad"}).Message(),
            "error while executing commands [{[add deps :x]} {[delete]}] on target //pkg:b: bad");
}

TEST(CommandRegistryTest, EntriesAreWellFormed) {
  std::set<std::string_view> seen;
  ASSERT_FALSE(CommandRegistry().empty());
  for (const NamedCommand& c : CommandRegistry()) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(seen.insert(c.Name).second) << "registered twice";
    EXPECT_EQ(c.Name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos);
    EXPECT_EQ(FindCommand(c.Name), &c.Info);
    EXPECT_GE(c.Info.MinArg, 0);
    EXPECT_TRUE(c.Info.MaxArg == -1 || c.Info.MaxArg >= c.Info.MinArg);
    EXPECT_NE(c.Info.Fn, nullptr);
  }
  for (std::string_view unknown : {"", "Add", "print ", "printx"})
    EXPECT_EQ(FindCommand(unknown), nullptr) << unknown;
}

// Every registered command has a handler, and the registry holds exactly the commands of the
// language, each once.
TEST(CommandRegistryTest, EveryCommandHasAHandler) {
  const std::vector<std::string> names = SplitOnSpaces(
      "format print print_all_lists add remove remove_if_equal set set_if_absent replace "
      "substitute rename move delete new copy copy_no_overwrite "
      "dict_add dict_set dict_remove dict_replace_if_equal dict_list_add set_select "
      "new_load replace_load substitute_load comment print_comment remove_comment "
      "use_repo_add use_repo_remove fix");
  const std::multiset<std::string_view> want(names.begin(), names.end());
  std::multiset<std::string_view> registered;
  for (const NamedCommand& c : CommandRegistry()) {
    SCOPED_TRACE(c.Name);
    EXPECT_NE(c.Info.Fn, nullptr);
    registered.insert(c.Name);
  }
  EXPECT_EQ(registered, want);
}

// A target resolver for tests: "//...:all" concerns two files, "//none" none, any other target
// the single key "F(<target>)". Every target it is asked about is recorded.
struct FakeResolver {
  Strings asked;
  TargetResolver Fn() {
    return [this](std::string_view target) -> Strings {
      asked.emplace_back(target);
      if (target == "//...:all")
        return {"a/BUILD", "b/BUILD"};
      if (target == "//none")
        return {};
      return {"F(" + std::string(target) + ")"};
    };
  }
};

// Renders the work map one line per entry: "<key> <- <target> {<command>; <command>}".
std::string dump(const WorkMap& work) {
  std::string out;
  for (const auto& [key, entries] : work) {
    for (const commandsForTarget& e : entries) {
      out += key + " <- " + e.target + " {";
      for (size_t i = 0; i < e.commands->size(); ++i) {
        if (i > 0)
          out += "; ";
        for (size_t j = 0; j < (*e.commands)[i].size(); ++j)
          out += (j > 0 ? " " : "") + (*e.commands)[i][j];
      }
      out += "}\n";
    }
  }
  return out;
}

TEST(AppendCommandsTest, GroupsTargetsByBuildFile) {
  struct Case {
    std::vector<Strings> argumentLists;  // one appendCommands call each, on one map
    std::string want;
    Strings asked;  // targets handed to the resolver, in order
  };
  const std::vector<Case> cases = {
      // Every target of a list gets all its commands, also those written after it.
      {{{"add deps :x", "//pkg:a", "set testonly 1", "//pkg:b"}},
       "F(//pkg:a) <- //pkg:a {add deps :x; set testonly 1}\n"
       "F(//pkg:b) <- //pkg:b {add deps :x; set testonly 1}\n",
       {"//pkg:a", "//pkg:b"}},
      // A recursive target concerns several files; a target without files adds nothing.
      {{{"delete", "//...:all", "//none"}},
       "a/BUILD <- //...:all {delete}\nb/BUILD <- //...:all {delete}\n",
       {"//...:all", "//none"}},
      // One file reached by two targets, from two lists, keeps both entries in order.
      {{{"print name", "//...:all"}, {"delete", "//...:all"}},
       "a/BUILD <- //...:all {print name}\na/BUILD <- //...:all {delete}\n"
       "b/BUILD <- //...:all {print name}\nb/BUILD <- //...:all {delete}\n",
       {"//...:all", "//...:all"}},
      // A build-file name after a slash names the package declaration of that file.
      {{{"print", "pkg/BUILD.tovel", "pkg/BUILD", "//p/q/BUCK", "/BUILD"}},
       "F(//p/q:__pkg__) <- //p/q:__pkg__ {print}\n"
       "F(:__pkg__) <- :__pkg__ {print}\n"
       "F(pkg:__pkg__) <- pkg:__pkg__ {print}\n"
       "F(pkg:__pkg__) <- pkg:__pkg__ {print}\n",
       {"pkg:__pkg__", "pkg:__pkg__", "//p/q:__pkg__", ":__pkg__"}},
      {{{"print", "BUILD", "pkg/MYBUILD", "pkg/BUILD.bak"}},
       "F(BUILD) <- BUILD {print}\nF(pkg/BUILD.bak) <- pkg/BUILD.bak {print}\n"
       "F(pkg/MYBUILD) <- pkg/MYBUILD {print}\n",
       {"BUILD", "pkg/MYBUILD", "pkg/BUILD.bak"}},
      // The label package "-" reads the input without resolution; a bare "-" is an ordinary
      // target whose package is empty.
      {{{"print", "-:all", "-"}}, "- <- -:all {print}\nF(-) <- - {print}\n", {"-"}},
      // Targets without commands are still grouped; the driver runs nothing for them.
      {{{"//pkg:a"}}, "F(//pkg:a) <- //pkg:a {}\n", {"//pkg:a"}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    WorkMap work;
    FakeResolver resolver;
    for (const Strings& arguments : c.argumentLists) {
      Status<CommandError> got = appendCommands(work, arguments, resolver.Fn());
      ASSERT_TRUE(got.ok()) << got.error().Message();
    }
    EXPECT_EQ(dump(work), c.want);
    EXPECT_EQ(resolver.asked, c.asked);
  }
}

TEST(AppendCommandsTest, AnErrorAddsNothing) {
  WorkMap work;
  FakeResolver resolver;
  const Strings arguments = {"//pkg:a", "rename a b c"};
  Status<CommandError> got = appendCommands(work, arguments, resolver.Fn());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Kind, CommandErrorKind::ArgumentCount);
  EXPECT_TRUE(work.empty());
  EXPECT_TRUE(resolver.asked.empty());
}

TEST(CommandFileTest, ReadsLines) {
  struct Case {
    std::string text;
    std::string want;  // the work map, or the error message
    bool fails = false;
  };
  const Strings targets = {"//t:1", "//t:2"};
  const std::vector<Case> cases = {
      {"add deps :x|set testonly 1|//pkg:a|//pkg:b\n",
       "F(//pkg:a) <- //pkg:a {add deps :x; set testonly 1}\n"
       "F(//pkg:b) <- //pkg:b {add deps :x; set testonly 1}\n"},
      // "*" as the second piece stands for the command-line targets; later pieces are ignored.
      {"  print name|*  \n", "F(//t:1) <- //t:1 {print name}\nF(//t:2) <- //t:2 {print name}\n"},
      {"print srcs|*|//ignored:x",
       "F(//t:1) <- //t:1 {print srcs}\nF(//t:2) <- //t:2 {print srcs}\n"},
      // An escaped "|" is part of the value; the escape is removed.
      {"set name a\\|b|//pkg:x\n", "F(//pkg:x) <- //pkg:x {set name a|b}\n"},
      // Comments, blank lines and lines of blanks are skipped, also after leading blanks.
      {"#set name x|//pkg:y\n\n   \n\t# note\nprint|//pkg:z\n", "F(//pkg:z) <- //pkg:z {print}\n"},
      // Pieces are not trimmed: the target keeps its leading blank.
      {"print name | //pkg:x", "F( //pkg:x) <-  //pkg:x {print name}\n"},
      // Each line is its own argument list; the last may lack its newline; CR LF endings.
      {"print a|//p:1\r\ndelete|//p:1",
       "F(//p:1) <- //p:1 {print a}\nF(//p:1) <- //p:1 {delete}\n"},
      {"", ""},
      {"add deps|//p:1\n", "Too few arguments for command 'add', expected at least 2.", true},
      {"print name|\n", "empty command list", true},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    WorkMap work;
    FakeResolver resolver;
    Status<CommandError> got = appendCommandsFromReader(in, work, targets, resolver.Fn());
    if (c.fails) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().Message(), c.want);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Message();
    EXPECT_EQ(dump(work), c.want);
  }
}

TEST(CommandFileTest, ReadFailure) {
  std::istringstream in("print|//p:1\n");
  in.setstate(std::ios::badbit);
  WorkMap work;
  FakeResolver resolver;
  Status<CommandError> got = appendCommandsFromReader(in, work, {}, resolver.Fn());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Kind, CommandErrorKind::CommandFileRead);
  EXPECT_TRUE(got.error().Message().starts_with("error while reading commands file: "))
      << got.error().Message();
}

TEST(CommandFileTest, FilesInOrderWithStandardInput) {
  file::FakeFiles files;
  files.Set("one.txt", "print a|//p:1\n");
  files.Set("two.txt", "delete|*\n");
  std::istringstream in("print b|//p:1\n");
  Options options;
  options.InReader = &in;
  options.CommandsFiles = {"one.txt", "-", "two.txt"};
  const Strings targets = {"//p:1"};
  WorkMap work;
  FakeResolver resolver;
  Status<CommandError> got = appendCommandsFromFiles(options, work, targets, resolver.Fn());
  ASSERT_TRUE(got.ok()) << got.error().Message();
  EXPECT_EQ(dump(work),
            "F(//p:1) <- //p:1 {print a}\nF(//p:1) <- //p:1 {print b}\n"
            "F(//p:1) <- //p:1 {delete}\n");
}

TEST(CommandFileTest, MissingFileStopsTheReading) {
  file::FakeFiles files;
  files.Set("two.txt", "delete|//p:2\n");
  Options options;
  options.CommandsFiles = {"missing.txt", "two.txt"};
  WorkMap work;
  FakeResolver resolver;
  Status<CommandError> got = appendCommandsFromFiles(options, work, {}, resolver.Fn());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Kind, CommandErrorKind::CommandFileOpen);
  EXPECT_EQ(got.error().Message(), "Could not open missing.txt");
  EXPECT_TRUE(work.empty());
}

}  // namespace
}  // namespace quendel::edit
