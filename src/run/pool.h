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
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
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
  bool waited_ = false;       // a thread waits for this task in Wait; guarded likewise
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
  // Wait that runs queued tasks on the calling thread, oldest first, while the task is not done,
  // instead of sleeping until a pool thread has finished it: for a caller whose tasks never wait
  // for anything the caller does.
  void WaitHelping(Task* task);

  // Returns the number of threads that started.
  size_t Threads() const { return threads_.size(); }

 private:
  // Runs a task's function, keeping what it throws for Wait.
  static void runTask(Task* task);
  void waitLocked(Task* task, std::unique_lock<std::mutex>& lock);
  void loop();

  std::mutex mu_;
  std::condition_variable workCv_;
  std::condition_variable doneCv_;
  std::deque<Task*> queue_;
  size_t idle_ = 0;  // threads waiting for work
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

// Limits how many threads do processor work at once (ruleedit's -P): Acquire waits for one of
// limit slots, Release gives it back.
class ProcessorLimit {
 public:
  explicit ProcessorLimit(int limit) : free_(limit) {}
  void Acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    ++free_;
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int free_;
};

// Starts a thread that runs fn. Returns nothing when the system refuses another thread
// (std::thread throws std::system_error under a limit on processes or memory): the caller then
// carries on with the threads it has.
std::optional<std::thread> StartThread(std::function<void()> fn);

// Runs functions on a pool and hands their results to one collecting thread in the order they
// finish. A function that throws (std::bad_alloc, say) hands over its exception instead, which
// Next rethrows on the collecting thread: no collector ever waits for a result that will not
// come. Handing over allocates nothing, so it cannot fail the way the function did.
template <typename T>
class Collector {
 public:
  explicit Collector(WorkerPool& pool) : pool_(pool) {}
  // Skips the functions not yet started and waits for the running ones.
  ~Collector() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      cancelled_ = true;
    }
    for (const std::unique_ptr<Entry>& e : entries_)
      pool_.Wait(&e->task);
  }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  void Submit(std::function<T()> fn) {
    entries_.push_back(std::make_unique<Entry>(this, std::move(fn)));
    pool_.Submit(&entries_.back()->task);
  }

  // Returns the next result to finish, or rethrows the exception its function threw. Call it at
  // most once per Submit.
  T Next() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return head_ != nullptr; });
    Entry* e = head_;
    head_ = e->next;
    if (head_ == nullptr)
      tail_ = nullptr;
    lock.unlock();
    if (e->fault)
      std::rethrow_exception(e->fault);
    T v = std::move(*e->value);
    e->value.reset();
    return v;
  }

 private:
  struct Entry {
    Entry(Collector* c, std::function<T()> f)
        : fn(std::move(f)), task([this, c] { c->run(this); }) {}
    std::function<T()> fn;
    Task task;
    std::optional<T> value;
    std::exception_ptr fault;
    Entry* next = nullptr;
  };

  void run(Entry* e) {
    bool skip;
    {
      std::lock_guard<std::mutex> lock(mu_);
      skip = cancelled_;
    }
    if (!skip) {
      try {
        e->value.emplace(e->fn());
      } catch (...) {
        e->fault = std::current_exception();
      }
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (!skip) {
      if (tail_ != nullptr)
        tail_->next = e;
      else
        head_ = e;
      tail_ = e;
    }
    cv_.notify_all();
  }

  WorkerPool& pool_;
  std::deque<std::unique_ptr<Entry>> entries_;  // touched by the submitting thread only
  std::mutex mu_;
  std::condition_variable cv_;
  Entry* head_ = nullptr;  // finished and not yet collected, in the order they finished
  Entry* tail_ = nullptr;
  bool cancelled_ = false;
};

// For tests: lets only the next `allowed` calls of StartThread start a thread, the later ones
// being refused as by the system; std::nullopt lifts the limit. Not for use while threads start.
void LimitThreadStartsForTesting(std::optional<size_t> allowed);

}  // namespace quendel::run
