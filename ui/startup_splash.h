#pragma once
// The start-up splash: the splash bitmap in a borderless popup owned by the dialog, on the
// screen while the dialog initialises and gone as soon as the dialog handles messages.
#include <memory>

#include "ui/window_system.h"

namespace vask::ui {

inline constexpr int kSplashTimer = 1;
inline constexpr int kSplashTimerMs = 1000;

class CStartupSplash final : public WindowHandler {
 public:
  // The one splash that exists, none when there is none.
  static CStartupSplash* activeSplash;

  // Puts the splash on the screen and paints it at once; without the bitmap or its window
  // nothing is shown and nothing else changes.
  static void OpenSplash(WindowSystem& ws, WindowId parent);

  explicit CStartupSplash(WindowSystem& ws) : ws_(ws) {}
  ~CStartupSplash() override;

  bool BuildSplashWindow(WindowId parent);
  void CloseSplash();

  int OnCreate(WindowId self) override;
  void OnPaint() override;
  void OnTimer(int id) override;
  void OnDestroyed() override;

  WindowId Window() const { return window_; }

 private:
  WindowSystem& ws_;
  std::optional<Bitmap> splashBitmap;
  WindowId window_ = kNoWindow;
};

}  // namespace vask::ui
