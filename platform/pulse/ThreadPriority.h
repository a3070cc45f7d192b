#pragma once

#include <cstdint>

namespace platform::pulse {

enum class ThreadPriority {
    kHighest,   // above normal threads, never real-time (capture threads)
    kPlayback,  // real-time round-robin when allowed, else the highest nice level allowed (sound output)
};

// Raises the calling thread's priority. A system that does not allow it (EPERM,
// EACCES) leaves the thread as it was and counts as success: returns 0. Any other
// failure returns its errno.
int32_t RaiseCurrentThreadPriority(ThreadPriority priority);

}  // namespace platform::pulse
