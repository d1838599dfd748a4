// Tests of label parsing, formatting, shortening and comparison, including malformed texts.
#include "labels/labels.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quendel::labels {

// Lets failure messages show the three fields (found by argument-dependent lookup).
void PrintTo(const Label& l, std::ostream* os) {
  *os << "{repo=\"" << l.Repository << "\" pkg=\"" << l.Package << "\" target=\"" << l.Target
      << "\"}";
}

namespace {

TEST(LastElementTest, Rules) {
  struct Case {
    std::string_view path, want;
  };
  // Trailing slashes are cut before the last "/" is searched: "a/b//" becomes "a/b" and then "b".
  // Without that order the result would be empty. "///" has nothing left to keep, so it gives "/".
  const Case cases[] = {
      {"", "."},     {"/", "/"},     {"///", "/"}, {"a", "a"}, {"a/b", "b"},
      {"a/b/", "b"}, {"a/b//", "b"}, {"/a", "a"},  {".", "."}, {"a//b", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LastElement(c.path), c.want);
  }
}

TEST(ParseTest, AbsoluteLabels) {
  struct Case {
    std::string_view text;
    Label want;
  };
  // Wanted fields are repository, package, target. For "@foo//bar:baz" the repository ends at the
  // first "/", the remainder "//bar:baz" splits at ":", and the leading "//" is dropped from the
  // package. "//foo/bar/" keeps its trailing slash in the package, although the target derived
  // from it ignores that slash.
  const Case cases[] = {
      {"@foo//bar", {"foo", "bar", "bar"}},
      {"@foo//:bar", {"foo", "", "bar"}},
      {"@foo//bar:baz", {"foo", "bar", "baz"}},
      {"@r//a/b:c/d", {"r", "a/b", "c/d"}},
      {"foo:bar", {"", "foo", "bar"}},
      {":bar", {"", "", "bar"}},
      {"@foo", {"foo", "", "foo"}},
      {"@@repo//x", {"repo", "x", "x"}},
      {"@@foo", {"foo", "", "foo"}},
      {"@@@foo//a:b", {"foo", "a", "b"}},
      {"//foo/bar", {"", "foo/bar", "bar"}},
      {"//foo/bar:", {"", "foo/bar", "bar"}},
      {"//foo/bar/", {"", "foo/bar/", "bar"}},
      {"//", {"", "", "."}},
      {"//:x", {"", "", "x"}},
      {"//a:b:c", {"", "a", "b:c"}},  // the first ":" splits
      {"foo/bar", {"", "", "foo/bar"}},
      {"foo//bar:baz", {"", "foo//bar", "baz"}},  // "//" is only removed at the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.want);
  }
}

TEST(ParseTest, MalformedTextsStillParse) {
  struct Case {
    std::string_view text;
    Label want;
  };
  // The order of the splits decides these results. In "@r:x//y" the repository is cut at the first
  // "/" before any ":" is looked for, so it becomes "r:x". In "@r/x:y" the remainder "/x:y" begins
  // with a single slash, which stays in the package. "///" loses two slashes and leaves package
  // "/", whose last element is again "/".
  const Case cases[] = {
      {"", {"", "", ""}},
      {"@", {"", "", ""}},
      {"@@@", {"", "", ""}},
      {":", {"", "", ":"}},  // nothing after the ":" and no "//": the whole text
      {"a:", {"", "", "a:"}},
      {"@/x", {"", "", "/x"}},  // empty repository, then "/x" read as a plain target
      {"@r/x:y", {"r", "/x", "y"}},
      {"@r:x//y", {"r:x", "y", "y"}},
      {"///", {"", "/", "/"}},
      {"@r//", {"r", "", "."}},
      {"//:", {"", "", "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.want);
  }
}

TEST(ParseRelativeTest, RelativeTextsNameTargetsInPackage) {
  struct Case {
    std::string_view text, pkg;
    Label want;
  };
  // Only a leading "@" or "//" hands the text to Parse, and pkg is then ignored. ":" alone yields
  // an empty target here, whereas Parse keeps the colon as the target.
  const Case cases[] = {
      {":foo", "p/q", {"", "p/q", "foo"}},
      {"foo", "p/q", {"", "p/q", "foo"}},
      {"::foo", "p", {"", "p", "foo"}},
      {"a/b.txt", "p", {"", "p", "a/b.txt"}},
      {"foo:bar", "p", {"", "p", "foo:bar"}},  // not absolute: the ":" is part of the target
      {":", "p", {"", "p", ""}},
      {"", "p", {"", "p", ""}},
      {"//x:y", "p", {"", "x", "y"}},
      {"@r//x", "p", {"r", "x", "x"}},
      {"@r", "p", {"r", "", "r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::string(c.pkg));
    EXPECT_EQ(ParseRelative(c.text, c.pkg), c.want);
  }
}

TEST(FormatTest, CanonicalText) {
  struct Case {
    Label label;
    std::string_view want;
  };
  // The bare "@r" form needs an empty package and a target equal to the repository. The all-empty
  // label meets the same condition and so prints as nothing, while target "." in the root package
  // equals the last element of "" and prints as "//".
  const Case cases[] = {
      {{"r", "", "r"}, "@r"},        {{"", "a/b", "b"}, "//a/b"},
      {{"", "a/b", "c"}, "//a/b:c"}, {{"", "", ""}, ""},
      {{"", "", "foo"}, "//:foo"},  // the last element of the empty package is "."
      {{"", "", "."}, "//"},         {{"r", "", "x"}, "@r//:x"},
      {{"r", "p", "p"}, "@r//p"},    {{"r", "a/p", "q"}, "@r//a/p:q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.label.Format(), c.want);
  }
}

TEST(FormatTest, CanonicalTextsRoundTrip) {
  // Only texts already in canonical form belong in this list: "//a:a", for instance, parses to the
  // same label as "//a" and would print as "//a".
  for (std::string_view text :
       {"@r", "//a/b", "//a/b:c", "//:foo", "@r//:x", "@r//a/p:q", "//a:b:c", "//"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Parse(text).Format(), text);
  }
}

TEST(FormatTest, RelativeToPackage) {
  struct Case {
    Label label;
    std::string_view pkg, want;
  };
  // The package match is tested before the canonical form is built, so foo in package "foo" gives
  // ":foo" and not "//foo".
  const Case cases[] = {
      {{"", "foo", "bar"}, "foo", ":bar"},
      {{"", "foo", "foo"}, "foo", ":foo"},
      {{"", "", "x"}, "", ":x"},
      {{"", "foo", "bar"}, "other", "//foo:bar"},
      {{"r", "foo", "bar"}, "foo", "@r//foo:bar"},  // another repository is never relative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.label.FormatRelative(c.pkg), c.want);
  }
}

TEST(ShortenTest, ShortestText) {
  struct Case {
    std::string_view text, pkg, want;
  };
  // "@r//r:r" shortens to "@r//r" and not to "@r", because its package is "r" and not empty. "@"
  // parses to the all-empty label: in package "" the relative form applies and gives ":" plus an
  // empty target, while in "x" the canonical form gives the empty text.
  const Case cases[] = {
      {"//foo:bar", "foo", ":bar"},
      {"//foo:foo", "x", "//foo"},
      {"//foo", "foo", ":foo"},
      {"@r//foo:bar", "foo", "@r//foo:bar"},
      {"@@r//a:b", "x", "@r//a:b"},
      {"@r//r:r", "x", "@r//r"},
      {"@r", "", "@r"},
      {"//:x", "", ":x"},
      {"//:x", "p", "//:x"},
      {"//a/b:c", "a", "//a/b:c"},
      {"bar", "foo", "bar"},  // relative texts are left alone
      {":bar", "foo", ":bar"},
      {"a:b", "x", "a:b"},
      {"", "", ""},
      {"//", "x", "//"},
      {"@", "", ":"},  // the all-empty label lies in the root package of the main repository
      {"@", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::string(c.pkg));
    EXPECT_EQ(Shorten(c.text, c.pkg), c.want);
  }
}

TEST(EqualTest, SameLabelInPackage) {
  struct Case {
    std::string_view a, b, pkg;
    bool want;
  };
  // Both texts are resolved in pkg before their fields are compared, so different spellings can
  // match: "//p" gets target "p" from its package and equals ":p" in "p".
  const Case cases[] = {
      {":a", "//p:a", "p", true},
      {"a", ":a", "p", true},
      {"a", ":a", "", true},
      {"::a", "a", "q/r", true},
      {"//p", ":p", "p", true},
      {"@@r//p", "@r//p:p", "x", true},
      {"a/b", "//p:a/b", "p", true},
      {"//p:a", "//p", "p", false},
      {"@r//p:a", "//p:a", "p", false},
      {":a", "//q:a", "p", false},
      {"foo:bar", "//foo:bar", "", false},  // a relative text keeps its ":" in the target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b) + " in " + std::string(c.pkg));
    EXPECT_EQ(Equal(c.a, c.b, c.pkg), c.want);
    // The swapped call checks that the answer does not depend on the order of the two texts.
    EXPECT_EQ(Equal(c.b, c.a, c.pkg), c.want);
  }
}

}  // namespace
}  // namespace quendel::labels
