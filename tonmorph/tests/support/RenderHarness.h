#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "tonmorph/node/AudioContext.h"
#include "tonmorph/tests/support/AllocationCounter.h"

namespace kelvane::testkit {

// Renders on the context's own thread until `done` (checked on the render thread
// after every block) says so, then stops the context and finishes its destination.
// The context must be prepared. Returns false when the render did not end in time.
inline bool RenderUntil(node::AudioContext& context, const std::function<bool()>& done,
                        std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    context.progressListeners.push_back([&](int32_t) {
        if (done()) context.Stop();  // from the render thread: it ends after this block
    });
    context.endListeners.push_back([&](int32_t) {
        std::lock_guard<std::mutex> g(m);
        ended = true;
        cv.notify_all();
    });
    bool inTime = context.Start() == 0;
    if (inTime) {
        std::unique_lock<std::mutex> g(m);
        inTime = cv.wait_for(g, timeout, [&] { return ended; });
    }
    context.Stop();
    context.FinishDestination();
    context.progressListeners.clear();
    context.endListeners.clear();
    return inTime;
}

// Renders `blocks` blocks and returns how many allocations the render thread made after the first
// `warmBlocks` (which may build tables and grow buffers); -1 when the render did not finish.
inline int64_t AllocationsOnceWarm(node::AudioContext& context, int warmBlocks = 3, int blocks = 20) {
    const int64_t before = AllocationCounter::Counted();
    int64_t counted = -1;
    int done = 0;
    const bool finished = RenderUntil(context, [&] {
        if (++done == warmBlocks) AllocationCounter::StartOnThisThread();
        if (done < blocks) return false;
        AllocationCounter::StopOnThisThread();
        counted = AllocationCounter::Counted() - before;
        return true;
    });
    return finished ? counted : -1;
}

}  // namespace kelvane::testkit
