#pragma once
// Whether the X server that DISPLAY names is there, asked without any X library: the headless
// program asks it before it hands over to the window program, so that a stale DISPLAY costs
// neither the window's libraries nor a start that aborts.
#include "platform/result.h"

namespace vask::ui {

// display: DISPLAY's value ("[host]:number[.screen]"). A local display answers when its socket
// accepts a connection; a display on another host is left to the window program to open.
Result<void> DisplaySocketAnswers(const char* display);

}  // namespace vask::ui
