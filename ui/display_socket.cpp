#include "ui/display_socket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace vask::ui {
namespace {

// Connects to the local socket name: abstract when it starts with '\0' (its length is the
// name's, no terminator), else a file.
bool Accepts(std::string_view name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name.data(), name.size());
  const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const bool abstract = !name.empty() && name.front() == '\0';
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
  return fd.Valid() &&
         ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

}  // namespace

Result<void> DisplaySocketAnswers(const char* display) {
  const std::string_view named = display == nullptr ? "" : display;
  const std::size_t colon = named.rfind(':');
  const Failure closed{"the display " + std::string(named) + " cannot be opened"};
  if (colon == std::string_view::npos) return closed;
  const std::string_view host = named.substr(0, colon);
  if (!host.empty() && host != "unix") return {};
  const std::string_view rest = named.substr(colon + 1);
  unsigned number = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc() || end == rest.data()) return closed;
  // The X server listens on an abstract socket and on a file of the same name.
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  if (Accepts(std::string(1, '\0') + path) || Accepts(path)) return {};
  return closed;
}

}  // namespace vask::ui
