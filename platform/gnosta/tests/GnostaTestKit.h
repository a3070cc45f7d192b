#pragma once

// Driving the recognition library through its one entry, as the extension does, and collecting
// the status events its objects send.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gnosta/GnostaLayout.h"

namespace gnostatest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::seconds kEventWait{120};
#else
inline constexpr std::chrono::seconds kEventWait{30};
#endif

struct Slots {
    void* p[10] = {};
    int64_t v[10] = {};
    void* r[10] = {};
};

// Events sent to any object whose context is an Events*.
class Events {
  public:
    static void Collect(GnostaStatusEvent* event) {
        auto* self = static_cast<Events*>(event->context);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->texts_.push_back(std::string(event->code) + " " + event->type + " " +
                               (event->data != nullptr ? event->data : ""));
        self->changed_.notify_all();
    }
    // Waits until an event text has come `times` times; true when it did.
    bool WaitFor(const std::string& text, size_t times = 1) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, kEventWait, [&] {
            size_t seen = 0;
            for (const std::string& t : texts_) seen += t == text ? 1 : 0;
            return seen >= times;
        });
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> guard(lock_);
        return texts_;
    }
    void Adopt(void* object) {
        auto* head = static_cast<GnostaObjectHead*>(object);
        head->context = this;
        head->statusFunction = Collect;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> texts_;
};

// Packed opaque pixels.
struct Frame {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    Frame(int32_t w, int32_t h, uint32_t fill = 0xFF000000u)
        : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i) pixels[size_t(j) * size_t(width) + size_t(i)] = colour;
    }
    int64_t Bytes() const { return int64_t(pixels.size()) * 4; }
};

}  // namespace gnostatest
