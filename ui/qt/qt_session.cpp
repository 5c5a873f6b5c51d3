#include "ui/qt/qt_session.h"

#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QSocketNotifier>

#include "platform/unique_fd.h"

namespace vask::ui::qt {
namespace {

struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
// The display check's connection, kept until Qt has made its own: an X server whose last
// client leaves resets itself, and a connection made during the reset fails (Qt then aborts).
std::unique_ptr<xcb_connection_t, XcbDisconnect> heldCheck;

}  // namespace

void QtApplication::Exit(int code) {
  // Only the first end counts: an exit command after Exit must not change the status.
  if (exiting_.exchange(true)) return;
  code_.store(code);
  QMetaObject::invokeMethod(
      qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

// A signalfd read by the event loop: the signals arrive as readable data, never interrupting.
struct QtSession::SignalWatch {
  UniqueFd fd;
  std::unique_ptr<QSocketNotifier> notifier;
};

Result<void> QtSession::DisplayAnswers() {
  const char* display = std::getenv("DISPLAY");
  const auto named = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
  };
  if (named("WAYLAND_DISPLAY") || named("QT_QPA_PLATFORM") || !named("DISPLAY")) return {};
  std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(xcb_connect(display, nullptr));
  if (xcb_connection_has_error(connection.get()) != 0) {
    return Failure{std::string("the display ") + display + " cannot be opened"};
  }
  heldCheck = std::move(connection);
  return {};
}

QtSession::QtSession(int& argc, char** argv)
    : qt_(std::make_unique<QApplication>(argc, argv)),
      windows_(std::make_unique<QtWindowSystem>()) {
  QApplication::setQuitOnLastWindowClosed(false);  // the dialog's end decides
  heldCheck.reset();
}

QtSession::~QtSession() = default;

void QtSession::EndLoopOn(const sigset_t& set) {
  auto watch = std::make_unique<SignalWatch>();
  watch->fd = UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!watch->fd.Valid()) return;
  watch->notifier = std::make_unique<QSocketNotifier>(watch->fd.Get(), QSocketNotifier::Read);
  const int fd = watch->fd.Get();
  QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, qt_.get(), [this, fd] {
    signalfd_siginfo info{};
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    endedBySignal_ = !app_.ExitRequested();
    app_.Exit(0);
  });
  signals_ = std::move(watch);
}

}  // namespace vask::ui::qt
