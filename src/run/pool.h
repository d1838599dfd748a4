// WorkerPool: a fixed set of threads that run tasks in the order they were submitted, for the
// programs that spread per-file work over the cores while one thread keeps their output in order.
// The submitting thread owns each task, hands it over with Submit and takes it back with Wait;
// whatever the task's function wrote is visible after Wait returns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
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
  bool done_ = false;  // guarded by the pool's mutex
};

class WorkerPool {
 public:
  // Starts threads threads (at least one).
  explicit WorkerPool(size_t threads);
  // Runs the tasks still queued, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; the threads take tasks in the order submitted.
  void Submit(Task* task);
  // Blocks until a submitted task has run.
  void Wait(Task* task);

 private:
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

}  // namespace quendel::run
