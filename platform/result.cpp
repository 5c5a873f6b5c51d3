#include "platform/result.h"

#include <system_error>

namespace vask {

// The C library's text, taken in a thread-safe way on every platform.
std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

Failure SystemFailure(int error, std::string_view what) {
  return Prefixed(what, {ErrorText(error), error});
}

Failure Prefixed(std::string_view what, const Failure& failure) {
  std::string message(what);
  if (!message.empty()) message += ": ";
  return {message + failure.message, failure.code};
}

}  // namespace vask
