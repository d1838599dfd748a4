// Result<T, E>: a value or an error, returned next to results instead of throwing. Shaped like
// std::expected (which clang 14 lacks): ok(), value(), error(), and implicit construction from
// either side. Error is the plain error record every package uses.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quendel {

// An error message, without the program prefix.
struct Error {
  std::string message;
  const std::string& Message() const { return message; }
};

// Wraps an error value so that Result<T, E> can be built from it when T and E could be confused.
template <typename E>
struct Unexpected {
  E error;
};
template <typename E>
Unexpected<std::decay_t<E>> MakeUnexpected(E&& e) {
  return {std::forward<E>(e)};
}

template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(const T& v) : v_(std::in_place_index<0>, v) {}
  Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
  Result(const E& e) requires(!std::is_same_v<T, E>) : v_(std::in_place_index<1>, e) {}
  Result(E&& e) requires(!std::is_same_v<T, E>) : v_(std::in_place_index<1>, std::move(e)) {}
  template <typename U>
  Result(Unexpected<U> u) : v_(std::in_place_index<1>, std::move(u.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

// Result of an operation that yields nothing but may fail.
template <typename E = Error>
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(E e) : err_(std::move(e)), failed_(true) {}
  static Status Ok() { return Status(); }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return err_; }
  E&& error() && { return std::move(err_); }

 private:
  E err_{};
  bool failed_ = false;
};

}  // namespace quendel
