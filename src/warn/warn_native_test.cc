// Tests of the native rule and symbol family and the repository rule checks: what is reported,
// that every fix leaves a canonical file that a second run does not change, and the names a
// workspace's module file gives to rule repositories.
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "format/format.h"
#include "printer/print.h"
#include "reader/parse.h"
#include "warn/check_table_test.h"
#include "warn/repo_names.h"
#include "warn/warn.h"
#include "warn/warn_internal.h"

namespace quendel::warn {
namespace {

using testcases::parse;

// The range and the message go into one string, so a single comparison checks both. Columns count
// runes and the end is one past the last one: `cc_library` at the start of a file has ten runes
// and gives "1:1-1:11: ...".
std::string describe(const Finding& f) {
  return std::to_string(f.Start.Line) + ":" + std::to_string(f.Start.LineRune) + "-" +
         std::to_string(f.End.Line) + ":" + std::to_string(f.End.LineRune) + ": " + f.Message;
}

// Tests compare this text in full, so its wording, quotes and final period must stay in step with
// the message the checks produce.
std::string notGlobal(const std::string& what, const std::string& name, const std::string& label) {
  return what + " \"" + name + "\" is not global anymore and needs to be loaded from \"" + label +
         "\".";
}

// A workspace of in-memory files, read through a FileReader.
FileReader readerOf(const std::map<std::string, std::string, std::less<>>& files) {
  // Capturing the map by value gives the reader its own copy. Several tests pass a temporary map,
  // which is gone before the reader is first used.
  return NewFileReader([files](std::string_view path) -> Result<std::string> {
    // The map's `std::less<>` comparator lets `find` take the `string_view` directly, without
    // building a `std::string` key.
    auto it = files.find(path);
    // An absent path is an error, not empty content. The tests of missing module files and
    // includes depend on that difference.
    if (it == files.end())
      return Error{std::string(path) + ": no such file"};
    return it->second;
  });
}

// Runs one category at a time over a small file and compares everything it reports. A name the
// file loads, defines or takes as a parameter must stay silent, while a `native.` use is reported
// regardless of loads.
TEST(NativeWarningTest, ReportsUsesTheFileDoesNotDefine) {
  const std::string kCcLibrary = "@ferrow//cc:cc_library.tvl";
  const std::string kGit = "@tovel_tools//tools/build_defs/repo:git.tvl";
  struct Case {
    std::string category;
    std::string file;
    std::string source;
    // Expected `describe()` strings in the order of reporting; an empty list means the check must
    // stay silent.
    std::vector<std::string> want;
  };
  // Ranges cover only the name being used, not the call's arguments. In the `native.cc_library`
  // case the expression starts at column 5 and has 17 runes, so it ends at 22; in `return
  // [CcInfo()]` the symbol runs from 13 to 19.
  const std::vector<Case> cases = {
      {"native-cc-library",
       "BUILD",
       "cc_library(name = \"a\")\n",
       {"1:1-1:11: " + notGlobal("Function", "cc_library", kCcLibrary)}},
      {"native-cc-library",
       "BUILD",
       "load(\"" + kCcLibrary + "\", \"cc_library\")\n\ncc_library(name = \"a\")\n",
       {}},
      // native.<rule> is reported even when the rule is loaded.
      {"native-cc-library",
       "m.tvl",
       "load(\"" + kCcLibrary +
           "\", \"cc_library\")\n\ndef m():\n    native.cc_library(name = \"a\")\n",
       {"4:5-4:22: " + notGlobal("Function", "cc_library", kCcLibrary)}},
      {"native-cc-binary", "m.tvl", "def cc_binary():\n    pass\n\ncc_binary()\n", {}},
      {"native-cc-binary", "m.tvl", "def f(cc_binary):\n    cc_binary()\n", {}},
      {"native-cc-info",
       "r.tvl",
       "def _impl(ctx):\n    return [CcInfo()]\n",
       {"2:13-2:19: " + notGlobal("Symbol", "CcInfo", "@ferrow//cc/common:cc_info.tvl")}},
      // Another object than native, or another name, is not this check's business.
      {"native-cc-library", "m.tvl", "def m():\n    x.cc_library()\n    native.glob()\n", {}},
      {"native-py",
       "BUILD",
       "py_library(name = \"a\")\n\npy_test(name = \"b\")\n",
       {"1:1-1:11: " + notGlobal("Function", "py_library", "@marrasca//python:defs.tvl"),
        "3:1-3:8: " + notGlobal("Function", "py_test", "@marrasca//python:defs.tvl")}},
      {"git-repository",
       "deps.tvl",
       "def deps():\n    git_repository(name = \"x\")\n    new_git_repository(name = \"y\")\n",
       {"2:5-2:19: " + notGlobal("Function", "git_repository", kGit),
        "3:5-3:23: " + notGlobal("Function", "new_git_repository", kGit)}},
      // The file types outside a check's list.
      {"git-repository", "BUILD", "git_repository(name = \"x\")\n", {}},
      {"http-archive", "WORKSPACE", "http_archive(name = \"x\")\n", {}},
      {"native-cc-library", "WORKSPACE", "cc_library(name = \"a\")\n", {}},
      {"native-cc-library", "MODULE.tovel", "cc_library(name = \"a\")\n", {}},
  };
  // With an empty table the loop would check nothing and the test would still pass.
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category + " on " + c.file + ":\n" + c.source);
    syntax::Tree t = parse(c.file, c.source);
    // No reader is passed, so no module file can rename a repository and the labels are expected
    // exactly as the table spells them.
    auto found = FileWarnings(t.get(), {c.category}, std::nullopt, LintModeReport, nullptr);
    // Must stop the test here on failure, because `value()` is read below.
    ASSERT_TRUE(found.ok());
    std::vector<std::string> got;
    for (const Finding& f : found.value()) {
      got.push_back(describe(f));
      EXPECT_TRUE(f.AutoFixable);
    }
    // Comparing whole vectors catches missing, extra and reordered findings alike.
    EXPECT_EQ(got, c.want);
    // Reporting leaves the printed file as it was.
    EXPECT_EQ(printer::FormatString(t.get()), c.source);
  }
}

// Lints source with -lint=fix and formats it, as tidyfmt does.
std::string fixAndFormat(const std::string& category, const std::string& file,
                         const std::string& source) {
  // `FixWarnings` edits the tree in place, so formatting the same tree afterwards yields the fixed
  // text. A failed fix is only an EXPECT: the text is still returned, and the caller's comparison
  // shows what came out.
  syntax::Tree t = parse(file, source);
  EXPECT_TRUE(FixWarnings(t.get(), {category}, false, nullptr).ok());
  return format::Format(t.get());
}

// Each case is assembled from a header, a load and a body. The source is header plus body, the
// expected result has the load in between; that result must then survive a second fix and give no
// more findings.
TEST(NativeWarningTest, EveryFixLoadsAfterTheHeaderAndIsStable) {
  // Selects the file type and the shape of the use. Repository rules need an extension file, since
  // their checks report nothing in BUILD files.
  enum Use { kRule, kSymbol, kRepositoryRule };
  struct Case {
    std::string category;
    Use use;
    // The order matters: the expected load is built by walking this list as it stands, while the
    // fix writes the names sorted, so an unsorted entry would fail.
    std::vector<std::string> names;  // sorted
    std::string label;
  };
  const std::vector<Case> cases = {
      {"native-android",
       kRule,
       {"android_binary", "android_library"},
       "@pellisk//android:rules.tvl"},
      {"native-cc-binary", kRule, {"cc_binary"}, "@ferrow//cc:cc_binary.tvl"},
      {"native-cc-common", kSymbol, {"cc_common"}, "@ferrow//cc/common:cc_common.tvl"},
      {"native-cc-debug-package-info",
       kSymbol,
       {"DebugPackageInfo"},
       "@ferrow//cc/common:debug_package_info.tvl"},
      {"native-cc-fdo-prefetch-hints",
       kRule,
       {"fdo_prefetch_hints"},
       "@ferrow//cc/toolchains:fdo_prefetch_hints.tvl"},
      {"native-cc-fdo-profile", kRule, {"fdo_profile"}, "@ferrow//cc/toolchains:fdo_profile.tvl"},
      {"native-cc-import", kRule, {"cc_import"}, "@ferrow//cc:cc_import.tvl"},
      {"native-cc-info", kSymbol, {"CcInfo"}, "@ferrow//cc/common:cc_info.tvl"},
      {"native-cc-library", kRule, {"cc_library"}, "@ferrow//cc:cc_library.tvl"},
      {"native-cc-memprof-profile",
       kRule,
       {"memprof_profile"},
       "@ferrow//cc/toolchains:memprof_profile.tvl"},
      {"native-cc-objc-import", kRule, {"objc_import"}, "@ferrow//cc:objc_import.tvl"},
      {"native-cc-objc-library", kRule, {"objc_library"}, "@ferrow//cc:objc_library.tvl"},
      {"native-cc-propeller-optimize",
       kRule,
       {"propeller_optimize"},
       "@ferrow//cc/toolchains:propeller_optimize.tvl"},
      {"native-cc-proto", kRule, {"cc_proto_library"}, "@protobuf//tovel:cc_proto_library.tvl"},
      {"native-cc-shared-library",
       kRule,
       {"cc_shared_library"},
       "@ferrow//cc:cc_shared_library.tvl"},
      {"native-cc-shared-library-hint-info",
       kSymbol,
       {"CcSharedLibraryHintInfo"},
       "@ferrow//cc/common:cc_shared_library_hint_info.tvl"},
      {"native-cc-shared-library-info",
       kSymbol,
       {"CcSharedLibraryInfo"},
       "@ferrow//cc/common:cc_shared_library_info.tvl"},
      {"native-cc-test", kRule, {"cc_test"}, "@ferrow//cc:cc_test.tvl"},
      {"native-cc-toolchain", kRule, {"cc_toolchain"}, "@ferrow//cc/toolchains:cc_toolchain.tvl"},
      {"native-cc-toolchain-suite",
       kRule,
       {"cc_toolchain_suite"},
       "@ferrow//cc/toolchains:cc_toolchain_suite.tvl"},
      {"native-java-binary", kRule, {"java_binary"}, "@quillon//java:java_binary.tvl"},
      {"native-java-common", kSymbol, {"java_common"}, "@quillon//java/common:java_common.tvl"},
      {"native-java-import", kRule, {"java_import"}, "@quillon//java:java_import.tvl"},
      {"native-java-info", kSymbol, {"JavaInfo"}, "@quillon//java/common:java_info.tvl"},
      {"native-java-library", kRule, {"java_library"}, "@quillon//java:java_library.tvl"},
      {"native-java-lite-proto",
       kRule,
       {"java_lite_proto_library"},
       "@protobuf//tovel:java_lite_proto_library.tvl"},
      {"native-java-package-config",
       kRule,
       {"java_package_configuration"},
       "@quillon//java/toolchains:java_package_configuration.tvl"},
      {"native-java-plugin", kRule, {"java_plugin"}, "@quillon//java:java_plugin.tvl"},
      {"native-java-plugin-info",
       kSymbol,
       {"JavaPluginInfo"},
       "@quillon//java/common:java_plugin_info.tvl"},
      {"native-java-proto",
       kRule,
       {"java_proto_library"},
       "@protobuf//tovel:java_proto_library.tvl"},
      {"native-java-runtime",
       kRule,
       {"java_runtime"},
       "@quillon//java/toolchains:java_runtime.tvl"},
      {"native-java-test", kRule, {"java_test"}, "@quillon//java:java_test.tvl"},
      {"native-java-toolchain",
       kRule,
       {"java_toolchain"},
       "@quillon//java/toolchains:java_toolchain.tvl"},
      {"native-proto", kRule, {"proto_library"}, "@protobuf//tovel:proto_library.tvl"},
      {"native-proto-common",
       kSymbol,
       {"proto_common"},
       "@protobuf//tovel/common:proto_common.tvl"},
      {"native-proto-info", kSymbol, {"ProtoInfo"}, "@protobuf//tovel/common:proto_info.tvl"},
      {"native-proto-lang-toolchain",
       kRule,
       {"proto_lang_toolchain"},
       "@protobuf//tovel/toolchains:proto_lang_toolchain.tvl"},
      {"native-proto-lang-toolchain-info",
       kSymbol,
       {"ProtoLangToolchainInfo"},
       "@protobuf//tovel/common:proto_lang_toolchain_info.tvl"},
      {"native-py", kRule, {"py_binary", "py_library"}, "@marrasca//python:defs.tvl"},
      {"native-sh-binary", kRule, {"sh_binary"}, "@tundrel//shell:sh_binary.tvl"},
      {"native-sh-library", kRule, {"sh_library"}, "@tundrel//shell:sh_library.tvl"},
      {"native-sh-test", kRule, {"sh_test"}, "@tundrel//shell:sh_test.tvl"},
      {"git-repository",
       kRepositoryRule,
       {"git_repository", "new_git_repository"},
       "@tovel_tools//tools/build_defs/repo:git.tvl"},
      {"http-archive",
       kRepositoryRule,
       {"http_archive"},
       "@tovel_tools//tools/build_defs/repo:http.tvl"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    // The file's header (docstring and a comment block) stays first; the load follows it,
    // separated by an empty line as every load is from the statement after it.
    std::string file, header, body, load = "load(\"" + c.label + "\"";
    // For `native-py` this builds `load("@marrasca//python:defs.tvl", "py_binary", "py_library")`
    // followed by a newline.
    for (const std::string& name : c.names)
      load += ", \"" + name + "\"";
    load += ")\n";
    switch (c.use) {
      case kRule:
        file = "BUILD";
        // The body has to be canonical already, because it is expected back unchanged; hence the
        // empty line between calls. For `native-py` it is `py_library(name = "t2")`, an empty
        // line, then `py_binary(name = "t1")`.
        header = "\"\"\"Package doc.\"\"\"\n\n# Owned by the team.\n\n";
        // Uses in reverse order: the load names them sorted.
        for (size_t i = c.names.size(); i > 0; i--)
          body += (body.empty() ? "" : "\n") + c.names[i - 1] + "(name = \"t" + std::to_string(i) +
                  "\")\n";
        break;
      case kSymbol:
        file = "defs.tvl";
        header = "\"\"\"Extension doc.\"\"\"\n\n";
        // Only the first name is used, so a symbol case must list exactly one; a second would be
        // expected in the load without any use in the body.
        body = "def f():\n    return " + c.names[0] + "\n";
        break;
      case kRepositoryRule:
        file = "deps.tvl";
        header = "\"\"\"Extension doc.\"\"\"\n\n";
        // The calls are written with the `native.` prefix, so the fix has two things to do: add
        // the load and shorten each call.
        body = "def deps():\n";
        for (const std::string& name : c.names)
          body += "    native." + name + "(name = \"" + name + "\")\n";
        break;
    }
    // `load` already ends its own line, so the extra newline makes the empty line before the body.
    std::string want = header + load + "\n" + body;
    // Only the expected text is rewritten. `body` keeps its prefixes, because it is still needed
    // as the input of the fix below.
    if (c.use == kRepositoryRule) {
      // native.<rule>(...) became a plain call.
      size_t at;
      // Each pass erases one occurrence and searches again from the start, so the loop ends once
      // none is left.
      while ((at = want.find("native.")) != std::string::npos)
        want.erase(at, std::string_view("native.").size());
    }
    const std::string fixed = fixAndFormat(c.category, file, header + body);
    EXPECT_EQ(fixed, want);
    // The first run's output goes in again: a second load, a reordering or a change of spacing
    // would show up here.
    EXPECT_EQ(fixAndFormat(c.category, file, fixed), fixed);
    // Stable text alone does not prove that the check is satisfied, so the fixed file is parsed
    // afresh and must report nothing.
    syntax::Tree again = parse(file, fixed);
    auto found = FileWarnings(again.get(), {c.category}, std::nullopt, LintModeReport, nullptr);
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found.value().empty());
  }
}

// Covers three outcomes: a missing name is added to the load in sorted position, a name already
// loaded leaves the load alone and only the `native.` prefix goes, and a module without a load
// gets a new one.
TEST(NativeWarningTest, FixesExtendAnExistingLoadOfTheSameModule) {
  struct Case {
    std::string category;
    std::string file;
    std::string source;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"native-android", "BUILD",
       "load(\"@pellisk//android:rules.tvl\", \"android_library\")\n\nandroid_library(name = "
       "\"a\")\n\nandroid_binary(name = \"b\")\n",
       "load(\"@pellisk//android:rules.tvl\", \"android_binary\", \"android_library\")\n\n"
       "android_library(name = \"a\")\n\nandroid_binary(name = \"b\")\n"},
      {"native-cc-library", "m.tvl",
       "load(\"@ferrow//cc:cc_library.tvl\", \"cc_library\")\n\ndef m():\n    native.cc_library("
       "name = \"a\")\n",
       "load(\"@ferrow//cc:cc_library.tvl\", \"cc_library\")\n\ndef m():\n    cc_library(name = "
       "\"a\")\n"},
      // The new load joins the loads of other modules, sorted among them (other repositories
      // first).
      {"native-cc-test", "BUILD",
       "load(\"//tools:defs.tvl\", \"x\")\n\nx()\n\ncc_test(name = \"t\")\n",
       "load(\"@ferrow//cc:cc_test.tvl\", \"cc_test\")\nload(\"//tools:defs.tvl\", \"x\")\n\nx()\n\n"
       "cc_test(name = \"t\")\n"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category + ":\n" + c.source);
    EXPECT_EQ(fixAndFormat(c.category, c.file, c.source), c.want);
    // Feeds in the expected text, not the actual output, so stability is checked even when the
    // line above fails.
    EXPECT_EQ(fixAndFormat(c.category, c.file, c.want), c.want);
  }
}

TEST(NativeWarningTest, ChecksOfOneRunShareWhatTheyFoundWithAReader) {
  // Top-level native calls: the first fix's new load shifts the statement the second fixes.
  const std::string source =
      "\"\"\"Doc.\"\"\"\n\nnative.cc_library(name = \"a\")\n\nnative.cc_test(name = \"b\")\n";
  // Both loads form one block, sorted by label, whatever order the categories are given in.
  const std::string want =
      "\"\"\"Doc.\"\"\"\n\nload(\"@ferrow//cc:cc_library.tvl\", \"cc_library\")\n"
      "load(\"@ferrow//cc:cc_test.tvl\", \"cc_test\")\n\ncc_library(name = \"a\")\n\n"
      "cc_test(name = \"b\")\n";
  // Listed in the opposite order to the calls in the source, so the result cannot simply follow
  // from matching orders.
  const std::vector<std::string> categories = {"native-cc-test", "native-cc-library"};
  // This workspace has no files, so there is no module file to rename `@ferrow` and both passes of
  // the loop expect the same labels.
  FileReader reader = readerOf({});
  // The cast is required: a braced list needs one element type, and a bare `nullptr` would not
  // deduce to `FileReader*`.
  for (FileReader* r : {&reader, static_cast<FileReader*>(nullptr)}) {
    SCOPED_TRACE(r == nullptr ? "without a reader" : "with a reader");
    syntax::Tree t = parse("m.tvl", source);
    auto found = FileWarnings(t.get(), categories, std::nullopt, LintModeReport, r);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value().size(), 2u);
    // The fix gets a tree of its own, so its result does not depend on the report run before it.
    syntax::Tree u = parse("m.tvl", source);
    ASSERT_TRUE(FixWarnings(u.get(), categories, false, r).ok());
    EXPECT_EQ(format::Format(u.get()), want);
  }
}

// In suggest mode the fix comes back as a text replacement, and the tree must still print as the
// original source.
TEST(NativeWarningTest, SuggestsTheInsertedLoadAsText) {
  syntax::Tree t = parse("BUILD", "cc_library(name = \"a\")\n");
  auto found = FileWarnings(t.get(), {"native-cc-library"}, std::nullopt, LintModeSuggest, nullptr);
  ASSERT_TRUE(found.ok());
  // Guards the index below, which would be out of range on an empty list.
  ASSERT_EQ(found.value().size(), 1u);
  const std::optional<Replacement>& r = found.value()[0].Replacement;
  ASSERT_TRUE(r.has_value());
  // Equal offsets describe an empty range, so the content is a pure insertion at the top of the
  // file and overwrites nothing.
  EXPECT_EQ(r->Start, 0);
  EXPECT_EQ(r->End, 0);
  EXPECT_EQ(r->Content, "load(\"@ferrow//cc:cc_library.tvl\", \"cc_library\")\n\n");
  EXPECT_EQ(printer::FormatString(t.get()), "cc_library(name = \"a\")\n");
}

TEST(RepoNamesTest, ReadsTheModuleFileAndItsIncludes) {
  // The included file includes itself, so the extraction must not follow the same include forever.
  // The label `//deps:more.MODULE.tovel` is found under the path `deps/more.MODULE.tovel`.
  const std::map<std::string, std::string, std::less<>> workspace = {
      {"MODULE.tovel",
       "module(name = \"ws\")\n\ntovel_dep(name = \"ferrow\", repo_name = \"my_cc\")\n"
       "tovel_dep(name = \"quillon\")\n\ninclude(\"//deps:more.MODULE.tovel\")\n"},
      {"deps/more.MODULE.tovel",
       "tovel_dep(name = \"quillon\", repo_name = \"j\")\ntovel_dep(name = \"tundrel\", "
       "repo_name = 7)\ninclude(\"//deps:more.MODULE.tovel\")\n"},
  };
  struct Case {
    std::string module;
    std::string want;
  };
  // `ws` comes from `module()` and maps to itself. `quillon` is declared twice, and the included
  // file's `j` wins over the plain declaration. A `repo_name` that is not a string is ignored, so
  // `tundrel` keeps its module name. `protobuf` is not declared, and its lookup gives an empty
  // string.
  const std::vector<Case> cases = {
      {"ws", "ws"}, {"ferrow", "my_cc"}, {"quillon", "j"}, {"tundrel", "tundrel"}, {"protobuf", ""},
  };
  FileReader reader = readerOf(workspace);
  RepoNameMap map = ExtractModuleToApparentNameMapping(
      [&](std::string_view path) { return reader.GetFile("", path); });
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases)
    EXPECT_EQ(map.Lookup(c.module), c.want) << c.module;
}

TEST(RepoNamesTest, AnyMissingOrBrokenFileEmptiesTheMapping) {
  // In turn: no module file at all, a module file that does not parse because a parenthesis is
  // left open, and a valid one whose include is missing. The last shows that the mapping is all or
  // nothing, as the good `ferrow` entry is dropped too.
  const std::vector<std::map<std::string, std::string, std::less<>>> workspaces = {
      {},
      {{"MODULE.tovel", "tovel_dep(name = \"ferrow\", repo_name = \"my_cc\"\n"}},
      {{"MODULE.tovel",
        "tovel_dep(name = \"ferrow\", repo_name = \"my_cc\")\ninclude(\"//:gone.MODULE.tovel\")\n"}},
  };
  ASSERT_FALSE(workspaces.empty());
  for (const auto& files : workspaces) {
    FileReader reader = readerOf(files);
    // Needs a new object for each workspace, since it keeps the first mapping it builds.
    ApparentRepoNames names;
    EXPECT_TRUE(ExtractModuleToApparentNameMapping([&](std::string_view path) {
                  return reader.GetFile("", path);
                }).names.empty());
    // Labels then fall back to the table, or stay as written.
    EXPECT_EQ(names.Apply("@ferrow//cc:cc_library.tvl", &reader), "@ferrow//cc:cc_library.tvl");
    // Having a reader makes the difference here: the fix tests pass none and expect `@protobuf` to
    // stay as written.
    EXPECT_EQ(names.Apply("@protobuf//tovel:proto_library.tvl", &reader),
              "@com_orvex_protobuf//tovel:proto_library.tvl");
  }
}

TEST(RepoNamesTest, IsBuiltOnceFromTheFirstReaderAndSharedByThreads) {
  // The two readers give `ferrow` different names, `c` and `d`, so every result below tells which
  // of them the mapping came from.
  FileReader mapped =
      readerOf({{"MODULE.tovel", "tovel_dep(name = \"ferrow\", repo_name = \"c\")\n"}});
  FileReader other =
      readerOf({{"MODULE.tovel", "tovel_dep(name = \"ferrow\", repo_name = \"d\")\n"}});
  ApparentRepoNames names;
  // Without a reader, or for a label in the main repository, nothing is built.
  EXPECT_EQ(names.Apply("@ferrow//cc:x.tvl", nullptr), "@ferrow//cc:x.tvl");
  // Passing `other` is deliberate: if this call built the mapping, the threads below would get
  // `@d` instead of `@c`.
  EXPECT_EQ(names.Apply("//cc:x.tvl", &other), "//cc:x.tvl");
  // Sized before the threads start, so each writes its own element and nothing is reallocated
  // while they run.
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  // `i` is copied because the loop goes on changing it. `names` is shared by reference, so the
  // threads may race to make the first build.
  for (size_t i = 0; i < got.size(); i++)
    threads.emplace_back([&, i] { got[i] = names.Apply("@ferrow//cc:x.tvl", &mapped); });
  // All writes to `got` must be finished before it is read, and destroying a thread that was not
  // joined would end the program.
  for (std::thread& th : threads)
    th.join();
  for (const std::string& g : got)
    EXPECT_EQ(g, "@c//cc:x.tvl");
  // The mapping stays as first built: a different reader no longer changes the answer.
  EXPECT_EQ(names.Apply("@ferrow//cc:x.tvl", &other), "@c//cc:x.tvl");
}

// Calls the check directly with its own `ApparentRepoNames`, and expects the workspace's name
// `my_cc` in both the message and the inserted load.
TEST(RepoNamesTest, TheMappedLabelIsReportedAndLoaded) {
  FileReader reader =
      readerOf({{"MODULE.tovel", "tovel_dep(name = \"ferrow\", repo_name = \"my_cc\")\n"}});
  ApparentRepoNames names;
  syntax::Tree t = parse("BUILD", "cc_library(name = \"a\")\n");
  const std::string_view functions[] = {"cc_library"};
  CheckContext ctx(t.get(), &reader, LintModeReport);
  std::vector<LinterFinding> found =
      notLoadedUsageCheck(ctx, functions, {}, "@ferrow//cc:cc_library.tvl", names);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Message, notGlobal("Function", "cc_library", "@my_cc//cc:cc_library.tvl"));
  // Applies the fix by hand: `Old` points at a place inside the tree, so assigning `New` through
  // it changes `t`, which is then formatted.
  for (const LinterReplacement& r : found[0].Replacement)
    *r.Old = r.New;
  EXPECT_EQ(format::Format(t.get()),
            "load(\"@my_cc//cc:cc_library.tvl\", \"cc_library\")\n\ncc_library(name = \"a\")\n");
}

}  // namespace
}  // namespace quendel::warn
