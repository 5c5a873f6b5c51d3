// The real program over TCP: started on free ports, ready when its listening lines appear,
// stopped by its PID.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bus/tty/uucp_lock.h"
#include "commands/controller.h"
#include "gateway/network_startup.h"
#include "tests/app/program_fixture.h"
#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/pty_device.h"
#include "tests/support/test_gateway.h"

namespace vask::test {
namespace {

using test::Act;
using test::DeviceSpec;
using test::PtyDevice;
using test::Script;
using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

// Slot 3 holds a module that answers one command of its own; the rest as the built-in one.
constexpr const char* kControllerToml = R"([slot.3]
name = "QY305"
firmware = "B1.10"
other = "?00"

[slot.3.reply]
"#000" = ">+05.123"
)";

TEST_F(ProgramTest, LogsTheTwoListenersPort10000FirstAndNeverCreatesSlotIo) {
  // Taken away before the start, so that a file standing there at the end could come only from the
  // program. The last check runs after an admitted client, so it covers the admission as well as
  // the start.
  std::filesystem::remove(dir / "SlotIO.io");
  GatewayProcess& program = Start();
  // An ASSERT, as the two lines are indexed next and a shorter log would be read past its end.
  ASSERT_GE(program.Lines().size(), 2u);
  // The log keeps the nominal numbers 10000 and 10003, although the sockets are bound at those
  // numbers plus the fixture's offset.
  EXPECT_THAT(program.Lines()[0],
              MatchesRegex(
                  R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\] Server port 10000 listening for COM1 \.\.\.)"));
  EXPECT_THAT(program.Lines()[1],
              MatchesRegex(
                  R"(\[[0-9]{2}:[0-9]{2}:[0-9]{2}\] Server port 10003 listening for COM3 \.\.\.)"));

  const UniqueFd client = Admitted(kBackplaneTcpPort);
  EXPECT_TRUE(program.WaitForLine("...Server 10000 accept IP 127.0.0.1 socket ", kReadyWaitMs));
  EXPECT_FALSE(std::filesystem::exists(dir / "SlotIO.io"));
}

TEST_F(ProgramTest, ServesTheTypicalRequestAndRefusesOverlongLines) {
  // The file has to exist before the start, whose arguments name it as the simulated controller.
  WriteFile(dir / "controller.toml", kControllerToml);
  GatewayProcess& program = Start({"--backplane", "sim:" + (dir / "controller.toml").string()});

  const UniqueFd client = Admitted(kBackplaneTcpPort);
  EXPECT_THAT(*program.WaitForLine("COM1 is opened successfully", kReadyWaitMs),
              MatchesRegex(R"(\[[0-9:]{8}\] COM1 is opened successfully)"));
  EXPECT_TRUE(program.WaitForLine("...Server 10000 accept IP 127.0.0.1 socket ", kReadyWaitMs));

  // Chooses slot 3 for the requests that go on to a module. The next request is #010, but the
  // reply +05.123 is listed in the controller file under #000, so it comes back only if address 01
  // reaches the module as 00.
  EXPECT_EQ(Ask(client, "$01Z3\r"), "!01\r");
  EXPECT_EQ(Ask(client, "#010\r"), ">+05.123\r");  // relayed from the module in slot 3
  // 200 characters before the carriage return are refused with an error reply of their own. The
  // connection stays open: the next request on it is answered as usual, and by the controller's
  // name, not by the QY305 of the chosen slot.
  EXPECT_EQ(Ask(client, std::string(200, '$') + "\r"), "?015018\r");
  EXPECT_EQ(Ask(client, "$01M\r"), "!01" + std::string(controllerName) + "\r");
}

TEST_F(ProgramTest, QuitLineOnEitherPortEndsWithCode0AfterBothClientsAreClosed) {
  struct Case {
    int port;
    const char* notQuit;  // an upper-case Q is an ordinary request
    const char* itsReply;
  };
  // The same Q line gets a different error on each port, so the expected reply has to travel with
  // the port in the table.
  const Case cases[] = {{kBackplaneTcpPort, "Q\r", "?01100\r"},
                        {kSerialTcpPort, "Q\r", "?015008\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    // Each round takes new ports, so that sockets left over from the round before cannot keep the
    // next program from binding.
    offset = FreePortOffset();
    GatewayProcess& program = Start();
    const UniqueFd backplane = Admitted(kBackplaneTcpPort);
    const UniqueFd serial = Admitted(kSerialTcpPort);
    // Both operands are lvalues of one type, so this binds to one of the two descriptors and
    // copies nothing. Both clients stay open until the round ends, which the two checks for a
    // close need.
    const UniqueFd& asker = c.port == kBackplaneTcpPort ? backplane : serial;

    EXPECT_EQ(Ask(asker, c.notQuit), c.itsReply);
    // Sent without waiting for a reply: what answers a quit line is the closing of both
    // connections, whichever of the two sent it.
    SendText(asker.Get(), "q\r");
    EXPECT_TRUE(WaitForPeerClose(backplane.Get()));
    EXPECT_TRUE(WaitForPeerClose(serial.Get()));
    // WaitForExit gives an empty optional when the program has not ended in time. That equals no
    // number, so a program that hangs fails here just as one with a wrong code does.
    EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0);
    // Both closes reach the log, in the order they happened, before the process ended.
    const std::vector<std::string>& lines = program.Lines();
    // Guards the index below: with fewer than two lines the unsigned size() - 2 would wrap around
    // to a huge number.
    ASSERT_GE(lines.size(), 2u);
    // COM1 closes before COM3 in both rounds, also when the quit line came over the COM3 port.
    EXPECT_THAT(lines[lines.size() - 2], EndsWith(" and COM1 closed."));
    EXPECT_THAT(lines.back(), EndsWith(" and COM3 closed."));
  }
}

// Headless, a gateway that stopped serving must end, so that whoever runs it starts it again;
// until then it accepts nothing it would not serve.
TEST_F(ProgramTest, QuitCommandClosesEveryPortAndEndsTheHeadlessGatewayWithCode0) {
  GatewayProcess& program = Start();
  const UniqueFd backplane = Admitted(kBackplaneTcpPort);
  const UniqueFd serial = Admitted(kSerialTcpPort);
  // Unlike the q line, this command is answered first; the ports close after the reply.
  EXPECT_EQ(Ask(backplane, "$01Q00\r"), "!01\r");
  EXPECT_TRUE(WaitForPeerClose(backplane.Get()));
  EXPECT_TRUE(WaitForPeerClose(serial.Get()));
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0);
  const std::string said =
      "vask-gateway: info: port 10000: the quit command from 127.0.0.1 stopped the service: "
      "COM1, COM3 and ports 10000, 10002 and 10003 are closed\n";
  EXPECT_THAT(program.Stderr(), HasSubstr(said));
  // The first and the last place of the text are the same, so it was said once. Two misses would
  // be equal too, which is why the whole sentence has to be found first.
  EXPECT_EQ(program.Stderr().find("quit command"), program.Stderr().rfind("quit command"));
}

// Every admission scans the slots: the client's choice is what its commands reach after it.
TEST_F(ProgramTest, AfterAReconnectCommandsStillReachTheChosenSlot) {
  Start();
  UniqueFd first = Admitted(kBackplaneTcpPort);
  // Chooses slot 1. The reply to $012 then begins with !00, where the controller's own replies
  // begin with !01: it is the slot's module that answers.
  EXPECT_EQ(Ask(first, "$01Z1\r"), "!01\r");
  EXPECT_EQ(Ask(first, "$012\r"), "!00400600\r");
  // The first client has to be gone before the second connects, since a second one beside it would
  // be refused with !01F.
  first.Reset();
  const UniqueFd second = Admitted(kBackplaneTcpPort);  // at once: the port is free again
  // No slot is chosen on this connection, so the same reply as before shows that the choice made
  // on the first one outlived it.
  EXPECT_EQ(Ask(second, "$012\r"), "!00400600\r");
}

TEST_F(ProgramTest, ShutdownSignalClosesTheClientAndEndsWithCode0) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    offset = FreePortOffset();
    GatewayProcess& program = Start();
    const UniqueFd client = Admitted(kBackplaneTcpPort);
    // Waiting for this line does two things: the signal comes when the client is surely being
    // served, and the line gives the socket number that the closing line must repeat.
    const std::optional<std::string> accepted =
        program.WaitForLine("...Server 10000 accept IP 127.0.0.1 socket ", kReadyWaitMs);
    ASSERT_TRUE(accepted);
    // From a line that ends in "socket 7." this keeps "7."; the check below cuts the dot off and
    // expects the last line to end in "] Socket 7 and COM1 closed."
    const std::string socket = accepted->substr(accepted->rfind(' ') + 1);  // "N."

    program.Signal(signal);
    EXPECT_TRUE(WaitForPeerClose(client.Get()));
    EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0);
    EXPECT_THAT(program.Lines().back(),
                EndsWith("] Socket " + socket.substr(0, socket.size() - 1) + " and COM1 closed."));
  }
}

// Held by another program: each listener keeps its own service, and one is enough to run.
TEST_F(ProgramTest, APortHeldElsewhereLeavesTheOtherServicesAsTheyAre) {
  for (const int held : {kBackplaneTcpPort, kIdleTcpPort}) {
    SCOPED_TRACE(held);
    offset = FreePortOffset();
    // Bound before the start and held until the round ends, at the shifted number that the gateway
    // will try.
    const UniqueFd holder = ListenLoopback(held + offset);
    GatewayProcess& program = Start();
    const UniqueFd serial = Admitted(kSerialTcpPort);
    EXPECT_TRUE(program.WaitForLine("...Server 10003 accept IP 127.0.0.1 socket ", kReadyWaitMs));
    // With port 10000 lost, the idle port must still do its own work, which is to accept a
    // connection and close it without sending a byte.
    if (held == kBackplaneTcpPort) {
      const UniqueFd idle = Connect(kIdleTcpPort);
      std::string received;
      EXPECT_TRUE(WaitForPeerClose(idle.Get(), &received));
      EXPECT_EQ(received, "");  // not admitted to the COM1 service
    }
    // No round connects to port 10000 of the gateway, so such a line could come only from a
    // connection made to another port and taken for a COM1 client.
    EXPECT_THAT(program.Lines(), testing::Not(testing::Contains(HasSubstr("Server 10000 accept"))));
  }
}

TEST_F(ProgramTest, NeitherServicePortListeningEndsWithCode1AndSaysWhy) {
  const UniqueFd backplane = ListenLoopback(kBackplaneTcpPort + offset);
  const UniqueFd serial = ListenLoopback(kSerialTcpPort + offset);
  // Launch and not Start, because Start waits for a line that tells of a listening port, and none
  // comes here.
  GatewayProcess& program = Launch();
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 1);
  // The whole log is compared, so anything beyond the two failures is an error too. The log gives
  // the nominal ports, while standard error below gives the shifted ones that were really tried.
  EXPECT_EQ(program.Lines(), (std::vector<std::string>{"Server port 10000 bind failed !",
                                                       "Server port 10003 bind failed !"}));
  const std::string inUse = std::strerror(EADDRINUSE);
  EXPECT_THAT(program.Stderr(),
              HasSubstr("port " + std::to_string(kBackplaneTcpPort + offset) + ": " + inUse +
                        "; port " + std::to_string(kSerialTcpPort + offset) + ": " + inUse));
}

TEST_F(ProgramTest, ASecondGatewayForTheSamePortsEndsAtOnceWithCode0AndTheFirstGoesOn) {
  GatewayProcess& first = Start();
  const UniqueFd client = Admitted(kBackplaneTcpPort);
  // Makes sure that the first program has its client in service before the second one starts.
  ASSERT_TRUE(first.WaitForLine("...Server 10000 accept IP 127.0.0.1 socket ", kReadyWaitMs));
  // A local process with its own argument list, so that the fixture goes on holding the first one.
  // The port offset is the same, which makes the two compete for the same ports.
  GatewayProcess second(
      {VASK_GATEWAY_PROGRAM, "--headless", "--no-address-wait", "--simulate", "--listen",
       "127.0.0.1", "--port-offset", std::to_string(offset), "--data-dir", dir.Path().string()},
      Environment());
  EXPECT_EQ(second.WaitForExit(kReadyWaitMs), 0);
  EXPECT_TRUE(second.Lines().empty());  // nothing started: the log has nothing to say
  // Whoever started it learns which process serves these ports, in one line.
  EXPECT_EQ(second.Stderr(), "vask-gateway: already running as pid " + std::to_string(first.Pid()) +
                                 " on 127.0.0.1 ports " +
                                 std::to_string(kBackplaneTcpPort + offset) + ", " +
                                 std::to_string(kIdleTcpPort + offset) + " and " +
                                 std::to_string(kSerialTcpPort + offset) + "; this start ends\n");
  // The first is not disturbed: its client is still served.
  EXPECT_EQ(Ask(client, "$01M\r"), "!01" + std::string(controllerName) + "\r");
}

// A service has no window: the headless program must not bring Qt or the X libraries into
// memory, nor (so that its package can do without them) link them at all.
const char* const kWindowLibraries[] = {"libQt", "libX", "libxcb", "libGL", "libEGL", "libxkb"};

TEST_F(ProgramTest, TheHeadlessProgramMapsNoWindowLibrary) {
  GatewayProcess& program = Start();
  // This lists what is mapped in the running process, by path, so it also shows a library loaded
  // at run time, which the link check further down cannot see.
  std::ifstream maps("/proc/" + std::to_string(program.Pid()) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    // The names are prefixes found anywhere in the line: libX matches libX11 and libXext alike.
    // Case counts, which is why libxcb has an entry of its own.
    for (const char* library : kWindowLibraries) EXPECT_THAT(line, Not(HasSubstr(library)));
  }
}

TEST(ServicePackageTest, ItsProgramsAndModuleLinkNoWindowLibrary) {
  for (const char* file : {VASK_GATEWAY_PROGRAM, VASK_CLIENT_PROGRAM, VASK_SLOTIO_PROGRAM,
                           VASK_STATUS_HTTP_MODULE_FILE}) {
    SCOPED_TRACE(file);
    // GatewayProcess serves here as a plain runner of a command. objdump -p prints the dynamic
    // section, with one NEEDED line for each library that the file links directly.
    GatewayProcess objdump({"/usr/bin/objdump", "-p", file});
    ASSERT_EQ(objdump.WaitForExit(kReadyWaitMs), 0);
    // Counts the libraries seen, so that output without any NEEDED line fails instead of passing
    // with nothing checked.
    int needed = 0;
    for (const std::string& line : objdump.Lines()) {
      if (line.find("NEEDED") == std::string::npos) continue;
      ++needed;
      for (const char* library : kWindowLibraries) EXPECT_THAT(line, Not(HasSubstr(library)));
    }
    EXPECT_GT(needed, 0);  // the dynamic section was read
  }
}

TEST_F(ProgramTest, Port10002ConnectionsLeaveNoDescriptorBehind) {
  GatewayProcess& program = Start();
  // Taken before the first connection, so it holds just what the idle program keeps open by
  // itself.
  const int baseline = OpenDescriptors(program.Pid());
  for (int i = 0; i < 1000; ++i) {
    const UniqueFd client = Connect(kIdleTcpPort);
    std::string received;
    // Waiting for the close makes the connections come one after another, each one finished by the
    // gateway before the next begins.
    ASSERT_TRUE(WaitForPeerClose(client.Get(), &received)) << "connection " << i;
    ASSERT_EQ(received, "");
  }
  // An exact comparison: a single descriptor kept from any of the 1000 connections would show.
  EXPECT_EQ(OpenDescriptors(program.Pid()), baseline);
}

TEST_F(ProgramTest, BadOptionsAndBadSimulatorFilesStopTheStartWithAMessage) {
  // The misspelt key stands on the second line of the file, which is why the message is expected
  // to say bad.toml:2.
  WriteFile(dir / "bad.toml", "[slot.1]\nnmae = \"QX217\"\n");
  ASSERT_EQ(::mkfifo((dir / "unread").c_str(), 0600), 0);  // an open for writing would wait
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each entry adds its arguments to an otherwise good command line and gives a piece of the
  // expected message. An offset of 60000, for example, would put port 10000 at 70000, beyond the
  // highest port number 65535.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--listen", "10.0.0"}, "--listen"},
      {{"--port-offset", "60000"}, "--port-offset"},
      {{"--backplane", "sim:" + (dir / "missing.toml").string()}, "missing.toml"},
      {{"--serial", "sim:" + (dir / "bad.toml").string()}, "bad.toml:2"},
      {{"--backplane", "sim:/dev/zero"}, "/dev/zero: not a regular file"},
      {{"--backplane", "sim:" + dir.Path().string()}, "not a regular file"},
      {{"--port-offset", "x"}, "--port-offset"},
      {{"--idle-timeout", "-5"}, "--idle-timeout"},
      {{"stray"}, "stray"},
      {{"--backplane", "tty:3=/dev/ttyS1@ZZ"},
       "the address 'ZZ' of slot 3 must be two hexadecimal"},
      {{"--backplane", "tty:8=/dev/ttyS1"}, "slot '8' is outside 0..7"},
      {{"--backplane", "tty:1=/dev/a,1=/dev/b"}, "slot 1 is mapped twice"},
      {{"--backplane", "tty:1="}, "slot 1 has no device"},
      {{"--serial", "tty:/dev/ttyS0,9600"}, "line options follow the path after ';'"},
      {{"--serial", "tty:/dev/ttyS0;baud=9600"}, "unknown line option 'baud=9600'"},
      {{"--trace", (dir / "unread").string()}, "/unread: a FIFO that nobody reads"},
      {{"--trace", "/dev/null"}, "/dev/null: neither a regular file nor a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {VASK_GATEWAY_PROGRAM, "--no-address-wait", "--simulate",
                                     "--data-dir", dir.Path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    GatewayProcess program(args);
    const std::optional<int> code = program.WaitForExit(kReadyWaitMs);
    // The code is dereferenced next, so a program that is still running has to end the test here.
    ASSERT_TRUE(code);
    // 2 stands for a start refused because of its arguments, apart from the 1 for ports that
    // cannot be had and the 0 of a second gateway that finds the first one running.
    EXPECT_EQ(*code, 2);
    EXPECT_THAT(program.Stderr(), HasSubstr(c.message));
    EXPECT_TRUE(program.Lines().empty());  // nothing started, nothing logged
  }
}

// A service must never answer for a controller that is not there.
TEST_F(ProgramTest, ServesTheSimulatorOnlyWhenAskedFor) {
  // The command line names neither a device nor --simulate; everything else it needs is there, so
  // the refusal can have no other cause.
  GatewayProcess unnamed(
      {VASK_GATEWAY_PROGRAM, "--headless", "--no-address-wait", "--listen", "127.0.0.1",
       "--port-offset", std::to_string(offset), "--data-dir", dir.Path().string()},
      Environment());
  // The same code as for a bad option, since the command line is what has to change.
  EXPECT_EQ(unnamed.WaitForExit(kReadyWaitMs), 2);
  EXPECT_THAT(unnamed.Stderr(),
              testing::StartsWith("vask-gateway: no device named; the simulated controller is "
                                  "served only when asked for."));
  EXPECT_THAT(unnamed.Stderr(), HasSubstr("\n  vask-gateway --simulate\n"));
  EXPECT_TRUE(unnamed.Lines().empty());

  Start();  // with --simulate
  const UniqueFd client = Admitted(kBackplaneTcpPort);
  EXPECT_EQ(Ask(client, "$01M\r"), "!01" + std::string(controllerName) + "\r");
}

// Whatever stands in the place of SlotIO.io, --check names the reason it cannot be used, fails
// what the gateway cannot take, and names the tool that makes a missing one.
TEST_F(ProgramTest, CheckSaysWhySlotIoCannotBeUsed) {
  ASSERT_EQ(::mkfifo((dir / "fifo.io").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.io");
  MakeZeroFile(dir / "short.io", 10);
  struct Case {
    std::filesystem::path slotIo;
    int code;
    const char* says;  // the finding's start, then the path and this
  };
  // A finding that starts with FAILED goes with code 1, a warning with code 0. The bar in each
  // text stands for the path, which is known only at run time.
  const Case cases[] = {
      {dir / "fifo.io", 1, "FAILED   SlotIO.io |: not a regular file; the gateway takes only"},
      {dir / "folder.io", 1, "FAILED   SlotIO.io |: not a regular file; the gateway takes only"},
      {dir / "absent.io", 0,
       "warning  SlotIO.io |: No such file or directory (the gateway runs, but stored slot data "
       "cannot be read or written until it exists; make it with vask-slotio init |)"},
      {dir / "short.io", 0, "warning  SlotIO.io | has 10 bytes, fewer than 33600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slotIo);
    GatewayProcess& check = Launch({"--check", "--slotio", c.slotIo.string()});
    EXPECT_EQ(check.WaitForExit(kReadyWaitMs), c.code);
    std::string out;
    for (const std::string& line : check.Lines()) out += line + "\n";
    // Puts the path in place of each bar; the text for the absent file has two. The bar is escaped
    // because a bare one means "or" in a regular expression.
    const std::string says = std::regex_replace(c.says, std::regex("\\|"), c.slotIo.string());
    EXPECT_THAT(out, HasSubstr(says));
    // The advice to make the file must appear for the absent one and for no other: the FIFO, the
    // folder and the short file are already there.
    EXPECT_EQ(out.find("vask-slotio init") != std::string::npos, c.slotIo == dir / "absent.io");
  }
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after each hit, so overlapping hits count as well: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The data folder on a read-only medium (a bind mount of its own, remounted read-only): what is
// stored can be read, every write answers 5016, and standard error tells each file's cause once.
TEST_F(ProgramTest, OnAReadOnlyMediumReadsWorkAndAFailedWriteIsToldOnce) {
  // A prefix for a command line. unshare -m gives the command its own mount namespace, so the
  // mount is not seen outside. In the shell text $0 is the data folder and $@ the command that
  // follows it. The folder is first bound onto itself and then remounted, which makes just this
  // mount read-only, and exec puts the command in the place of the shell.
  const std::vector<std::string> readOnly = {
      "/usr/bin/unshare",
      "-m",
      "/bin/sh",
      "-c",
      "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" && exec \"$@\"",
      dir.Path().string()};
  // The same prefix around a command that does nothing: if that fails, for want of the right to
  // mount for instance, the test is skipped and not failed. An empty result differs from 0 too, so
  // a timeout also skips.
  std::vector<std::string> probe = readOnly;
  probe.push_back("/bin/true");
  if (GatewayProcess(probe).WaitForExit(kReadyWaitMs) != 0) {
    GTEST_SKIP() << "no read-only bind mount can be made here";
  }
  {
    // Opened for reading and writing, which keeps the contents; writing alone would empty the
    // file. The block closes the stream, so the bytes are on disk before the gateway starts.
    std::fstream slotIo(dir / "SlotIO.io", std::ios::in | std::ios::out | std::ios::binary);
    // Record 100 of 32 bytes each, so the name begins at byte 3200. It is stored with a carriage
    // return behind it, and the reply below gives it back without one of its own added.
    slotIo.seekp(100 * 32);  // slot 1's stored name
    slotIo << "Pump A\r";
  }
  Launch({}, readOnly);
  ASSERT_TRUE(gateway->WaitForLine(kListening10003, kReadyWaitMs));
  const UniqueFd client = Admitted(kBackplaneTcpPort);
  EXPECT_EQ(Ask(client, "~01HM1\r"), "!01Pump A\r");
  // Two kinds of write take turns, each tried twice. A gateway that remembered just its last
  // warning would tell each cause twice, as the other one comes in between.
  for (const char* write : {"~01HO1Other\r", "~01AUTO1\r", "~01HO1Again\r", "~01AUTO1\r"}) {
    EXPECT_EQ(Ask(client, write), "?015016\r") << write;
  }
  SendText(client.Get(), "q\r");
  ASSERT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
  const std::string errors = gateway->Stderr();
  EXPECT_EQ(Occurrences(errors, "warning: cannot write SlotIO.io " + (dir / "SlotIO.io").string() +
                                    ": Read-only file system\n"),
            1u)
      << errors;
  EXPECT_EQ(Occurrences(errors, "warning: cannot write the settings file " +
                                    (dir / "settings.reg").string() + ": "),
            1u)
      << errors;
}

// Where no client may stop the plant's gateway: every line that would end it is refused, and
// standard error says who sent it.
TEST_F(ProgramTest, RefusedExitCommandsLeaveTheGatewayServing) {
  Start({"--refuse-exit-commands"});
  const UniqueFd backplane = Admitted(kBackplaneTcpPort);
  const UniqueFd serial = Admitted(kSerialTcpPort);
  const std::string name = "!01" + std::string(controllerName) + "\r";
  struct Case {
    // A reference, so the table owns no connection, and the address can be compared below to tell
    // which port a case belongs to.
    const UniqueFd& client;
    const char* request;
    const char* reply;  // empty: none, as the command has none
  };
  const Case cases[] = {
      {backplane, "$01E01\r", "?01109\r"},
      {backplane, "$01Q00\r", "?01109\r"},
      {backplane, "q\r", ""},
      {serial, "q\r", ""},
      {serial, ":0A000001F4$AAEX1\r", ""},
      {serial, ":0A000001F4$AAEX3\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    SendText(c.client.Get(), c.request);
    // Reading is left out where no reply is due, since it would wait for something that does not
    // come.
    if (c.reply[0] != '\0') {
      EXPECT_EQ(ReadReply(c.client.Get()), c.reply);
    }
    // Still served, and nothing came for a request that has no reply.
    if (&c.client == &backplane) {
      EXPECT_EQ(Ask(c.client, "$01M\r"), name);
    } else {
      // The COM3 port takes its requests with the same prefix as the exit frames above, and the
      // reply comes back without it.
      EXPECT_EQ(Ask(c.client, ":0A000001F4$01M\r"), "!01QX217\r");
    }
  }
  // Asked once more after the cases on COM3, to show that the lines refused there did not end the
  // service on COM1 either.
  EXPECT_EQ(Ask(backplane, "$01M\r"), name);
  // The option concerns what clients send: a signal still ends the gateway, with code 0.
  gateway->Signal(SIGTERM);
  ASSERT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
  const std::string errors = gateway->Stderr();
  for (const char* refused :
       {"port 10000: refused \"$01E01\" from 127.0.0.1: exit commands are refused\n",
        "port 10000: refused \"$01Q00\" from 127.0.0.1", "port 10000: refused \"q\" from 127.0.0.1",
        "port 10003: refused \"q\" from 127.0.0.1",
        "port 10003: refused \"$AAEX1\" from 127.0.0.1"}) {
    EXPECT_THAT(errors, HasSubstr(refused));
  }
  // The second exit frame within 10 s is held back: its count comes with a later line.
  EXPECT_THAT(errors, Not(HasSubstr("$AAEX3")));
}

TEST_F(ProgramTest, HelpExplainsEveryOption) {
  GatewayProcess program({VASK_GATEWAY_PROGRAM, "--help"});
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0);
  std::string help;
  for (const std::string& line : program.Lines()) help += line + "\n";
  // The test knows just the names written here, so a new option is covered only once it is added
  // to the list.
  for (const char* option :
       {"--headless", "--backplane", "--serial", "--data-dir", "--slotio", "--settings", "--listen",
        "--port-offset", "--idle-timeout", "--lock-dir", "--no-address-wait", "--version",
        "speed=", "data=", "parity=", "stop=", "rs485", "rs485-before=", "rs485-after="}) {
    EXPECT_THAT(help, HasSubstr(option));
  }
}

// What an operator reads on standard error when real hardware misbehaves; the log on standard
// output keeps its own texts.
class HardwareProgramTest : public ProgramTest {
 protected:
  // Builds the arguments for a real line. Tty("--serial", "/tmp/x/ttyUSB9") gives --serial,
  // tty:/tmp/x/ttyUSB9, --lock-dir and the test's own folder, so that no lock file lands in the
  // system's folder.
  std::vector<std::string> Tty(const std::string& option, const std::string& spec) {
    return {option, "tty:" + spec, "--lock-dir", dir.Path().string()};
  }
  // Needs a running gateway, and ends it before reading so that its standard error is complete.
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::string StderrAfterSigterm() {
    gateway->Signal(SIGTERM);
    EXPECT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
    return gateway->Stderr();
  }
};

TEST_F(HardwareProgramTest, MissingDeviceIsOccupiedInTheLogAndNamedOnStandardError) {
  const std::string missing = (dir / "ttyUSB9").string();
  GatewayProcess& program = Start(Tty("--serial", missing));
  // A bare Connect, as this client is refused with !01F and is not admitted. The program still
  // starts without the device; its absence matters to the client when it connects.
  const UniqueFd client = Connect(kSerialTcpPort);
  EXPECT_EQ(ReadReply(client.Get()), "!01F\r");
  EXPECT_TRUE(program.WaitForLine("COM3 is occupied by another application,", kReadyWaitMs));
  EXPECT_TRUE(
      program.WaitForLine("...please close the application which occuping the COM3 port.", 1000));
  const std::string errors = StderrAfterSigterm();
  // Once at the start (a warning: the adapter may come later), once at the admission.
  EXPECT_THAT(errors, HasSubstr("vask-gateway: warning: COM3: " + missing + ": no such device\n"));
  EXPECT_THAT(errors, HasSubstr("vask-gateway: error: COM3: cannot open " + missing +
                                ": no such device\n"));
}

TEST_F(HardwareProgramTest, DeviceHeldByAnotherProgramNamesItsPid) {
  PtyDevice device(dir / "com3", {});
  // The name is worked out for the same folder that Tty passes as --lock-dir, so the gateway looks
  // for exactly this file.
  const auto lock = tty::UucpLock::FileFor(dir.Path(), device.Link());
  // The usual form of such a lock: the PID as ten characters filled up with spaces, then a
  // newline. Process 1 exists on a running system, so the lock cannot pass for a stale one. The
  // unnamed stream is closed at the end of the statement, before the gateway starts.
  std::ofstream(lock) << "         1\n";
  GatewayProcess& program = Start(Tty("--serial", device.Link().string()));
  const UniqueFd client = Connect(kSerialTcpPort);
  EXPECT_EQ(ReadReply(client.Get()), "!01F\r");
  EXPECT_TRUE(program.WaitForLine("COM3 is occupied by another application,", kReadyWaitMs));
  EXPECT_THAT(StderrAfterSigterm(),
              HasSubstr("COM3: cannot open " + device.Link().string() +
                        ": held by process 1 (lock file " + lock.string() + ")\n"));
}

TEST_F(HardwareProgramTest, SilentModuleIsReportedOnceAndItsClientGetsError113) {
  DeviceSpec spec;
  // The module at address 05 gives no answer when asked for its name.
  spec.scripts["$05M"] = Script{Act::kSilent, ""};
  PtyDevice line(dir / "rs485", spec);
  // The mapping reads slot, device, address: slot 1 is this pseudo-terminal, with the module at
  // hexadecimal address 05.
  Start(Tty("--backplane", "1=" + line.Link().string() + "@05"));
  const UniqueFd client = Admitted(kBackplaneTcpPort);  // the scan asks slot 1 first
  EXPECT_EQ(Ask(client, "$01Z1\r"), "!01\r");
  // The controller answers for its own name by itself, so a silent module does not keep this reply
  // away; its first three characters are enough to show that.
  EXPECT_EQ(Ask(client, "$01M\r").substr(0, 3), "!01");
  EXPECT_EQ(Ask(client, "#010\r"), "?01113\r");
  EXPECT_EQ(Ask(client, "#010\r"), "?01113\r");
  const std::string errors = StderrAfterSigterm();
  // Leaves out the end of the message, so the check for a single occurrence would also catch a
  // repeat that gives another reason.
  const std::string silent =
      "COM1 slot 1: the module on " + line.Link().string() + " (address 05) does not answer";
  EXPECT_THAT(errors, HasSubstr("vask-gateway: warning: " + silent + " (no reply within 50 ms)\n"));
  EXPECT_EQ(errors.find(silent), errors.rfind(silent));
}

TEST_F(HardwareProgramTest, RefusedClientAndTheQuitLineSayWho) {
  GatewayProcess& program = Start();
  const UniqueFd first = Admitted(kBackplaneTcpPort);
  const UniqueFd second = Connect(kBackplaneTcpPort);
  EXPECT_EQ(ReadReply(second.Get()), "!01F\r");
  SendText(first.Get(), "q\r");
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0);
  // Both messages stand in one expected text, so they must follow each other directly and in this
  // order.
  EXPECT_THAT(program.Stderr(),
              HasSubstr("vask-gateway: warning: port 10000: refused a client from 127.0.0.1: "
                        "127.0.0.1 is being served\n"
                        "vask-gateway: info: port 10000: a 'q' line from 127.0.0.1 ends the "
                        "gateway\n"));
}

// Standard error is not read until the end here: the warnings of 2000 refused clients fill its
// pipe several times over, and the worker must neither wait for it nor lose its service.
TEST_F(HardwareProgramTest, ExitCommandSaysWho) {
  GatewayProcess& program = Start();
  const UniqueFd client = Admitted(kSerialTcpPort);
  // The same frame that --refuse-exit-commands turns down; without that option it ends the program
  // with code 0.
  SendText(client.Get(), ":0A000001F4$AAEX1\r");
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0);
  EXPECT_THAT(program.Stderr(),
              HasSubstr("vask-gateway: info: port 10003: the exit command from 127.0.0.1 ends the "
                        "gateway\n"));
}

TEST_F(HardwareProgramTest, StalledStandardErrorHoldsNothingUp) {
  GatewayProcess& program = Start();
  const UniqueFd first = Admitted(kBackplaneTcpPort);
  // A warning like the one for a refused client is about 94 bytes long, so 2000 of them, if each
  // is told, make some 188000 bytes, against the 65536 that a Linux pipe holds by default.
  for (int i = 0; i < 2000; ++i) {
    const UniqueFd refused = Connect(kBackplaneTcpPort);
    // The reply is read in each round, so a worker held up by standard error is noticed at the
    // client where it stopped.
    ASSERT_EQ(ReadReply(refused.Get()), "!01F\r") << "client " << i;
  }
  EXPECT_EQ(Ask(first, "$01M\r"), "!01" + std::string(controllerName) + "\r");
  SendText(first.Get(), "q\r");
  // The end must not wait for the pipe either: nobody has emptied it by now.
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0);
}

TEST_F(HardwareProgramTest, UnderTheJournalEachLineCarriesItsPriority) {
  std::vector<std::string> args = {
      VASK_GATEWAY_PROGRAM, "--no-address-wait",    "--simulate", "--listen",         "127.0.0.1",
      "--port-offset",      std::to_string(offset), "--data-dir", dir.Path().string()};
  const std::vector<std::string> tty = Tty("--serial", (dir / "ttyUSB9").string());
  args.insert(args.end(), tty.begin(), tty.end());
  // Started directly for the sake of the last argument, which the other tests do not pass. The
  // lines then begin with a priority in angle brackets, where 4 is the syslog level for a warning.
  gateway.emplace(args, std::vector<std::string>{}, true);
  ASSERT_TRUE(gateway->WaitForLine(kListening10003, kReadyWaitMs));
  // The missing device is told of at the start, so no client is needed, and this has to be the
  // very first thing on standard error.
  EXPECT_THAT(StderrAfterSigterm(), testing::StartsWith("<4>vask-gateway: warning: COM3: "));
}

TEST_F(HardwareProgramTest, BindFailureNamesThePortAndTheReason) {
  const UniqueFd taken = ListenLoopback(kSerialTcpPort + offset);
  // The second argument is the line to wait for, in place of the listening line of port 10003,
  // which cannot come. The gateway goes on with port 10000 alone, so it has to be ended by a
  // signal.
  Start({}, "Server port 10003 bind failed !");
  EXPECT_THAT(
      StderrAfterSigterm(),
      HasSubstr("vask-gateway: error: port 10003: bind on 127.0.0.1:" +
                std::to_string(kSerialTcpPort + offset) + " failed: Address already in use\n"));
}

}  // namespace
}  // namespace vask::test
