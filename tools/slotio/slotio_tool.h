#pragma once
// vask-slotio: makes, shows and edits a SlotIO.io file with the gateway's own store code.
#include <iosfwd>

namespace vask::tools {

// Exit codes; the manual page lists each under EXIT STATUS.
namespace slotio_exit {
inline constexpr int kDone = 0;        // also after --help and --version
inline constexpr int kFileFailed = 1;  // the file could not be made, read or written
inline constexpr int kUsage = 2;       // a bad command line, or a text that cannot be stored
}  // namespace slotio_exit

int RunSlotIo(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vask::tools
