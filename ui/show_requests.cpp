/*
 * Puts the show requests' socket beside the instance lock and removes its file when the object
 * that still holds the path goes.
 */
#include "ui/show_requests.h"

#include <utility>

namespace vask::ui {

std::filesystem::path ShowRequestPath(const std::filesystem::path& lockPath) {
  std::filesystem::path path = lockPath;
  return path.replace_extension(".show");
}

ShowRequests::ShowRequests(ShowRequests&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}

ShowRequests::~ShowRequests() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

}  // namespace vask::ui
