#pragma once
// What of a client's last reply has not left: the rest of a reply that its socket took in
// part, which goes before anything else to that client, so that a reply leaves whole or not
// at all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vask {

// The longest reply and its CR: a device's answer of 511 characters on port 10003.
inline constexpr std::size_t kMaxReplyBytes = 512;

class UnsentReply {
 public:
  bool Empty() const { return begin_ == end_; }
  std::span<const char> Rest() const {
    return {bytes_.data() + begin_, static_cast<std::size_t>(end_ - begin_)};
  }
  // Keeps what of line did not go out, sent bytes having gone; line holds at most
  // kMaxReplyBytes.
  void Keep(std::span<const char> line, std::size_t sent);
  // count more bytes of the rest have gone.
  void Sent(std::size_t count);
  void Drop() { begin_ = end_ = 0; }

  // The last reply found no room at all and was dropped: the client is not reading.
  bool lastDropped = false;

 private:
  // The words before the bytes: every request reads them, few replies leave a rest.
  std::uint16_t begin_ = 0;
  std::uint16_t end_ = 0;
  std::array<char, kMaxReplyBytes> bytes_{};
};

}  // namespace vask
