// vask-client: talks to vask-gateway from a shell or a script.
#include <unistd.h>

#include <iostream>

#include "tools/client/client_tool.h"

int main(int argc, char** argv) {
  const vask::tools::ClientIo io{std::cin, ::isatty(STDIN_FILENO) == 1, std::cout, std::cerr};
  return vask::tools::RunClient(argc, argv, io);
}
