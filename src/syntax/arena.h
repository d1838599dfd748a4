// Arena: the bump allocator that owns every node, list and string of one syntax tree. Nodes are
// never freed one by one; the arena releases everything at once. Slice<T> is the list type of
// the tree: three words over arena storage, growable through the arena.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quendel::syntax {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Returns uninitialised storage of the given size and alignment, valid as long as the arena.
  void* Allocate(size_t size, size_t align) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t(align) - 1);
    if (cur_ == nullptr || p + size > reinterpret_cast<uintptr_t>(end_)) {
      return allocateSlow(size, align);
    }
    cur_ = reinterpret_cast<char*>(p + size);
    used_ += size;
    return reinterpret_cast<void*>(p);
  }

  // Constructs a T in the arena. T must be trivially destructible: the arena runs no destructors.
  template <typename T, typename... Args>
  T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects cannot own heap memory");
    return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // Returns uninitialised storage for n objects of type T.
  template <typename T>
  T* AllocateArray(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (n == 0)
      return nullptr;
    return static_cast<T*>(Allocate(sizeof(T) * n, alignof(T)));
  }

  // Copies text into the arena and returns a view of the copy.
  std::string_view Str(std::string_view s) {
    if (s.empty())
      return {};
    char* p = static_cast<char*>(Allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  // Bytes handed out so far (for benchmarks and tests).
  size_t BytesUsed() const { return used_; }

 private:
  void* allocateSlow(size_t size, size_t align);

  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t used_ = 0;
  size_t nextBlock_ = 0;
  std::vector<char*> blocks_;
  std::vector<size_t> blockSizes_;
};

// A list in arena storage. Copying a Slice copies the three words, so both copies see the same
// elements; an operation that grows a list needs the arena. Growth never writes into storage that
// another copy may still see beyond its own size: a shared slice is marked so that it reallocates.
template <typename T>
class Slice {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Slice() = default;

  // Builds a slice holding a copy of the given elements.
  static Slice From(Arena& a, std::span<const T> items) {
    Slice s;
    s.reserve(a, items.size());
    for (const T& v : items)
      s.data_[s.size_++] = v;
    return s;
  }
  static Slice From(Arena& a, std::initializer_list<T> items) {
    return From(a, std::span<const T>(items.begin(), items.size()));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) {
    assert(i < size_);
    return data_[i];
  }
  const T& operator[](size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  operator std::span<T>() { return {data_, size_}; }
  operator std::span<const T>() const { return {data_, size_}; }

  void reserve(Arena& a, size_t n) {
    if (n <= cap_)
      return;
    size_t cap = cap_ < 4 ? 4 : cap_ * 2;
    while (cap < n)
      cap *= 2;
    T* d = a.AllocateArray<T>(cap);
    if (size_ > 0)
      std::memcpy(static_cast<void*>(d), data_, sizeof(T) * size_);
    data_ = d;
    cap_ = static_cast<uint32_t>(cap);
  }
  void push_back(Arena& a, T v) {
    if (size_ == cap_)
      reserve(a, size_ + 1);
    data_[size_++] = v;
  }
  void insert(Arena& a, size_t i, T v) {
    assert(i <= size_);
    push_back(a, v);
    std::memmove(static_cast<void*>(data_ + i + 1), data_ + i, sizeof(T) * (size_ - 1 - i));
    data_[i] = v;
  }
  void append(Arena& a, std::span<const T> items) {
    reserve(a, size_ + items.size());
    for (const T& v : items)
      data_[size_++] = v;
  }
  // Removes elements [from, to); later elements move down.
  void erase(size_t from, size_t to) {
    assert(from <= to && to <= size_);
    std::memmove(static_cast<void*>(data_ + from), data_ + to, sizeof(T) * (size_ - to));
    size_ -= static_cast<uint32_t>(to - from);
  }
  void erase(size_t i) { erase(i, i + 1); }
  // Shrinks to n elements (n at most size()).
  void truncate(size_t n) {
    assert(n <= size_);
    size_ = static_cast<uint32_t>(n);
  }
  void clear() { size_ = 0; }
  // Returns a copy with its own growth: appending to it never touches this slice's storage.
  Slice Shared() const {
    Slice s = *this;
    s.cap_ = s.size_;
    return s;
  }
  // Returns a copy in fresh storage.
  Slice Clone(Arena& a) const { return From(a, std::span<const T>(data_, size_)); }

 private:
  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

}  // namespace quendel::syntax
