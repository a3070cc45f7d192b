/*
 * Looks up and interpolates a parameter's scheduled values by millisecond. A binary search over
 * the time-sorted events finds the event at or after a time. ValueAt then reads that event's
 * value, or interpolates along the ramp ending there. The default holds before the first event,
 * and the last event's value holds after the last.
 */
#include "tonmorph/node/AudioTimeline.h"

#include <cmath>

namespace kelvane {

int64_t AudioTimeline::Find(int64_t t, bool* exact) const {
    if (exact != nullptr) *exact = false;
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(events.size()) - 1;
    int64_t mid = 0;
    bool after = false;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        const int64_t at = events[static_cast<size_t>(mid)].timeMs;
        // Both times are integers, so this amounts to exact equality.
        if (std::fabs(static_cast<double>(t - at)) < 1e-6) {
            if (exact != nullptr) *exact = true;
            return mid;
        }
        after = t > at;
        if (after) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // With no match, this is the slot after the last probe if t lay past it, else the probe
    // itself. For events at 0, 20 and 40 and t = 30, the probes 20 and then 40 end with index 2.
    return after ? mid + 1 : mid;
}

float AudioTimeline::ValueAt(int64_t t) const {
    bool exact = false;
    const int64_t i = Find(t, &exact);
    const auto count = static_cast<int64_t>(events.size());
    if (exact) return events[static_cast<size_t>(i)].value;
    if (i == 0) return defaultValue;
    if (i >= count) return events.back().value;
    const Event& p = events[static_cast<size_t>(i - 1)];
    const Event& e = events[static_cast<size_t>(i)];
    // The fraction of the way from the previous event to this one: t = 30 between events at 20 and
    // 40 gives 0.5.
    const float r = static_cast<float>(t - p.timeMs) / static_cast<float>(e.timeMs - p.timeMs);
    switch (e.kind) {
        case kLinearRamp:
            return p.value + r * (e.value - p.value);
        case kExponentialRamp:
            if (p.value == 0.0f) return 0.0f;
            return static_cast<float>(p.value * std::pow(static_cast<double>(e.value / p.value), double{r}));
        default:
            return defaultValue;
    }
}

void AudioTimeline::SetTargetAt10Ms(float value) {
    bool exact = false;
    const int64_t i = Find(10, &exact);
    if (exact) {
        events[static_cast<size_t>(i)].value = value;
        events[static_cast<size_t>(i)].kind = kExponentialRamp;
        return;
    }
    events.insert(events.begin() + i, Event{10, value, kExponentialRamp});
}

}  // namespace kelvane
