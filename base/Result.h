// One value-or-error type for a failure the caller must handle.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace targetsum {

/// Why an operation failed, in words for the user; `line` is the 1-based
/// input line the failure is about, 0 when it is about no line.
struct Error {
  std::string message;
  int line = 0;
};

/// Either a T or the Error that kept it from being made. A Result is built
/// from a value or from an Error, so a failure can never pass for success:
///
///   Result<int> r = Error{"no digits"};
///   if (!r) Show(r.error().message);   // value() would assert here
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  /// True when a value was made.
  [[nodiscard]] bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  /// The value; requires ok().
  [[nodiscard]] const T& value() const& { assert(ok()); return std::get<0>(state_); }
  [[nodiscard]] T& value() & { assert(ok()); return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  /// The failure; requires !ok().
  [[nodiscard]] const Error& error() const { assert(!ok()); return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

/// The Result of an operation that makes no value.
struct Done {};

}  // namespace targetsum
