/*
 * Keeps the frame's toolbar handle, area, blinking flag and locked flag as plain fields; none of
 * these calls moves, shows or redraws a window.
 */
#include "vistrel/ui/CaptureAreaWin.h"

namespace vistrel::ui {

CaptureAreaWin::CaptureAreaWin() = default;

void CaptureAreaWin::SetToolbar(platform::toolkit::HWND toolbar) {
    toolbar_ = toolbar;
}
void CaptureAreaWin::SetArea(const platform::toolkit::RECT& area) {
    area_ = area;
}
void CaptureAreaWin::StartBlinking() {
    blinking_ = true;
}
void CaptureAreaWin::StopBlinking() {
    blinking_ = false;
}
// No method here clears the lock once it is set.
void CaptureAreaWin::LockForRecording() {
    locked_ = true;
}

}  // namespace vistrel::ui
