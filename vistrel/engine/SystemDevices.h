#pragma once

// The store's devices in the running program: the desktop of the X display. Sound sources, the
// camera and the input hooks report "not available" until their managers are wired in here, so the
// store's switches stay off and its alerts tell the user.

#include "vistrel/engine/Store.h"

namespace vistrel {

class SystemDevices final : public StoreDevices {
  public:
    Rect desktopRect() override;
    bool openMicrophone() override { return false; }
    void releaseMicrophone() override {}
    bool openSpeaker() override { return false; }
    void releaseSpeaker() override {}
    void setNoiseFilter(bool) override {}
    void setNoiseFilterStrength(double) override {}
    bool openCamera(int) override { return false; }
    void closeCamera() override {}
    void setCameraOnly(bool) override {}
    void openCameraPreview(const CameraPreviewRequest&) override {}
    void installInputHooks() override {}
};

}  // namespace vistrel
