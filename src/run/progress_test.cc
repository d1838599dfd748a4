#include "run/progress.h"

#include <string>

#include <gtest/gtest.h>

namespace quendel::run {
namespace {

using namespace std::chrono_literals;

struct Fixture {
  std::string out, err;
  Output outSink{&out};
  Output errSink{&err};
  Console io{.Program = "prog", .Out = outSink, .Err = errSink};
  Progress::Clock::time_point now{};
  Progress::Options options(bool enabled) {
    return {.Enabled = enabled, .Delay = 1s, .Interval = 100ms, .Now = [this] { return now; }};
  }
};

constexpr std::string_view kErase = "\r\x1b[K";

std::string line(std::string_view text) {
  return "\r" + std::string(text) + "\x1b[K";
}

// The line waits for the delay, is redrawn at most once an interval, gives way to messages and
// is erased at the end.
TEST(ProgressTest, ShowsAfterTheDelayAndGivesWayToMessages) {
  Fixture f;
  std::string want;
  {
    Progress p(f.io, 10, f.options(true));
    p.Done();
    f.now += 900ms;
    p.Done();
    EXPECT_EQ(f.err, "");  // not yet a second
    f.now += 200ms;
    p.Done();
    want += line("prog: 3 of 10 files");
    EXPECT_EQ(f.err, want);
    f.now += 50ms;
    p.Done();
    EXPECT_EQ(f.err, want);  // drawn 50ms ago
    f.io.Error("a message");
    want += std::string(kErase) + "prog: a message\n";
    EXPECT_EQ(f.err, want);
    f.now += 60ms;
    p.Done();
    want += line("prog: 5 of 10 files");
    EXPECT_EQ(f.err, want);
    p.Finish();
    want += kErase;
    EXPECT_EQ(f.err, want);
    f.now += 1s;
    p.Done();  // finished: nothing more
  }
  EXPECT_EQ(f.err, want);
  f.io.Err.Write("after\n");
  EXPECT_EQ(f.err, want + "after\n");  // no erase once the line is gone
  EXPECT_EQ(f.out, "");
}

TEST(ProgressTest, NothingWhenNotOnATerminal) {
  Fixture f;
  {
    Progress p(f.io, 3, f.options(false));
    for (int i = 0; i < 3; ++i) {
      f.now += 2s;
      p.Done();
    }
  }
  EXPECT_EQ(f.err, "");
  // The constructor without options asks the outputs, and text kept in memory is no terminal.
  {
    Progress p(f.io, 1);
    p.Done();
  }
  EXPECT_EQ(f.err, "");
}

TEST(ProgressTest, EndsWithoutEraseWhenNeverShown) {
  Fixture f;
  {
    Progress p(f.io, 2, f.options(true));
    p.Done();
    p.Done();
  }
  EXPECT_EQ(f.err, "");
}

// Standard output on the same terminal erases standard error's status line before it writes.
TEST(OutputTest, WritesEraseTheStatusLineOfTheLinkedOutput) {
  std::string out, err;
  Output o(&out), e(&err);
  o.ClearsStatusOf(&e);
  e.ShowStatus("busy");
  o.Write("result\n");
  EXPECT_EQ(err, line("busy") + std::string(kErase));
  EXPECT_EQ(out, "result\n");
  o.Write("more\n");
  EXPECT_EQ(err, line("busy") + std::string(kErase));  // erased once
  EXPECT_FALSE(o.IsTerminal());
}

}  // namespace
}  // namespace quendel::run
