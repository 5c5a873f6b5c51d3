/*
 * Stands in for the real windowing layer by keeping windows in a map and calling their handlers
 * directly on the caller's thread. Calls from the program change that map and mostly leave a line
 * in the call record; the test side then plays the operator, the clock and the message loop.
 * Nothing happens by itself: a timer ticks only through FireTimer or the opening of a dialog, and
 * a posted message waits for DeliverPosted. Handlers may create or destroy windows while they are
 * being called, so ids are looked up again after a callback instead of keeping pointers across it.
 */
#include "tests/support/fake_window_system.h"

namespace vask::test {

using ui::WindowId;

// The modal run lasts as long as whileModal does, not until EndDialog is called. A result given to
// EndDialog can be read from Window::ended only inside whileModal, because CloseDialog erases the
// window.
int FakeWindowSystem::RunModalDialog(const ui::DialogTemplate& dialog, ui::WindowHandler& handler) {
  const WindowId id = OpenDialog(dialog, handler);
  if (whileModal) whileModal(id);
  CloseDialog(id);
  return 0;
}

// Only notes the result; the window stays and keeps taking messages until CloseDialog. A second
// call overwrites the first result.
void FakeWindowSystem::EndDialog(WindowId dialog, int result) {
  Record("EndDialog " + std::to_string(result));
  if (Window* w = Find(dialog)) w->ended = result;
}

WindowId FakeWindowSystem::OpenDialog(const ui::DialogTemplate& dialog,
                                      ui::WindowHandler& handler) {
  const WindowId id = nextId_++;
  windows_[id].handler = &handler;
  for (const ui::ControlTemplate& c : dialog.controls) {
    // Controls with kNoControl share that one id, so their texts could not be told apart in the
    // map.
    if (c.id != ui::kNoControl) windows_[id].texts[c.id] = std::string(c.text);
  }
  // Set before OnInitDialog, so that a handler asking for MainWindow() during its initialisation
  // already gets this dialog.
  mainWindow_ = id;
  Record("RunModal " + std::string(dialog.title));
  handler.OnInitDialog(id);
  // The initialisation held the thread: the other windows' timers are overdue and come first.
  std::vector<std::pair<WindowId, int>> overdue;
  // The timers are collected first and fired afterwards, because a handler may add or erase
  // windows and timers, which would upset a loop over these maps.
  for (const auto& [other, window] : windows_) {
    for (const auto& [timer, interval] : window.timers) {
      if (other != id) overdue.emplace_back(other, timer);
    }
  }
  // FireTimer checks again that the timer runs, so one killed by an earlier handler in this list
  // is skipped.
  for (const auto& [other, timer] : overdue) FireTimer(other, timer);
  ShowWindow(id, true);
  Paint(id);
  return id;
}

void FakeWindowSystem::CloseDialog(WindowId dialog) {
  Window* w = Find(dialog);
  if (w == nullptr) return;
  ui::WindowHandler* handler = w->handler;
  // The handler was copied out because erasing destroys the Window. OnDestroyed therefore runs
  // when IsWindow is already false for this id.
  windows_.erase(dialog);
  mainWindow_ = ui::kNoWindow;
  handler->OnDestroyed();
}

WindowId FakeWindowSystem::CreatePopup(int width, int height, WindowId owner,
                                       ui::WindowHandler& handler) {
  Record("CreatePopup " + std::to_string(width) + "x" + std::to_string(height));
  const WindowId id = nextId_++;
  Window& w = windows_[id];
  w.handler = &handler;
  w.visible = true;
  w.width = width;
  w.height = height;
  w.owner = owner;
  // The window is complete and findable before OnCreate runs. A return of -1 refuses the creation:
  // the window goes without OnDestroyed, but its id stays used and still counts in
  // WindowsCreated().
  if (handler.OnCreate(id) == -1) {
    windows_.erase(id);
    return ui::kNoWindow;
  }
  return id;
}

// The window's timers, texts and lists go with it. Tray icons, posted messages and watches live in
// tables of their own and remain. A call for an unknown window is still recorded.
void FakeWindowSystem::DestroyWindow(WindowId window) {
  Record("Destroy");
  const auto found = windows_.find(window);
  if (found == windows_.end()) return;
  ui::WindowHandler* handler = found->second.handler;
  windows_.erase(found);
  handler->OnDestroyed();
}

void FakeWindowSystem::ShowWindow(WindowId window, bool show) {
  Record(show ? "Show" : "Hide");
  if (Window* w = Find(window)) w->visible = show;
}

void FakeWindowSystem::RestoreWindow(WindowId window) {
  Record("Restore");
  if (Window* w = Find(window)) {
    w->visible = true;
    w->minimised = false;
  }
}

void FakeWindowSystem::Minimise(WindowId window) {
  if (Window* w = Find(window)) w->minimised = true;
}

void FakeWindowSystem::CenterWindow(WindowId window) {
  Record("Center");
  if (Window* w = Find(window)) w->centred = true;
}

void FakeWindowSystem::SetForegroundWindow(WindowId /*window*/) {
  Record("Foreground");
}

// Paints at once: OnPaint has run by the time this returns.
void FakeWindowSystem::UpdateWindow(WindowId window) {
  Record("Update");
  Paint(window);
}

void FakeWindowSystem::SetIcons(WindowId /*window*/, ui::IconHandle big, ui::IconHandle small) {
  Record("SetIcons " + std::to_string(big) + " " + std::to_string(small));
}

void FakeWindowSystem::SetControlText(WindowId window, int control, std::string_view text) {
  Record("SetText " + std::to_string(control) + " " + std::string(text));
  if (Window* w = Find(window)) w->texts[control] = std::string(text);
}

// Returns the new line's index, or -1 for an unknown window: with three lines present, the next
// one gets index 3.
int FakeWindowSystem::ListAppend(WindowId window, int control, std::string_view line) {
  Record("Append " + std::string(line));
  Window* w = Find(window);
  if (w == nullptr) return -1;
  w->lists[control].emplace_back(line);
  return static_cast<int>(w->lists[control].size()) - 1;
}

int FakeWindowSystem::ListCount(WindowId window, int control) {
  Window* w = Find(window);
  return w == nullptr ? 0 : static_cast<int>(w->lists[control].size());
}

void FakeWindowSystem::ListDelete(WindowId window, int control, int index) {
  Record("Delete " + std::to_string(index));
  Window* w = Find(window);
  if (w == nullptr || index < 0 || index >= ListCount(window, control)) return;
  std::deque<std::string>& lines = w->lists[control];
  lines.erase(lines.begin() + index);
}

void FakeWindowSystem::EnableControl(WindowId window, int control, bool enabled) {
  Record("Enable " + std::to_string(control) + " " + std::to_string(enabled ? 1 : 0));
  Window* w = Find(window);
  if (w == nullptr) return;
  if (enabled) {
    w->disabled.erase(control);
  } else {
    w->disabled.insert(control);
  }
}

// Setting a running timer again replaces its interval. The interval is only stored; no time is
// measured against it.
void FakeWindowSystem::SetTimer(WindowId window, int id, int intervalMs) {
  Record("SetTimer " + std::to_string(id) + " " + std::to_string(intervalMs));
  if (Window* w = Find(window)) w->timers[id] = intervalMs;
}

void FakeWindowSystem::KillTimer(WindowId window, int id) {
  Record("KillTimer " + std::to_string(id));
  if (Window* w = Find(window)) w->timers.erase(id);
}

// Icons are keyed by owner and icon id together. Deletion is handled before the availability
// checks, so it works without a tray too; any other operation counts as adding the icon.
bool FakeWindowSystem::NotifyIcon(int operation, const ui::NotifyIconRecord& record) {
  Record("Notify " + std::to_string(operation));
  const auto key = std::make_pair(record.owner, record.iconId);
  if (operation == ui::kNotifyDelete) return tray_.erase(key) == 1;  // the owner may be gone
  if (!trayAvailable || !IsWindow(record.owner)) return false;
  tray_.try_emplace(key, record.tip.data());  // an icon that exists stays as it is
  return true;
}

// The handle is the requested size itself, which makes the SetIcons record readable: icons loaded
// at 32 and 16 give "SetIcons 32 16".
ui::IconHandle FakeWindowSystem::LoadIcon(int group, int size) {
  return group == ui::kApplicationIcon ? size : ui::kNoIcon;
}

std::optional<ui::MenuResource> FakeWindowSystem::LoadMenu(int id) {
  Record("LoadMenu " + std::to_string(id));
  return id == ui::kTrayMenu ? menu : std::nullopt;
}

// Returns at once and leaves the menu open until ChooseMenuItem takes an item; another call
// replaces the open menu.
void FakeWindowSystem::TrackPopupMenu(const ui::MenuPopup& popup, WindowId owner) {
  Record("TrackPopupMenu " + std::string(popup.name));
  openMenu_ = popup;
  menuOwner_ = owner;
}

long FakeWindowSystem::ChooseMenuItem(std::size_t index) {
  if (!openMenu_ || index >= openMenu_->items.size()) return 0;
  const int command = openMenu_->items[index].command;
  // Closed before the command is sent, so that a menu the handler opens in response is not cleared
  // here. The command was read first, as the reset destroys the items. An index out of range
  // leaves the menu open.
  openMenu_.reset();
  return SendMessage(menuOwner_, ui::kCommandMessage, command, 0);
}

std::optional<ui::Bitmap> FakeWindowSystem::LoadBitmap(int id) {
  Record("LoadBitmap " + std::to_string(id));
  return id == ui::kSplashBitmap ? splash : std::nullopt;
}

bool FakeWindowSystem::DrawBitmap(WindowId window, const ui::Bitmap& bitmap) {
  Record("DrawBitmap " + std::to_string(bitmap.width) + "x" + std::to_string(bitmap.height));
  Window* w = Find(window);
  if (w == nullptr) return false;
  ++w->bitmapsDrawn;
  return true;
}

// The window is not checked here but on delivery, since it may be destroyed in between.
void FakeWindowSystem::PostMessage(WindowId window, unsigned message, long first, long second) {
  Record("Post " + std::to_string(message));
  posted_.push_back({window, message, first, second});
}

long FakeWindowSystem::SendMessage(WindowId window, unsigned message, long first, long second) {
  Record("Send " + std::to_string(message) + " " + std::to_string(first));
  Window* w = Find(window);
  return w == nullptr ? 0 : w->handler->OnMessage(message, first, second);
}

// A descriptor has one watch; watching it again replaces the window and message.
void FakeWindowSystem::WatchReadable(WindowId window, int fd, unsigned message) {
  Record("WatchReadable " + std::to_string(message));
  watched_[fd] = {window, message};
}

bool FakeWindowSystem::Readable(int fd) {
  const auto found = watched_.find(fd);
  if (found == watched_.end()) return false;
  Window* w = Find(found->second.first);
  if (w == nullptr) return false;
  // The descriptor travels as the message's first value. The watch stays, so the test can report
  // the same descriptor readable again.
  w->handler->OnMessage(found->second.second, fd, 0);
  return true;
}

int FakeWindowSystem::WatchedFd(WindowId window) const {
  for (const auto& [fd, watch] : watched_) {
    if (watch.first == window) return fd;
  }
  return -1;
}

// The pointer stays valid while other windows come and go, as map nodes do not move, but not once
// this window is erased.
FakeWindowSystem::Window* FakeWindowSystem::Find(WindowId window) {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

std::vector<std::string> FakeWindowSystem::LogLines(WindowId dialog) {
  Window* w = Find(dialog);
  if (w == nullptr) return {};
  const std::deque<std::string>& lines = w->lists[ui::kLogList];
  return {lines.begin(), lines.end()};
}

// The timer stays running after its tick, until KillTimer or the end of its window.
bool FakeWindowSystem::FireTimer(WindowId window, int id) {
  Window* w = Find(window);
  if (w == nullptr || w->timers.count(id) == 0) return false;
  w->handler->OnTimer(id);
  return true;
}

void FakeWindowSystem::Paint(WindowId window) {
  if (Window* w = Find(window)) w->handler->OnPaint();
}

long FakeWindowSystem::Click(WindowId dialog, int button) {
  Window* w = Find(dialog);
  if (w == nullptr || w->disabled.count(button) != 0) return 0;
  return w->handler->OnMessage(ui::kCommandMessage, button, 0);
}

// A 0 from the handler means it left the message alone, and the default ends the run: Enter with
// kOkCommand, Escape and the close box with kCancelCommand.
void FakeWindowSystem::KeyOrDefault(WindowId dialog, unsigned message, long first) {
  Window* w = Find(dialog);
  if (w == nullptr) return;
  if (w->handler->OnMessage(message, first, 0) == 0) {
    EndDialog(dialog,
              message == ui::kCommandMessage ? static_cast<int>(first) : ui::kCancelCommand);
  }
}

int FakeWindowSystem::DeliverPosted() {
  int delivered = 0;
  // Runs until the queue is empty, so messages that handlers post meanwhile are delivered and
  // counted too. Those for vanished windows are dropped but counted.
  while (!posted_.empty()) {
    // Copied and removed before the call, because the handler may post and so change the queue.
    const Posted p = posted_.front();
    posted_.pop_front();
    if (Window* w = Find(p.window)) w->handler->OnMessage(p.message, p.first, p.second);
    ++delivered;
  }
  return delivered;
}

}  // namespace vask::test
