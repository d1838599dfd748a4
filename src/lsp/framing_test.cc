/*
 * Checks that the message reader splits a byte stream into the right bodies and errors, however
 * the bytes are cut into reads. A helper feeds a string to the reader in pieces of a chosen size
 * and turns the results into a flat list of strings ending in "end". One test runs a table of good
 * and malformed streams through it at several piece sizes; the other reads back what Frame wrote.
 */
#include "lsp/framing.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quendel::lsp {
namespace {

// Reads every message of input, handing it over chunk bytes at a time, and describes each
// result: "msg:<body>", "bad:<reason>" or "end".
std::vector<std::string> readAll(const std::string& input, size_t chunk) {
  size_t at = 0;
  MessageReader r([&](char* buf, size_t n) -> long {
    // Once the input is used up, take is 0, which the reader treats as the end of input. This is
    // what makes the loop below finish.
    size_t take = std::min({n, chunk, input.size() - at});
    std::copy_n(input.data() + at, take, buf);
    at += take;
    return static_cast<long>(take);
  });
  std::vector<std::string> out;
  while (true) {
    ReadResult got = r.Next();
    if (got.Status == ReadStatus::kEnd) {
      out.push_back("end");
      return out;
    }
    out.push_back((got.Status == ReadStatus::kMessage ? "msg:" : "bad:") + got.Body);
  }
}

TEST(FramingTest, ReadsMessagesAndRecoversFromBadHeaders) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"two messages",
       "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]",
       {"msg:{}", "msg:[1]", "end"}},
      {"content type and letter case",
       "content-length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
       {"msg:{}", "end"}},
      {"bare line feeds", "Content-Length: 2\n\n{}", {"msg:{}", "end"}},
      {"body with line breaks", "Content-Length: 5\r\n\r\n{\r\n}\n", {"msg:{\r\n}\n", "end"}},
      {"empty input", "", {"end"}},
      {"missing length then a good message",
       "X-Other: 1\r\n\r\nContent-Length: 2\r\n\r\n{}",
       {"bad:missing Content-Length header", "msg:{}", "end"}},
      {"length not a number",
       "Content-Length: 12x\r\n\r\n",
       {"bad:bad Content-Length \"12x\"", "end"}},
      {"length over the limit",
       "Content-Length: 99999999999999\r\n\r\n",
       {"bad:Content-Length 99999999999999 exceeds the limit of 536870912 bytes", "end"}},
      {"header without colon",
       "garbage\r\n\r\nContent-Length: 1\r\n\r\n1",
       {"bad:header line without a colon", "msg:1", "end"}},
      {"body cut short", "Content-Length: 10\r\n\r\n{}", {"end"}},
      {"input ends in the header", "Content-Length: 10\r\n", {"end"}},
  };
  ASSERT_FALSE(std::size(cases) == 0);
  for (const Case& c : cases) {
    // One byte per read makes the reader refill at every byte, 7 cuts through header lines and
    // bodies, and 1 << 20 is more than the reader asks for at once, so these short inputs arrive
    // whole.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{1} << 20}) {
      SCOPED_TRACE(c.name + ", chunk " + std::to_string(chunk));
      EXPECT_EQ(readAll(c.input, chunk), c.want);
    }
  }
}

TEST(FramingTest, FrameIsReadBack) {
  // The second body has 9 characters but 10 bytes, so it fails if the length counts characters.
  // The third is larger than the reader's 65536-byte buffer and must be put together from many
  // reads.
  const std::string bodies[] = {"{}", "{\"a\":\"\xc3\xa9\"}", std::string(100000, 'x')};
  std::string input;
  std::vector<std::string> want;
  for (const std::string& b : bodies) {
    input += Frame(b);
    want.push_back("msg:" + b);
  }
  want.push_back("end");
  EXPECT_EQ(readAll(input, 4096), want);
  EXPECT_EQ(Frame("{}"), "Content-Length: 2\r\n\r\n{}");
}

}  // namespace
}  // namespace quendel::lsp
