#include "vistrel/engine/CameraCapturer.h"

#include "platform/camera/CameraDevices.h"
#include "vistrel/engine/Log.h"

namespace vistrel {

CameraCapturer::~CameraCapturer() {
    close();
}

int32_t CameraCapturer::openDevice(int index) {
    if (index < 0) return kCameraFailed;
    if (index == deviceIndex_ && source_.IsOpen()) return 1;
    close();
    const auto devices = platform::camera::ListCameraDevices();
    if (static_cast<size_t>(index) >= devices.size()) return kCameraFailed;
    const int result = source_.Open(devices[static_cast<size_t>(index)]);
    if (result != 0) {
        writeLog("CameraCapturer", __LINE__, "Failed to open camera %d: %d\n", index, result);
        source_.Close();
        return kCameraFailed;
    }
    deviceIndex_ = index;
    return 0;
}

void CameraCapturer::close() {
    source_.Close();  // joins the reader: no frame is being written after this
    target_ = nullptr;
    if (ownEncoder_ != nullptr) {
        ownEncoder_->finish();
        ownEncoder_.reset();
    }
    paused_ = false;
}

void CameraCapturer::closePreviewAndDevice() {
    close();
}

int CameraCapturer::prepareForRecording() {
    const int index = deviceIndex_;
    close();
    if (openDevice(index) != 0) return kCameraInitFailed;
    switch (source_.Prepare()) {
        case 0:
            return 0;
        case platform::camera::kCameraNoConversion:
            return kCameraNoRgba;
        case platform::camera::kCameraNoScaler:
            return kCameraParamsFailed;
        default:
            return kCameraInitFailed;
    }
}

Rect CameraCapturer::frameRect() const {
    return Rect{0, 0, source_.Width(), source_.Height()};
}

int CameraCapturer::attachEncoder(const std::string& cameraPath, Encoder* mainEncoder) {
    if (!source_.IsPrepared()) return -1;
    if (cameraOnly) {
        target_ = mainEncoder;
        return 0;
    }
    auto encoder = std::make_unique<Encoder>();
    if (encoder->open(cameraPath, true, false, source_.FrameRate(), source_.Width(), source_.Height(),
                      kCameraFileBitRate, 44100) < 0) {
        close();
        return kCameraEncoderFailed;
    }
    ownEncoder_ = std::move(encoder);
    target_ = ownEncoder_.get();
    return 0;
}

int32_t CameraCapturer::start() {
    if (!source_.IsPrepared()) return kCameraFailed;
    if (ownEncoder_ != nullptr) ownEncoder_->resetCounters();
    paused_ = false;
    return source_.Start([this](const uint8_t* bgra, int, int) { deliver(bgra); }) ? 0 : kCameraFailed;
}

void CameraCapturer::deliver(const uint8_t* bgra) {
    if (target_ == nullptr || paused_.load(std::memory_order_relaxed)) return;
    target_->writeVideoFrame(bgra, clock_.elapsed());
}

}  // namespace vistrel
