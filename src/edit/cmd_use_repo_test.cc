// Tests of the use_repo commands, run once per file through the command registry on a module
// file: the statements afterwards, or the error and an unchanged file.
#include "edit/cmd_use_repo.h"

#include <string>

#include <gtest/gtest.h>

#include "edit/cmd_test_util.h"

namespace quendel::edit {
namespace {

using testutil::CmdCase;

constexpr std::string_view kModule = R"(module(name = "mymod")

maven = use_extension("//:ext.tvl", "maven")
use_repo(maven, "a")

dev_maven = use_extension("//:ext.tvl", "maven", dev_dependency = True)
dev_maven.install(x = 1)

iso = use_extension("//:ext.tvl", "maven", isolate = True)
)";

// The statements of kModule rendered, with the use_repo call of maven given and a statement
// inserted after dev_maven.install and after iso when given.
std::string rendered(std::string_view mavenRepos, std::string_view afterDev = "",
                     std::string_view afterIso = "") {
  std::string out = R"(module(name = "mymod"); maven = use_extension("//:ext.tvl", "maven"); )";
  out += "use_repo(maven" + std::string(mavenRepos) + "); ";
  out += R"(dev_maven = use_extension("//:ext.tvl", "maven", dev_dependency = True); )";
  out += "dev_maven.install(x = 1); ";
  if (!afterDev.empty())
    out += std::string(afterDev) + "; ";
  out += R"(iso = use_extension("//:ext.tvl", "maven", isolate = True))";
  if (!afterIso.empty())
    out += "; " + std::string(afterIso);
  return out;
}

CmdCase moduleCase(Command command, std::string want, std::string_view err = "") {
  return {.source = kModule,
          .command = std::move(command),
          .want = std::move(want),
          .err = err,
          .path = "MODULE.tovel"};
}

TEST(CmdUseRepoTest, Add) {
  testutil::CheckCmds({
      moduleCase({"use_repo_add", "maven", "b"}, rendered(R"(, "a", "b")")),
      moduleCase({"use_repo_add", "maven", "a"}, rendered(R"(, "a")")),
      // The extension file in any spelling of the module's own label finds the same proxy.
      moduleCase({"use_repo_add", "//:ext.tvl", "maven", "b", "c"}, rendered(R"(, "a", "b", "c")")),
      moduleCase({"use_repo_add", "@mymod//:ext.tvl", "maven", "b"}, rendered(R"(, "a", "b")")),
      // "dev" reaches the dev usage only; a proxy without use_repo gets one after its last use.
      moduleCase({"use_repo_add", "dev", "//:ext.tvl", "maven", "b"},
                 rendered(R"(, "a")", R"(use_repo(dev_maven, "b"))")),
      moduleCase({"use_repo_add", "dev_maven", "b"},
                 rendered(R"(, "a")", R"(use_repo(dev_maven, "b"))")),
      // An isolated usage is reached through its own proxy alone.
      moduleCase({"use_repo_add", "iso", "b"}, rendered(R"(, "a")", "", R"(use_repo(iso, "b"))")),
  });
}

TEST(CmdUseRepoTest, Remove) {
  testutil::CheckCmds({
      // A call left with its proxy alone stays here; the run drops it when it writes the file.
      moduleCase({"use_repo_remove", "maven", "a"}, rendered("")),
      moduleCase({"use_repo_remove", "//:ext.tvl", "maven", "x"}, rendered(R"(, "a")")),
      moduleCase({"use_repo_remove", "dev_maven", "a"},
                 rendered(R"(, "a")", "use_repo(dev_maven)")),
  });
}

TEST(CmdUseRepoTest, Errors) {
  const std::string unchanged = rendered(R"(, "a")");
  testutil::CheckCmds({
      {.source = "maven = use_extension(\"//:ext.tvl\", \"maven\")\n",
       .command = {"use_repo_add", "maven", "junit"},
       .want = R"(maven = use_extension("//:ext.tvl", "maven"))",
       .err = "use_repo_add: only applies to MODULE.tovel files"},
      moduleCase({"use_repo_add", "nosuch", "x"}, unchanged,
                 R"(use_repo_add: no use_extension assignment to variable "nosuch" found)"),
      // "dev" before anything but an extension file is a proxy name.
      moduleCase({"use_repo_add", "dev", "b"}, unchanged,
                 R"(use_repo_add: no use_extension assignment to variable "dev" found)"),
      moduleCase({"use_repo_remove", "//:ext.tvl", "nosuch", "x"}, unchanged,
                 R"(use_repo_remove: no use_extension assignment found for extension "nosuch" )"
                 R"(defined in "//:ext.tvl")"),
      moduleCase({"use_repo_add", "@other//:ext.tvl", "maven", "x"}, unchanged,
                 R"(use_repo_add: no use_extension assignment found for extension "maven" )"
                 R"(defined in "@other//:ext.tvl")"),
      moduleCase({"use_repo_add", "dev", "//:ext.tvl"}, unchanged,
                 R"(use_repo_add: missing the extension name after the extension file )"
                 R"("//:ext.tvl")"),
  });
}

}  // namespace
}  // namespace quendel::edit
