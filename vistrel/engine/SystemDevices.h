#pragma once

// The store's devices in the running program: the desktop of the X display, the recorder's sound
// sources and camera, and the process's input hooks watched by the program's event loop.

#include "vistrel/engine/Store.h"

namespace platform::toolkit {
class EventLoop;
}

namespace vistrel {

class InputManager;

class SystemDevices final : public StoreDevices {
  public:
    // `loop` watches the hooks' connections and the camera preview (null: neither is available);
    // `input` null: the process's input manager.
    explicit SystemDevices(platform::toolkit::EventLoop* loop = nullptr, InputManager* input = nullptr)
        : loop_(loop), input_(input) {}

    void attachRecorder(Recorder& recorder) override;
    Rect desktopRect() override;
    bool openMicrophone() override;
    void releaseMicrophone() override;
    bool openSpeaker() override;
    void releaseSpeaker() override;
    void setNoiseFilter(bool on) override;
    void setNoiseFilterStrength(double strength) override;
    bool openCamera(int index) override;
    void closeCamera() override;
    void setCameraOnly(bool on) override;
    void openCameraPreview(const CameraPreviewRequest& request) override;
    void installInputHooks() override;
    void removeInputHooks() override;

  private:
    InputManager& input();

    platform::toolkit::EventLoop* loop_;
    InputManager* input_;
    Recorder* recorder_ = nullptr;  // the store's, attached before any other call
    bool noiseFilter_ = false;
    double noiseFilterStrength_ = 0.0;
};

}  // namespace vistrel
