#include "state/request_stream.h"

#include <algorithm>

namespace vask {

std::span<char> RequestStream::ReceiveSpace() {
  if (inputBegin_ < inputEnd_) return {};
  inputBegin_ = inputEnd_ = 0;
  return input_;
}

void RequestStream::Received(std::size_t count) {
  inputEnd_ = static_cast<std::uint16_t>(std::min(inputEnd_ + count, input_.size()));
}

bool RequestStream::FrameLine(LineEnds ends) {
  while (!lineComplete_ && inputBegin_ < inputEnd_) {
    const char c = input_[inputBegin_++];
    const bool endOfCr = afterCr_ && c == '\n';
    afterCr_ = c == '\r';
    if (endOfCr) continue;
    if (c == '\r' || (c == '\n' && ends == LineEnds::kCrOrLf)) {
      lineComplete_ = true;
    } else if (lineLength_ < line_.size()) {
      line_[lineLength_++] = c;
    } else {
      overlong_ = true;  // its tail is dropped, never handled as a line of its own
    }
  }
  return lineComplete_;
}

RequestStream::Line RequestStream::TakeLine(std::span<char, kMaxLineLength> buffer) {
  std::copy_n(line_.begin(), lineLength_, buffer.begin());
  const Line line{std::string_view(buffer.data(), lineLength_), overlong_};
  lineLength_ = 0;
  overlong_ = false;
  lineComplete_ = false;
  return line;
}

}  // namespace vask
