#pragma once

// Small bitmaps for the library in any memory layout, and a status function that collects the
// events of its jobs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pictavo/Pictavo.h"

namespace pictavotest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::seconds kJobWait{240};
#else
inline constexpr std::chrono::seconds kJobWait{60};
#endif

struct Event {
    std::string code, type, data;
    int64_t id;
    void* context;
};

// Every event the library sends, from any thread.
class Events {
  public:
    // Never destroyed: a job thread may still be returning from Receive when the process exits.
    static Events& Instance() {
        static Events* events = new Events;
        return *events;
    }
    static void Receive(PictavoStatusEvent* e) {
        Events& self = Instance();
        {
            std::lock_guard<std::mutex> guard(self.lock_);
            self.events_.push_back(
                Event{e->code, e->type, e->data != nullptr ? e->data : "", e->id, e->context});
        }
        self.changed_.notify_all();
    }
    // Waits until `count` jobs on `context` have ended (complete or error); their events in order.
    std::vector<Event> WaitEnds(void* context, size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        auto ends = [&] {
            size_t n = 0;
            for (const Event& e : events_) n += e.context == context && e.type != "progress";
            return n;
        };
        changed_.wait_for(guard, kJobWait, [&] { return ends() >= count; });
        std::vector<Event> mine;
        for (const Event& e : events_) {
            if (e.context == context) mine.push_back(e);
        }
        return mine;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// A bitmap the test owns: pixels stored with padding and row order of its choice.
class TestBitmap {
  public:
    TestBitmap(uint32_t width, uint32_t height, uint32_t padding = 0, bool invertedY = false)
        : storage_(size_t{width + padding} * height, kPadding) {
        handle_ = PictavoBitmapHandle{
            width, height,           1,           1, width + padding, invertedY ? 1u : 0u, storage_.data(), 0,
            0,     &Events::Receive, NewContext()};
    }
    TestBitmap(const TestBitmap&) = delete;
    TestBitmap& operator=(const TestBitmap&) = delete;

    PictavoBitmapHandle* Handle() { return &handle_; }
    // Packed, top row first.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < handle_.height; ++y) {
            const uint32_t* row = Row(y);
            out.insert(out.end(), row, row + handle_.width);
        }
        return out;
    }
    void SetPixels(const std::vector<uint32_t>& pixels) {
        for (uint32_t y = 0; y < handle_.height; ++y) {
            std::copy_n(pixels.begin() + size_t{y} * handle_.width, handle_.width, Row(y));
        }
    }
    bool PaddingUntouched() const {
        for (uint32_t y = 0; y < handle_.height; ++y) {
            for (uint32_t x = handle_.width; x < handle_.lineStride32; ++x) {
                if (storage_[size_t{y} * handle_.lineStride32 + x] != kPadding) return false;
            }
        }
        return true;
    }
    std::vector<Event> WaitEnds(size_t count) { return Events::Instance().WaitEnds(handle_.context, count); }

  private:
    static constexpr uint32_t kPadding = 0x5AA5C33Cu;
    // Bitmaps may reuse an address; their events must not mix.
    static void* NewContext() {
        static std::atomic<uintptr_t> last{0};
        return reinterpret_cast<void*>(++last);
    }
    uint32_t* Row(uint32_t y) const {
        const uint32_t stored = handle_.isInvertedY ? handle_.height - 1 - y : y;
        return const_cast<uint32_t*>(storage_.data()) + size_t{stored} * handle_.lineStride32;
    }
    std::vector<uint32_t> storage_;
    PictavoBitmapHandle handle_{};
};

// A deterministic picture with smooth areas, edges and some transparency.
inline std::vector<uint32_t> Picture(uint32_t width, uint32_t height, bool withAlpha = true) {
    std::vector<uint32_t> pixels(size_t{width} * height);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t a = withAlpha && (x + y) % 7 == 0 ? 128u + (seed >> 25) : 255u;
            const uint32_t r = (x * 255 / width + (seed >> 28)) % 256, g = (y * 255 / height) % 256,
                           b = (x > width / 2 ? 200u : 40u) + (seed >> 29);
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            pixels[size_t{y} * width + x] = a << 24 | pm(r) << 16 | pm(g) << 8 | pm(b);
        }
    }
    return pixels;
}

}  // namespace pictavotest
