#pragma once
// The real program over TCP for the program, load and fault tests: started on free ports with
// a fresh SlotIO.io and settings file, ready when its listening lines appear.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_gateway.h"

namespace vask::test {

inline constexpr const char* kListening10003 = "Server port 10003 listening for COM3 ...";

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline int OpenDescriptors(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

class ProgramTest : public testing::Test {
 protected:
  ProgramTest() {
    MakeZeroFile(dir / "SlotIO.io", 33600);
    WriteFile(dir / "settings.reg",
              "[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\n\"AutoConfig\"=dword:00000000\n");
  }

  // Starts the program without waiting for anything. launcher: a program that runs the gateway
  // with the rest of the arguments (prlimit, say).
  GatewayProcess& Launch(std::vector<std::string> extra = {},
                         std::vector<std::string> launcher = {}) {
    std::vector<std::string> args = std::move(launcher);
    args.insert(args.end(), {VASK_GATEWAY_PROGRAM, "--headless", "--no-address-wait", "--simulate",
                             "--listen", "127.0.0.1", "--port-offset", std::to_string(offset),
                             "--data-dir", dir.Path().string()});
    args.insert(args.end(), extra.begin(), extra.end());
    return gateway.emplace(args, Environment());
  }
  // Starts the program and waits for its listeners, or for another line that ends the start.
  GatewayProcess& Start(std::vector<std::string> extra = {},
                        const char* readyLine = kListening10003) {
    Launch(std::move(extra));
    EXPECT_TRUE(gateway->WaitForLine(readyLine, kReadyWaitMs)) << "no listeners";
    return *gateway;
  }

  // The test's own runtime folder holds the instance locks.
  std::vector<std::string> Environment() const {
    return {"XDG_RUNTIME_DIR=" + (dir / "run").string()};
  }

  UniqueFd Connect(int servicePort) { return ConnectLoopback(servicePort + offset); }

  // Connects and reads the admission notice.
  UniqueFd Admitted(int servicePort) {
    UniqueFd client = Connect(servicePort);
    EXPECT_EQ(ReadReply(client.Get()), "!011\r");
    return client;
  }

  static std::string Ask(const UniqueFd& client, std::string_view request) {
    SendText(client.Get(), request);
    return ReadReply(client.Get());
  }

  TempDir dir;
  int offset = FreePortOffset();
  std::optional<GatewayProcess> gateway;
};

}  // namespace vask::test
