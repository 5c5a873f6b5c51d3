#include "state/request_stream.h"

#include <algorithm>
#include <cstring>

namespace vask {

[[gnu::hot]] std::span<char> RequestStream::ReceiveSpace() {
  if (inputBegin_ < inputEnd_) return {};
  inputBegin_ = inputEnd_ = 0;
  return input_;
}

[[gnu::hot]] void RequestStream::Received(std::size_t count) {
  inputEnd_ = static_cast<std::uint16_t>(std::min(inputEnd_ + count, input_.size()));
}

namespace {

// Where the line at the start of pending ends: its first CR or, where a bare LF ends a line,
// an earlier LF; npos when the line goes on past pending.
std::size_t LineEndIn(std::string_view pending, LineEnds ends) {
  const std::size_t cr = pending.find('\r');
  if (ends == LineEnds::kCrOnly) return cr;
  return std::min(cr, pending.substr(0, cr).find('\n'));
}

}  // namespace

[[gnu::hot]] bool RequestStream::FrameReceived(LineEnds ends) {
  std::size_t begin = inputBegin_;
  if (afterCr_ && input_[begin] == '\n') ++begin;  // the rest of the last line's CR LF
  const std::string_view pending(input_.data() + begin, inputEnd_ - begin);
  const std::size_t end = LineEndIn(pending, ends);
  if (end == std::string_view::npos) {  // the line goes on in a later receive
    AddToLine(pending);
    afterCr_ = false;
    inputBegin_ = inputEnd_;
    return false;
  }
  AddToLine(pending.substr(0, end));
  afterCr_ = pending[end] == '\r';
  inputBegin_ = static_cast<std::uint16_t>(begin + end + 1);
  lineComplete_ = true;
  return true;
}

void RequestStream::AddToLine(std::string_view bytes) {
  const std::size_t room = line_.size() - lineLength_;
  // Its tail is dropped, never handled as a line of its own.
  if (bytes.size() > room) overlong_ = true;
  const std::size_t kept = std::min(bytes.size(), room);
  std::memcpy(line_.data() + lineLength_, bytes.data(), kept);
  lineLength_ = static_cast<std::uint8_t>(lineLength_ + kept);
}

[[gnu::hot]] RequestStream::Line RequestStream::TakeLine(std::span<char, kMaxLineLength> buffer) {
  std::memcpy(buffer.data(), line_.data(), lineLength_);
  const Line line{std::string_view(buffer.data(), lineLength_), overlong_};
  lineLength_ = 0;
  overlong_ = false;
  lineComplete_ = false;
  return line;
}

}  // namespace vask
