#pragma once

// The camera popup under the toolbar's camera button. Until its controls are wired it shows its
// bare layout and keeps what the store last announced.

#include "vistrel/ui/Popup.h"

namespace vistrel::ui {

class CameraSetting : public Popup {
  public:
    explicit CameraSetting(platform::toolkit::HWND owner);
    void SetCaptureCamera(bool on);
    void SetOnlyCaptureCamera(bool on);
    void SetCameraDevice(int index);
    bool CaptureCamera() const { return camera_; }
    bool OnlyCaptureCamera() const { return onlyCamera_; }
    int SelectedDevice() const { return device_; }

  private:
    bool camera_ = false;
    bool onlyCamera_ = false;
    int device_ = -1;
};

}  // namespace vistrel::ui
