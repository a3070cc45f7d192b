/*
 * Tracks recording time as the current 32-bit millisecond count minus a base. start sets the base.
 * pause records when the pause began. resume moves the base forward by the paused span, so elapsed
 * is a single lock-free subtraction.
 */
#include "vistrel/engine/RecordingClock.h"

#include <chrono>

namespace vistrel {

uint32_t MonotonicMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void RecordingClock::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    pauseStart_ = -1;
    base_.store(now_(), std::memory_order_release);
}

void RecordingClock::pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pauseStart_ < 0) pauseStart_ = now_();
}

void RecordingClock::resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pauseStart_ < 0) return;
    // The subtraction is unsigned, so a pause at 4294967290 ms and a resume at 10 ms give 16 ms
    // across the wrap.
    const uint32_t paused = now_() - static_cast<uint32_t>(pauseStart_);
    // The release store pairs with the acquire load in elapsed, which reads the base without the
    // mutex.
    base_.store(base_.load(std::memory_order_relaxed) + paused, std::memory_order_release);
    pauseStart_ = -1;
}

int64_t RecordingClock::elapsed() const {
    // elapsed does not stop during a pause; the paused span drops out only when resume moves the
    // base.
    const uint32_t difference = now_() - base_.load(std::memory_order_acquire);
    return static_cast<int64_t>(difference);
}

RecordingClock& recordingClock() {
    static RecordingClock* clock = new RecordingClock();  // never destroyed: threads may read it at exit
    return *clock;
}

}  // namespace vistrel
