#pragma once
// A dialog template of ui/'s resource table as the bytes Win32 builds a dialog from: the
// extended template (DLGTEMPLATEEX) with its font and one item per control, in memory.
#include <cstdint>
#include <vector>

#include "ui/resources.h"

namespace vask::ui::win32 {

// 16-bit words, as the template is laid out; the vector's storage is aligned for its first
// DWORD, and every item starts on a DWORD of its own.
std::vector<std::uint16_t> DialogTemplateBytes(const DialogTemplate& dialog);

}  // namespace vask::ui::win32
