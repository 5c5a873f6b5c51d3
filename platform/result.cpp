#include "platform/result.h"

#include <system_error>

namespace vask {

// The C library's text, taken in a thread-safe way on every platform.
std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

Failure SystemFailure(int error, std::string_view what) {
  std::string message(what);
  if (!message.empty()) message += ": ";
  return {message + ErrorText(error), error};
}

}  // namespace vask
