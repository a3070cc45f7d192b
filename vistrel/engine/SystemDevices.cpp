/*
 * Connects the store's device requests to the running program. Sound and camera calls go to the
 * recorder given to attachRecorder, and until one is attached, the opens return false and the
 * other calls do nothing. The noise filter's on state and strength are kept here, so either setter
 * sends the pair to the audio side. Input hooks go through the injected input manager, or the
 * process's one, and are installed only when an event loop was supplied.
 */
#include "vistrel/engine/SystemDevices.h"

#include "platform/x11/ScreenCapture.h"
#include "vistrel/engine/HResult.h"
#include "vistrel/engine/InputManager.h"
#include "vistrel/engine/Recorder.h"

namespace vistrel {

void SystemDevices::attachRecorder(Recorder& recorder) {
    recorder_ = &recorder;
    // The camera gets the same event loop so its preview can be watched by it. A null loop is
    // passed on as is.
    recorder.camera().setEventLoop(loop_);
}

// The root window of the display the program runs on; the program is not DPI-aware, so these are
// the coordinates its windows see.
Rect SystemDevices::desktopRect() {
    const platform::x11::ScreenSize size = platform::x11::RootScreenSize();
    return Rect{0, 0, size.width, size.height};
}

bool SystemDevices::openMicrophone() {
    return recorder_ != nullptr && recorder_->audio().openMicrophone() == kOk;
}

void SystemDevices::releaseMicrophone() {
    if (recorder_ != nullptr) recorder_->audio().releaseDevice(0);
}

bool SystemDevices::openSpeaker() {
    return recorder_ != nullptr && recorder_->audio().openSpeaker() == kOk;
}

void SystemDevices::releaseSpeaker() {
    if (recorder_ != nullptr) recorder_->audio().releaseDevice(1);
}

// The current strength is sent with the new on state, so the order of the two setters does not
// matter.
void SystemDevices::setNoiseFilter(bool on) {
    noiseFilter_ = on;
    if (recorder_ != nullptr) recorder_->audio().setDenoise(noiseFilter_, noiseFilterStrength_);
}

void SystemDevices::setNoiseFilterStrength(double strength) {
    noiseFilterStrength_ = strength;
    if (recorder_ != nullptr) recorder_->audio().setDenoise(noiseFilter_, noiseFilterStrength_);
}

bool SystemDevices::openCamera(int index) {
    return recorder_ != nullptr && recorder_->camera().openDevice(index) >= 0;
}

void SystemDevices::closeCamera() {
    if (recorder_ != nullptr) recorder_->camera().close();
}

void SystemDevices::setCameraOnly(bool on) {
    if (recorder_ != nullptr) recorder_->camera().cameraOnly = on;
}

void SystemDevices::openCameraPreview(const CameraPreviewRequest& request) {
    if (recorder_ != nullptr) recorder_->camera().openPreview(request);
}

InputManager& SystemDevices::input() {
    // Falls back to the process-wide manager when none was injected.
    return input_ != nullptr ? *input_ : InputManager::instance();
}

void SystemDevices::installInputHooks() {
    // Without an event loop nothing is installed, but removeInputHooks still asks the manager to
    // uninstall.
    if (loop_ != nullptr) input().install(*loop_);
}

void SystemDevices::removeInputHooks() {
    input().uninstall();
}

}  // namespace vistrel
