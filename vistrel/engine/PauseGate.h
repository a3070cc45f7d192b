#pragma once

// Pausing a recording: each worker loop passes the gate at the top of its turn and waits there
// while the gate is closed. Pause closes it; resume and stop open it. Nothing is ever suspended
// mid-work, so a paused thread holds no lock and no half-written frame.

#include <condition_variable>
#include <mutex>

namespace vistrel {

class PauseGate {
  public:
    void close();
    void open();
    bool isOpen() const;

    // Returns at once while the gate is open; otherwise waits until it opens.
    void pass();

    // Threads waiting in pass() now (lets tests and stop see a worker parked at the gate).
    int waiting() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
    int waiting_ = 0;
};

}  // namespace vistrel
