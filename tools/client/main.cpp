// vask-client: talks to vask-gateway from a shell or a script.
#include <unistd.h>

#include <iostream>

#include "platform/clock.h"
#include "tools/client/client_tool.h"

int main(int argc, char** argv) {
  vask::SystemClock clock;
  const vask::tools::ClientIo io{std::cin,  ::isatty(STDIN_FILENO) == 1,
                                 std::cout, ::isatty(STDOUT_FILENO) == 1,
                                 std::cerr, clock};
  return vask::tools::RunClient(argc, argv, io);
}
