#pragma once
// windows.h for our Win32 files: without the macros that would rename the window system's
// calls (LoadIcon, SendMessage, ...) to their A or W forms; we call the W forms by name.
#include <windows.h>

#undef LoadIcon
#undef LoadMenu
#undef LoadBitmap
#undef PostMessage
#undef SendMessage
