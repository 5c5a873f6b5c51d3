#pragma once
// The operator interface's resources: the status dialog's template, the tray menu and the
// numbers of the icon and the splash bitmap. One table, read by the window system and the
// components alike.
#include <span>
#include <string_view>
#include <vector>

namespace vask::ui {

inline constexpr std::string_view kDialogTitle = "VASK_CE_D210";

inline constexpr int kDialogResource = 102;
inline constexpr int kApplicationIcon = 128;  // 32 x 32 and 16 x 16 images
inline constexpr int kSplashBitmap = 132;     // 300 x 212, 8 bits per pixel
inline constexpr int kTrayMenu = 133;         // also the tray icon's id
inline constexpr int kShowCommand = 32771;

// Control ids of the dialog.
inline constexpr int kNoControl = -1;
inline constexpr int kLocalIpEdit = 1000;
inline constexpr int kHideButton = 1001;
inline constexpr int kExitButton = 1002;
inline constexpr int kCom3Edit = 1003;
inline constexpr int kCom1Edit = 1004;
inline constexpr int kFirstSlotEdit = 1005;  // 1005..1012, slots 0 to 7
inline constexpr int kLogList = 1013;
inline constexpr int kClearButton = 1014;
inline constexpr int kTimerStatic = 1016;
inline constexpr int kFirstSlotMarker = 1017;  // 1017..1024, slots 0 to 7

enum class ControlKind { Label, Edit, ListBox, Button };

// Positions and sizes in dialog units.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlTemplate {
  int id = kNoControl;
  ControlKind kind = ControlKind::Label;
  std::string_view text;
  DialogRect rect;
  bool visible = true;
};

struct DialogTemplate {
  std::string_view title;
  int width = 0;  // dialog units
  int height = 0;
  std::string_view fontFamily;
  int fontPoints = 0;
  std::span<const ControlTemplate> controls;
};

// The status dialog, resource 102.
const DialogTemplate& StatusDialog();

struct MenuItem {
  std::string_view name;
  int command = 0;
  std::string_view prompt;  // the command's string resource
};

struct MenuPopup {
  std::string_view name;
  std::vector<MenuItem> items;
};

struct MenuResource {
  std::vector<MenuPopup> popups;
};

// Menu resource 133: the popup "TRAY" with its one item "SHOW".
MenuResource TrayMenu();

}  // namespace vask::ui
