#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "tonmorph/node/AudioContext.h"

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

}  // namespace kelvane::testkit
