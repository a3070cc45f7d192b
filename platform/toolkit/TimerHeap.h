#pragma once

// The loop's timers, kept apart from the clock so that tests drive them with made-up times.
// One-shot and periodic timers are named by ids; a callback may set or kill any timer, itself
// included. A periodic timer that is late by several periods fires once and is re-armed one
// interval after the time it fired, as window timers are.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::toolkit {

using TimerId = uint64_t;  // never 0
using TimePoint = std::chrono::steady_clock::time_point;

class TimerHeap {
  public:
    TimerId Add(TimePoint now, std::chrono::milliseconds interval, bool periodic,
                std::function<void()> callback);
    // False when the timer does not exist (fired one-shot, killed before, or never made).
    bool Kill(TimerId id);

    // Runs, in due order (ties in the order they were set), every timer due at `now` that was set
    // before this call. Returns the number that fired.
    int RunDue(TimePoint now);

    // The earliest due time, or nothing when no timer is set.
    bool NextDue(TimePoint* due);
    size_t Count() const { return timers_.size(); }

  private:
    struct Timer {
        std::chrono::milliseconds interval;
        bool periodic;
        uint64_t armed;  // sequence of its live heap entry; older entries are stale
        std::function<void()> callback;
    };
    struct Entry {
        TimePoint due;
        uint64_t sequence;
        TimerId id;
    };
    static bool Later(const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
    void Push(TimePoint due, TimerId id, Timer& timer);
    void DropStale();

    std::vector<Entry> heap_;
    std::unordered_map<TimerId, std::shared_ptr<Timer>> timers_;
    TimerId nextId_ = 1;
    uint64_t nextSequence_ = 1;
};

}  // namespace platform::toolkit
