#include "run/output.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "run/guard.h"
#include "run/signals.h"

namespace quendel::run {
namespace {

// A stream on the full device accepts buffered writes; the failure shows at the latest when it
// is flushed, and is reported once.
TEST(OutputTest, FullDeviceIsReportedOnceWithTheReason) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  {
    Output out(full);
    std::string err;
    Output errOut(&err);
    Console io{.Program = "prog", .Out = out, .Err = errOut};
    out.Write("some text\n");
    EXPECT_FALSE(io.FlushOut());
    out.Write("more\n");
    EXPECT_FALSE(io.FlushOut());
    EXPECT_EQ(err, "prog: writing standard output: No space left on device\n");
  }
  std::fclose(full);
}

TEST(OutputTest, ClosedPipeIsAWriteError) {
  InstallSignalPolicy();  // SIGPIPE ignored: EPIPE instead of the end of the process
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  std::FILE* w = fdopen(fds[1], "w");
  ASSERT_NE(w, nullptr);
  {
    Output out(w);
    out.Write("x");
    EXPECT_EQ(out.Flush(), "Broken pipe");
  }
  std::fclose(w);
}

TEST(OutputTest, StreamWritesGoThroughTheOutput) {
  std::string text;
  Output out(&text);
  out.Stream() << "a" << 12 << 'c';
  out << "d";
  EXPECT_EQ(text, "a12cd");
  EXPECT_EQ(out.Flush(), std::nullopt);
}

// The guard turns what escapes the run into its message and the run-time code, and a failed
// standard output into its message and the run-time code too.
TEST(GuardTest, EscapedFailuresAndLostOutputGiveTheRunTimeCode) {
  enum class Code { kOk = 0, kRunTime = 3 };
  struct Case {
    std::string name;
    std::function<Code()> body;
    bool fullOut;
    Code want;
    std::string wantErr;
  };
  const Case cases[] = {
      {"ok", [] { return Code::kOk; }, false, Code::kOk, ""},
      {"bad_alloc", []() -> Code { throw std::bad_alloc(); }, false, Code::kRunTime,
       "prog: out of memory\n"},
      {"other", []() -> Code { throw std::runtime_error("boom"); }, false, Code::kRunTime,
       "prog: internal error: boom\n"},
      {"full", [] { return Code::kOk; }, true, Code::kRunTime,
       "prog: writing standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string outText, errText;
    std::FILE* full = c.fullOut ? std::fopen("/dev/full", "w") : nullptr;
    {
      Output out(&outText);
      Output fullOut(full);
      Output err(&errText);
      Console io{.Program = "prog", .Out = c.fullOut ? fullOut : out, .Err = err};
      if (c.fullOut)
        fullOut.Write("x");
      EXPECT_EQ(Guard(io, Code::kRunTime, c.body), c.want);
    }
    if (full != nullptr)
      std::fclose(full);
    EXPECT_EQ(errText, c.wantErr);
  }
}

}  // namespace
}  // namespace quendel::run
