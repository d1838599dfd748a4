// Golden tests of the canonical rewrites as Format runs them: testdata/rewrite/<type>/NAME.in is
// formatted as a file of the directory's type and compared with NAME.golden, by the runner that
// the layout goldens use too. An optional
// NAME.args sets, one per line, the parse path ("path=foo/bar/BUILD"), the disable list
// ("disable=label,unsafesort"), the allow-sort list ("allowsort=cc_library.foo"), table flags
// ("strip", "shorten") and priorities ("priority=cc_library.copts=-100"). The property tests
// check that each canonical text reads back and formats to itself, and that the pipeline, whose
// rewrites of single nodes share one walk, gives what running each rewrite over the whole tree
// in turn gives.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/format.h"
#include "printer/print.h"
#include "reader/parse.h"
#include "rewrite/rewrite.h"
#include "syntax/fuzz_input.h"
#include "tables/tables.h"
#include "testing/golden.h"

namespace quendel::format {

using namespace syntax;
using namespace reader;
using namespace printer;
using namespace rewrite;
namespace {

std::string testdataDir() {
  return (std::filesystem::path(__FILE__).parent_path() / "testdata" / "rewrite").string();
}

std::vector<std::string> splitComma(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ','))
    out.push_back(part);
  return out;
}

// Applies the settings of NAME.args (when present) and returns the path to parse under.
std::string applyArgs(const std::string& c) {
  tables::ResetBuiltinTables();
  SetDisableRewrites({});
  SetAllowSort({});
  std::string path = std::filesystem::path(c).filename().string() + ".in";
  if (!testing::FileExists(c + ".args"))
    return path;
  std::stringstream in(testing::ReadFileOrDie(c + ".args"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty())
      continue;
    if (line.starts_with("path=")) {
      path = line.substr(5);
    } else if (line.starts_with("disable=")) {
      SetDisableRewrites(splitComma(line.substr(8)));
    } else if (line.starts_with("allowsort=")) {
      SetAllowSort(splitComma(line.substr(10)));
    } else if (line == "strip") {
      tables::StripLabelLeadingSlashes = true;
    } else if (line == "shorten") {
      tables::ShortenAbsoluteLabelsToRelative = true;
    } else if (line.starts_with("priority=")) {
      std::string kv = line.substr(9);
      size_t eq = kv.rfind('=');
      tables::NamePriority[kv.substr(0, eq)] = std::stoll(kv.substr(eq + 1));
    } else {
      ADD_FAILURE() << c << ".args: unknown line " << line;
    }
  }
  return path;
}

std::string formatText(FileType type, const std::string& path, const std::string& text) {
  ParseResult r = ParseAs(type, path, text);
  if (!r.ok()) {
    ADD_FAILURE() << path << ": " << r.error().Message();
    return "";
  }
  return Format(r.value().get());
}

class RewriteGoldenTest : public ::testing::Test {
 protected:
  void TearDown() override {
    tables::ResetBuiltinTables();
    SetDisableRewrites({});
    SetAllowSort({});
  }
};

TEST_F(RewriteGoldenTest, Cases) {
  testing::RunFormatGoldens(testdataDir(),
                            [](const testing::FormatCase& c, const std::string& text) {
                              return formatText(c.Type, applyArgs(c.Path), text);
                            });
}

TEST_F(RewriteGoldenTest, CanonicalTextIsStable) {
  for (const testing::FormatCase& c : testing::FormatCases(testdataDir())) {
    SCOPED_TRACE(c.Path);
    std::string path = applyArgs(c.Path);
    std::string once = formatText(c.Type, path, testing::ReadFileOrDie(c.Path + ".in"));
    EXPECT_EQ(formatText(c.Type, path, once), once);
  }
}

TEST_F(RewriteGoldenTest, SharedWalkGivesTheResultOfOneWalkPerRewrite) {
  // Besides the golden inputs, a file where every rewrite of single nodes has work, several of
  // them on the same nodes, and where the order of two of them shows (a label that the label
  // rewrite shortens sorts differently before and after).
  const std::string mixed =
      "load(\"//b:defs.tvl\", \"z\", \"a\", \"a\")\n"
      "def f():\n"
      "        \"\"\"Doc.\n"
      "\n"
      "        More.\n"
      "        \"\"\"\n"
      "        return g(x = 010, *args, 1.50E+05, y = .5, **kw)\n"
      "use_repo(ext, \"zz\", \"aa\", \"aa\", name = \"n\", \"mm\")\n"
      "cc_library(\n"
      "    srcs = [],\n"
      "    name = \"x\",\n"
      "    deps = h(\n"
      "    ),\n"
      ")\n"
      "cc_binary(deps = [\"//z/q:q\", \"//z/q.a\"], name = \"y\")\n"
      "# keep sorted\n"
      "NAMES = [\"b\", \"a\"]\n"
      "OTHER = [\n"
      "    # keep sorted\n"
      "    \"d\",\n"
      "    \"c\",\n"
      "]\n";
  struct Input {
    std::string name;
    FileType type;
    std::string path;
    std::string text;
  };
  std::vector<Input> inputs;
  for (const testing::FormatCase& c : testing::FormatCases(testdataDir())) {
    inputs.push_back({c.Path, c.Type, "", testing::ReadFileOrDie(c.Path + ".in")});
  }
  for (FileType t : {FileTypeBuild, FileTypeTvl, FileTypeModule, FileTypeDefault}) {
    inputs.push_back({"mixed " + std::string(FileTypeString(t)), t, "", mixed});
  }
  // The fuzz corpora: odd inputs, each read as the file type its first byte chooses.
  const std::filesystem::path fuzz = std::filesystem::path(__FILE__).parent_path() / "../../fuzz";
  for (const char* dir : {"format", "parse"}) {
    for (const auto& e : std::filesystem::directory_iterator(fuzz / dir)) {
      const std::string bytes = testing::ReadFileOrDie(e.path().string());
      const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
      if (std::optional<FuzzInput> in = SplitFuzzInput(data, bytes.size())) {
        inputs.push_back(
            {"fuzz " + e.path().filename().string(), in->type, "", std::string(in->content)});
      }
    }
  }
  size_t compared = 0;
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    const bool golden = !in.name.starts_with("mixed") && !in.name.starts_with("fuzz");
    std::string path = golden ? applyArgs(in.name) : "BUILD";
    ParseResult shared = ParseAs(in.type, path, in.text);
    ParseResult single = ParseAs(in.type, path, in.text);
    if (!golden && !shared.ok())
      continue;  // a corpus input that does not read
    ASSERT_TRUE(shared.ok() && single.ok());
    ++compared;
    const Rewriter r = CurrentRewriter();
    r.Rewrite(shared.value().get());
    r.RewriteInTurn(single.value().get());
    EXPECT_EQ(FormatString(shared.value().get()), FormatString(single.value().get()));
  }
  EXPECT_GT(compared, 0u);  // the inputs were found and read
}

}  // namespace
}  // namespace quendel::format
