#pragma once

#include <cstdint>
#include <vector>

namespace kelvane {

// Timed values of a parameter, kept sorted by time.
class AudioTimeline {
  public:
    enum EventKind : int32_t { kPoint = 0, kLinearRamp = 1, kExponentialRamp = 2 };

    struct Event {
        int64_t timeMs;
        float value;
        int32_t kind;  // 1 linear ramp ending here, 2 exponential ramp ending here, else a point value
    };

    std::vector<Event> events;
    float defaultValue = 0.0f;

    // Index of the event at t (exact set), or the index at which an event at t would be inserted.
    int64_t Find(int64_t t, bool* exact) const;
    float ValueAt(int64_t t) const;
    void SetTargetAt10Ms(float value);
};

}  // namespace kelvane
