#pragma once
// What one client has sent that is not handled yet: TCP brings a byte stream, and a request
// line is everything before its end, however many receives brought it. Fixed sizes keep a
// client's memory bounded whatever it sends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vask {

inline constexpr std::size_t kReceiveBufferSize = 1024;  // bytes of one receive
// The services work in 128-byte buffers: a line must leave room for its terminator there.
inline constexpr std::size_t kMaxLineLength = 127;

// Which bytes end a line besides a CR (and the LF right after a CR, which belongs to it).
enum class LineEnds {
  kCrOrLf,  // a bare LF ends a line too
  kCrOnly,  // a bare LF is a byte of the line
};

class RequestStream {
 public:
  struct Line {
    std::string_view text;  // its first kMaxLineLength bytes, without the line end
    bool overlong = false;  // it had more, which are gone
  };

  // Where the next receive goes: empty while received bytes wait to be framed, so that a
  // client holding a complete line is not read from (TCP's flow control holds it back).
  std::span<char> ReceiveSpace();
  // count bytes of the space given have arrived.
  void Received(std::size_t count);

  // Frames received bytes until a line is complete: true when one waits to be handled.
  bool FrameLine(LineEnds ends) {
    if (lineComplete_ || inputBegin_ == inputEnd_) return lineComplete_;
    return FrameReceived(ends);
  }
  // A complete line waits, or received bytes do (framing them may complete one).
  bool HoldsUnhandled() const { return lineComplete_ || inputBegin_ < inputEnd_; }
  // The complete line, copied into buffer, and gone from the stream. Only after FrameLine
  // returned true.
  Line TakeLine(std::span<char, kMaxLineLength> buffer);

 private:
  // Frames the received bytes up to the end of a line, or all of them: true at a line's end.
  bool FrameReceived(LineEnds ends);
  // Appends what fits of bytes to the line, and marks it over-long when not all do.
  void AddToLine(std::string_view bytes);

  // The words first, then the line and the receive buffer, whose heads a short request
  // touches: a request costs few cache lines of the record.
  std::uint16_t inputBegin_ = 0;  // input_[inputBegin_, inputEnd_): received, not yet framed
  std::uint16_t inputEnd_ = 0;
  std::uint8_t lineLength_ = 0;
  bool overlong_ = false;
  bool lineComplete_ = false;
  bool afterCr_ = false;  // the last line ended with a CR: a LF next is part of that end
  std::array<char, kMaxLineLength> line_{};
  std::array<char, kReceiveBufferSize> input_{};
};

}  // namespace vask
