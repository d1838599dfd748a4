#include "run/pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/unprivileged.h"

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

// Lifts the limit of LimitThreadStartsForTesting however the test ends.
struct ThreadStartLimit {
  explicit ThreadStartLimit(size_t allowed) { LimitThreadStartsForTesting(allowed); }
  ~ThreadStartLimit() { LimitThreadStartsForTesting(std::nullopt); }
};

// A pool whose threads the system partly or wholly refuses runs with the threads that started,
// or on the submitting thread when none did, and still runs every task once, in order when it has
// at most one thread.
TEST(WorkerPoolTest, RefusedThreadsMeanFewerThreads) {
  struct Case {
    size_t want, allowed, started;
  };
  const Case cases[] = {{4, 0, 0}, {4, 1, 1}, {4, 3, 3}, {2, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.want << " wanted, " << c.allowed << " allowed");
    std::vector<int> order;
    std::mutex mu;
    std::vector<std::unique_ptr<Task>> tasks;
    {
      ThreadStartLimit limit(c.allowed);
      WorkerPool pool(c.want);
      EXPECT_EQ(pool.Threads(), c.started);
      for (int i = 0; i < 40; ++i) {
        tasks.push_back(std::make_unique<Task>([&order, &mu, i] {
          std::lock_guard<std::mutex> lock(mu);
          order.push_back(i);
        }));
        pool.Submit(tasks.back().get());
      }
      for (const auto& t : tasks)
        pool.Wait(t.get());
    }
    ASSERT_EQ(order.size(), 40u);
    if (c.started <= 1) {
      for (int i = 0; i < 40; ++i)
        EXPECT_EQ(order[i], i);
    }
  }
}

// What a task throws reaches the thread that waits for it, with or without worker threads; the
// other tasks are not disturbed.
TEST(WorkerPoolTest, WaitRethrowsWhatTheTaskThrew) {
  for (size_t allowed : {0, 2}) {
    SCOPED_TRACE(allowed);
    ThreadStartLimit limit(allowed);
    WorkerPool pool(2);
    int ran = 0;
    Task bad([] { throw std::bad_alloc(); });
    Task good([&ran] { ++ran; });
    pool.Submit(&bad);
    pool.Submit(&good);
    EXPECT_THROW(pool.Wait(&bad), std::bad_alloc);
    pool.Wait(&good);
    EXPECT_EQ(ran, 1);
  }
}

// A helping wait runs the queued tasks on the waiting thread while the pool's only thread is
// held by another task, and still rethrows what they threw.
TEST(WorkerPoolTest, HelpingWaitRunsQueuedTasksOnTheWaitingThread) {
  WorkerPool pool(1);
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  Task blocker([&] {
    started.set_value();
    released.wait();
  });
  pool.Submit(&blocker);
  started.get_future().wait();
  std::thread::id ranOn;
  Task mine([&ranOn] { ranOn = std::this_thread::get_id(); });
  Task bad([] { throw std::bad_alloc(); });
  pool.Submit(&mine);
  pool.Submit(&bad);
  pool.WaitHelping(&mine);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_THROW(pool.WaitHelping(&bad), std::bad_alloc);
  release.set_value();
  pool.WaitHelping(&blocker);
}

// Under a limit of one process for its user the system refuses every new thread (root is exempt
// from the limit, hence the unprivileged user); the pool then runs the tasks itself.
TEST(WorkerPoolTest, SystemLimitOnProcessesLeavesTheCallingThread) {
  quendel::testing::RunUnprivileged([] {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit one = {1, 1};
      if (setrlimit(RLIMIT_NPROC, &one) != 0)
        _exit(10);
      WorkerPool pool(4);
      if (pool.Threads() != 0)
        _exit(11);
      int sum = 0;
      std::vector<std::unique_ptr<Task>> tasks;
      for (int i = 1; i <= 10; ++i) {
        tasks.push_back(std::make_unique<Task>([&sum, i] { sum += i; }));
        pool.Submit(tasks.back().get());
      }
      for (const auto& t : tasks)
        pool.Wait(t.get());
      _exit(sum == 55 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << " (exit 10: setrlimit failed, 11: a thread started, 12: "
        << "a task did not run)";
  });
}

// Every submitted function reaches the collecting thread: its result, or what it threw, so that
// a failed task can never leave the collector waiting.
TEST(CollectorTest, ResultsAndFailuresAllReachTheCollector) {
  for (size_t threads : {0, 1, 4}) {
    SCOPED_TRACE(threads);
    WorkerPool pool(threads);
    Collector<int> results(pool);
    const int n = 100;
    for (int i = 0; i < n; ++i) {
      results.Submit([i]() -> int {
        if (i % 10 == 3)
          throw std::bad_alloc();
        return i;
      });
    }
    int sum = 0, faults = 0;
    for (int i = 0; i < n; ++i) {
      try {
        sum += results.Next();
      } catch (const std::bad_alloc&) {
        ++faults;
      }
    }
    EXPECT_EQ(faults, 10);
    EXPECT_EQ(sum, n * (n - 1) / 2 - (3 + 13 + 23 + 33 + 43 + 53 + 63 + 73 + 83 + 93));
  }
}

// A collector given up early (its caller met a failure) skips what has not started and is gone
// safely before its pool.
TEST(CollectorTest, AbandonedCollectorSkipsTheRest) {
  std::atomic<int> ran = 0;
  WorkerPool pool(2);
  {
    Collector<int> results(pool);
    for (int i = 0; i < 1000; ++i) {
      results.Submit([&ran] {
        ++ran;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return 1;
      });
    }
    EXPECT_EQ(results.Next(), 1);
  }
  EXPECT_LT(ran.load(), 1000);
}

}  // namespace
}  // namespace quendel::run
