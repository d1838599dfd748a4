#include "platform/channel.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quendel::platform {
namespace {

TEST(ChannelTest, DeliversInOrderAcrossThreads) {
  for (size_t capacity : {0u, 1u, 4u}) {
    SCOPED_TRACE(capacity);
    Channel<int> ch(capacity);
    std::thread producer([&] {
      for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(ch.Send(i));
      ch.Close();
    });
    std::vector<int> got;
    while (std::optional<int> v = ch.Receive())
      got.push_back(*v);
    producer.join();
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
      EXPECT_EQ(got[static_cast<size_t>(i)], i);
  }
}

TEST(ChannelTest, OneSlotHoldsOneValue) {
  // With one slot, a producer that has sent k values can be at most one ahead of the consumer;
  // the counter it bumps before each send shows how far it got.
  Channel<int> ch(1);
  std::atomic<int> started{0};
  std::thread producer([&] {
    for (int i = 0; i < 5; ++i) {
      started = i + 1;
      ch.Send(i);
    }
  });
  for (int i = 0; i < 5; ++i) {
    std::optional<int> v = ch.Receive();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, i);
    // After receiving i, the producer has at most queued i+1 and is blocked on i+2.
    EXPECT_LE(started.load(), i + 3);
  }
  producer.join();
}

TEST(ChannelTest, CloseWakesReceiversAndRefusesSends) {
  Channel<std::string> ch(1);
  ASSERT_TRUE(ch.Send("queued"));
  ch.Close();
  EXPECT_FALSE(ch.Send("late"));
  EXPECT_EQ(ch.Receive(), std::optional<std::string>("queued"));  // drained after close
  EXPECT_EQ(ch.Receive(), std::nullopt);

  Channel<int> empty(1);
  std::thread waiter([&] { EXPECT_EQ(empty.Receive(), std::nullopt); });
  empty.Close();
  waiter.join();
}

TEST(ChannelTest, ManyWorkersShareOneQueue) {
  Channel<int> jobs(0);
  Channel<int> results(8);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      while (std::optional<int> j = jobs.Receive())
        results.Send(*j * 2);
    });
  }
  std::thread feeder([&] {
    for (int i = 1; i <= 100; ++i)
      jobs.Send(i);
    jobs.Close();
  });
  long sum = 0;
  for (int i = 0; i < 100; ++i)
    sum += *results.Receive();
  feeder.join();
  for (std::thread& t : workers)
    t.join();
  EXPECT_EQ(sum, 2 * 5050);
}

}  // namespace
}  // namespace quendel::platform
