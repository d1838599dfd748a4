// Tests of the dictionary and select commands, run through the command registry on rule "a" of
// a build file in package pkg: the statements afterwards, or the error and an unchanged file.
#include "edit/cmd_dicts.h"

#include <gtest/gtest.h>

#include "edit/cmd_test_util.h"

namespace quendel::edit {
namespace {

using testutil::CheckCmds;

TEST(CmdDictsTest, DictAdd) {
  CheckCmds({
      // An existing key keeps its value; new keys go at the end in the order given.
      {R"(cc_test(name = "a", env = {"FOO": "x"}))",
       {"dict_add", "env", "FOO:bar", "BAR:baz"},
       R"(cc_test(name = "a", env = {"FOO": "x", "BAR": "baz"}))"},
      {R"(cc_test(name = "a"))",
       {"dict_add", "env", "FOO:bar"},
       R"(cc_test(name = "a", env = {"FOO": "bar"}))"},
      // A value that is not a dictionary literal is replaced by a new dictionary.
      {R"(cc_test(name = "a", env = ENV))",
       {"dict_add", "env", "A:1"},
       R"(cc_test(name = "a", env = {"A": "1"}))"},
      // The key stays as typed; the value loses its quotes and is shortened as a label.
      {R"(cc_test(name = "a"))",
       {"dict_add", "deps_map", "//pkg\\:b://pkg:x", "k:\"v w\""},
       R"(cc_test(name = "a", deps_map = {"//pkg:b": ":x", "k": "v w"}))"},
      {R"(cc_test(name = "a"))",
       {"dict_add", "env", "FOO"},
       R"(cc_test(name = "a"))",
       R"(no colon in dict_add argument "FOO" found)"},
      // A colon as first character does not split; the earlier good pair is not added either.
      {R"(cc_test(name = "a"))",
       {"dict_add", "env", "A:1", ":x"},
       R"(cc_test(name = "a"))",
       R"(no colon in dict_add argument ":x" found)"},
      // An escaped colon does not split.
      {R"(cc_test(name = "a", env = {"A": "1"}))",
       {"dict_add", "env", "x\\:y"},
       R"(cc_test(name = "a", env = {"A": "1"}))",
       R"(no colon in dict_add argument "x\\:y" found)"},
  });
}

TEST(CmdDictsTest, DictSet) {
  CheckCmds({
      // An existing entry takes the new value in its place.
      {R"(cc_test(name = "a", env = {"FOO": "x", "B": "y"}))",
       {"dict_set", "env", "FOO:bar"},
       R"(cc_test(name = "a", env = {"FOO": "bar", "B": "y"}))"},
      // Only the first unescaped colon splits, and "\:" stands for a colon.
      {R"(cc_test(name = "a"))",
       {"dict_set", "env", "A\\:B:c", "PATH:/bin:/usr/bin"},
       R"(cc_test(name = "a", env = {"A:B": "c", "PATH": "/bin:/usr/bin"}))"},
      {R"(cc_test(name = "a", env = {"FOO": "x"}))",
       {"dict_set", "env", "FOO:y", "a\"b"},
       R"(cc_test(name = "a", env = {"FOO": "x"}))",
       R"(no colon in dict_set argument "a\"b" found)"},
  });
}

TEST(CmdDictsTest, DictRemove) {
  CheckCmds({
      // The attribute goes once no entry is left.
      {R"(cc_test(name = "a", env = {"FOO": "1", "BAR": "2"}))",
       {"dict_remove", "env", "FOO", "BAR"},
       R"(cc_test(name = "a"))"},
      // A quoted key loses its quotes; every entry of the key goes.
      {R"(cc_test(name = "a", env = {"FOO": "1", "BAR": "2", "FOO": "3"}))",
       {"dict_remove", "env", "\"FOO\""},
       R"(cc_test(name = "a", env = {"BAR": "2"}))"},
      {R"(cc_test(name = "a", env = {"A:B": "1", "C": "2"}))",
       {"dict_remove", "env", "A\\:B", "nosuch"},
       R"(cc_test(name = "a", env = {"C": "2"}))"},
      // Only string keys match.
      {R"(cc_test(name = "a", env = {FOO: "1"}))",
       {"dict_remove", "env", "FOO"},
       R"(cc_test(name = "a", env = {FOO: "1"}))"},
      {R"(cc_test(name = "a", env = ENV))",
       {"dict_remove", "env", "FOO"},
       R"(cc_test(name = "a", env = ENV))"},
      {R"(cc_test(name = "a"))", {"dict_remove", "env", "FOO"}, R"(cc_test(name = "a"))"},
  });
}

TEST(CmdDictsTest, DictReplaceIfEqual) {
  CheckCmds({
      {R"(cc_test(name = "a", env = {"FOO": "old", "BAR": "old"}))",
       {"dict_replace_if_equal", "env", "FOO", "old", "new"},
       R"(cc_test(name = "a", env = {"FOO": "new", "BAR": "old"}))"},
      {R"(cc_test(name = "a", env = {"FOO": "old", "BAR": "old", "B": "x"}))",
       {"dict_replace_if_equal", "env", "*", "\"old\"", "new"},
       R"(cc_test(name = "a", env = {"FOO": "new", "BAR": "new", "B": "x"}))"},
      // Labels compare in the package; an identifier compares by its name.
      {R"(cc_test(name = "a", m = {"k": ":x", "j": X}))",
       {"dict_replace_if_equal", "m", "k", "//pkg:x", "//pkg:y"},
       R"(cc_test(name = "a", m = {"k": ":y", "j": X}))"},
      {R"(cc_test(name = "a", m = {"k": ":x", "j": X}))",
       {"dict_replace_if_equal", "m", "j", "X", "y"},
       R"(cc_test(name = "a", m = {"k": ":x", "j": "y"}))"},
      {R"(cc_test(name = "a", env = {"FOO": "x"}))",
       {"dict_replace_if_equal", "env", "FOO", "old", "new"},
       R"(cc_test(name = "a", env = {"FOO": "x"}))"},
      {R"(cc_test(name = "a", env = {"BAR": "old"}))",
       {"dict_replace_if_equal", "env", "FOO", "old", "new"},
       R"(cc_test(name = "a", env = {"BAR": "old"}))",
       "key 'FOO' not found in dict"},
      // No dictionary: nothing to do and no error.
      {R"(cc_test(name = "a", env = ENV))",
       {"dict_replace_if_equal", "env", "FOO", "old", "new"},
       R"(cc_test(name = "a", env = ENV))"},
      {R"(cc_test(name = "a"))",
       {"dict_replace_if_equal", "env", "FOO", "old", "new"},
       R"(cc_test(name = "a"))"},
  });
}

TEST(CmdDictsTest, DictListAdd) {
  CheckCmds({
      {R"(cc_test(name = "a"))",
       {"dict_list_add", "deps_map", "k", "//x:b", "//x:a"},
       R"(cc_test(name = "a", deps_map = {"k": ["//x:a", "//x:b"]}))"},
      // Sorted insertion, local labels first, no duplicates.
      {R"(cc_test(name = "a", deps_map = {"k": [":c", "//z:z"], "j": []}))",
       {"dict_list_add", "deps_map", "k", "//pkg:a", ":c", "//y:w"},
       R"(cc_test(name = "a", deps_map = {"k": [":a", ":c", "//y:w", "//z:z"], "j": []}))"},
      {R"(cc_test(name = "a", deps_map = {"j": [":z"]}))",
       {"dict_list_add", "deps_map", "k", ":a"},
       R"(cc_test(name = "a", deps_map = {"j": [":z"], "k": [":a"]}))"},
      // A value without a list literal gets one concatenated.
      {R"(cc_test(name = "a", deps_map = {"k": DEPS}))",
       {"dict_list_add", "deps_map", "k", ":a"},
       R"(cc_test(name = "a", deps_map = {"k": DEPS + [":a"]}))"},
  });
}

TEST(CmdDictsTest, SetSelect) {
  CheckCmds({
      // A list attribute collects the values of a repeated key, sorted, in one branch.
      {R"(cc_library(name = "a", deps = [":old"]))",
       {"set_select", "deps", "//cond:a", ":y", "//cond:a", "//pkg:x", "//conditions:default",
        ":z"},
       R"(cc_library(name = "a", deps = select({"//cond:a": [":x", ":y"], )"
       R"("//conditions:default": [":z"]})))"},
      // "args" keeps the order given.
      {R"(cc_binary(name = "a"))",
       {"set_select", "args", "k", "b", "k", "a"},
       R"(cc_binary(name = "a", args = select({"k": ["b", "a"]})))"},
      // Any other attribute takes the last value of a repeated key.
      {R"(cc_library(name = "a"))",
       {"set_select", "name", "//cond:a", "x", "//cond:a", "y"},
       R"(cc_library(name = select({"//cond:a": "y"})))"},
      {R"(cc_library(name = "a"))",
       {"set_select", "deps", "//cond:a"},
       R"(cc_library(name = "a"))",
       "no value passed for last key: //cond:a"},
      {R"(cc_library(name = "a"))",
       {"set_select", "deps", "k", ":x", "j"},
       R"(cc_library(name = "a"))",
       "no value passed for last key: j"},
  });
}

}  // namespace
}  // namespace quendel::edit
