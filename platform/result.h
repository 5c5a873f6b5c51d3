#pragma once
// What start-up steps give back: a value, or the message that says why there is none.
#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vask {

// The message of a step that failed; it converts to a Result of any type.
struct Failure {
  std::string message;
};

template <typename T>
class Result {
 public:
  // From anything that makes a T, so that a step can return its value as it is.
  template <typename U = T>
  requires std::constructible_from<T, U&&> &&
      (!std::same_as<std::remove_cvref_t<U>, Result>)Result(U&& value)
      : value_(std::forward<U>(value)) {}                          // NOLINT(google-explicit-*)
  Result(Failure failure) : error_(std::move(failure.message)) {}  // NOLINT(google-explicit-*)

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Empty while there is a value.
  const std::string& Error() const { return error_; }

 private:
  std::optional<T> value_;
  std::string error_;
};

}  // namespace vask
