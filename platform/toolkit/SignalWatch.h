#pragma once

// Termination signals (Ctrl-C, a session's end) delivered to the UI loop as ordinary events: the
// signals are blocked and read from a signalfd the loop watches, so nothing runs in a handler and
// the program answers them with its own windows and state.

#include <functional>
#include <initializer_list>

#include "platform/toolkit/EventLoop.h"

namespace platform::toolkit {

class SignalWatch {
  public:
    SignalWatch() = default;
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Blocks `signals` for the calling thread and every thread it starts afterwards (call it before
    // any other thread exists) and calls `onSignal` on `loop`'s thread for each one that arrives.
    // False when the descriptor cannot be made; the signals then keep their default action.
    bool Start(EventLoop& loop, std::initializer_list<int> signals, std::function<void(int)> onSignal);

  private:
    EventLoop* loop_ = nullptr;
    WatchId watch_ = 0;
    int fd_ = -1;
};

}  // namespace platform::toolkit
