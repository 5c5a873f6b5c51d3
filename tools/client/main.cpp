// vask-client: talks to vask-gateway from a shell or a script.
#include <iostream>

#include "platform/clock.h"
#include "platform/descriptor_io.h"
#include "tools/client/client_tool.h"

int main(int argc, char** argv) {
  vask::SystemClock clock;
  const vask::tools::ClientIo io{
      std::cin, vask::IsTerminal(0), std::cout, vask::IsTerminal(1), std::cerr, clock};
  return vask::tools::RunClient(argc, argv, io);
}
