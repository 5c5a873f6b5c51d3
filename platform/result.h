#pragma once
// The one result shape of every call that can fail: a value (for Result<void>, only success),
// or the failure that says why there is none. A failed system call keeps its errno beside the
// text, for the callers that act on the number.
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vask {

// The system's text for an errno value, e.g. "No such file or directory": the one place errno
// becomes text.
std::string ErrorText(int error);

// Why a call failed; it converts to a Result of any type.
struct Failure {
  std::string message;
  int code = 0;  // the errno behind it; 0 when it came from no system call
};

// A failed system call: errno's text, after what when given ("cannot read: Is a directory").
Failure SystemFailure(int error, std::string_view what = {});

// The same failure, its text after what ("cannot read: " and the text); the code kept.
Failure Prefixed(std::string_view what, const Failure& failure);

// What a failed Result of any type tells.
class FailureSide {
 public:
  const std::string& Error() const { return failure_.message; }  // empty on success
  int ErrorCode() const { return failure_.code; }
  const Failure& Why() const { return failure_; }  // to pass the failure on as it is

 protected:
  FailureSide() = default;
  explicit FailureSide(Failure failure) : failure_(std::move(failure)) {}

 private:
  Failure failure_;
};

template <typename T>
class Result : public FailureSide {
 public:
  // From anything that makes a T, so that a call can return its value as it is.
  template <typename U = T>
  requires std::constructible_from<T, U&&> &&
      (!std::same_as<std::remove_cvref_t<U>, Result>)Result(U&& value)
      : value_(std::forward<U>(value)) {}                       // NOLINT(google-explicit-*)
  Result(Failure failure) : FailureSide(std::move(failure)) {}  // NOLINT(google-explicit-*)

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
};

template <>
class Result<void> : public FailureSide {
 public:
  Result() = default;      // success
  Result(Failure failure)  // NOLINT(google-explicit-*)
      : FailureSide(std::move(failure)), failed_(true) {}

  explicit operator bool() const { return !failed_; }

 private:
  bool failed_ = false;
};

}  // namespace vask
