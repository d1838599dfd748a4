/*
 * Checks the conversion between file URIs and paths and the tolerant readers of JSON parameters.
 * The URI test runs a table through URIToPath, where an empty optional means the URI must be
 * refused, then sends one path through PathToURI and back. The reader test parses one object and
 * asks it for members of the right type, the wrong type and none at all. It also covers nested
 * paths, positions and the encoding of invalid UTF-8.
 */
#include "lsp/protocol.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quendel::lsp {
namespace {

TEST(ProtocolTest, FileURIsBecomePaths) {
  struct Case {
    std::string uri;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"file:///w/pkg/BUILD", "/w/pkg/BUILD"},
      {"file://localhost/w/BUILD", "/w/BUILD"},
      {"file:///w/a%20b/%C3%A9.tvl", "/w/a b/\xc3\xa9.tvl"},
      {"file:///w/%3Ax%2", "/w/:x%2"},  // a cut escape stays as written
      {"file:///w/BUILD?x=1#frag", "/w/BUILD"},
      {"file://host/w/BUILD", std::nullopt},  // another machine's file
      {"untitled:Untitled-1", std::nullopt},
      {"file:///w/a%00b", std::nullopt},  // no path holds a NUL byte
      {"file:", std::nullopt},
  };
  ASSERT_FALSE(std::size(cases) == 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(URIToPath(c.uri), c.want);
  }
  // The space and the two-byte character must survive the round trip, whichever characters
  // PathToURI chooses to escape.
  EXPECT_EQ(URIToPath(PathToURI("/w/a b/\xc3\xa9.tvl")), "/w/a b/\xc3\xa9.tvl");
}

TEST(ProtocolTest, MemberReadersNeverThrow) {
  const Json obj =
      Json::parse(R"({"s": "x", "i": 3, "b": true, "o": {"p": {"line": 1, "character": 2}},
                                   "neg": {"line": -1, "character": 0}})");
  EXPECT_EQ(StringMember(obj, "s"), "x");
  EXPECT_EQ(StringMember(obj, "i"), std::nullopt);
  EXPECT_EQ(IntMember(obj, "i"), 3);
  EXPECT_EQ(IntMember(obj, "s"), std::nullopt);
  EXPECT_TRUE(BoolMember(obj, "b"));
  EXPECT_FALSE(BoolMember(obj, "s"));
  // An array has no keys, so the lookup must give null before any search is tried.
  EXPECT_EQ(Member(Json::array({1}), "s"), nullptr);
  EXPECT_EQ(Path(obj, {"o", "p", "line"})->get<int>(), 1);
  EXPECT_EQ(Path(obj, {"o", "q", "line"}), nullptr);
  EXPECT_EQ(ReadPosition(Path(obj, {"o", "p"})), (LspPosition{1, 2}));
  EXPECT_EQ(ReadPosition(Member(obj, "neg")), std::nullopt);
  // The member exists but is a string, so both coordinates read as absent.
  EXPECT_EQ(ReadPosition(Member(obj, "s")), std::nullopt);
  // Invalid UTF-8 in a string is encoded as U+FFFD instead of failing.
  EXPECT_EQ(Encode(Json{{"m", "a\xff"}}), "{\"m\":\"a\xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace quendel::lsp
