// The worker threads: each takes the oldest queued task, runs it outside the lock and marks it
// done under the lock, which also publishes what the task wrote to the thread that waits.
#include "run/pool.h"

namespace quendel::run {

WorkerPool::WorkerPool(size_t threads) {
  if (threads == 0)
    threads = 1;
  for (size_t i = 0; i < threads; i++)
    threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  workCv_.notify_all();
  for (std::thread& t : threads_)
    t.join();
}

void WorkerPool::Submit(Task* task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(task);
  }
  workCv_.notify_one();
}

void WorkerPool::Wait(Task* task) {
  std::unique_lock<std::mutex> lock(mu_);
  doneCv_.wait(lock, [task] { return task->done_; });
}

void WorkerPool::loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    workCv_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    // Closing lets the queue drain first: a thread stops only when nothing is left.
    if (queue_.empty())
      return;
    Task* task = queue_.front();
    queue_.pop_front();
    lock.unlock();
    task->fn_();
    lock.lock();
    task->done_ = true;
    doneCv_.notify_all();
  }
}

size_t HardwareThreads(size_t limit) {
  unsigned hw = std::thread::hardware_concurrency();
  if (hw == 0)
    return 1;
  return hw > limit ? limit : hw;
}

}  // namespace quendel::run
