// vask-gateway.exe with its Win32 status dialog, driven from another process as a tool on the
// same desktop reaches it: found by its title, its controls read by their messages, its buttons
// pressed; a Winsock client admitted on port 10000 against the simulated controller. The port
// offset comes from tests/windows/port_block.py, which holds its ports for the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wide_text.h"
#include "tests/support/temp_dir.h"
#include "ui/resources.h"
#include "ui/win32/win32_api.h"

namespace vask::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

constexpr auto kReadyWait = std::chrono::seconds(30);  // the splash's 4 s and Wine's start
constexpr auto kPollStep = std::chrono::milliseconds(50);
constexpr UINT kMessageWaitMs = 10000;  // the dialog's thread is busy only while it starts

// A message to another process's window, given up on when its thread does not answer.
LRESULT Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, kMessageWaitMs, &result);
  return static_cast<LRESULT>(result);
}

std::string ControlText(HWND dialog, int control) {
  wchar_t text[256] = L"";
  Ask(::GetDlgItem(dialog, control), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  return Utf8Of(text);
}

std::vector<std::string> LogLines(HWND dialog) {
  const HWND list = ::GetDlgItem(dialog, ui::kLogList);
  std::vector<std::string> lines;
  const LRESULT count = Ask(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto index = static_cast<WPARAM>(i);
    std::wstring line(static_cast<std::size_t>(Ask(list, LB_GETTEXTLEN, index, 0)) + 1, L'\0');
    Ask(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(line.data()));
    lines.push_back(Utf8Of(line.c_str()));
  }
  return lines;
}

// Polls until ready says yes or the wait is over: the other process gives no other signal.
template <class Ready>
bool WaitFor(Ready ready) {
  const auto end = std::chrono::steady_clock::now() + kReadyWait;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

// A client on 127.0.0.1: the admission notice, then whether the gateway closed it.
class Client {
 public:
  explicit Client(int port) {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const DWORD waitMs = kMessageWaitMs;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs),
                 sizeof waitMs);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    connected_ =
        ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    if (started_) ::WSACleanup();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return connected_; }
  // Up to and with the first CR; empty when none came in time.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (::recv(socket_, &c, 1, 0) == 1) {
      line += c;
      if (c == '\r') return line;
    }
    return {};
  }
  bool ClosedByPeer() {
    char c = 0;
    return ::recv(socket_, &c, 1, 0) == 0;
  }

 private:
  bool started_ = false;
  bool connected_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

// vask-gateway.exe with its window on 127.0.0.1 at the offset given, over a data folder of its
// own; ended by its handle if a test leaves it running.
class WindowProgram {
 public:
  WindowProgram(int offset, const std::filesystem::path& data) {
    std::ofstream(data / "SlotIO.io", std::ios::binary) << std::string(33600, '\0');
    std::wstring command = L"\"" + WideOf(VASK_GATEWAY_PROGRAM) +
                           L"\" --simulate --no-address-wait --listen 127.0.0.1 --port-offset " +
                           std::to_wstring(offset) + L" --data-dir \"" + data.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &process_) != 0;
  }
  ~WindowProgram() {
    if (!started_) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.hProcess, 99);
      ::WaitForSingleObject(process_.hProcess, INFINITE);
    }
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  bool Started() const { return started_; }

  // The window titled as the dialog, of this process and shown; null when none came.
  HWND WaitForDialog() {
    HWND found = nullptr;
    WaitFor([&] {
      found = ::FindWindowW(nullptr, WideOf(ui::kDialogTitle).c_str());
      DWORD owner = 0;
      if (found != nullptr) ::GetWindowThreadProcessId(found, &owner);
      return found != nullptr && owner == process_.dwProcessId && ::IsWindowVisible(found);
    });
    return found;
  }

  std::optional<DWORD> WaitForExit() {
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(kReadyWait);
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(waitMs.count())) != 0) {
      return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

class Win32WindowProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* given = std::getenv("VASK_PORT_OFFSET");
    if (given == nullptr) GTEST_SKIP() << "needs its ports from tests/windows/port_block.py";
    offset = std::atoi(given);
  }

  int offset = 0;
  TempDir data;
};

// Runs first: no client of it leaves a port waiting out its close.
TEST_F(Win32WindowProgramTest, ASecondStartBringsTheHiddenFirstBackAndEndsAndTheCloseBoxEndsWith0) {
  WindowProgram first(offset, data.Path());
  ASSERT_TRUE(first.Started());
  const HWND dialog = first.WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  // Hide waits for the tray icon, which Wine's shell takes once it runs.
  const HWND hide = ::GetDlgItem(dialog, ui::kHideButton);
  ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(hide) != FALSE; }));
  ::PostMessageW(hide, BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(dialog) == FALSE; }));

  WindowProgram second(offset, data.Path());
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(dialog) != FALSE; }));

  ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(0));
}

TEST_F(Win32WindowProgramTest, ShowsTheAddressComStatesModulesAndLogAndExitEndsItWith1) {
  WindowProgram program(offset, data.Path());
  ASSERT_TRUE(program.Started());
  const HWND dialog = program.WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitFor([&] { return LogLines(dialog).size() >= 2; }));  // the listening lines
  Client client(10000 + offset);
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.ReadLine(), "!011\r");
  ASSERT_TRUE(WaitFor([&] { return LogLines(dialog).size() >= 4; }));

  EXPECT_THAT(LogLines(dialog), ElementsAre(EndsWith("] Server port 10000 listening for COM1 ..."),
                                            EndsWith("] Server port 10003 listening for COM3 ..."),
                                            EndsWith("] COM1 is opened successfully"),
                                            StartsWith("...Server 10000 accept IP 127.0.0.1 ")));
  EXPECT_EQ(ControlText(dialog, ui::kLocalIpEdit), "127.0.0.1");
  EXPECT_EQ(ControlText(dialog, ui::kCom1Edit), "Opened");
  EXPECT_EQ(ControlText(dialog, ui::kCom3Edit), "Closed");
  EXPECT_EQ(ControlText(dialog, ui::kFirstSlotEdit + 1), "QX217");  // found by the admission's scan

  // The button's command itself: a posted BM_CLICK is a mouse press, which Wine under load
  // sometimes lets fall while the window is not yet the active one.
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(ui::kExitButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, ui::kExitButton)));
  EXPECT_TRUE(client.ClosedByPeer());
  EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(1));
  EXPECT_FALSE(::IsWindow(dialog));
}

}  // namespace
}  // namespace vask::test
