#pragma once
// How a second start reaches the running window: a local datagram socket beside the instance
// lock, in the lock's folder (this user's alone). Each datagram "show" asks the window to come
// forward; nothing on either side waits for the other. On Windows the second start finds the
// window by its title and brings it forward itself; the window listens to nothing.
#include <filesystem>
#include <string_view>

#include "platform/result.h"
#include "platform/unique_fd.h"
#include "ui/gateway_dlg.h"

namespace vask::ui {

inline constexpr std::string_view kShowRequest = "show";

// The lock file's path with ".show" in place of ".lock".
std::filesystem::path ShowRequestPath(const std::filesystem::path& lockPath);

// The running window's end: bound while it lives, its name removed when it goes.
class ShowRequests final : public ShowRequestSource {
 public:
  // Only the lock's holder listens, so a socket left at path by a process that died is stale
  // and is replaced. The failure: the socket cannot be made or bound, with the reason.
  static Result<ShowRequests> Listen(const std::filesystem::path& path);

  ShowRequests(ShowRequests&& other) noexcept;
  ShowRequests& operator=(ShowRequests&&) = delete;
  ShowRequests(const ShowRequests&) = delete;
  ShowRequests& operator=(const ShowRequests&) = delete;
  ~ShowRequests() override;

  int Fd() const override { return fd_.Get(); }
  int Take() override;  // never blocks

 private:
  ShowRequests(UniqueFd fd, std::filesystem::path path)
      : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::filesystem::path path_;  // removed at the end; empty once moved from
};

// The second start's end: one request, sent without waiting. Fails when no window listens.
Result<void> AskToShow(const std::filesystem::path& path);

}  // namespace vask::ui
