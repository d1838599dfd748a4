/*
 * Runs the JSON helpers on literal texts and compares what comes back with literal strings. Parsed
 * values go through EncodeJSON again, so key order is checked on the text and not on the
 * container.
 */
#include "platform/json.h"

#include <gtest/gtest.h>

namespace quendel::platform {
namespace {

TEST(JSONTest, ParseKeepsOrderAndReportsErrors) {
  Result<nlohmann::ordered_json> j = ParseJSON(R"({"z": 1, "a": [true, null], "m": "x"})");
  ASSERT_TRUE(j.ok());
  EXPECT_EQ(EncodeJSON(j.value()), R"({"z":1,"a":[true,null],"m":"x"})");
  // These fail in different ways: no value at all, an unclosed object, a missing member value,
  // text after a complete value, a trailing comma and a cut-off literal.
  for (const char* bad : {"", "{", "{\"a\":}", "{} x", "[1,]", "nul"}) {
    SCOPED_TRACE(bad);
    Result<nlohmann::ordered_json> r = ParseJSON(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_EQ(r.error().message.find("[json.exception"), std::string::npos);
  }
}

TEST(JSONTest, EncodeEscapesHTMLCharactersAndIndents) {
  nlohmann::ordered_json j;
  j["file"] = "<stdin> & \xe2\x80\xa8 \xe2\x80\xa9 \xc3\xa9";
  j["list"] = nlohmann::ordered_json::array();
  j["n"] = {{"k", 1}};
  // The expected text is split because a raw string would keep \xc3 as four characters; the middle
  // piece supplies the two real bytes.
  EXPECT_EQ(EncodeJSON(j), R"({"file":"\u003cstdin\u003e \u0026 \u2028 \u2029 )"
                           "\xc3\xa9"
                           R"(","list":[],"n":{"k":1}})");
  EXPECT_EQ(EncodeJSON(j["n"], 4), "{\n    \"k\": 1\n}");
  nlohmann::ordered_json bad = "a\xff";
  EXPECT_EQ(EncodeJSON(bad), "\"a\xef\xbf\xbd\"");  // invalid UTF-8 becomes U+FFFD
}

TEST(JSONTest, Kinds) {
  EXPECT_EQ(JSONKind(ParseJSON("{}").value()), "object");
  EXPECT_EQ(JSONKind(ParseJSON("[]").value()), "array");
  EXPECT_EQ(JSONKind(ParseJSON("\"s\"").value()), "string");
  EXPECT_EQ(JSONKind(ParseJSON("1.5").value()), "number");
  EXPECT_EQ(JSONKind(ParseJSON("false").value()), "bool");
  EXPECT_EQ(JSONKind(ParseJSON("null").value()), "null");
}

}  // namespace
}  // namespace quendel::platform
