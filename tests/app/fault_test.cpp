// Load and faults on the real program, each bounded in time: stalled readers, long exchanges cut
// short, a flood of connections, a client that never reads and kill -9 in the middle of writes.
// The figures go to standard output. (The heap over a long run of requests is counted
// in-process, by tests/gateway/request_heap_test.cpp.)
#include <signal.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/controller.h"
#include "gateway/network_startup.h"
#include "slots/settings_store.h"
#include "state/service_ports.h"
#include "tests/app/program_fixture.h"
#include "tests/support/pty_device.h"

namespace vask::test {
namespace {

class LoadAndFaultTest : public ProgramTest {};

// The end does not wait out a running exchange: here one of 60 s on a device that never answers.
TEST_F(LoadAndFaultTest, ShutdownSignalEndsARunningExchangeAtOnce) {
  DeviceSpec spec;
  spec.scripts["$01M"] = Script{Act::kSilent, ""};
  PtyDevice device(dir / "com3", spec);
  GatewayProcess& program = Start({"--serial", "tty:" + device.Link().string()});
  const UniqueFd client = Admitted(kSerialTcpPort);
  SendText(client.Get(), ":0A0000EA60$01M\r");
  ASSERT_EQ(device.Received(1).size(), 1u);  // the exchange is running
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0);
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
}

// True once the process blocks SIGTERM, the first thing the gateway's main does; false when
// that did not come within timeoutMs.
bool WaitUntilItBlocksSigterm(pid_t pid, int timeoutMs) {
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  for (int waited = 0; waited < timeoutMs; ++waited) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("SigBlk:")) continue;
      if ((std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1) return true;
    }
    ::usleep(1000);  // the kernel says nothing when a mask changes
  }
  return false;
}

// Start-up can wait: here for an address other than the loop-back one, up to ten seconds, in
// a network namespace that has none. A signal then ends it without waiting for the serving loop.
TEST_F(LoadAndFaultTest, ShutdownSignalDuringStartUpEndsIt) {
  constexpr const char* kUnshare = "/usr/bin/unshare";
  if (GatewayProcess({kUnshare, "-n", "true"}).WaitForExit(kReadyWaitMs) != 0) {
    GTEST_SKIP() << "unshare -n cannot make a network namespace here";
  }
  GatewayProcess program(
      {kUnshare, "-n", VASK_GATEWAY_PROGRAM, "--headless", "--simulate", "--port-offset",
       std::to_string(offset), "--data-dir", dir.Path().string()},
      Environment());
  ASSERT_TRUE(WaitUntilItBlocksSigterm(program.Pid(), kReadyWaitMs));
  program.Signal(SIGTERM);
  // Well before the address wait would be over.
  EXPECT_EQ(program.WaitForExit(kAddressWaitPauses * kAddressWaitPauseMs / 2), 0);
  EXPECT_THAT(program.Stderr(), testing::HasSubstr("SIGTERM during start-up; the gateway ends"));
  EXPECT_TRUE(program.Lines().empty());  // nothing was served
}

// A log reader that stalls holds neither the quit line nor a signal: the output pipe is full
// and nobody reads it.
TEST_F(LoadAndFaultTest, FullOutputPipeHoldsNeitherTheQuitLineNorASignal) {
  for (const int end : {0, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(end);
    offset = FreePortOffset();
    GatewayProcess& program = Start();
    program.StallOutput();
    // Every admission and close is logged as it happens: visitors come until 200 in a row add
    // nothing to the pipe, whose writer then waits with a batch that no longer fits (a write of
    // at most 4096 bytes to a pipe is all or nothing, so the pipe may hold less than 4096).
    std::size_t waiting = 0;
    for (int unchanged = 0, i = 0; i < 20000 && unchanged < 200; ++i) {
      const UniqueFd visitor = Connect(kBackplaneTcpPort);
      ReadReply(visitor.Get());  // "!01F" while the last one is still being closed: not logged
      const std::size_t now = program.OutputWaiting();
      unchanged = now == waiting && now > 0 ? unchanged + 1 : 0;
      waiting = now;
    }
    ASSERT_GT(waiting, 0u);
    const UniqueFd client = Admitted(kSerialTcpPort);
    if (end == 0) {
      SendText(client.Get(), "q\r");
    } else {
      program.Signal(end);
    }
    EXPECT_EQ(program.WaitForExitUnread(kReadyWaitMs), 0);
  }
}

// The same for standard error with --verbose: its writer blocks in write(2) on the full pipe
// while the end comes, and nothing on the way out may wait for it.
TEST_F(LoadAndFaultTest, FullErrorPipeUnderVerboseHoldsNeitherTheQuitLineNorASignal) {
  for (const int end : {0, SIGTERM}) {
    SCOPED_TRACE(end);
    offset = FreePortOffset();
    GatewayProcess& program = Start({"--verbose"});
    program.StallErrors();
    const UniqueFd client = Admitted(kBackplaneTcpPort);
    // Two lines a request. A write of one page at most goes whole or waits, so the page stops
    // filling before it is full: its writer is blocked once 50 requests add nothing to it.
    int unchanged = 0;
    for (int i = 0; i < 20000 && unchanged < 50; ++i) {
      const std::size_t before = program.ErrorsWaiting();
      Ask(client, "$01M\r");
      unchanged = program.ErrorsWaiting() == before && before > 0 ? unchanged + 1 : 0;
    }
    ASSERT_EQ(unchanged, 50) << "standard error never filled";
    if (end == 0) {
      SendText(client.Get(), "q\r");
    } else {
      program.Signal(end);
    }
    EXPECT_EQ(program.WaitForExitUnread(kReadyWaitMs), 0);
  }
}

// Load and faults, each bounded: a flood of connections, a client that never reads, and kill -9
// in the middle of writes.

// Under a descriptor limit of 32, as a small controller would have: most visitors cannot even be
// accepted for a while.
TEST_F(LoadAndFaultTest, ConnectionFloodOnThreePortsKeepsTheAdmittedClientServed) {
  constexpr const char* kPrlimit = "/usr/bin/prlimit";
  if (!std::filesystem::exists(kPrlimit)) GTEST_SKIP() << "no prlimit";
  GatewayProcess& program = Launch({}, {kPrlimit, "--nofile=32:32"});
  ASSERT_TRUE(program.WaitForLine(kListening10003, kReadyWaitMs));
  const UniqueFd client = Admitted(kBackplaneTcpPort);
  const std::string name = "!01" + std::string(controllerName) + "\r";
  // Counted once the admission's pass is over: what it opens for a moment is not kept.
  ASSERT_EQ(Ask(client, "$01M\r"), name);
  const int baseline = OpenDescriptors(program.Pid());
  constexpr std::array kPorts = {kBackplaneTcpPort, kIdleTcpPort, kSerialTcpPort};
  for (int i = 0; i < 10000; ++i) {
    // One visitor at a time: the listeners' backlog is one connection, and a connection that
    // finds it full waits a second for its SYN to be sent again.
    const int port = kPorts[static_cast<std::size_t>(i) % kPorts.size()];
    const UniqueFd visitor = Connect(port);
    if (port == kIdleTcpPort) {
      ASSERT_TRUE(WaitForPeerClose(visitor.Get()));
    } else {
      ASSERT_TRUE(ReadReply(visitor.Get()).ends_with('\r'));  // "!011", or "!01F" while taken
    }
    if (i % 100 == 0) {
      ASSERT_EQ(Ask(client, "$01M\r"), name) << "attempt " << i;
    }
  }
  // Every visitor has gone; each request is one more pass in which the gateway sees it. A
  // worker renewing its wait set after a close holds one descriptor fewer for a moment.
  int open = OpenDescriptors(program.Pid());
  for (int i = 0; i < 10000 && open != baseline; ++i) {
    ASSERT_EQ(Ask(client, "$01M\r"), name);
    open = OpenDescriptors(program.Pid());
  }
  EXPECT_EQ(open, baseline);
  std::printf("[ figures  ] 10000 connection attempts; descriptors %d before, %d after\n", baseline,
              open);
}

TEST_F(LoadAndFaultTest, ClientThatNeverReadsDoesNotStallTheOtherPort) {
  Start();
  const UniqueFd backplane = Admitted(kBackplaneTcpPort);
  const UniqueFd silent = Admitted(kSerialTcpPort);
  const std::string name = "!01" + std::string(controllerName) + "\r";
  const std::string_view frame = ":0A000001F4$01M\r";
  for (int i = 0; i < 5000; ++i) {
    ::send(silent.Get(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ASSERT_EQ(Ask(backplane, "$01M\r"), name) << "request " << i;
  }
}

// After kill -9 in a burst of writes, every record holds its old or its new text and the
// settings file still parses.
TEST_F(LoadAndFaultTest, KillDuringWriteBurstsLeavesEveryRecordOldOrNew) {
  const std::array<std::string, 8> burst = {
      "~01HO3OLDNAME\r", "~01HO3NEWNAME12\r",  "~01HT302\r", "~01HT3A0\r",
      "~01HS3\r",        "~01HC304246210AB\r", "~01AUTO1\r", "~01AUTO0\r"};
  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    offset = FreePortOffset();
    GatewayProcess& program = Start();
    const UniqueFd client = Admitted(kBackplaneTcpPort);
    for (int i = 0; i < 20 + 7 * cycle; ++i) Ask(client, burst[static_cast<std::size_t>(i) % 8]);
    for (int i = 0; i < 200; ++i) SendText(client.Get(), burst[static_cast<std::size_t>(i) % 8]);
    program.Signal(SIGKILL);
    EXPECT_FALSE(program.WaitForExitUnread(kReadyWaitMs));  // ended by the signal

    const std::string bytes = FileBytes(dir / "SlotIO.io");
    ASSERT_EQ(bytes.size(), 33600u);
    const std::string_view nameRecord = std::string_view(bytes).substr(3 * 3200, 32);
    const std::string_view name = nameRecord.substr(0, nameRecord.find('\r'));
    EXPECT_TRUE(name == "OLDNAME" || name == "NEWNAME12") << name;
    const auto count = static_cast<unsigned char>(bytes[32000 + 600]);
    EXPECT_TRUE(count == 0x02 || count == 0xA0) << count;
    SettingsStore settings(dir / "settings.reg");
    EXPECT_TRUE(settings.ReadDword(kAutoConfigKey, kAutoConfigValue).has_value());
  }
}

// A module and a COM3 device that vanish and come back: while away each request is answered at
// once with the failure reply, and once back they work again.
TEST_F(LoadAndFaultTest, VanishedDevicesAnswerAtOnceAndWorkAgainWhenBack) {
  DeviceSpec module;
  module.scripts["$05M"] = Script{Act::kAnswer, "!05QX217"};
  module.scripts["$05F"] = Script{Act::kAnswer, "!05A2.04"};
  module.scripts["#050"] = Script{Act::kAnswer, ">+05.123"};
  DeviceSpec com3;
  com3.scripts["$01M"] = Script{Act::kAnswer, "!01QY305"};
  PtyDevice backplane(dir / "slot1", module);
  PtyDevice serial(dir / "com3", com3);
  Start({"--backplane", "tty:1=" + backplane.Link().string() + "@05", "--serial",
         "tty:" + serial.Link().string()});
  const UniqueFd com1Client = Admitted(kBackplaneTcpPort);
  const UniqueFd com3Client = Admitted(kSerialTcpPort);
  ASSERT_EQ(Ask(com1Client, "$01Z1\r"), "!01\r");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Ask(com1Client, "#010\r"), ">+05.123\r");
    EXPECT_EQ(Ask(com3Client, ":0A000001F4$01M\r"), "!01QY305\r");
    backplane.Vanish();
    serial.Vanish();
    EXPECT_EQ(Ask(com1Client, "#010\r"), "?01113\r");
    EXPECT_EQ(Ask(com3Client, ":0A000001F4$01M\r"), "?01\r");
    backplane.Return();
    serial.Return();
  }
}

// Whatever stands in place of SlotIO.io or the settings file, every request is answered at
// once and the gateway goes on serving.
TEST_F(LoadAndFaultTest, DamagedFilesGiveClearAnswersAndLoseNothingElse) {
  using Exchange = std::pair<const char*, const char*>;
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& slotIo, const std::filesystem::path& settings)>
        damage;
    std::vector<Exchange> exchanges;
  };
  namespace fs = std::filesystem;
  const auto fifo = [](const fs::path& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  };
  const auto folder = [](const fs::path& path) {
    fs::remove(path);
    fs::create_directory(path);
  };
  const Case cases[] = {
      {"SlotIO.io missing",
       [](const fs::path& io, const fs::path&) { fs::remove(io); },
       {{"~01HO3ABC\r", "?015016\r"}, {"~01HM3\r", "?015016\r"}}},
      {"SlotIO.io a FIFO",
       [&](const fs::path& io, const fs::path&) { fifo(io); },
       {{"~01HO3ABC\r", "?015016\r"}, {"~01HM3\r", "?015016\r"}}},
      {"SlotIO.io a folder",
       [&](const fs::path& io, const fs::path&) { folder(io); },
       {{"~01HO3ABC\r", "?015016\r"}, {"~01HT3\r", "?015016\r"}}},
      {"SlotIO.io cut to an odd length",
       [](const fs::path& io, const fs::path&) { fs::resize_file(io, 9601); },
       {{"~01HM3\r", "!01\r"}, {"~01HO3ABC\r", "!01\r"}, {"~01HM3\r", "!01ABC\r"}}},
      {"settings missing",
       [](const fs::path&, const fs::path& settings) { fs::remove(settings); },
       {{"~01AUTG\r", "!010\r"}, {"~01AUTO1\r", "!01\r"}, {"~01AUTG\r", "!011\r"}}},
      {"settings malformed",
       [](const fs::path&, const fs::path& settings) { WriteFile(settings, "[\n\"AutoConfig\n"); },
       {{"~01AUTG\r", "!010\r"}, {"~01AUTO1\r", "!01\r"}, {"~01AUTG\r", "!011\r"}}},
      {"settings a FIFO",
       [&](const fs::path&, const fs::path& settings) { fifo(settings); },
       {{"~01AUTG\r", "!010\r"}, {"~01AUTO1\r", "?015016\r"}, {"~01AUTG\r", "!010\r"}}},
  };
  const std::string name = "!01" + std::string(controllerName) + "\r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    offset = FreePortOffset();
    Start();
    c.damage(dir / "SlotIO.io", dir / "settings.reg");
    const UniqueFd client = Admitted(kBackplaneTcpPort);
    for (const auto& [request, reply] : c.exchanges) EXPECT_EQ(Ask(client, request), reply);
    EXPECT_EQ(Ask(client, "$01M\r"), name);
    std::error_code ignored;
    fs::remove_all(dir / "SlotIO.io", ignored);
    fs::remove_all(dir / "settings.reg", ignored);
    MakeZeroFile(dir / "SlotIO.io", 33600);
  }
}

// SlotIO.io is opened for every operation: a file replaced while the gateway runs is the one
// read from then on.
TEST_F(LoadAndFaultTest, SlotIoReplacedWhileRunningIsReadAnew) {
  Start();
  const UniqueFd client = Admitted(kBackplaneTcpPort);
  ASSERT_EQ(Ask(client, "~01HO3ABC\r"), "!01\r");
  MakeZeroFile(dir / "SlotIO.new", 33600);
  std::filesystem::rename(dir / "SlotIO.new", dir / "SlotIO.io");
  EXPECT_EQ(Ask(client, "~01HM3\r"), "!01\r");
  ASSERT_EQ(Ask(client, "~01HO3DEF\r"), "!01\r");
  EXPECT_EQ(Ask(client, "~01HM3\r"), "!01DEF\r");
}

}  // namespace
}  // namespace vask::test
