/*
 * Raises the calling thread's scheduling priority. Playback first asks for low real-time
 * round-robin, and if refused falls back to nice -11. Other priorities use nice -5. Permission
 * refusals return 0; other errors return their number.
 */
#include "platform/pulse/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace platform::pulse {

namespace {

bool NotAllowed(int error) {
    return error == EPERM || error == EACCES;
}

int32_t RaiseNice(int niceLevel) {
    // On Linux, PRIO_PROCESS with a thread id changes only that thread.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceLevel) == 0) return 0;
    const int error = errno;
    return NotAllowed(error) ? 0 : error;
}

}  // namespace

int32_t RaiseCurrentThreadPriority(ThreadPriority priority) {
    if (priority == ThreadPriority::kPlayback) {
        // A low real-time level: above every normal thread, below the system's own.
        sched_param param{};
        // With Linux's SCHED_RR minimum of 1, this requests level 5.
        param.sched_priority = sched_get_priority_min(SCHED_RR) + 4;
        // This reports its error as the return value, not through errno.
        const int error = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
        if (error == 0) return 0;
        if (!NotAllowed(error)) return error;
        return RaiseNice(-11);
    }
    return RaiseNice(-5);
}

}  // namespace platform::pulse
