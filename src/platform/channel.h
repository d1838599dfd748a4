// Channel<T>: a bounded queue between threads, built on a mutex and condition variables. With
// capacity 1 it is the one-slot queue through which each reader thread hands files to the main
// thread; with capacity 0 a send waits until a receiver has taken the value (a job queue that
// hands each job straight to a worker). Closing wakes every waiting thread. Waiting threads are
// woken after the lock is given up, so a channel must outlive every call on it (as any object
// must), not only the calls that wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace quendel::platform {

template <typename T>
class Channel {
 public:
  explicit Channel(size_t capacity = 1) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Blocks while the channel is full (for capacity 0: until the value has been received).
  // Returns false when the channel is closed before the value was queued (the value is then
  // dropped) or, for capacity 0, before it was taken (a receiver may still drain it).
  bool Send(T value) {
    std::unique_lock<std::mutex> lock(mu_);
    size_t room = capacity_ == 0 ? 1 : capacity_;
    notFull_.wait(lock, [&] { return closed_ || items_.size() < room; });
    if (closed_)
      return false;
    items_.push_back(std::move(value));
    uint64_t ticket = ++sent_;
    if (capacity_ == 0) {
      notEmpty_.notify_one();
      taken_.wait(lock, [&] { return received_ >= ticket || closed_; });
      return received_ >= ticket;
    }
    // Woken after the lock is given up, a receiver need not wait for it at once.
    lock.unlock();
    notEmpty_.notify_one();
    return true;
  }

  // Blocks until a value is available; returns it, or nothing once the channel is closed and
  // drained.
  std::optional<T> Receive() {
    std::unique_lock<std::mutex> lock(mu_);
    notEmpty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty())
      return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    ++received_;
    const bool handover = capacity_ == 0;
    lock.unlock();
    notFull_.notify_one();
    if (handover)
      taken_.notify_all();
    return value;
  }

  // No more sends: waiting senders give up, receivers drain what is queued and then get nothing.
  void Close() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    notFull_.notify_all();
    notEmpty_.notify_all();
    taken_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable notFull_, notEmpty_, taken_;
  std::deque<T> items_;
  uint64_t sent_ = 0, received_ = 0;
  bool closed_ = false;
};

}  // namespace quendel::platform
