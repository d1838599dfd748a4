// The worker threads: each takes the oldest queued task, runs it outside the lock and marks it
// done under the lock, which also publishes what the task wrote (or threw) to the thread that
// waits. An exception never leaves a worker thread, where it would end the process.
#include "run/pool.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>

namespace quendel::run {
namespace {

// The number of thread starts still allowed by LimitThreadStartsForTesting; -1 for no limit.
std::atomic<long long> startsAllowed = -1;

}  // namespace

WorkerPool::WorkerPool(size_t threads) {
  if (threads == 0)
    threads = 1;
  // Reserved first: a thread that started must never meet a failed push_back.
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; i++) {
    std::optional<std::thread> t = StartThread([this] { loop(); });
    if (!t)
      break;
    threads_.push_back(std::move(*t));
  }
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

void WorkerPool::runTask(Task* task) {
  try {
    task->fn_();
  } catch (...) {
    task->fault_ = std::current_exception();
  }
}

void WorkerPool::Submit(Task* task) {
  if (threads_.empty()) {
    runTask(task);
    task->done_ = true;
    return;
  }
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(task);
    // A busy thread looks at the queue before it waits again: only an idle one needs waking.
    wake = idle_ > 0;
  }
  if (wake)
    workCv_.notify_one();
}

void WorkerPool::Wait(Task* task) {
  std::unique_lock<std::mutex> lock(mu_);
  waitLocked(task, lock);
}

void WorkerPool::WaitHelping(Task* task) {
  std::unique_lock<std::mutex> lock(mu_);
  while (!task->done_ && !queue_.empty()) {
    Task* next = queue_.front();
    queue_.pop_front();
    lock.unlock();
    runTask(next);
    lock.lock();
    next->done_ = true;
    if (next->waited_) {
      lock.unlock();
      doneCv_.notify_all();
      lock.lock();
    }
  }
  waitLocked(task, lock);
}

void WorkerPool::waitLocked(Task* task, std::unique_lock<std::mutex>& lock) {
  task->waited_ = true;
  doneCv_.wait(lock, [task] { return task->done_; });
  task->waited_ = false;
  if (task->fault_)
    std::rethrow_exception(task->fault_);
}

void WorkerPool::loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    while (!closed_ && queue_.empty()) {
      ++idle_;
      workCv_.wait(lock);
      --idle_;
    }
    // Closing lets the queue drain first: a thread stops only when nothing is left.
    if (queue_.empty())
      return;
    Task* task = queue_.front();
    queue_.pop_front();
    lock.unlock();
    runTask(task);
    lock.lock();
    task->done_ = true;
    // Only a thread waiting for this very task is woken, and after the lock is given up, so that
    // it need not wait for the lock at once. The pool outlives its threads, so its condition
    // variable is still there; the task is not touched again.
    if (task->waited_) {
      lock.unlock();
      doneCv_.notify_all();
      lock.lock();
    }
  }
}

std::optional<std::thread> StartThread(std::function<void()> fn) {
  try {
    if (long long left = startsAllowed.load(); left >= 0) {
      if (left == 0)
        throw std::system_error(EAGAIN, std::generic_category(), "thread start refused");
      startsAllowed.store(left - 1);
    }
    return std::thread(std::move(fn));
  } catch (const std::system_error&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    // The thread's own record could not be allocated: as much a refusal as a missing stack.
    return std::nullopt;
  }
}

void LimitThreadStartsForTesting(std::optional<size_t> allowed) {
  startsAllowed.store(allowed ? static_cast<long long>(*allowed) : -1);
}

}  // namespace quendel::run
