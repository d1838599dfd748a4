/*
 * Golden cases flow from a directory walk, through a file type taken from each case's parent
 * directory, to a runner that formats the input and compares the result with the stored text.
 * Reads and comparisons report problems as test failures rather than exceptions. The runner then
 * formats the golden text again to check that it is stable.
 */
#include "testing/golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "file/file.h"

namespace quendel::testing {

std::string ReadFileOrDie(const std::string& path) {
  Result<file::Contents, file::PathError> c = file::RealReadFile(path);
  if (!c.ok()) {
    ADD_FAILURE() << c.error().Message();
    return "";
  }
  return std::move(c->Data);
}

bool FileExists(const std::string& path) {
  // The error_code overload makes a failed lookup return false instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::vector<std::string> GoldenCases(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing or unreadable dir sets ec, so the loop ends and the result may be empty or partial.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const auto& p = it->path();
    if (p.extension() == ".in") {
      std::string s = p.string();
      out.push_back(s.substr(0, s.size() - 3));
    }
  }
  // Directory iteration order is unspecified; sorting keeps runs repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

void ExpectGolden(const std::string& path, const std::string& got) {
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  std::string want = ReadFileOrDie(path);
  EXPECT_EQ(got, want) << "golden " << path;
}

std::vector<FormatCase> FormatCases(const std::string& dir) {
  std::vector<FormatCase> out;
  for (std::string& path : GoldenCases(dir)) {
    // Only the immediate parent counts: "x/build/a" gives "build", but "build/sub/a" gives "sub"
    // and so the default type.
    const std::string type = std::filesystem::path(path).parent_path().filename().string();
    syntax::FileType t = syntax::FileTypeDefault;
    if (type == "build")
      t = syntax::FileTypeBuild;
    else if (type == "tvl")
      t = syntax::FileTypeTvl;
    else if (type == "module")
      t = syntax::FileTypeModule;
    else if (type == "workspace")
      t = syntax::FileTypeWorkspace;
    out.push_back({.Path = std::move(path), .Type = t});
  }
  return out;
}

void RunFormatGoldens(
    const std::string& dir,
    const std::function<std::string(const FormatCase& c, const std::string& text)>& format) {
  const std::vector<FormatCase> cases = FormatCases(dir);
  ASSERT_FALSE(cases.empty()) << "no golden case below " << dir;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.Path);
    ExpectGolden(c.Path + ".golden", format(c, ReadFileOrDie(c.Path + ".in")));
    // Read after ExpectGolden, so an update run checks the text just written.
    const std::string golden = ReadFileOrDie(c.Path + ".golden");
    EXPECT_EQ(format(c, golden), golden) << "the golden text does not format to itself";
  }
}

}  // namespace quendel::testing
