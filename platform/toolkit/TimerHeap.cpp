#include "platform/toolkit/TimerHeap.h"

#include <algorithm>

namespace platform::toolkit {

TimerId TimerHeap::Add(TimePoint now, std::chrono::milliseconds interval, bool periodic,
                       std::function<void()> callback) {
    const TimerId id = nextId_++;
    auto timer = std::make_shared<Timer>(
        Timer{std::max(interval, std::chrono::milliseconds(0)), periodic, 0, std::move(callback)});
    Push(now + timer->interval, id, *timer);
    timers_.emplace(id, std::move(timer));
    return id;
}

bool TimerHeap::Kill(TimerId id) {
    return timers_.erase(id) > 0;
}

void TimerHeap::Push(TimePoint due, TimerId id, Timer& timer) {
    timer.armed = nextSequence_++;
    heap_.push_back(Entry{due, timer.armed, id});
    std::push_heap(heap_.begin(), heap_.end(), Later);
}

void TimerHeap::DropStale() {
    while (!heap_.empty()) {
        const Entry& top = heap_.front();
        auto it = timers_.find(top.id);
        if (it != timers_.end() && it->second->armed == top.sequence) return;
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        heap_.pop_back();
    }
}

bool TimerHeap::NextDue(TimePoint* due) {
    DropStale();
    if (heap_.empty()) return false;
    *due = heap_.front().due;
    return true;
}

int TimerHeap::RunDue(TimePoint now) {
    // Timers set or re-armed by the callbacks of this call wait for the next one, so a zero
    // interval cannot keep this call running.
    const uint64_t limit = nextSequence_;
    int fired = 0;
    for (;;) {
        DropStale();
        if (heap_.empty()) break;
        const Entry top = heap_.front();
        if (top.due > now || top.sequence >= limit) break;
        std::pop_heap(heap_.begin(), heap_.end(), Later);
        heap_.pop_back();
        // Held here so that the callback may kill its own timer while it runs.
        std::shared_ptr<Timer> timer = timers_.find(top.id)->second;
        if (timer->periodic) {
            Push(now + timer->interval, top.id, *timer);
        } else {
            timers_.erase(top.id);
        }
        ++fired;
        timer->callback();
    }
    return fired;
}

}  // namespace platform::toolkit
