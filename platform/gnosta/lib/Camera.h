#pragma once

// Virtual cameras: two test-pattern devices whose thread makes opaque frames (colour bars with
// a stripe that moves every frame) at the chosen size and rate. Each status change is an event
// (code "camera", type "status", data {"status":N,"width":W,"height":H}).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gnosta/GnostaLayout.h"

namespace gnosta {

inline constexpr int32_t kDeviceCount = 2;
inline constexpr const char* kDeviceNames[kDeviceCount] = {"Test pattern 1", "Test pattern 2"};

// Pattern `device` at frame `index` into packed pixels.
void DrawTestPattern(int32_t device, uint64_t index, int32_t width, int32_t height, uint32_t* pixels);

class CameraObject {
  public:
    CameraObject();
    ~CameraObject();  // stops and joins the thread
    CameraObject(const CameraObject&) = delete;
    CameraObject& operator=(const CameraObject&) = delete;

    GnostaObjectHead* Head() { return &head_; }

    // Starts the device's thread (after stopping a running one): 1, or -1 for no such device.
    int32_t Open(int32_t device);
    void Close();
    int32_t FramesMade() const { return frames_.load(); }
    int32_t Status() const { return status_.load(); }
    // The newest frame into `pixels` when `bytes` is its size: 1, else 0.
    int32_t CopyFrame(uint32_t* pixels, int64_t bytes);
    // "width", "height" (1..4096) and "fps" (1..120): 1 when taken, else 0.
    int32_t Set(const char* name, const char* value);

  private:
    void Run(int32_t device);
    void SetStatus(int32_t status);

    GnostaObjectHead head_{};  // first: the extension reads it at the object's address
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    int32_t wantWidth_ = 640, wantHeight_ = 480, fps_ = 25;
    std::vector<uint32_t> newest_;  // under lock_
    std::atomic<int32_t> status_{kCameraClosed};
    std::atomic<int32_t> frames_{0};
    std::thread thread_;
};
static_assert(offsetof(GnostaObjectHead, context) == 48);

}  // namespace gnosta
