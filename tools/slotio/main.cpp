// vask-slotio: makes, shows and edits SlotIO.io.
#include <iostream>

#include "tools/slotio/slotio_tool.h"

int main(int argc, char** argv) {
  return vask::tools::RunSlotIo(argc, argv, std::cout, std::cerr);
}
