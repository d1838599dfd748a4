#include "run/pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quendel::run {
namespace {

TEST(WorkerPoolTest, WaitSeesWhatEachTaskWrote) {
  for (size_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    WorkerPool pool(threads);
    const size_t n = 200;
    std::vector<size_t> out(n, 0);
    std::vector<std::unique_ptr<Task>> tasks;
    for (size_t i = 0; i < n; ++i) {
      tasks.push_back(std::make_unique<Task>([&out, i] { out[i] = i * i + 1; }));
      pool.Submit(tasks.back().get());
    }
    for (size_t i = 0; i < n; ++i) {
      pool.Wait(tasks[i].get());
      EXPECT_EQ(out[i], i * i + 1) << i;
    }
  }
}

TEST(WorkerPoolTest, OneThreadRunsTasksInSubmissionOrder) {
  std::vector<int> order;
  std::vector<std::unique_ptr<Task>> tasks;
  {
    WorkerPool pool(1);
    for (int i = 0; i < 50; ++i) {
      tasks.push_back(std::make_unique<Task>([&order, i] { order.push_back(i); }));
      pool.Submit(tasks.back().get());
    }
    pool.Wait(tasks.back().get());
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(order[i], i);
}

TEST(WorkerPoolTest, DestructionRunsTheQueuedTasks) {
  std::atomic<int> ran = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::unique_ptr<Task>> tasks;
  {
    WorkerPool pool(2);
    // Both threads are held in a first task while the rest queue up behind them.
    for (int i = 0; i < 2; ++i) {
      tasks.push_back(std::make_unique<Task>([released, &ran] {
        released.wait();
        ++ran;
      }));
      pool.Submit(tasks.back().get());
    }
    for (int i = 0; i < 100; ++i) {
      tasks.push_back(std::make_unique<Task>([&ran] { ++ran; }));
      pool.Submit(tasks.back().get());
    }
    release.set_value();
  }
  EXPECT_EQ(ran.load(), 102);
}

TEST(HardwareThreadsTest, NeverAboveTheLimitNorBelowOne) {
  EXPECT_EQ(HardwareThreads(1), 1u);
  const size_t many = HardwareThreads(1024);
  EXPECT_GE(many, 1u);
  EXPECT_LE(many, 1024u);
}

}  // namespace
}  // namespace quendel::run
