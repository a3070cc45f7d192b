/*
 * Runs the two virtual test-pattern cameras. Open starts a thread that draws each frame into a
 * back buffer without holding the lock, swaps it into newest_ under lock_, writes the size and
 * frameState into the shared head, and then waits for the next tick or a stop request. CopyFrame
 * and Set work on the same state from the caller's thread under lock_, so a new size or rate takes
 * effect from the next frame drawn. Close sets stop_, wakes and joins the thread, and then reports
 * the closed status; every status change is also sent as an event.
 */
#include "platform/gnosta/lib/Camera.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/gnosta/lib/ObjectEvents.h"

namespace gnosta {

namespace {

// White, yellow, cyan, green, magenta, red, blue, black.
constexpr uint32_t kBars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                               0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
// The stripe is 16 pixels wide and moves 8 pixels each frame.
constexpr int32_t kStripeWidth = 16;
constexpr int32_t kStripeStep = 8;

// The whole string must be a decimal number within [low, high]; empty text, trailing characters
// such as "640x" and overflow are refused, and *out is left unchanged.
bool ParseInt(const char* text, int32_t low, int32_t high, int32_t* out) {
    if (text == nullptr) return false;
    const char* end = text + std::strlen(text);
    int32_t number = 0;
    const auto [stop, error] = std::from_chars(text, end, number);
    if (error != std::errc() || stop != end || number < low || number > high) return false;
    *out = number;
    return true;
}

}  // namespace

void DrawTestPattern(int32_t device, uint64_t index, int32_t width, int32_t height, uint32_t* pixels) {
    // Device 1 has vertical bars and a stripe moving right; device 2 horizontal bars and a
    // stripe moving down.
    const bool vertical = device == 0;
    const int32_t along = vertical ? width : height;
    // The stripe's offset wraps along the moving axis: with a width of 640, frame 85 gives 85*8 =
    // 680 mod 640 = 40.
    const int32_t stripe = static_cast<int32_t>((index * kStripeStep) % uint64_t(along > 0 ? along : 1));
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = pixels + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t position = vertical ? x : y;
            const int32_t across = vertical ? y : x;
            const int32_t acrossSize = vertical ? height : width;
            // position*8/along splits the axis into eight equal bars: with a width of 640, x = 639
            // gives 7, the black bar. The stripe covers only the first three quarters of the other
            // axis.
            uint32_t colour = kBars[int64_t(position) * 8 / along];
            if (position >= stripe && position < stripe + kStripeWidth && across < acrossSize * 3 / 4)
                colour = 0xFF808080;
            row[x] = colour;
        }
    }
    // The bottom row carries the frame's number in binary, so no two frames of a run are alike
    // even when the stripe has come round again.
    uint32_t* counter = pixels + size_t(height - 1) * size_t(width);
    for (int32_t x = 0; height > 0 && x < width; ++x) {
        // The row is split into 32 equal cells, one for each low bit of the index, with bit 0 on
        // the left; at a width of 640 each bit is 20 pixels wide, white for 1 and black for 0.
        const int bit = int(int64_t(x) * 32 / width);
        counter[x] = (index >> bit) & 1 ? 0xFFFFFFFF : 0xFF000000;
    }
}

CameraObject::CameraObject() = default;

CameraObject::~CameraObject() {
    Close();
}

// The status is stored before the event goes out, so a caller that is told of the change and then
// asks Status() gets the new value. Width and height are the last ones the thread published, which
// are 0 before the first frame.
void CameraObject::SetStatus(int32_t status) {
    status_.store(status);
    const std::string data =
        "{\"status\":" + std::to_string(status) +
        ",\"width\":" + std::to_string(__atomic_load_n(&head_.width, __ATOMIC_ACQUIRE)) +
        ",\"height\":" + std::to_string(__atomic_load_n(&head_.height, __ATOMIC_ACQUIRE)) + "}";
    SendObjectEvent(&head_, "camera", "status", data);
}

int32_t CameraObject::Open(int32_t device) {
    // Closing first means at most one thread runs per camera; stop_ is cleared under the lock so
    // the new thread does not see the previous stop request.
    Close();
    if (device < 0 || device >= kDeviceCount) {
        SetStatus(kCameraFailed);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = false;
    }
    // The frame count starts again from 0, so kCameraCount reports frames made since this Open.
    frames_.store(0);
    SetStatus(kCameraOpening);
    thread_ = std::thread([this, device] { Run(device); });
    return 1;
}

void CameraObject::Close() {
    // With no thread running there is nothing to stop, and no closed event is sent; this covers
    // the Close at the start of Open and the destructor of a camera that was never opened.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    // The notification cuts the frame wait short, so Close does not have to wait up to a whole
    // frame interval.
    wake_.notify_all();
    thread_.join();
    SetStatus(kCameraClosed);
}

void CameraObject::Run(int32_t device) {
    std::vector<uint32_t> back;
    uint64_t index = 0;
    auto next = std::chrono::steady_clock::now();
    bool announced = false;
    std::unique_lock<std::mutex> lock(lock_);
    while (!stop_) {
        // Size and rate are read under the lock and the drawing happens without it, so CopyFrame
        // and Set are not held up by drawing.
        const int32_t width = wantWidth_, height = wantHeight_;
        const int32_t fps = fps_;
        lock.unlock();
        back.resize(size_t(width) * size_t(height));
        DrawTestPattern(device, index++, width, height, back.data());
        lock.lock();
        // After the swap, back holds the previous frame's buffer, which the next loop reuses; it
        // is reallocated only when the size has changed.
        newest_.swap(back);
        __atomic_store_n(&head_.width, width, __ATOMIC_RELEASE);
        __atomic_store_n(&head_.height, height, __ATOMIC_RELEASE);
        // frameState is written after the width and height, so a reader that loads it with acquire
        // and sees 1 also sees the matching size.
        __atomic_store_n(&head_.frameState, 1, __ATOMIC_RELEASE);
        frames_.fetch_add(1);
        // The running status is announced once, after the first frame exists, and the lock is
        // released around it because the event calls out to the extension's function.
        if (!announced) {
            announced = true;
            lock.unlock();
            SetStatus(kCameraRunning);
            lock.lock();
        }
        // Frame times follow a fixed schedule instead of being counted from now, so the time spent
        // drawing does not lower the rate: 25 fps advances by 40000 µs. When the thread is behind,
        // wait_until returns at once.
        next += std::chrono::microseconds(1000000 / fps);
        wake_.wait_until(lock, next, [this] { return stop_; });
    }
}

int32_t CameraObject::CopyFrame(uint32_t* pixels, int64_t bytes) {
    if (pixels == nullptr) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    // The byte count must match the newest frame exactly; 640x480 needs 1228800. Before the first
    // frame, or when the size has just changed, the copy is refused with 0.
    if (newest_.empty() || bytes != int64_t(newest_.size()) * 4) return 0;
    std::memcpy(pixels, newest_.data(), size_t(bytes));
    return 1;
}

int32_t CameraObject::Set(const char* name, const char* value) {
    if (name == nullptr) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    // Values are taken under lock_ and Run reads them at the start of its next frame; a refused
    // value leaves the old one in place.
    if (std::strcmp(name, "width") == 0) return ParseInt(value, 1, 4096, &wantWidth_) ? 1 : 0;
    if (std::strcmp(name, "height") == 0) return ParseInt(value, 1, 4096, &wantHeight_) ? 1 : 0;
    if (std::strcmp(name, "fps") == 0) return ParseInt(value, 1, 120, &fps_) ? 1 : 0;
    return 0;
}

}  // namespace gnosta
