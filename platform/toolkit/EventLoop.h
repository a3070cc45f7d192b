#pragma once

// The one event loop of the UI thread: X events of the display connection, functions posted from
// any thread, timers and extra file descriptors. Everything it calls runs on the thread in Run.

#include <sys/poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/toolkit/TimerHeap.h"

union _XEvent;  // Xlib's XEvent

namespace platform::x11 {
class DisplayConnection;
}

namespace platform::toolkit {

using WatchId = uint64_t;  // never 0

class EventLoop {
  public:
    // `display` may be null (a loop of posts, timers and watches only); it must outlive the loop.
    explicit EventLoop(x11::DisplayConnection* display);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // False when the loop could not get its wake-up descriptor; Run then returns at once.
    bool Ready() const { return wake_ >= 0; }

    // Runs until Quit or until the display is lost. Returns Quit's code (0 when the display was lost).
    int Run();
    // Run returns `code` once the current callback is done. From the loop's thread only.
    void Quit(int code);
    bool DisplayLost() const { return displayLost_; }

    // Runs `function` on the loop's thread, after the functions posted before it. From any thread.
    void Post(std::function<void()> function);

    // From the loop's thread only.
    TimerId SetTimer(std::chrono::milliseconds interval, bool periodic, std::function<void()> callback);
    bool KillTimer(TimerId id);

    // Calls `callback` with the poll events (POLLIN, POLLHUP, ...) whenever `fd` is ready for `events`.
    // From the loop's thread only; a callback may remove any watch, its own included.
    WatchId WatchFd(int fd, short events, std::function<void(short)> callback);
    bool UnwatchFd(WatchId id);

    // Receives every X event read from the display (the toolkit routes them to its windows).
    void SetEventHook(std::function<void(const _XEvent&)> hook) { eventHook_ = std::move(hook); }

  private:
    struct Watch {
        WatchId id;
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> callback;  // shared: kept alive while it runs
    };
    bool HandleQueuedEvents();
    void RunPosted();
    void RunReadyWatches(size_t first);
    int TimeoutMs();

    x11::DisplayConnection* display_;
    int wake_ = -1;  // eventfd
    bool quit_ = false;
    int quitCode_ = 0;
    bool displayLost_ = false;

    std::mutex postLock_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> running_;

    TimerHeap timers_;
    std::vector<Watch> watches_;
    WatchId nextWatch_ = 1;
    std::vector<pollfd> pollFds_;
    std::vector<WatchId> pollWatchIds_;
    std::function<void(const _XEvent&)> eventHook_;
    _XEvent* event_;  // one event buffer, reused
};

}  // namespace platform::toolkit
