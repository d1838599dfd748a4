// Tests of the module-file helpers on small module files: what they read from use_extension
// assignments, module calls and use_repo calls, and how they change use_repo calls.
#include "edit/tvlmod/tvlmod.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "printer/print.h"
#include "reader/parse.h"

namespace quendel::edit::tvlmod {
namespace {

using Strings = std::vector<std::string>;

syntax::Tree parseModule(std::string_view source) {
  auto tree = reader::ParseModule("MODULE.tovel", source);
  EXPECT_TRUE(tree.ok()) << source;
  if (!tree.ok())
    return syntax::NewTree(syntax::FileTypeModule);
  return std::move(tree).value();
}

// Statement indexes: 0 module, 1 maven =, 2 maven.install, 3 use_repo(maven), 4 maven2 =,
// 5 use_repo(maven2), 6 dev_maven =, 7 iso =, 8 other =.
constexpr std::string_view kModule = R"(module(name = "mymod", version = "1.0")

maven = use_extension("//:ext.tvl", "maven")
maven.install(artifacts = ["x"])
use_repo(maven, "a")

maven2 = use_extension("@mymod//:ext.tvl", "maven")
use_repo(maven2, "c", alias = "d")

dev_maven = use_extension(":ext.tvl", "maven", dev_dependency = True)
iso = use_extension("//:ext.tvl", "maven", isolate = True)
other = use_extension("//:other.tvl", "maven", dev_dependency = False)
)";

// Renders calls on one line each, joined by "; ": the callee and the printed arguments.
std::string render(const std::vector<syntax::CallExpr*>& calls) {
  std::string out;
  for (const syntax::CallExpr* call : calls) {
    if (!out.empty())
      out += "; ";
    out += printer::FormatString(call->X) + "(";
    for (size_t i = 0; i < call->List.size(); ++i)
      out += (i > 0 ? ", " : "") + printer::FormatString(call->List[i]);
    out += ")";
  }
  return out;
}

TEST(TvlmodTest, ParseUseExtension) {
  struct Case {
    std::string_view source;
    UseExtension want;
  };
  const std::vector<Case> cases = {
      {R"(p = use_extension("//:e.tvl", "n"))", {"p", "//:e.tvl", "n", false, false}},
      // A flag counts unless its value is the identifier False.
      {R"(p = use_extension("//:e.tvl", "n", dev_dependency = True, isolate = X))",
       {"p", "//:e.tvl", "n", true, true}},
      {R"(p = use_extension("//:e.tvl", "n", dev_dependency = False, isolate = False))",
       {"p", "//:e.tvl", "n", false, false}},
      // Flags are keyword arguments after the first two.
      {R"(p = use_extension("//:e.tvl", "n", True))", {"p", "//:e.tvl", "n", false, false}},
      {R"(p = use_extension("//:e.tvl"))", {}},
      {R"(p = use_extension(E, "n"))", {}},
      {R"(p = use_extension("//:e.tvl", extension_name = "n"))", {}},
      {R"(p = other("//:e.tvl", "n"))", {}},
      {R"(use_extension("//:e.tvl", "n"))", {}},
      {R"(p.q = use_extension("//:e.tvl", "n"))", {}},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Tree tree = parseModule(c.source);
    ASSERT_EQ(tree->Stmt.size(), 1u);
    UseExtension got = parseUseExtension(tree->Stmt[0]);
    EXPECT_EQ(got.Proxy, c.want.Proxy);
    EXPECT_EQ(got.ExtensionFile, c.want.ExtensionFile);
    EXPECT_EQ(got.ExtensionName, c.want.ExtensionName);
    EXPECT_EQ(got.Dev, c.want.Dev);
    EXPECT_EQ(got.Isolate, c.want.Isolate);
  }
}

TEST(TvlmodTest, ApparentModuleName) {
  struct Case {
    std::string_view source;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {R"(module(name = "a"))", "a"},
      {R"(module(name = "a", repo_name = "b"))", "b"},
      {R"(module(name = "a", repo_name = ""))", "a"},
      // A later call that gives no name leaves the earlier one; the last name given wins.
      {"module(name = \"a\")\nmodule(name = \"\")\n", "a"},
      {"module(name = \"a\")\nmodule(repo_name = \"c\")\n", "c"},
      {R"(module(name = A))", ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(getApparentModuleName(parseModule(c.source).get()), c.want);
  }
}

TEST(TvlmodTest, NormalizeLabelString) {
  struct Case {
    std::string_view label;
    std::string_view module;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"//:ext.tvl", "mymod", "@mymod//:ext.tvl"},
      {":ext.tvl", "mymod", "@mymod//:ext.tvl"},
      {"ext.tvl", "mymod", "@mymod//:ext.tvl"},
      {"@mymod//:ext.tvl", "mymod", "@mymod//:ext.tvl"},
      {"@other//pkg:e.tvl", "mymod", "@other//pkg:e.tvl"},
      {"//:ext.tvl", "", "//:ext.tvl"},
      {"//pkg:pkg", "", "//pkg"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(normalizeLabelString(c.label, c.module), c.want);
  }
}

TEST(TvlmodTest, ProxiesAndUseRepos) {
  syntax::Tree tree = parseModule(kModule);
  struct Case {
    std::string_view extensionFile;  // empty: AllProxies of proxy
    std::string_view extensionName;
    bool dev = false;
    std::string_view proxy = "";
    Strings want = {};
    std::string calls = "";  // UseRepos of the proxies found
  };
  const std::vector<Case> cases = {
      // Every spelling of the module's own label finds the same usages.
      {"//:ext.tvl",
       "maven",
       false,
       "",
       {"maven", "maven2"},
       R"(use_repo(maven, "a"); use_repo(maven2, "c", alias = "d"))"},
      {"@mymod//:ext.tvl",
       "maven",
       false,
       "",
       {"maven", "maven2"},
       R"(use_repo(maven, "a"); use_repo(maven2, "c", alias = "d"))"},
      {":ext.tvl", "maven", true, "", {"dev_maven"}},
      {"//:other.tvl", "maven", false, "", {"other"}},
      {"//:ext.tvl", "nosuch", false},
      {"@other//:ext.tvl", "maven", false},
      // By proxy: all that share its usage, or the isolated one alone.
      {"",
       "",
       false,
       "maven2",
       {"maven", "maven2"},
       R"(use_repo(maven, "a"); use_repo(maven2, "c", alias = "d"))"},
      {"", "", false, "iso", {"iso"}},
      {"", "", false, "dev_maven", {"dev_maven"}},
      {"", "", false, "nosuch"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extensionFile) + " " + std::string(c.extensionName) + " " +
                 std::string(c.proxy));
    Strings got = c.proxy.empty() ? Proxies(tree.get(), c.extensionFile, c.extensionName, c.dev)
                                  : AllProxies(tree.get(), c.proxy);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(render(UseRepos(tree.get(), got)), c.calls);
  }
}

TEST(TvlmodTest, LastProxyUsageAndNewUseRepo) {
  struct Case {
    Strings proxies;
    int index;
    std::string_view proxy;
  };
  // A use_repo call is no usage; a member call and the assignment are.
  const std::vector<Case> cases = {
      {{"maven"}, 2, "maven"},
      {{"maven", "maven2"}, 4, "maven2"},
      {{"iso"}, 7, "iso"},
      {{"nosuch"}, -1, ""},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxies.front());
    syntax::Tree tree = parseModule(kModule);
    ProxyUsage last = lastProxyUsage(tree.get(), c.proxies);
    EXPECT_EQ(last.Index, c.index);
    EXPECT_EQ(last.Proxy, c.proxy);

    const size_t before = tree->Stmt.size();
    NewUseRepoResult added = NewUseRepo(tree.get(), c.proxies);
    EXPECT_EQ(tree->Stmt.size(), before);  // the old file keeps its statements
    if (c.index < 0) {
      EXPECT_EQ(added.File, tree.get());
      EXPECT_EQ(added.Call, nullptr);
      continue;
    }
    ASSERT_NE(added.Call, nullptr);
    ASSERT_EQ(added.File->Stmt.size(), before + 1);
    EXPECT_EQ(added.File->Stmt[c.index + 1], added.Call);
    EXPECT_EQ(render({added.Call}), "use_repo(" + std::string(c.proxy) + ")");
    EXPECT_EQ(added.File->Path, tree->Path);
    EXPECT_EQ(added.File->Type, tree->Type);
  }
}

TEST(TvlmodTest, AddAndRemoveRepoUsages) {
  struct Case {
    bool add;
    Strings repos;
    std::string want;  // the two use_repo calls afterwards
  };
  const std::vector<Case> cases = {
      // Additions go to the call that ends last; names already used anywhere are skipped, names
      // given twice are added twice.
      {true,
       {"a", "b", "d", "e", "e"},
       R"(use_repo(maven, "a"); use_repo(maven2, "c", alias = "d", "b", "e", "e"))"},
      {true, {}, R"(use_repo(maven, "a"); use_repo(maven2, "c", alias = "d"))"},
      // Removals take a name from every call, keyword arguments by their value.
      {false, {"a", "d", "x"}, R"(use_repo(maven); use_repo(maven2, "c"))"},
      {false, {}, R"(use_repo(maven, "a"); use_repo(maven2, "c", alias = "d"))"},
  };
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    syntax::Tree tree = parseModule(kModule);
    std::vector<syntax::CallExpr*> calls = UseRepos(tree.get(), Strings{"maven", "maven2"});
    ASSERT_EQ(calls.size(), 2u);
    if (c.add)
      AddRepoUsages(*tree->arena, calls, c.repos);
    else
      RemoveRepoUsages(calls, c.repos);
    EXPECT_EQ(render(calls), c.want);
  }
}

}  // namespace
}  // namespace quendel::edit::tvlmod
