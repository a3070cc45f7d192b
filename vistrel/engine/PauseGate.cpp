/*
 * A gate built from one mutex, a flag and a condition variable. open wakes all waiters after
 * releasing the lock. pass waits on the flag as a predicate, so a spurious wakeup returns it to
 * waiting. waiting_ counts the threads parked in pass.
 */
#include "vistrel/engine/PauseGate.h"

namespace vistrel {

void PauseGate::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
}

void PauseGate::open() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

bool PauseGate::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void PauseGate::pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (open_) return;
    ++waiting_;
    opened_.wait(lock, [this] { return open_; });
    --waiting_;
}

int PauseGate::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

}  // namespace vistrel
