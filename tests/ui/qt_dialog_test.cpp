// The real status dialog on Qt's offscreen platform, against the simulated controller: a
// client admitted on port 10000 shows in the controls and the log at the next refresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <utility>

#include "bus/sim/sim_default.h"
#include "gateway/gateway_service.h"
#include "gateway/gateway_services.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_gateway.h"
#include "ui/gateway_dlg.h"
#include "ui/qt/qt_session.h"

namespace vask::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

// Calls back once, when the window titled "VASK_CE_D210" is first shown.
class OnDialogShown final : public QObject {
 public:
  explicit OnDialogShown(std::function<void(QWidget*)> then) : then_(std::move(then)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (then_ && event->type() == QEvent::Show && widget != nullptr && widget->isWindow() &&
        widget->windowTitle() == QStringLiteral("VASK_CE_D210")) {
      // After the show has been handled, once the event loop runs.
      QTimer::singleShot(0, widget, [then = std::exchange(then_, {}), widget] { then(widget); });
    }
    return false;
  }

 private:
  std::function<void(QWidget*)> then_;
};

std::string Text(QWidget* dialog, int control) {
  const auto* edit = dialog->findChild<QLineEdit*>(QString::number(control));
  return edit == nullptr ? "<none>" : edit->text().toStdString();
}

std::vector<std::string> LogLines(QListWidget* list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  return lines;
}

class QtDialogTest : public testing::Test {
 protected:
  QtDialogTest() {
    network.bindAddress = kLoopbackAddress;
    network.portOffset = FreePortOffset();
    network.waitForAddress = false;
  }

  static bool Offscreen() { return qputenv("QT_QPA_PLATFORM", "offscreen"); }

  bool offscreen = Offscreen();  // before the QApplication
  int argc = 1;
  char name[16] = "qt_dialog_test";
  char* argv[2] = {name, nullptr};
  ui::qt::QtSession session{argc, argv};
  TestGateway tg{sim::DefaultSimConfig()};  // modules in slots 1, 3 and 5
  GatewayServices services{tg.gateway};
  NetworkConfig network;
};

TEST_F(QtDialogTest, AClientOnPort10000ShowsInTheControlsAndTheLogAfterTheNextRefresh) {
  GatewayService service(tg.gateway, services, network);
  ui::CGatewayDlg dialog(session.Windows(), service);
  UniqueFd client;
  std::vector<std::string> log;
  std::map<int, std::string> texts;
  QWidget* shown = nullptr;

  // Once the dialog runs: admit a client, then look at the dialog after the refresh that logs
  // the admission has finished.
  const OnDialogShown watch([&](QWidget* dialogWidget) {
    shown = dialogWidget;
    auto* list = shown->findChild<QListWidget*>(QString::number(ui::kLogList));
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [&, list] {
      if (!list->item(list->count() - 1)->text().startsWith("...Server 10000 accept IP")) return;
      QTimer::singleShot(0, [&, list] {
        log = LogLines(list);
        for (int id : {ui::kLocalIpEdit, ui::kCom1Edit, ui::kCom3Edit, ui::kFirstSlotEdit + 1,
                       ui::kFirstSlotEdit + 2}) {
          texts[id] = Text(shown, id);
        }
        shown->close();  // the framework's close ends the run
      });
    });
    client = ConnectLoopback(kBackplaneTcpPort + network.portOffset);
    EXPECT_EQ(ReadReply(client.Get()), "!011\r");
  });
  QTimer::singleShot(kReadyWaitMs, [] { QCoreApplication::exit(2); });  // a broken dialog
  session.Windows().RunModalDialog(ui::StatusDialog(), dialog);

  ASSERT_NE(shown, nullptr);
  EXPECT_THAT(log, ElementsAre(EndsWith("] Server port 10000 listening for COM1 ..."),
                               EndsWith("] Server port 10003 listening for COM3 ..."),
                               EndsWith("] COM1 is opened successfully"),
                               StartsWith("...Server 10000 accept IP 127.0.0.1 socket ")));
  EXPECT_EQ(texts[ui::kLocalIpEdit], tg.state.localIpText.Get());
  EXPECT_EQ(texts[ui::kCom1Edit], "Opened");
  EXPECT_EQ(texts[ui::kCom3Edit], "Closed");
  EXPECT_EQ(texts[ui::kFirstSlotEdit + 1], "QX217");  // found by the admission's slot scan
  EXPECT_EQ(texts[ui::kFirstSlotEdit + 2], tg.table.moduleName[2].Get());  // none there
}

TEST_F(QtDialogTest, ExitClosesTheClientAndEndsTheRunWithStatus1) {
  Gateway gateway{tg.state, tg.slots, tg.bus, tg.clock, tg.sockets, session.App()};
  GatewayService service(gateway, services, network);
  ui::CGatewayDlg dialog(session.Windows(), service);
  UniqueFd client;
  const OnDialogShown watch([&](QWidget* shown) {
    client = ConnectLoopback(kBackplaneTcpPort + network.portOffset);
    EXPECT_EQ(ReadReply(client.Get()), "!011\r");
    shown->findChild<QPushButton*>(QString::number(ui::kExitButton))->click();
  });
  QTimer::singleShot(kReadyWaitMs, [] { QCoreApplication::exit(2); });  // a broken dialog
  session.Windows().RunModalDialog(ui::StatusDialog(), dialog);

  EXPECT_TRUE(session.App().ExitRequested());
  EXPECT_EQ(session.App().ExitCode(), 1);
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
  EXPECT_EQ(tg.clock.PausedMs(), 4000u + 1000u);  // the splash's pause and Exit's
}

// A handler that records the messages it is sent and answers them as told.
struct RecordingHandler final : ui::WindowHandler {
  long OnMessage(unsigned message, long first, long /*second*/) override {
    received.push_back({message, first});
    return answer;
  }
  std::vector<std::pair<unsigned, long>> received;
  long answer = 1;
};

using QtWindowSystemTest = QtDialogTest;

// Enter and Escape in the address box and the close box reach the handler; only what it leaves
// unanswered ends the dialog.
TEST_F(QtWindowSystemTest, KeysAndTheCloseBoxGoToTheHandlerBeforeTheyEndTheDialog) {
  ui::WindowSystem& ws = session.Windows();
  RecordingHandler handler;
  bool stillRunning = false;
  const OnDialogShown watch([&](QWidget* shown) {
    auto* edit = shown->findChild<QLineEdit*>(QString::number(ui::kLocalIpEdit));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    shown->close();
    stillRunning = shown->isVisible();
    handler.answer = 0;  // now the default: Enter ends it
    QTest::keyClick(edit, Qt::Key_Enter);
  });
  QTimer::singleShot(kReadyWaitMs, [] { QCoreApplication::exit(2); });  // a broken dialog
  EXPECT_EQ(ws.RunModalDialog(ui::StatusDialog(), handler), 1);
  EXPECT_TRUE(stillRunning);
  const std::vector<std::pair<unsigned, long>> expected = {
      {ui::kCommandMessage, ui::kOkCommand},
      {ui::kCommandMessage, ui::kCancelCommand},
      {ui::kCloseMessage, 0},
      {ui::kCommandMessage, ui::kOkCommand}};
  EXPECT_EQ(handler.received, expected);
}

// While the view is at the end it follows the log; scrolled up it stays; a long line shows whole
// as the tip of its row.
TEST_F(QtWindowSystemTest, TheLogFollowsAtItsEndOnlyAndALongLineShowsWholeOnHover) {
  ui::WindowSystem& ws = session.Windows();
  RecordingHandler handler;
  int atEnd = -1;
  int keptPlace = -1;
  QString tip;
  const std::string longLine =
      "...Server 10000 accept IP 127.0.0.1 socket 7 " + std::string(300, 'x');
  const OnDialogShown watch([&](QWidget* shown) {
    auto* list = shown->findChild<QListWidget*>(QString::number(ui::kLogList));
    const ui::WindowId dialog = ws.MainWindow();
    ws.ListAppend(dialog, ui::kLogList, longLine);
    for (int i = 0; i < 60; ++i) ws.ListAppend(dialog, ui::kLogList, "line " + std::to_string(i));
    QScrollBar* bar = list->verticalScrollBar();
    atEnd = bar->maximum() > 0 && bar->value() == bar->maximum() ? 1 : 0;
    bar->setValue(0);
    ws.ListAppend(dialog, ui::kLogList, "one more");
    keptPlace = bar->value() == 0 ? 1 : 0;

    const QPoint firstRow = list->visualItemRect(list->item(0)).center();
    QHelpEvent hover(QEvent::ToolTip, firstRow, list->viewport()->mapToGlobal(firstRow));
    QCoreApplication::sendEvent(list->viewport(), &hover);
    tip = QToolTip::text();
    ws.EndDialog(dialog, 0);
  });
  QTimer::singleShot(kReadyWaitMs, [] { QCoreApplication::exit(2); });  // a broken dialog
  ws.RunModalDialog(ui::StatusDialog(), handler);
  EXPECT_EQ(atEnd, 1);
  EXPECT_EQ(keptPlace, 1);
  EXPECT_EQ(tip.toStdString(), longLine);
}

}  // namespace
}  // namespace vask::test
