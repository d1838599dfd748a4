// WorkerPool: a fixed set of threads that run tasks in the order they were submitted, for the
// programs that spread per-file work over the cores while one thread keeps their output in order.
// The submitting thread owns each task, hands it over with Submit and takes it back with Wait;
// whatever the task's function wrote is visible after Wait returns. A system that refuses threads
// (a limit on processes or memory) makes a smaller pool, never a failed one: with no thread at
// all, the submitting thread runs each task itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quendel::run {

// One piece of work. It must stay where it is from Submit until Wait has returned (or the pool
// is destroyed).
class Task {
 public:
  explicit Task(std::function<void()> fn) : fn_(std::move(fn)) {}
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

 private:
  friend class WorkerPool;
  std::function<void()> fn_;
  std::exception_ptr fault_;  // what fn_ threw; set before done_
  bool done_ = false;         // guarded by the pool's mutex
};

class WorkerPool {
 public:
  // Starts threads threads (at least one), or as many as the system allows; with none, Submit
  // runs each task on the calling thread.
  explicit WorkerPool(size_t threads);
  // Runs the tasks still queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; the threads take tasks in the order submitted.
  void Submit(Task* task);
  // Blocks until a submitted task has run; then throws, on the waiting thread, what the task's
  // function threw (std::bad_alloc, say).
  void Wait(Task* task);

  // Returns the number of threads that started.
  size_t Threads() const { return threads_.size(); }

 private:
  // Runs a task's function, keeping what it throws for Wait.
  static void runTask(Task* task);
  void loop();

  std::mutex mu_;
  std::condition_variable workCv_;
  std::condition_variable doneCv_;
  std::deque<Task*> queue_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

// Returns the number of cores, at most limit; 1 when the count cannot be found.
size_t HardwareThreads(size_t limit);

// Starts a thread that runs fn. Returns nothing when the system refuses another thread
// (std::thread throws std::system_error under a limit on processes or memory): the caller then
// carries on with the threads it has.
std::optional<std::thread> StartThread(std::function<void()> fn);

// For tests: lets only the next `allowed` calls of StartThread start a thread, the later ones
// being refused as by the system; std::nullopt lifts the limit. Not for use while threads start.
void LimitThreadStartsForTesting(std::optional<size_t> allowed);

}  // namespace quendel::run
