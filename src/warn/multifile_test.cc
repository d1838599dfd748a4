// Tests of the linter's cross-file reader: path building, the cache (failures included) and the
// fields set on the files it returns.
#include "warn/multifile.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printer/print.h"

namespace quendel::warn {
namespace {

// A reader over an in-memory workspace that records every path it reads.
struct FakeWorkspace {
  std::map<std::string, std::string> files;
  std::vector<std::string> reads;
  FileReader Reader() {
    return NewFileReader([this](std::string_view path) -> Result<std::string> {
      reads.emplace_back(path);
      auto it = files.find(std::string(path));
      if (it == files.end())
        return Error{"open " + std::string(path) + ": no such file"};
      return it->second;
    });
  }
};

TEST(FileReaderTest, GetFileJoinsPackageAndName) {
  struct Case {
    std::string_view pkg, name;
    std::string wantPath;
    syntax::FileType wantType;
  };
  const Case cases[] = {
      {"", "defs.tvl", "defs.tvl", syntax::FileTypeTvl},
      {"a/b", "x.tvl", "a/b/x.tvl", syntax::FileTypeTvl},
      {"", "MODULE.tovel", "MODULE.tovel", syntax::FileTypeModule},
      {"a", "BUILD", "a/BUILD", syntax::FileTypeBuild},
  };
  for (const Case& c : cases) {
    FakeWorkspace ws;
    ws.files[c.wantPath] = "x = 1\n";
    FileReader reader = ws.Reader();
    syntax::File* f = reader.GetFile(c.pkg, c.name);
    ASSERT_NE(f, nullptr) << c.wantPath;
    EXPECT_EQ(ws.reads, std::vector<std::string>{c.wantPath});
    EXPECT_EQ(f->Path, c.wantPath);
    EXPECT_EQ(f->Pkg, c.pkg);
    EXPECT_EQ(f->Label, c.name);
    EXPECT_EQ(f->Type, c.wantType);
    EXPECT_EQ(printer::FormatString(f), "x = 1\n");
    EXPECT_EQ(reader.cache.count(c.wantPath), 1u);
  }
}

TEST(FileReaderTest, EveryPathIsReadOnceAlsoAfterFailures) {
  FakeWorkspace ws;
  ws.files["a/b/x.tvl"] = "def f():\n    pass\n";
  ws.files["bad.tvl"] = "def (:\n";  // does not parse
  FileReader reader = ws.Reader();
  struct Case {
    std::string_view pkg, name;
    bool wantFile;
  };
  const Case cases[] = {
      {"a/b", "x.tvl", true},
      {"", "missing.tvl", false},
      {"", "bad.tvl", false},
  };
  for (int round = 0; round < 2; round++) {
    for (const Case& c : cases) {
      EXPECT_EQ(reader.GetFile(c.pkg, c.name) != nullptr, c.wantFile) << c.name;
    }
  }
  EXPECT_EQ(ws.reads, (std::vector<std::string>{"a/b/x.tvl", "missing.tvl", "bad.tvl"}));
  // The same path reached through another split of package and name is the same cache entry.
  syntax::File* first = reader.GetFile("a/b", "x.tvl");
  EXPECT_EQ(reader.GetFile("a", "b/x.tvl"), first);
  EXPECT_EQ(ws.reads.size(), 3u);
  EXPECT_EQ(reader.cache.size(), 3u);
  EXPECT_FALSE(reader.cache.at("missing.tvl"));
  EXPECT_FALSE(reader.cache.at("bad.tvl"));
}

TEST(FileReaderTest, ReaderWithoutReadFunctionFindsNothing) {
  FileReader reader = NewFileReader(nullptr);
  EXPECT_EQ(reader.GetFile("a", "BUILD"), nullptr);
  EXPECT_EQ(reader.cache.count("a/BUILD"), 1u);
}

}  // namespace
}  // namespace quendel::warn
