/*
 * Repeats short writes until every byte is taken or one write fails.
 */
#include "platform/descriptor_io.h"

namespace vask {

Result<void> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const Result<std::size_t> written = WriteSome(fd, bytes);
    if (!written) return written.Why();
    // Without this, a write that takes nothing would repeat forever.
    if (*written == 0) return Failure{"the file takes no more"};
    bytes.remove_prefix(*written);
  }
  return {};
}

}  // namespace vask
