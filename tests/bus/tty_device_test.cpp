// A real device's troubles, and what the operator reads about them on standard error: missing
// devices, devices held by another program (UUCP lock file, exclusive mode), permissions, line
// options and RS-485, and devices that go away or fall silent.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>

#include "bus/bus_options.h"
#include "bus/tty/device_check.h"
#include "bus/tty/rs485.h"
#include "bus/tty/tty_bus.h"
#include "bus/tty/uucp_lock.h"
#include "platform/unique_fd.h"
#include "tests/bus/send.h"
#include "tests/support/captured_diagnostics.h"
#include "tests/support/pty_device.h"
#include "tests/support/temp_dir.h"

namespace vask::tty {
namespace {

using test::Act;
using test::CapturedDiagnostics;
using test::DeviceSpec;
using test::PtyDevice;
using test::Script;
using test::Send;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Puts TtyBus, and in places the lock, RS-485 and start-up check functions beneath it, through
// device trouble on pseudo-terminals, and compares both the result code and the text written to
// standard error. Tests set up the trouble from outside, with a lock file, exclusive mode, changed
// permissions or a device that vanishes, then open the port or exchange a command. The fixture
// shares one temporary folder between device links and lock files and captures the diagnostics,
// which add up over a test. The permission tests call TtyLine directly, in a child process when
// run as root.
constexpr std::uint16_t kSilenceMs = 20;

// A file that cannot be opened reads as empty text, so a missing lock file fails the comparison in
// the caller instead of throwing.
std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the form the gateway itself uses: the pid right-aligned in ten columns, then a newline.
// Pid 1 becomes nine spaces, the digit and the newline, 11 bytes in all.
void WriteLock(const std::filesystem::path& file, pid_t pid) {
  std::ofstream(file, std::ios::binary) << std::setw(10) << pid << "\n";
}

// A pid that no process has: a child that has been reaped.
pid_t GonePid() {
  // Waiting for the child matters: until it is reaped it stays a zombie and its pid still counts
  // as existing. Linux hands out pids in rising order, so the number is not soon used again.
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the buffered output copied from the parent, which would
  // otherwise run or be written twice.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Whether the device's terminal is in exclusive mode: a later open fails, except for root.
bool Exclusive(const PtyDevice& device) {
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test program.
  const UniqueFd other(::open(device.Link().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  // For an ordinary user the refused open is itself the answer, and only EBUSY means exclusive
  // mode; another error counts as not exclusive.
  if (!other.Valid()) return errno == EBUSY;
  int exclusive = 0;
  // Root can open the terminal in spite of exclusive mode, so a successful open proves nothing and
  // the flag has to be asked for.
  return ::ioctl(other.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

// Each test gets a fresh folder and an empty capture. Most assertions on the text look for a part
// of it; those that compare the whole text also prove that nothing else was said.
class TtyDeviceTest : public ::testing::Test {
 protected:
  TtyConfig Com3At(const std::filesystem::path& device, LineOptions options = {}) const {
    TtyConfig config;
    config.lockDir = dir_.Path();
    config.com3Device = device;
    config.com3Options = options;
    return config;
  }
  // Takes the name from the same function the gateway uses, so the tests that plant or look for a
  // lock follow its naming rule. The rule itself is checked by the first test below.
  std::filesystem::path LockOf(const PtyDevice& device) const {
    return UucpLock::FileFor(dir_.Path(), device.Link());
  }

  test::TempDir dir_;
  CapturedDiagnostics diagnostics_;
};

TEST_F(TtyDeviceTest, LockFileIsNamedAfterTheNodeBehindTheLinks) {
  PtyDevice device(dir_ / "by-id-link", {});
  const std::string node = std::filesystem::canonical(device.Link()).string();  // /dev/pts/N
  // A node in a subfolder of /dev keeps the folder in its name, with an underscore for the slash:
  // /dev/pts/4 gives LCK..pts_4.
  const std::string expected = "LCK..pts_" + node.substr(node.rfind('/') + 1);
  EXPECT_EQ(UucpLock::FileFor("/run/lock", device.Link()), "/run/lock/" + expected);
  EXPECT_EQ(UucpLock::FileFor("/run/lock", node), "/run/lock/" + expected);
  // The name can be worked out for a path with no device behind it, since the expected result is
  // the same whether or not the device is plugged in.
  EXPECT_EQ(UucpLock::FileFor("/run/lock", "/dev/ttyUSB7"), "/run/lock/LCK..ttyUSB7");
}

TEST_F(TtyDeviceTest, OpenTakesTheLockAndExclusiveModeAndCloseGivesBothBack) {
  PtyDevice device(dir_ / "com3", {});
  TtyBus bus(Com3At(device.Link()));
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  std::array<char, 16> expected{};
  // Ten columns, the newline and the closing NUL take 12 of the 16 bytes.
  std::snprintf(expected.data(), expected.size(), "%10d\n", static_cast<int>(::getpid()));
  EXPECT_EQ(Slurp(LockOf(device)), expected.data());  // ten columns and a newline
  EXPECT_TRUE(Exclusive(device));

  bus.Close_Com(3);
  EXPECT_FALSE(std::filesystem::exists(LockOf(device)));
  // Exclusive mode belongs to the terminal and not to the descriptor that set it. The device keeps
  // its own end open, so the flag would outlast the bus's close unless it is cleared first.
  EXPECT_FALSE(Exclusive(device));
}

TEST_F(TtyDeviceTest, EndingWithoutCloseGivesBackExclusiveModeToo) {
  PtyDevice device(dir_ / "com3", {});  // keeps its own end open, as another user would
  {
    TtyBus bus(Com3At(device.Link()));
    ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  }
  // Here no Close_Com ran, so the destructor of the bus must have cleared the flag and removed the
  // lock file.
  EXPECT_FALSE(Exclusive(device));
  EXPECT_FALSE(std::filesystem::exists(LockOf(device)));
}

TEST_F(TtyDeviceTest, DeviceHeldByAnotherProgramIsOccupiedAndTheHolderNamed) {
  PtyDevice device(dir_ / "com3", {});
  // The hold function returns whatever must stay open for the hold to last. A lock file works by
  // itself, so its case returns an empty descriptor.
  struct Case {
    const char* how;
    std::function<UniqueFd()> hold;  // what the other program does; returns what it keeps
    std::string why;
  };
  const Case cases[] = {
      {"lock file of a live process",
       [&] {
         WriteLock(LockOf(device), 1);  // init never ends
         return UniqueFd();
       },
       "held by process 1 (lock file " + LockOf(device).string() + ")"},
      {"exclusive mode",
       [&] {
         // Exclusive mode needs the descriptor kept: once the other program has closed it, nobody
         // would be using the device.
         UniqueFd held(::open(device.Link().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
         ::ioctl(held.Get(), TIOCEXCL);
         return held;
       },
       "in exclusive use by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Held until the end of the round, so it is still in force when the bus tries to open the
    // device.
    const UniqueFd kept = c.hold();
    TtyBus bus(Com3At(device.Link()));
    EXPECT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOpenFailed);
    EXPECT_THAT(diagnostics_.Text(), HasSubstr("vask-gateway: error: COM3: cannot open " +
                                               device.Link().string() + ": " + c.why + "\n"));
    // Clears the planted lock, which would otherwise decide the next case as well. In the
    // exclusive-mode case there may be no file, and remove then just returns false.
    std::filesystem::remove(LockOf(device));
  }
}

TEST_F(TtyDeviceTest, StaleLockIsTakenOver) {
  PtyDevice device(dir_ / "com3", {});
  // Neither text holds a pid, so there is no holder to respect and the device can be opened.
  for (const char* content : {"", "garbage\n"}) {
    std::ofstream(LockOf(device)) << content;
    // This bus ends with each round and gives its lock back, so the next round starts from the
    // content written above and not from a live lock.
    TtyBus bus(Com3At(device.Link()));
    EXPECT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk) << content;
  }
  WriteLock(LockOf(device), GonePid());
  TtyBus bus(Com3At(device.Link()));
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  // Taking over a stale lock means putting the gateway's own pid in it, so that other programs see
  // the new holder.
  EXPECT_THAT(Slurp(LockOf(device)), HasSubstr(std::to_string(::getpid())));
}

TEST_F(TtyDeviceTest, OneDeviceByTwoPathsIsOneLock) {
  PtyDevice device(dir_ / "by-id", {});
  TtyBus first(Com3At(device.Link()));
  TtyBus second(Com3At(std::filesystem::canonical(device.Link())));
  ASSERT_EQ(first.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  // The lock holds this process's own pid. That must count as held and not as stale, or two ports
  // of one gateway could share a device.
  EXPECT_EQ(second.Open_Com(3, 115200, 8, 0, 0), bus_result::kOpenFailed);
  EXPECT_THAT(diagnostics_.Text(),
              HasSubstr("held by process " + std::to_string(::getpid()) + " (this gateway)"));
}

TEST_F(TtyDeviceTest, OneDeviceOnBothPortsIsFoundThroughItsLinks) {
  PtyDevice device(dir_ / "by-id", {});
  const std::string node = std::filesystem::canonical(device.Link()).string();
  // Maps slot 2 to the node with module address 05 and slot 3 to a device of its own, so the match
  // has to be found among several slots.
  const auto backplane = ParseBackplaneOption("tty:2=" + node + "@05,3=/dev/ttyUSB7");
  ASSERT_TRUE(backplane) << backplane.Error();
  const auto same = ParseSerialOption("tty:" + device.Link().string());
  const auto other = ParseSerialOption("tty:/dev/ttyUSB8");
  // The backplane names the node and the serial port names the link; the answer is the path as the
  // serial option wrote it. A simulated serial port has no device and so never matches.
  EXPECT_EQ(DeviceOnBothPorts(*backplane, *same), device.Link().string());
  EXPECT_EQ(DeviceOnBothPorts(*backplane, *other), std::nullopt);
  EXPECT_EQ(DeviceOnBothPorts(*backplane, SimSource{}), std::nullopt);
}

TEST_F(TtyDeviceTest, MissingOrWrongDeviceSaysSo) {
  std::ofstream(dir_ / "plain-file") << "not a terminal";
  TtyBus missing(Com3At(dir_ / "ttyUSB9"));
  EXPECT_EQ(missing.Open_Com(3, 115200, 8, 0, 0), bus_result::kOpenFailed);
  TtyBus plain(Com3At(dir_ / "plain-file"));
  EXPECT_EQ(plain.Open_Com(3, 115200, 8, 0, 0), bus_result::kOpenFailed);
  const std::string text = diagnostics_.Text();
  EXPECT_THAT(text,
              HasSubstr("COM3: cannot open " + (dir_ / "ttyUSB9").string() + ": no such device\n"));
  EXPECT_THAT(text, HasSubstr("COM3: cannot open " + (dir_ / "plain-file").string() +
                              ": not a terminal device\n"));
  // Both buses are still alive here, so it is the failed opens themselves, and not the
  // destructors, that must leave no lock file behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    EXPECT_THAT(entry.path().filename().string(), Not(testing::StartsWith("LCK..")));
  }
}

// What body returns when another user runs it. As root the test runs it in a child process
// that has dropped to the user nobody; otherwise the caller has taken the permissions away and
// it runs here.
std::string AsAnotherUser(const std::function<std::string()>& body) {
  // Without root rights the process cannot change its user, so the body runs directly, and the
  // permissions removed by the caller stand in for the other user.
  if (::geteuid() != 0) return body();
  std::array<int, 2> pipe{};
  if (::pipe(pipe.data()) != 0) return "no pipe";
  const pid_t child = ::fork();
  // The child leaves by _exit on every path below. Returning would run the fixture's destructors
  // and the rest of the tests a second time, and remove the folder under the parent.
  if (child == 0) {
    ::close(pipe[0]);
    // The order matters: setuid gives up the right to change groups, so the groups go first.
    // Keeping root's supplementary groups could let the child open a node that the group may use.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const std::string text = body();
    ::_exit(::write(pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                            : 1);
  }
  ::close(pipe[1]);
  const UniqueFd from(pipe[0]);
  std::string text;
  std::array<char, 256> chunk{};
  // The loop ends when no process has the writing end open, which is why the parent closes its own
  // copy first. Reading comes before waitpid, since a child with more text than the pipe holds
  // would otherwise wait for a reader forever.
  for (ssize_t n; (n = ::read(from.Get(), chunk.data(), chunk.size())) > 0;) {
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // If the child was killed or left with another code than 0, this fixed text comes back and
  // cannot equal the message the test expects.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child failed";
}

std::string ProblemOfOpen(const std::filesystem::path& device,
                          const std::filesystem::path& lockDir) {
  // Uses one line without a bus, with default options, so the text is the bare reason without the
  // port name and path that the bus puts in front.
  TtyLine line(device, {}, lockDir);
  line.Open({});
  return line.Problem();
}

// A lock folder that every user may write, as /run/lock is.
std::filesystem::path SharedLockDir(const test::TempDir& dir) {
  // Execute permission alone lets other users pass through the test's folder to the lock folder
  // without listing what else it holds.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const std::filesystem::path lockDir = dir / "locks";
  std::filesystem::create_directory(lockDir);
  // Mode 1777: any user may create files here, but the sticky bit lets only a file's owner, the
  // folder's owner or root remove them.
  std::filesystem::permissions(lockDir,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  return lockDir;
}

TEST_F(TtyDeviceTest, PermissionRefusalNamesTheGroupToJoin) {
  PtyDevice device(dir_ / "com3", {});
  // The node itself: the test's folder, which holds the link, is closed to other users.
  const std::filesystem::path node = std::filesystem::canonical(device.Link());
  // The pseudo-terminal's group ("tty" or "root"), as a serial port's is "dialout".
  struct stat status {};
  ASSERT_EQ(::stat(node.c_str(), &status), 0);
  const group* owner = ::getgrgid(status.st_gid);
  // A group without an entry in the group database is named by its number.
  const std::string name = owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
  // The permission bits of the owner apply to the owner too, so with none set even the user who
  // owns the node is refused. As root this would have no effect, and the change of user does the
  // job.
  if (::geteuid() != 0) std::filesystem::permissions(node, std::filesystem::perms::none);
  const std::filesystem::path lockDir = SharedLockDir(dir_);
  EXPECT_EQ(AsAnotherUser([&] { return ProblemOfOpen(node, lockDir); }),
            "permission denied; add the user to the group " + name + " (sudo usermod -aG " + name +
                " USER, then log in again)");
}

TEST_F(TtyDeviceTest, LockFileThatCannotBeReadOrRemovedKeepsTheDeviceHeld) {
  PtyDevice device(dir_ / "com3", {});
  const std::filesystem::path node = std::filesystem::canonical(device.Link());
  const std::filesystem::path lockDir = SharedLockDir(dir_);
  const std::filesystem::path lock = UucpLock::FileFor(lockDir, node);
  // A readable lock with this pid would be taken over, as the stale-lock test shows. Only the
  // missing permission makes the outcome different.
  WriteLock(lock, GonePid());  // stale, but another user's
  std::filesystem::permissions(lock, std::filesystem::perms::none);
  std::filesystem::permissions(node, std::filesystem::perms::all);  // only the lock stands between
  // The pid cannot be read, so the message names the file but no process, and the device counts as
  // held. An unreadable lock is not treated like an empty one.
  EXPECT_EQ(AsAnotherUser([&] { return ProblemOfOpen(node, lockDir); }),
            "held by another program (lock file " + lock.string() + ")");
  EXPECT_TRUE(std::filesystem::exists(lock));
}

TEST_F(TtyDeviceTest, LineOptionsAreTheOpeningSettingsAndOutliveASpeedChange) {
  PtyDevice device(dir_ / "com3", {});
  LineOptions options;
  options.speed = 9600;
  options.stopBits = 2;
  TtyBus bus(Com3At(device.Link(), options));
  // The configured options win over the arguments of the open: 9600 with two stop bits is set
  // although 115200 with one was asked for.
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  termios tio{};
  ::tcgetattr(device.Master(), &tio);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);

  // A later change does take the speed it is given, but the stop code 0 in the same call does not
  // undo the configured two stop bits.
  ASSERT_EQ(bus.Change_Config(3, 19200, 8, 0, 0), bus_result::kOk);
  ::tcgetattr(device.Master(), &tio);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
}

TEST_F(TtyDeviceTest, Rs485IsAskedOfTheDriverAndARefusalFailsTheOpen) {
  const serial_rs485 request = Rs485Request(Rs485{5, 20});
  // The mask includes the flag for RTS after sending, so the comparison also proves that it is
  // clear: RTS is raised to send and dropped afterwards.
  EXPECT_EQ(request.flags & (SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND),
            static_cast<__u32>(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND));
  EXPECT_EQ(request.delay_rts_before_send, 5u);
  EXPECT_EQ(request.delay_rts_after_send, 20u);

  PtyDevice device(dir_ / "com3", {});  // a pseudo-terminal has no RS-485 mode
  LineOptions options;
  options.rs485 = Rs485{};
  TtyBus bus(Com3At(device.Link(), options));
  EXPECT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOpenFailed);
  // The expected text stops before the system's own reason, which depends on the error the driver
  // returns.
  EXPECT_THAT(diagnostics_.Text(), HasSubstr("COM3: cannot open " + device.Link().string() +
                                             ": the driver refuses RS-485 mode: "));
  // An open that fails at this late step must give back the lock it may already have taken, or the
  // device would look occupied to other programs.
  EXPECT_FALSE(std::filesystem::exists(LockOf(device)));
}

TEST_F(TtyDeviceTest, SilenceAndAbsenceAreReportedWhenTheyBeginAndEnd) {
  DeviceSpec spec;
  spec.scripts["$01M"] = Script{Act::kAnswer, "!01QX217"};
  spec.scripts["$02M"] = Script{Act::kSilent, ""};
  PtyDevice device(dir_ / "com3", spec);
  TtyBus bus(Com3At(device.Link()));
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  const std::string path = device.Link().string();

  EXPECT_EQ(Send(bus, 3, "$01M").reply, "!01QX217");
  EXPECT_THAT(diagnostics_.Text(), IsEmpty());  // all is well: nothing to say
  // Three silent exchanges must give one warning, since only the first begins the silence. The
  // timeout of 20 ms keeps the test quick and appears in the message.
  for (int i = 0; i < 3; ++i) Send(bus, 3, "$02M", kSilenceMs);
  EXPECT_EQ(Send(bus, 3, "$01M").reply, "!01QX217");
  device.Vanish();
  // Again three failures in a row, which together produce one line that the device has gone and
  // one that it cannot be opened again.
  for (int i = 0; i < 3; ++i) Send(bus, 3, "$01M", kSilenceMs);
  device.Return();
  EXPECT_EQ(Send(bus, 3, "$01M").reply, "!01QX217");
  // The whole text is compared, so a repeated message, a wrong order or an extra line fails the
  // test, as does a changed severity.
  EXPECT_EQ(diagnostics_.Text(), "vask-gateway: warning: COM3: the device on " + path +
                                     " does not answer (no reply within 20 ms)\n"
                                     "vask-gateway: info: COM3: the device on " +
                                     path +
                                     " answers again\n"
                                     "vask-gateway: error: COM3: " +
                                     path +
                                     " has gone (unplugged?); the next exchange opens it again\n"
                                     "vask-gateway: warning: COM3: " +
                                     path +
                                     " cannot be opened again: no such device\n"
                                     "vask-gateway: info: COM3: " +
                                     path + " is back\n");
}

TEST_F(TtyDeviceTest, DeviceTakenByAnotherProgramWhileAwayIsNamedOnce) {
  DeviceSpec spec;
  spec.scripts["$01M"] = Script{Act::kAnswer, "!01QX217"};
  PtyDevice device(dir_ / "com3", spec);
  TtyBus bus(Com3At(device.Link()));
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  device.Vanish();
  // This exchange makes the bus notice the loss and let go of the device; only then can another
  // program's lock be planted in its place.
  EXPECT_EQ(Send(bus, 3, "$01M", kSilenceMs).result, bus_result::kDeviceGone);
  device.Return();
  WriteLock(LockOf(device), 1);
  // The device is back, but its lock names a live process, so the attempts keep failing with the
  // same result code as for an absent device.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Send(bus, 3, "$01M", kSilenceMs).result, bus_result::kDeviceGone);
  std::filesystem::remove(LockOf(device));
  EXPECT_EQ(Send(bus, 3, "$01M").reply, "!01QX217");
  const std::string text = diagnostics_.Text();
  const std::string held = "cannot be opened again: held by process 1 (lock file ";
  EXPECT_THAT(text, HasSubstr(held));
  // The first and last place of the text being equal means it occurs once. The check above it is
  // needed too, because for a missing text both searches would also agree.
  EXPECT_EQ(text.find(held), text.rfind(held));
  EXPECT_THAT(text, testing::EndsWith(" is back\n"));
}

TEST_F(TtyDeviceTest, SilentModuleIsReportedBySlotAndAddress) {
  DeviceSpec spec;
  spec.scripts["$05M"] = Script{Act::kAnswer, "!05QX217"};
  PtyDevice line(dir_ / "rs485", spec);
  // Called for its lock folder only; the COM3 device is cleared again on the next line, leaving
  // just the backplane slots.
  TtyConfig config = Com3At("");
  config.com3Device.clear();
  config.slots[1] = TtyTarget{line.Link(), Address{'0', '5'}, {}};
  config.slots[2] = TtyTarget{line.Link(), Address{'0', '6'}, {}};
  TtyBus bus(config);
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  bus.ChangeSlotToB5X(2);
  // Goes out as $06M, for which the device has no script, so no answer comes. The second silent
  // exchange must not add a second warning.
  Send(bus, 1, "$00M", kSilenceMs);
  Send(bus, 1, "$00M", kSilenceMs);
  bus.ChangeSlotToB5X(1);
  // Slots 1 and 2 share one line, yet silence is tracked for each slot: this answer must not
  // produce a message that a device answers again.
  EXPECT_EQ(Send(bus, 1, "$00M").reply, "!00QX217");  // slot 1 was never silent
  EXPECT_EQ(diagnostics_.Text(), "vask-gateway: warning: COM1 slot 2: the module on " +
                                     line.Link().string() +
                                     " (address 06) does not answer (no reply within 20 ms)\n");
}

TEST_F(TtyDeviceTest, StartUpCheckNamesEachProblemWithoutOpeningForGood) {
  PtyDevice good(dir_ / "good", {});
  TtyConfig config = Com3At(dir_ / "ttyUSB9");
  config.slots[1] = TtyTarget{good.Link(), {}, {}};
  config.slots[2] = TtyTarget{good.Link(), Address{'0', '6'}, {}};
  // Exactly one problem is expected. The good device is mapped to two slots, and that sharing must
  // not be reported as a conflict.
  EXPECT_THAT(DeviceProblems(config, "COM3"),
              testing::ElementsAre("COM3: " + (dir_ / "ttyUSB9").string() + ": no such device"));
  // The check may look at a device but must leave no lock behind, or the real open that follows
  // would find it held.
  EXPECT_FALSE(std::filesystem::exists(UucpLock::FileFor(dir_.Path(), good.Link())));

  config.lockDir = dir_ / "no-such-folder";
  // A missing lock folder is listed as a problem, though the text says the devices are still used.
  // Contains is enough here because the missing COM3 device is still in the configuration and may
  // be listed as well.
  EXPECT_THAT(DeviceProblems(config, "COM1"),
              testing::Contains("lock folder " + config.lockDir.string() +
                                ": No such file or directory; COM1's devices are used without "
                                "lock files"));
}

}  // namespace
}  // namespace vask::tty
