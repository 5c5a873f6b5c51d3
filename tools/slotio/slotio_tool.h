#pragma once
// vask-slotio: makes, shows and edits a SlotIO.io file with the gateway's own store code.
#include <iosfwd>

namespace vask::tools {

// Exit codes: 0 done, 1 the file could not be made, read or written, 2 a usage error.
int RunSlotIo(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vask::tools
