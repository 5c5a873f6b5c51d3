#include "ui/startup_splash.h"

namespace vask::ui {
namespace {

// Owns the splash that activeSplash points to, from OpenSplash until its window is gone.
std::unique_ptr<CStartupSplash>& SplashOwner() {
  static std::unique_ptr<CStartupSplash> owner;
  return owner;
}

}  // namespace

CStartupSplash* CStartupSplash::activeSplash = nullptr;

void CStartupSplash::OpenSplash(WindowSystem& ws, WindowId parent) {
  SplashOwner() = std::make_unique<CStartupSplash>(ws);
  activeSplash = SplashOwner().get();
  if (!activeSplash->BuildSplashWindow(parent)) {
    SplashOwner().reset();
    return;
  }
  ws.UpdateWindow(activeSplash->window_);
}

CStartupSplash::~CStartupSplash() {
  if (activeSplash == this) activeSplash = nullptr;
}

bool CStartupSplash::BuildSplashWindow(WindowId parent) {
  splashBitmap = ws_.LoadBitmap(kSplashBitmap);
  if (!splashBitmap) return false;
  window_ = ws_.CreatePopup(splashBitmap->width, splashBitmap->height, parent, *this);
  return window_ != kNoWindow;
}

void CStartupSplash::CloseSplash() {
  WindowSystem& ws = ws_;  // destroying the window deletes this object
  ws.DestroyWindow(window_);
  ws.UpdateWindow(ws.MainWindow());
}

int CStartupSplash::OnCreate(WindowId self) {
  window_ = self;
  ws_.CenterWindow(self);
  ws_.SetTimer(self, kSplashTimer, kSplashTimerMs);
  return 0;
}

void CStartupSplash::OnPaint() {
  if (splashBitmap) ws_.DrawBitmap(window_, *splashBitmap);
}

void CStartupSplash::OnTimer(int /*id*/) {
  CloseSplash();
}

void CStartupSplash::OnDestroyed() {
  if (SplashOwner().get() == this) SplashOwner().reset();  // the last use of this object
}

}  // namespace vask::ui
