#pragma once

// The camera of a recording: the device picked by index in the camera list, prepared for capture,
// its frames stamped with the recording clock and written either into a file of its own (video
// only, the camera's size and frame rate, 800000 bit/s) or, in camera-only mode, into the main
// file. The frames come on the camera's reader thread; everything else runs on the UI thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/camera/CameraSource.h"
#include "platform/camera/PreviewWindow.h"
#include "vistrel/engine/Actions.h"
#include "vistrel/engine/Encoder.h"
#include "vistrel/engine/RecordingClock.h"

namespace vistrel {

// The failure result of openDevice, openPreview and start.
inline constexpr int32_t kCameraFailed = static_cast<int32_t>(0x80004005u);  // E_FAIL

// prepareForRecording and attachEncoder results (the recorder turns them into messages).
inline constexpr int kCameraInitFailed = -501;
inline constexpr int kCameraNoRgba = -507;
inline constexpr int kCameraParamsFailed = -508;
inline constexpr int kCameraEncoderFailed = -509;

inline constexpr int64_t kCameraFileBitRate = 800000;

class CameraCapturer {
  public:
    explicit CameraCapturer(RecordingClock& clock = recordingClock());
    ~CameraCapturer();
    CameraCapturer(const CameraCapturer&) = delete;
    CameraCapturer& operator=(const CameraCapturer&) = delete;

    bool cameraOnly = false;
    int deviceIndex() const { return deviceIndex_; }
    bool isOpen() const { return source_.IsOpen(); }

    // 0, 1 when that device is already open, or kCameraFailed (negative index, past the list, or
    // the device cannot be opened; everything is closed then).
    int32_t openDevice(int index);
    // Stops frame delivery and closes the device; finishes the camera's own file (not the main one).
    void close();
    void closePreviewAndDevice();

    // The loop the preview window is watched by, and its display (empty: DISPLAY). From the UI thread.
    void setEventLoop(platform::toolkit::EventLoop* loop, const std::string& displayName = "");
    // Shows the live preview in a window of its own: 0, 1 when it already runs, or a failure
    // (kCameraFailed, or openDevice's result).
    int32_t openPreview(const CameraPreviewRequest& request);
    // -1 never shown, 0 not running (closed, or hidden), 1 running.
    int previewState() const { return previewState_; }
    // The preview window's X id (0: none); for tests.
    unsigned long previewWindow() const;

    // Reopens the device for capture: 0, kCameraInitFailed, kCameraNoRgba or kCameraParamsFailed.
    int prepareForRecording();
    // (0, 0, width, height) of the prepared frames.
    Rect frameRect() const;
    int frameRate() const { return source_.FrameRate(); }

    // Where frames go: the main Encoder in camera-only mode, else a new Encoder writing
    // `cameraPath` (UTF-8). 0, -1 when the device is not open, kCameraEncoderFailed.
    int attachEncoder(const std::string& cameraPath, Encoder* mainEncoder);

    // Starts frame delivery: 0 or kCameraFailed.
    int32_t start();

    // While paused, frames are dropped (the clock stands still, so they would repeat its time).
    void pause() { paused_.store(true, std::memory_order_relaxed); }
    void resume() { paused_.store(false, std::memory_order_relaxed); }

    // Frames handed to the encoder since start (paused ones not counted).
    int64_t framesWritten() const { return framesWritten_.load(std::memory_order_relaxed); }

  private:
    struct Preview;
    void deliver(const uint8_t* bgra);
    void closePreview();

    RecordingClock& clock_;
    platform::camera::CameraSource source_;
    int deviceIndex_ = -1;
    std::unique_ptr<Encoder> ownEncoder_;
    VideoFrameSink* target_ = nullptr;  // set before the reader starts, cleared after it stops
    std::atomic<bool> paused_{false};
    std::atomic<int64_t> framesWritten_{0};
    platform::toolkit::EventLoop* loop_ = nullptr;
    std::string displayName_;
    std::shared_ptr<Preview> preview_;  // shared with frames posted to the loop
    int previewState_ = -1;
};

}  // namespace vistrel
