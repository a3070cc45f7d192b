#pragma once

// The size label that the capture frame and the picker show beside an area, in the UI language.

#include <string>

#include "platform/toolkit/UiTypes.h"

namespace vistrel::ui {

// "L: %d, T: %d, Width: %d, Height: %d" (or the Chinese form) of the area's left, top, width, height.
std::wstring AreaLabel(const platform::toolkit::RECT& area);

}  // namespace vistrel::ui
