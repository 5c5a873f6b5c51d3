/*
 * Carries out the window system's calls with Win32 and turns window messages into calls on a
 * handler. Add gives a dialog or popup its id and stores this object in the window's user data,
 * from which the two procedures find the id and the handler again. Callers hold ids, icon numbers
 * and resource numbers while the Win32 handles stay in here. RunModalDialog runs the message loop
 * until the dialog ends, and the other calls are made while it runs.
 */
#include "ui/win32/win32_window_system.h"

#include "ui/win32/win32_api.h"
// after windows.h
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "platform/wide_text.h"
#include "ui/win32/dialog_template.h"

namespace vask::ui::win32 {
namespace {

constexpr wchar_t kPopupClass[] = L"VaskPopup";
constexpr int kListMargin = 6;  // pixels right of the widest line, so its last letter shows

// What a window's procedure needs before the window has an id.
struct WindowStart {
  // Handed over by address as the creation parameter. It lives on the creator's stack, so the
  // procedures read it during creation and keep no pointer to it.
  Win32WindowSystem* ws;
  WindowHandler* handler;
};

HINSTANCE ThisModule() {
  return ::GetModuleHandleW(nullptr);
}

Win32WindowSystem* SystemOf(HWND hwnd) {
  // Null until Add has run; messages that come before then are left to Windows.
  return reinterpret_cast<Win32WindowSystem*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

std::wstring WindowText(HWND hwnd) {
  // One place more than the length, for the terminating zero. Windows may report a length larger
  // than the text, so the string is then cut to what was copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Whether the list's last line is in view, so that a new line should scroll it along.
bool LastLineShown(HWND list, LRESULT count) {
  if (count <= 0) return true;
  const LRESULT top = ::SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  // At least 1, because it divides below and a failed question is answered with -1.
  const LRESULT lineHeight = std::max<LRESULT>(1, ::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  RECT client{};
  ::GetClientRect(list, &client);
  // Only whole lines count: with top 10, a client height of 100 and lines of 16, 10 + 6 = 16, so a
  // list of 16 lines is at its end and one of 17 is not.
  return top + client.bottom / lineHeight >= count;
}

// The messages of the dialog manager's own (DM_GETDEFID, DM_SETDEFID, DM_REPOSITION) stay its.
bool ForTheHandler(UINT message) {
  // The tray's callback message 1225 is WM_USER + 201 and so passes. From 0xC000 on come the
  // messages registered by name, which are not ours.
  return message == WM_COMMAND || message == WM_CLOSE ||
         (message >= WM_USER + 3 && message < 0xC000);
}

}  // namespace

struct Win32Procedures {
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // What both procedures share: timers, paints and messages for the handler. True: handled,
  // with its answer in result.
  static bool Dispatch(Win32WindowSystem& ws, WindowId id, UINT message, WPARAM wParam,
                       LPARAM lParam, LRESULT& result);
  // Enter, Escape and the close box that the handler left: they end the dialog.
  static BOOL DialogDefault(HWND hwnd, UINT message, WPARAM wParam);
  static void Paint(Win32WindowSystem& ws, WindowId id);
};

Win32WindowSystem::Win32WindowSystem() {
  WNDCLASSEXW popup{};
  popup.cbSize = sizeof popup;
  popup.lpfnWndProc = Win32Procedures::PopupProc;
  popup.hInstance = ThisModule();
  popup.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  popup.lpszClassName = kPopupClass;
  ::RegisterClassExW(&popup);  // fails harmlessly when a second instance registered it
}

Win32WindowSystem::~Win32WindowSystem() {
  // Windows does not take over an icon set on a window, so the icons and bitmaps loaded here are
  // freed here, once no window shows them.
  for (const HICON icon : icons_) ::DestroyIcon(icon);
  for (const auto& [id, bitmap] : bitmaps_) ::DeleteObject(bitmap);
}

WindowId Win32WindowSystem::Add(HWND hwnd, WindowHandler& handler) {
  // Ids count up and are not given out again: a late call with the id of a window that is gone
  // finds nothing instead of a newer window.
  const WindowId id = nextId_++;
  windows_[id] = Window{hwnd, &handler, nullptr};
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return id;
}

void Win32WindowSystem::Forget(WindowId id) {
  windows_.erase(id);
}

// The pointer holds only until the window is forgotten, so look it up again after a call into a
// handler.
Win32WindowSystem::Window* Win32WindowSystem::Find(WindowId id) {
  const auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : &found->second;
}

WindowId Win32WindowSystem::IdOf(HWND hwnd) const {
  // A search by handle, since the window's user data holds this object and not the id. A window
  // already forgotten gives kNoWindow, which keeps its last messages from the handler.
  for (const auto& [id, window] : windows_) {
    if (window.hwnd == hwnd) return id;
  }
  return kNoWindow;
}

HWND Win32WindowSystem::HandleOf(WindowId window) const {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : found->second.hwnd;
}

HWND Win32WindowSystem::Control(WindowId window, int control) const {
  const HWND hwnd = HandleOf(window);
  return hwnd == nullptr ? nullptr : ::GetDlgItem(hwnd, control);
}

INT_PTR CALLBACK Win32Procedures::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* start = reinterpret_cast<const WindowStart*>(lParam);
    const WindowId id = start->ws->Add(hwnd, *start->handler);
    // Set before OnInitDialog, so that calls made from there already find the main window.
    start->ws->mainWindow_ = id;
    return start->handler->OnInitDialog(id) ? TRUE : FALSE;
  }
  Win32WindowSystem* ws = SystemOf(hwnd);
  const WindowId id = ws == nullptr ? kNoWindow : ws->IdOf(hwnd);
  LRESULT result = 0;
  // FALSE leaves the message to the dialog manager's own handling.
  if (id == kNoWindow || !Dispatch(*ws, id, message, wParam, lParam, result)) return FALSE;
  // A 0 from the handler means it left the message. Paints and timers also end with 0 but are
  // done, so ForTheHandler keeps them from the default.
  if (result == 0 && ForTheHandler(message)) return DialogDefault(hwnd, message, wParam);
  ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  // The return value says only that the message was handled; the answer itself travels in
  // DWLP_MSGRESULT.
  return TRUE;
}

BOOL Win32Procedures::DialogDefault(HWND hwnd, UINT message, WPARAM wParam) {
  if (message == WM_CLOSE) return ::EndDialog(hwnd, IDCANCEL);
  // The dialog manager reports these keys as clicks of IDOK and IDCANCEL even when the template
  // has no such buttons, as here, where the ids start at 1000.
  const bool key = message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
                   (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL);
  return key ? ::EndDialog(hwnd, LOWORD(wParam)) : FALSE;
}

LRESULT CALLBACK Win32Procedures::PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // This message comes before WM_CREATE, so the window has its id by the time OnCreate is called.
  if (message == WM_NCCREATE) {
    const auto* start =
        static_cast<const WindowStart*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    start->ws->Add(hwnd, *start->handler);
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  Win32WindowSystem* ws = SystemOf(hwnd);
  const WindowId id = ws == nullptr ? kNoWindow : ws->IdOf(hwnd);
  if (id == kNoWindow) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  WindowHandler* handler = ws->windows_[id].handler;
  if (message == WM_CREATE) {
    // A refusal makes the creation fail, and CreatePopup then answers kNoWindow.
    if (handler->OnCreate(id) != -1) return 0;
    ws->Forget(id);  // refused: the handler is not told of the window's end
    return -1;
  }
  if (message == WM_NCDESTROY) {
    // Forgotten first, so that nothing OnDestroyed does can reach this window or its handler by
    // the id.
    ws->Forget(id);
    handler->OnDestroyed();  // may delete the handler
    return 0;
  }
  LRESULT result = 0;
  // An answer of 0 goes on to the default, after a paint too; the window's region is validated by
  // then, so nothing is drawn over it.
  if (Dispatch(*ws, id, message, wParam, lParam, result) && result != 0) return result;
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool Win32Procedures::Dispatch(Win32WindowSystem& ws, WindowId id, UINT message, WPARAM wParam,
                               LPARAM lParam, LRESULT& result) {
  // The id must be a known one, as both procedures check: the brackets would add an empty entry
  // for any other.
  WindowHandler* handler = ws.windows_[id].handler;
  result = 0;
  if (message == WM_PAINT) {
    Paint(ws, id);
    return true;
  }
  if (message == WM_TIMER) {
    // The handler may destroy its window here and be deleted with it, as the splash is, so nothing
    // after this call may use it.
    handler->OnTimer(static_cast<int>(wParam));
    return true;
  }
  if (!ForTheHandler(message)) return false;
  // Our messages' parameters are ids and mouse messages, well within 32 bits.
  result = handler->OnMessage(message, static_cast<long>(wParam), static_cast<long>(lParam));
  return true;
}

// The window's own painting (the background; controls paint themselves), then the handler's.
void Win32Procedures::Paint(Win32WindowSystem& ws, WindowId id) {
  const HWND hwnd = ws.windows_[id].hwnd;
  PAINTSTRUCT paint{};
  // Lent to DrawBitmap while OnPaint runs, so that its drawing belongs to this paint.
  ws.windows_[id].paintDc = ::BeginPaint(hwnd, &paint);
  ws.windows_[id].handler->OnPaint();
  // Looked up again because OnPaint may have ended the window; the entry is then gone.
  if (Win32WindowSystem::Window* w = ws.Find(id)) w->paintDc = nullptr;
  ::EndPaint(hwnd, &paint);
}

int Win32WindowSystem::RunModalDialog(const DialogTemplate& dialog, WindowHandler& handler) {
  const std::vector<std::uint16_t> bytes = DialogTemplateBytes(dialog);
  WindowStart start{this, &handler};
  // Returns once the dialog is gone, with the code given to EndDialog, or -1 when it could not be
  // made. The steps below run either way, so OnDestroyed may reach a handler that never saw
  // OnInitDialog.
  const INT_PTR result = ::DialogBoxIndirectParamW(
      ThisModule(), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
      Win32Procedures::DialogProc, reinterpret_cast<LPARAM>(&start));
  Forget(mainWindow_);
  mainWindow_ = kNoWindow;
  // The keys are handles of list boxes that are gone. Windows may use the values again, and a new
  // list must start from width 0.
  listExtents_.clear();
  handler.OnDestroyed();
  return static_cast<int>(result);
}

void Win32WindowSystem::EndDialog(WindowId dialog, int result) {
  // This only marks the dialog; it is destroyed when control is back in its message loop, so the
  // caller can still use the window for the moment.
  if (const HWND hwnd = HandleOf(dialog)) ::EndDialog(hwnd, result);
}

WindowId Win32WindowSystem::CreatePopup(int width, int height, WindowId owner,
                                        WindowHandler& handler) {
  WindowStart start{this, &handler};
  // PopupProc runs inside this call, and OnCreate has answered before it returns. The window has
  // no frame, so its size is also its drawing area: a bitmap of 300 x 212 fills it exactly.
  const HWND hwnd = ::CreateWindowExW(0, kPopupClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                      height, HandleOf(owner), nullptr, ThisModule(), &start);
  return hwnd == nullptr ? kNoWindow : IdOf(hwnd);
}

void Win32WindowSystem::DestroyWindow(WindowId window) {
  // A popup's OnDestroyed runs inside this call, so a handler that is deleted there no longer
  // exists on return.
  if (const HWND hwnd = HandleOf(window)) ::DestroyWindow(hwnd);
}

bool Win32WindowSystem::IsWindow(WindowId window) {
  const HWND hwnd = HandleOf(window);
  return hwnd != nullptr && ::IsWindow(hwnd);
}

void Win32WindowSystem::ShowWindow(WindowId window, bool show) {
  if (const HWND hwnd = HandleOf(window)) ::ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
}

// Shown and activated, and back to its size when it was minimised.
void Win32WindowSystem::RestoreWindow(WindowId window) {
  if (const HWND hwnd = HandleOf(window)) ::ShowWindow(hwnd, SW_RESTORE);
}

void Win32WindowSystem::CenterWindow(WindowId window) {
  const HWND hwnd = HandleOf(window);
  RECT frame{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (hwnd == nullptr || !::GetWindowRect(hwnd, &frame) ||
      !::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  // The work area leaves out the task bar. From 0 to 1920 with a frame 300 wide, x is (1920 - 300)
  // / 2 = 810; area.left is added because a monitor beside the primary one does not start at 0.
  const int x = area.left + (area.right - area.left - (frame.right - frame.left)) / 2;
  const int y = area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 2;
  ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowSystem::SetForegroundWindow(WindowId window) {
  if (const HWND hwnd = HandleOf(window)) ::SetForegroundWindow(hwnd);
}

void Win32WindowSystem::UpdateWindow(WindowId window) {
  if (const HWND hwnd = HandleOf(window)) ::UpdateWindow(hwnd);
}

void Win32WindowSystem::SetIcons(WindowId window, IconHandle big, IconHandle small) {
  const HWND hwnd = HandleOf(window);
  if (hwnd == nullptr) return;
  for (const auto& [kind, handle] : {std::pair{ICON_BIG, big}, std::pair{ICON_SMALL, small}}) {
    // Handles count from 1. One outside the loaded icons leaves that icon of the window as it was.
    if (handle < 1 || static_cast<std::size_t>(handle) > icons_.size()) continue;
    ::SendMessageW(hwnd, WM_SETICON, kind, reinterpret_cast<LPARAM>(icons_[handle - 1]));
  }
}

// Only a change is written: an unchanged text must not cause a paint.
void Win32WindowSystem::SetControlText(WindowId window, int control, std::string_view text) {
  const HWND hwnd = Control(window, control);
  const std::wstring wide = WideOf(text);
  if (hwnd != nullptr && WindowText(hwnd) != wide) ::SetWindowTextW(hwnd, wide.c_str());
}

// The log follows a new line while its last line is in view; scrolled up, it stays.
int Win32WindowSystem::ListAppend(WindowId window, int control, std::string_view line) {
  const HWND list = Control(window, control);
  if (list == nullptr) return -1;
  // Asked before the line is added: in a full list the new line lies below the view, and the
  // answer would then be no.
  const bool follow = LastLineShown(list, ::SendMessageW(list, LB_GETCOUNT, 0, 0));
  const std::wstring wide = WideOf(line);
  const LRESULT index =
      ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  if (index < 0) return -1;
  WidenList(list, wide);
  // The list box does not scroll past its last page, so asking for the new line at the top brings
  // it into view at the bottom.
  if (follow) ::SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
  return static_cast<int>(index);
}

// A list box scrolls sideways only as far as it is told: as wide as its widest line.
void Win32WindowSystem::WidenList(HWND list, const std::wstring& line) {
  const HDC dc = ::GetDC(list);
  if (dc == nullptr) return;
  // A fresh DC carries the system font; without the list's own the measured width would be wrong.
  const HGDIOBJ font =
      ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
  ::SelectObject(dc, font);
  ::ReleaseDC(list, dc);
  // 0 for a list seen for the first time, and growing only. With 206 stored, a line of 190 pixels
  // needs 196 and changes nothing, while one of 230 raises it to 236.
  int& widest = listExtents_[list];
  if (size.cx + kListMargin <= widest) return;
  widest = size.cx + kListMargin;
  ::SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
}

int Win32WindowSystem::ListCount(WindowId window, int control) {
  const HWND list = Control(window, control);
  return list == nullptr ? 0 : static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
}

void Win32WindowSystem::ListDelete(WindowId window, int control, int index) {
  const HWND list = Control(window, control);
  if (list == nullptr || index < 0) return;
  // The answer is the number of lines left, or -1 for an index out of range. While lines remain
  // the width stays, even when the widest of them went.
  if (::SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0) != 0) return;
  // The last line gone: no scrolling sideways is left to offer.
  listExtents_.erase(list);
  ::SendMessageW(list, LB_SETHORIZONTALEXTENT, 0, 0);
}

void Win32WindowSystem::EnableControl(WindowId window, int control, bool enabled) {
  if (const HWND hwnd = Control(window, control)) ::EnableWindow(hwnd, enabled ? TRUE : FALSE);
}

// Setting a running timer again restarts its interval.
void Win32WindowSystem::SetTimer(WindowId window, int id, int intervalMs) {
  // Without a callback the timer comes as WM_TIMER with this id in wParam, which Dispatch hands to
  // OnTimer.
  if (const HWND hwnd = HandleOf(window)) {
    ::SetTimer(hwnd, static_cast<UINT_PTR>(id), static_cast<UINT>(intervalMs), nullptr);
  }
}

void Win32WindowSystem::KillTimer(WindowId window, int id) {
  // A WM_TIMER already in the queue is not taken back, so OnTimer may still be called once.
  if (const HWND hwnd = HandleOf(window)) ::KillTimer(hwnd, static_cast<UINT_PTR>(id));
}

// The shell refuses to add an icon it has, so an icon of ours that exists is modified with the
// same record, which leaves it as it is; an icon the shell lost (it restarted) is added again.
bool Win32WindowSystem::NotifyIcon(int operation, const NotifyIconRecord& record) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.uID = record.iconId;
  // The shell knows an icon by its window and number; the map keeps the handle under the owner's
  // id, for a delete that comes after the owner was forgotten.
  const auto key = std::make_pair(record.owner, record.iconId);
  if (operation == kNotifyDelete) {
    const auto found = trayIcons_.find(key);
    if (found == trayIcons_.end()) return false;
    data.hWnd = found->second;  // the owner may be gone already; the shell knows its handle
    trayIcons_.erase(found);
    return ::Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
  }
  data.hWnd = HandleOf(record.owner);
  if (operation != kNotifyAdd || data.hWnd == nullptr) return false;
  // Only the three fields filled in below may be announced to the shell.
  data.uFlags = record.flags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
  data.uCallbackMessage = record.callbackMessage;
  if (record.icon >= 1 && static_cast<std::size_t>(record.icon) <= icons_.size()) {
    data.hIcon = icons_[record.icon - 1];
  }
  const std::wstring tip = WideOf(record.tip.data());
  // The last place of szTip is left alone; data starts zeroed, so a tip that is cut still ends in
  // a zero.
  std::copy_n(tip.begin(), std::min(tip.size(), std::size(data.szTip) - 1), data.szTip);
  if (trayIcons_.count(key) != 0) {
    if (::Shell_NotifyIconW(NIM_MODIFY, &data)) return true;
    trayIcons_.erase(key);
  }
  // Nothing is recorded on failure, so the next kNotifyAdd tries a new add and not a change.
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) return false;
  trayIcons_[key] = data.hWnd;
  return true;
}

IconHandle Win32WindowSystem::LoadIcon(int group, int size) {
  const auto icon = static_cast<HICON>(
      ::LoadImageW(ThisModule(), MAKEINTRESOURCEW(group), IMAGE_ICON, size, size, 0));
  if (icon == nullptr) return kNoIcon;
  // The handle is the icon's index plus one, the first icon being 1. Removing an entry would shift
  // the handles already given out, so the list only grows.
  icons_.push_back(icon);
  return static_cast<IconHandle>(icons_.size());
}

std::optional<MenuResource> Win32WindowSystem::LoadMenu(int id) {
  if (id != kTrayMenu) return std::nullopt;
  return TrayMenu();
}

void Win32WindowSystem::TrackPopupMenu(const MenuPopup& popup, WindowId owner) {
  const HWND hwnd = HandleOf(owner);
  POINT at{};
  if (hwnd == nullptr || !::GetCursorPos(&at)) return;
  // The menu is attached to no window, so nobody else would free it; this does on each way out.
  const std::unique_ptr<std::remove_pointer_t<HMENU>, decltype(&::DestroyMenu)> menu(
      ::CreatePopupMenu(), &::DestroyMenu);
  if (!menu) return;
  // The command becomes the entry's id, and a choice reaches the owner as WM_COMMAND with that
  // number, which goes on to its handler.
  for (const MenuItem& item : popup.items) {
    ::AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(item.command),
                  WideOf(item.name).c_str());
  }
  ::TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
}

std::optional<Bitmap> Win32WindowSystem::LoadBitmap(int id) {
  const auto bitmap = static_cast<HBITMAP>(
      ::LoadImageW(ThisModule(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP info{};
  if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof info, &info) == 0) return std::nullopt;
  // One bitmap is kept per id. DrawBitmap finds it by that id, so a Bitmap value from an earlier
  // load still draws, now with the newer handle.
  if (const auto old = bitmaps_.find(id); old != bitmaps_.end()) ::DeleteObject(old->second);
  bitmaps_[id] = bitmap;
  return Bitmap{id, info.bmWidth, info.bmHeight};
}

// Into the window's paint when one runs, else straight onto the window.
bool Win32WindowSystem::DrawBitmap(WindowId window, const Bitmap& bitmap) {
  Window* w = Find(window);
  const auto found = bitmaps_.find(bitmap.resourceId);
  if (w == nullptr || found == bitmaps_.end()) return false;
  const HDC target = w->paintDc != nullptr ? w->paintDc : ::GetDC(w->hwnd);
  const HDC memory = target == nullptr ? nullptr : ::CreateCompatibleDC(target);
  bool drawn = false;
  if (memory != nullptr) {
    // BitBlt needs the bitmap selected into a DC. The previous object goes back before that DC is
    // deleted, so ours is not left selected in it.
    const HGDIOBJ previous = ::SelectObject(memory, found->second);
    drawn = ::BitBlt(target, 0, 0, bitmap.width, bitmap.height, memory, 0, 0, SRCCOPY) != 0;
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
  }
  // A DC from GetDC has to be given back here; the paint's own ends with EndPaint.
  if (target != nullptr && target != w->paintDc) ::ReleaseDC(w->hwnd, target);
  return drawn;
}

void Win32WindowSystem::PostMessage(WindowId window, unsigned message, long first, long second) {
  // Only queued: the handler sees it later, when the message loop takes it, and not inside this
  // call.
  if (const HWND hwnd = HandleOf(window)) {
    ::PostMessageW(hwnd, message, static_cast<WPARAM>(first), static_cast<LPARAM>(second));
  }
}

long Win32WindowSystem::SendMessage(WindowId window, unsigned message, long first, long second) {
  const HWND hwnd = HandleOf(window);
  if (hwnd == nullptr) return 0;
  // The window's procedure has run when this returns. A 0 may be its answer or mean that the
  // window is unknown.
  return static_cast<long>(
      ::SendMessageW(hwnd, message, static_cast<WPARAM>(first), static_cast<LPARAM>(second)));
}

// Nothing to watch here: on Windows a second start brings the window forward itself.
void Win32WindowSystem::WatchReadable(WindowId /*window*/, int /*fd*/, unsigned /*message*/) {}

}  // namespace vask::ui::win32
