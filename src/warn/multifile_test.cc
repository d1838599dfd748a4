// Tests of the linter's cross-file reader: path building, the cache (failures included) and the
// fields set on the files it returns.
#include "warn/multifile.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "printer/print.h"
#include "reader/parse.h"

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

TEST(FileReaderTest, ReadersOfOneRunShareWhatTheyRead) {
  FakeWorkspace ws;
  ws.files["a/b/x.tvl"] = "def f():\n    pass\n";
  ws.files["bad.tvl"] = "def (:\n";
  SharedFiles shared;
  FileReader first = ws.Reader();
  first.Share(&shared, "/ws");
  FileReader second = ws.Reader();
  second.Share(&shared, "/ws");
  syntax::File* x = first.GetFile("a/b", "x.tvl");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(first.GetFile("", "bad.tvl"), nullptr);
  // The second reader is given the first one's trees: nothing is read again, failures included.
  EXPECT_EQ(second.GetFile("a/b", "x.tvl"), x);
  EXPECT_EQ(second.GetFile("", "bad.tvl"), nullptr);
  EXPECT_EQ(ws.reads, (std::vector<std::string>{"a/b/x.tvl", "bad.tvl"}));
  // Another split of the same path gives a file whose package and name follow the request, as a
  // reader of its own would.
  FileReader third = ws.Reader();
  third.Share(&shared, "/ws");
  syntax::File* split = third.GetFile("a", "b/x.tvl");
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->Pkg, "a");
  EXPECT_EQ(split->Label, "b/x.tvl");
  EXPECT_EQ(split->Path, "a/b/x.tvl");
  // Another workspace reads its own files.
  FileReader other = ws.Reader();
  other.Share(&shared, "/other");
  EXPECT_NE(other.GetFile("a/b", "x.tvl"), x);
  EXPECT_EQ(ws.reads.size(), 4u);
}

TEST(FileReaderTest, SharedFilesKeepTheFirstTreeOfARace) {
  SharedFiles shared;
  std::vector<syntax::File*> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); i++) {
    threads.emplace_back([&, i] {
      got[i] = shared
                   .Get("k",
                        [] {
                          reader::ParseResult r = reader::ParseDefault("k.tvl", "x = 1\n");
                          return std::move(r).value();
                        })
                   ->get();
    });
  }
  for (std::thread& t : threads)
    t.join();
  ASSERT_NE(got[0], nullptr);
  for (syntax::File* f : got)
    EXPECT_EQ(f, got[0]);
}

TEST(FileReaderTest, FullStoreStartsAgainAndReadersKeepTheirFiles) {
  FakeWorkspace ws;
  for (std::string name : {"a.tvl", "b.tvl", "c.tvl"})
    ws.files[name] = "def f():\n    \"\"\"Doc.\"\"\"\n    return [1, 2, 3]\n";
  // Room for about one tree: each new file lets the earlier ones go.
  SharedFiles shared(1);
  FileReader first = ws.Reader();
  first.Share(&shared, "/ws");
  syntax::File* a = first.GetFile("", "a.tvl");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(first.GetFile("", "b.tvl"), nullptr);
  ASSERT_NE(first.GetFile("", "c.tvl"), nullptr);
  // The first reader's files are still whole: it holds them itself.
  EXPECT_EQ(printer::FormatString(a), ws.files["a.tvl"]);
  EXPECT_EQ(first.GetFile("", "a.tvl"), a);
  // A later reader reads a let-go file again.
  FileReader second = ws.Reader();
  second.Share(&shared, "/ws");
  ASSERT_NE(second.GetFile("", "a.tvl"), nullptr);
  EXPECT_EQ(ws.reads, (std::vector<std::string>{"a.tvl", "b.tvl", "c.tvl", "a.tvl"}));
}

TEST(FileReaderTest, ReaderWithoutReadFunctionFindsNothing) {
  FileReader reader = NewFileReader(nullptr);
  EXPECT_EQ(reader.GetFile("a", "BUILD"), nullptr);
  EXPECT_EQ(reader.cache.count("a/BUILD"), 1u);
}

}  // namespace
}  // namespace quendel::warn
