/*
 * Compares FilePathToURI with a table of paths and expected URIs, which covers EscapePath as well,
 * since the conversion goes through it.
 */
#include "platform/uri.h"

#include <gtest/gtest.h>

namespace quendel::platform {
namespace {

TEST(FilePathToURITest, AbsoluteAndRelativePaths) {
  struct Case {
    std::string_view path, want;
  };
  // Escaping works byte by byte, so the two-byte UTF-8 character gives two %XX groups.
  const Case cases[] = {
      {"/w/a/BUILD", "file:///w/a/BUILD"},
      {"a/b.tvl", "a/b.tvl"},
      {"/w/my dir/BUILD", "file:///w/my%20dir/BUILD"},
      {"a#b?c%d", "a%23b%3Fc%25d"},
      {"x/\xc3\xa9.tvl", "x/%C3%A9.tvl"},
      {"x/keep-_.~$&+,;=@:", "x/keep-_.~$&+,;=@:"},
      {"c:/x", "./c:/x"},  // a colon in the first segment would read as a scheme
      {"a/c:x", "a/c:x"},
      {"!*'()[]", "%21%2A%27%28%29%5B%5D"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FilePathToURI(c.path), c.want);
  }
}

}  // namespace
}  // namespace quendel::platform
