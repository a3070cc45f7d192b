#pragma once

// The recording clock: milliseconds since recording started, pauses left out. The time source is
// a 32-bit millisecond counter (it wraps after ~49.7 days); differences are taken in unsigned
// 32-bit arithmetic, so a wrap during a recording changes nothing.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vistrel {

// Monotonic milliseconds, truncated to 32 bits.
uint32_t MonotonicMilliseconds();

class RecordingClock {
  public:
    using TimeSource = uint32_t (*)();

    explicit RecordingClock(TimeSource now = &MonotonicMilliseconds) : now_(now) {}

    void start();   // elapsed() counts from now
    void pause();   // remembers when the pause began
    void resume();  // moves the start forward by the pause; nothing when not paused

    // Read by the capture thread without the lock.
    int64_t elapsed() const;

  private:
    TimeSource now_;
    std::mutex mutex_;  // pause and resume
    std::atomic<uint32_t> base_{0};
    int64_t pauseStart_ = -1;  // -1: not paused
};

// The process's clock, shared by the capture thread and the recorder.
RecordingClock& recordingClock();

}  // namespace vistrel
