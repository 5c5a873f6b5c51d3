/*
 * Runs windows, controls, timers, tray icons and menus on Qt widgets, and keeps the record of them
 * in one State. Callers name a window by an id that is not given out twice, so a late timer, click
 * or queued message for a window that has gone finds nothing and is dropped. Events go from Qt
 * through SendMessage or a direct call to the window's WindowHandler, which calls back in by id.
 * RunModalDialog turns its own event loop, and the other calls are served inside it until the
 * dialog finishes.
 */
#include "ui/qt/qt_window_system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <map>

#include "ui/dialog_units.h"

namespace vask::ui::qt {
namespace {

constexpr int kExposeWaitMs = 1000;  // how long a new window may take to reach the screen

// Tells the handler of a paint after the widget's own.
template <class Base>
class HandlerWidget : public Base {
 public:
  // Null until the window is initialised and again from its teardown on, so paints outside that
  // time are not reported.
  WindowHandler* handler = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override {
    Base::paintEvent(event);
    if (handler != nullptr) handler->OnPaint();
  }
};

// Enter, Escape and the close box go to the handler first; what it leaves ends the dialog.
class StatusDialogWidget final : public HandlerWidget<QDialog> {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // A nonzero answer from the handler keeps the dialog open; otherwise accept() finishes it
      // and RunModalDialog returns.
      if (!Handled(kCommandMessage, kOkCommand)) accept();
      return;
    }
    if (event->key() == Qt::Key_Escape) {
      if (!Handled(kCommandMessage, kCancelCommand)) reject();
      return;
    }
    QDialog::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (Handled(kCloseMessage, 0)) {
      event->ignore();  // the handler ends the run itself when it is ready
      return;
    }
    // Qt's own handling rejects the dialog, which ends the loop in RunModalDialog.
    QDialog::closeEvent(event);
  }

 private:
  bool Handled(unsigned message, long first) {
    // Without a handler nothing counts as handled, so keys and the close box have Qt's usual
    // effect.
    return handler != nullptr && handler->OnMessage(message, first, 0) != 0;
  }
};

// The log: it follows new lines while the view is at the end, and a line wider than the list
// shows whole as the tip of the row under the pointer.
class LogListWidget final : public QListWidget {
 public:
  explicit LogListWidget(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);  // a long log stays fast
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
  }

  void Append(const QString& line) {
    const QScrollBar* bar = verticalScrollBar();
    // Read before the line is added, as a new row can raise the maximum and the view would no
    // longer seem to be at the end. A list too short to scroll has both at 0 and so counts as at
    // the end.
    const bool atEnd = bar->value() == bar->maximum();
    addItem(line);
    if (atEnd) scrollToBottom();
  }

 protected:
  bool viewportEvent(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QListWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // The event's position is already relative to the viewport, as itemAt expects.
    const QListWidgetItem* row = itemAt(help->pos());
    if (row == nullptr) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), row->text(), viewport());
    }
    // True marks the event as dealt with, so Qt shows no tip of its own over this one.
    return true;
  }
};

using PopupWidget = HandlerWidget<QWidget>;

struct Window {
  // Turns null by itself when Qt deletes the widget, for instance together with its parent; Find
  // then reports no window.
  QPointer<QWidget> widget;
  WindowHandler* handler = nullptr;
  // Not owned: they are children of the widget and are deleted with it.
  std::map<int, QWidget*> controls;
  std::map<int, QTimer*> timers;  // children of the widget
};

// Gives the average letter width, rounded to the nearest pixel, and the line height. Adding 26,
// half of the 52 letters, does the rounding: a total of 337 gives 6, and 338 gives 7.
DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(width + 26) / 52, metrics.height()};
}

QString ToQString(std::string_view text) {
  // Latin-1 makes one character of each byte, so the conversion cannot fail. The length is passed
  // because a string_view need not end in NUL.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

struct QtWindowSystem::State {
  std::map<WindowId, Window> windows;
  WindowId nextId = 1;
  WindowId mainWindow = kNoWindow;
  std::vector<QIcon> icons;  // IconHandle n is icons[n - 1]
  std::map<int, QImage> bitmaps;
  std::map<std::pair<WindowId, std::uint32_t>, std::unique_ptr<QSystemTrayIcon>> trayIcons;
  std::unique_ptr<QMenu> popupMenu;  // the one on the screen, if any
  struct Watch {
    WindowId window;
    std::unique_ptr<QSocketNotifier> notifier;
  };
  std::map<int, Watch> watches;  // by descriptor

  // The pointer holds while the entry stays in the map; adding other windows does not move it.
  // Look the window up again after anything that may run a handler or the event loop, since that
  // may have destroyed it.
  Window* Find(WindowId id) {
    const auto found = windows.find(id);
    if (found == windows.end() || found->second.widget.isNull()) return nullptr;
    return &found->second;
  }
  QWidget* Control(WindowId id, int control) {
    Window* w = Find(id);
    if (w == nullptr) return nullptr;
    const auto found = w->controls.find(control);
    return found == w->controls.end() ? nullptr : found->second;
  }
  LogListWidget* List(WindowId id, int control) {
    // The class has no Q_OBJECT, so only dynamic_cast can tell it from a plain QListWidget. A
    // missing control or one of another kind gives null.
    return dynamic_cast<LogListWidget*>(Control(id, control));
  }
  // A window's descriptors may close once it has gone: no notifier may poll them after.
  void Forget(WindowId id) {
    std::erase_if(watches, [id](const auto& watch) { return watch.second.window == id; });
    windows.erase(id);
  }
  // Stores plain pointers: the widget stays the caller's to delete, and the handler must outlive
  // the entry.
  WindowId Add(QWidget* widget, WindowHandler& handler) {
    const WindowId id = nextId++;
    windows[id] = Window{widget, &handler, {}, {}};
    return id;
  }
};

QtWindowSystem::QtWindowSystem() : state_(std::make_unique<State>()) {}
QtWindowSystem::~QtWindowSystem() = default;

namespace {

QWidget* MakeControl(const ControlTemplate& c, QWidget* parent, QtWindowSystem& ws, WindowId id) {
  switch (c.kind) {
    case ControlKind::Edit:
      return new QLineEdit(ToQString(c.text), parent);
    case ControlKind::ListBox:
      return new LogListWidget(parent);
    case ControlKind::Button: {
      auto* button = new QPushButton(ToQString(c.text), parent);
      // In a dialog Qt makes buttons auto-default, and Enter on a focused one would click it
      // instead of reaching keyPressEvent above.
      button->setAutoDefault(false);
      const int command = c.id;
      // Holds the id, not the handler, so a click after the window is forgotten goes nowhere.
      QObject::connect(button, &QPushButton::clicked, button,
                       [&ws, id, command] { ws.SendMessage(id, kCommandMessage, command, 0); });
      return button;
    }
    case ControlKind::Label:
      break;
  }
  return new QLabel(ToQString(c.text), parent);
}

}  // namespace

// Blocks until the dialog is finished and returns its result. The window and its controls are
// registered before OnInitDialog, so the handler can already fill them there.
int QtWindowSystem::RunModalDialog(const DialogTemplate& dialog, WindowHandler& handler) {
  // Owned here; Qt deletes the controls with it.
  std::unique_ptr<StatusDialogWidget> widget = std::make_unique<StatusDialogWidget>();
  widget->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
  widget->setWindowTitle(ToQString(dialog.title));
  widget->setFont(QFont(ToQString(dialog.fontFamily), dialog.fontPoints));
  // Taken from the widget after setFont, so that the dialog and its controls are scaled by the
  // font they are drawn in.
  const DialogBaseUnits base = BaseUnitsOf(widget->font());
  const PixelRect size = ToPixels({0, 0, dialog.width, dialog.height}, base);
  widget->setFixedSize(size.width, size.height);
  const WindowId id = state_->Add(widget.get(), handler);
  for (const ControlTemplate& c : dialog.controls) {
    QWidget* control = MakeControl(c, widget.get(), *this, id);
    const PixelRect r = ToPixels(c.rect, base);
    control->setGeometry(r.x, r.y, r.width, r.height);
    control->setVisible(c.visible);
    // Without an id the control is shown but cannot be reached by later calls.
    if (c.id == kNoControl) continue;
    control->setObjectName(QString::number(c.id));
    state_->windows[id].controls[c.id] = control;
  }
  // Set before OnInitDialog, so MainWindow already answers there.
  state_->mainWindow = id;

  QEventLoop loop;
  // quit only marks the loop to leave, so the second connection still stores the result before
  // exec returns.
  QObject::connect(widget.get(), &QDialog::finished, &loop, &QEventLoop::quit);
  int result = 0;
  QObject::connect(widget.get(), &QDialog::finished, &loop, [&result](int r) { result = r; });
  // A false answer leaves the dialog hidden, but the loop below runs all the same.
  if (handler.OnInitDialog(id)) widget->show();
  widget->handler = &handler;  // paints reach the handler once it is initialised
  widget->update();
  loop.exec();

  // Teardown goes from the outside in: first no more events to the handler, then no more lookups
  // by id, then the widget itself. When OnDestroyed runs, IsWindow is false for this id and
  // MainWindow gives kNoWindow.
  widget->handler = nullptr;
  state_->Forget(id);
  state_->mainWindow = kNoWindow;
  widget.reset();
  handler.OnDestroyed();
  return result;
}

void QtWindowSystem::EndDialog(WindowId dialog, int result) {
  Window* w = state_->Find(dialog);
  if (auto* widget = w == nullptr ? nullptr : qobject_cast<QDialog*>(w->widget.data())) {
    // done emits finished, which stops the loop in RunModalDialog. This call returns first; the
    // teardown follows once the loop has unwound.
    widget->done(result);
  }
}

WindowId QtWindowSystem::CreatePopup(int width, int height, WindowId owner,
                                     WindowHandler& handler) {
  Window* ownerWindow = state_->Find(owner);
  auto* widget = new PopupWidget;  // deleted by DestroyWindow
  // As a child the popup is deleted with its owner at the latest. The parent is set before the
  // flags because setParent replaces them.
  if (ownerWindow != nullptr) widget->setParent(ownerWindow->widget, Qt::Window);
  widget->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  widget->setFixedSize(width, height);
  widget->move(0, 0);
  const WindowId id = state_->Add(widget, handler);
  // The window is already registered, so OnCreate can use its id, for instance to set a timer. An
  // answer of -1 refuses the window, and OnDestroyed is then not called.
  if (handler.OnCreate(id) == -1) {
    state_->windows.erase(id);
    delete widget;
    return kNoWindow;
  }
  // Set only now, so the first paint cannot reach a handler that has not finished OnCreate.
  widget->handler = &handler;
  widget->show();
  return id;
}

void QtWindowSystem::DestroyWindow(WindowId window) {
  Window* w = state_->Find(window);
  if (w == nullptr) return;
  // Copied out because Forget erases the entry that w points to.
  WindowHandler* handler = w->handler;
  QWidget* widget = w->widget;
  // Forgotten before anything else runs, so a nested DestroyWindow for the same id returns at once
  // and OnDestroyed comes once.
  state_->Forget(window);
  // The widget lives on until the event loop deletes it, and by then the handler may be gone.
  if (auto* popup = dynamic_cast<PopupWidget*>(widget)) popup->handler = nullptr;
  widget->hide();
  widget->deleteLater();  // a timer of its own may be what called us
  handler->OnDestroyed();
}

bool QtWindowSystem::IsWindow(WindowId window) {
  return state_->Find(window) != nullptr;
}

void QtWindowSystem::ShowWindow(WindowId window, bool show) {
  if (Window* w = state_->Find(window)) w->widget->setVisible(show);
}

void QtWindowSystem::RestoreWindow(WindowId window) {
  Window* w = state_->Find(window);
  if (w == nullptr) return;
  // Clears only the minimised bit, so a maximised window comes back maximised.
  w->widget->setWindowState(w->widget->windowState() & ~Qt::WindowMinimized);
  w->widget->show();
}

void QtWindowSystem::CenterWindow(WindowId window) {
  Window* w = state_->Find(window);
  if (w == nullptr) return;
  const QScreen* screen = w->widget->screen();
  if (screen == nullptr) return;
  // The area without panels. For 1920 by 1040 at the origin the centre is (959, 519), so a window
  // of 400 by 300 moves to (759, 369).
  const QRect area = screen->availableGeometry();
  w->widget->move(area.center() - QPoint(w->widget->width() / 2, w->widget->height() / 2));
}

void QtWindowSystem::SetForegroundWindow(WindowId window) {
  Window* w = state_->Find(window);
  if (w == nullptr) return;
  w->widget->raise();
  w->widget->activateWindow();
}

void QtWindowSystem::UpdateWindow(WindowId window) {
  Window* w = state_->Find(window);
  if (w == nullptr || !w->widget->isVisible()) return;
  // A window just shown reaches the screen only through the event loop.
  QElapsedTimer waited;
  waited.start();
  // The time limit keeps a window that is never exposed from holding the caller for good.
  while (w->widget->windowHandle() != nullptr && !w->widget->windowHandle()->isExposed() &&
         waited.elapsed() < kExposeWaitMs) {
    // User input waits, so no click or key acts in the middle of this call. Timers and queued
    // messages still run and may destroy the window, hence the new lookup after each turn.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    w = state_->Find(window);
    if (w == nullptr) return;
  }
  // Paints now instead of queuing it, so the picture is up to date even if the caller goes on to
  // block the loop.
  w->widget->repaint();
}

void QtWindowSystem::SetIcons(WindowId window, IconHandle big, IconHandle small) {
  Window* w = state_->Find(window);
  if (w == nullptr) return;
  QIcon icon;
  for (const IconHandle handle : {big, small}) {
    // Handles count from 1; one out of range is skipped, and the other can still supply the icon.
    if (handle < 1 || static_cast<std::size_t>(handle) > state_->icons.size()) continue;
    for (const QSize& size : state_->icons[handle - 1].availableSizes()) {
      icon.addPixmap(state_->icons[handle - 1].pixmap(size));
    }
  }
  w->widget->setWindowIcon(icon);
}

WindowId QtWindowSystem::MainWindow() {
  return state_->mainWindow;
}

void QtWindowSystem::SetControlText(WindowId window, int control, std::string_view text) {
  const QString value = ToQString(text);
  // Only a change is written: an unchanged text must not cause a paint.
  QWidget* widget = state_->Control(window, control);
  // A missing control is null and fails each cast, so the call does nothing; so does one for a
  // list.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (edit->text() != value) edit->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text() != value) label->setText(value);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    if (button->text() != value) button->setText(value);
  }
}

int QtWindowSystem::ListAppend(WindowId window, int control, std::string_view line) {
  LogListWidget* list = state_->List(window, control);
  if (list == nullptr) return -1;
  list->Append(ToQString(line));
  return list->count() - 1;
}

int QtWindowSystem::ListCount(WindowId window, int control) {
  LogListWidget* list = state_->List(window, control);
  return list == nullptr ? 0 : list->count();
}

void QtWindowSystem::ListDelete(WindowId window, int control, int index) {
  LogListWidget* list = state_->List(window, control);
  if (list == nullptr || index < 0 || index >= list->count()) return;
  // takeItem hands the row over to the caller, so it must be deleted here. The rows after it move
  // up by one.
  delete list->takeItem(index);
}

void QtWindowSystem::EnableControl(WindowId window, int control, bool enabled) {
  if (QWidget* widget = state_->Control(window, control)) widget->setEnabled(enabled);
}

void QtWindowSystem::SetTimer(WindowId window, int id, int intervalMs) {
  Window* w = state_->Find(window);
  if (w == nullptr) return;
  // A reference into the map: a new id starts as null and is filled in below.
  QTimer*& timer = w->timers[id];
  if (timer == nullptr) {
    timer = new QTimer(w->widget);
    // Looks the window up at each tick, because after DestroyWindow the widget and its timers live
    // until the loop deletes them.
    QObject::connect(timer, &QTimer::timeout, timer, [this, window, id] {
      if (Window* target = state_->Find(window)) target->handler->OnTimer(id);
    });
  }
  timer->start(intervalMs);  // restarts a running one
}

void QtWindowSystem::KillTimer(WindowId window, int id) {
  Window* w = state_->Find(window);
  if (w == nullptr) return;
  const auto found = w->timers.find(id);
  // Stopped but kept: it may be the timer whose tick is running, and SetTimer can start it again.
  if (found != w->timers.end()) found->second->stop();
}

bool QtWindowSystem::NotifyIcon(int operation, const NotifyIconRecord& record) {
  const auto key = std::make_pair(record.owner, record.iconId);
  // Needs no living owner, so an icon can still be removed after its window has gone.
  if (operation == kNotifyDelete) return state_->trayIcons.erase(key) == 1;
  if (operation != kNotifyAdd || !IsWindow(record.owner)) return false;
  // Without a notification area an icon is nowhere to be seen, though Qt keeps it for the next.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  if (state_->trayIcons.count(key) != 0) return true;  // an icon that exists stays as it is
  const bool iconValid =
      record.icon >= 1 && static_cast<std::size_t>(record.icon) <= state_->icons.size();
  auto tray =
      std::make_unique<QSystemTrayIcon>(iconValid ? state_->icons[record.icon - 1] : QIcon());
  tray->setToolTip(QString::fromLatin1(record.tip.data()));
  const WindowId owner = record.owner;
  const unsigned message = record.callbackMessage;
  const long iconId = record.iconId;
  // Only a double click and the context request become messages; a single or a middle click sends
  // nothing.
  QObject::connect(tray.get(), &QSystemTrayIcon::activated, tray.get(),
                   [this, owner, message, iconId](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::DoubleClick) {
                       SendMessage(owner, message, iconId, kMouseLeftDoubleClick);
                     } else if (reason == QSystemTrayIcon::Context) {
                       SendMessage(owner, message, iconId, kMouseRightButtonUp);
                     }
                   });
  tray->show();
  // The map keeps the icon on the screen; destroying the object removes it.
  state_->trayIcons[key] = std::move(tray);
  return true;
}

IconHandle QtWindowSystem::LoadIcon(int group, int size) {
  if (group != kApplicationIcon) return kNoIcon;
  QIcon icon;
  for (const int available : {32, 16}) {
    if (size == available) icon.addFile(QStringLiteral(":/vask/icon-%1.png").arg(available));
  }
  if (icon.isNull()) return kNoIcon;
  state_->icons.push_back(icon);
  // The new count is the handle, so the first icon gets 1. Loading the same icon again adds
  // another entry.
  return static_cast<IconHandle>(state_->icons.size());
}

std::optional<MenuResource> QtWindowSystem::LoadMenu(int id) {
  if (id != kTrayMenu) return std::nullopt;
  return TrayMenu();
}

void QtWindowSystem::TrackPopupMenu(const MenuPopup& popup, WindowId owner) {
  auto menu = std::make_unique<QMenu>();
  menu->setObjectName(ToQString(popup.name));
  for (const MenuItem& item : popup.items) {
    // Copied, since the popup's description may be gone when the user picks an item.
    const int command = item.command;
    QObject::connect(menu->addAction(ToQString(item.name)), &QAction::triggered, menu.get(),
                     [this, owner, command] {
                       // After the menu has gone: the command may end the run.
                       PostMessage(owner, kCommandMessage, command, 0);
                     });
  }
  // Returns at once with the menu still open, so the menu must outlive this call; the member below
  // keeps it.
  menu->popup(QCursor::pos());
  state_->popupMenu = std::move(menu);  // a menu still open is replaced
}

std::optional<Bitmap> QtWindowSystem::LoadBitmap(int id) {
  if (id != kSplashBitmap) return std::nullopt;
  const QImage image(QStringLiteral(":/vask/splash.png"));
  if (image.isNull()) return std::nullopt;
  // The Bitmap returned carries only the id and the size; DrawBitmap finds the pixels here by that
  // id.
  state_->bitmaps[id] = image;
  return Bitmap{id, image.width(), image.height()};
}

bool QtWindowSystem::DrawBitmap(WindowId window, const Bitmap& bitmap) {
  Window* w = state_->Find(window);
  const auto image = state_->bitmaps.find(bitmap.resourceId);
  if (w == nullptr || image == state_->bitmaps.end()) return false;
  QPainter painter(w->widget);  // only inside the window's paint
  if (!painter.isActive()) return false;
  painter.drawImage(0, 0, image->second);
  return true;
}

void QtWindowSystem::PostMessage(WindowId window, unsigned message, long first, long second) {
  // The message waits for the event loop, so the code that posts it finishes first. The window is
  // looked up on delivery, and this object must still exist then.
  QMetaObject::invokeMethod(
      qApp, [this, window, message, first, second] { SendMessage(window, message, first, second); },
      Qt::QueuedConnection);
}

// Runs the handler before returning, on the caller's stack. A window that has gone answers 0, just
// as a handler does that leaves a message unhandled.
long QtWindowSystem::SendMessage(WindowId window, unsigned message, long first, long second) {
  Window* w = state_->Find(window);
  return w == nullptr ? 0 : w->handler->OnMessage(message, first, second);
}

// Sends the message, with the descriptor as its first value, whenever there is something to read.
// The handler must read it, or the notifier fires again at each turn of the loop.
void QtWindowSystem::WatchReadable(WindowId window, int fd, unsigned message) {
  Window* w = state_->Find(window);
  if (w == nullptr) return;
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  // A child of the window would outlive our record of it; a window that has gone is not told.
  QObject::connect(notifier.get(), &QSocketNotifier::activated, w->widget,
                   [this, window, fd, message] { SendMessage(window, message, fd, 0); });
  // A descriptor has one watch; a second call for it replaces the first, even one of another
  // window.
  state_->watches[fd] = State::Watch{window, std::move(notifier)};
}

}  // namespace vask::ui::qt
