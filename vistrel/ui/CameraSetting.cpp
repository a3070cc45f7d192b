/*
 * Camera popup built from layout 191; its setters only record the camera flags and device index,
 * for the getters to return.
 */
#include "vistrel/ui/CameraSetting.h"

namespace vistrel::ui {

CameraSetting::CameraSetting(platform::toolkit::HWND owner) : Popup(owner, 191) {}

void CameraSetting::SetCaptureCamera(bool on) {
    camera_ = on;
}
void CameraSetting::SetOnlyCaptureCamera(bool on) {
    onlyCamera_ = on;
}
void CameraSetting::SetCameraDevice(int index) {
    device_ = index;
}

}  // namespace vistrel::ui
