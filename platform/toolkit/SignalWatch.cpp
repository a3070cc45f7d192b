/*
 * Turns signals into loop events: Start opens a non-blocking signalfd for the set, then blocks the
 * set and watches the descriptor. The destructor removes the watch before closing the descriptor
 * it polls.
 */
#include "platform/toolkit/SignalWatch.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform::toolkit {

SignalWatch::~SignalWatch() {
    if (watch_) loop_->UnwatchFd(watch_);
    if (fd_ >= 0) close(fd_);
}

bool SignalWatch::Start(EventLoop& loop, std::initializer_list<int> signals,
                        std::function<void(int)> onSignal) {
    // A second Start on the same object fails and changes nothing.
    if (fd_ >= 0) return false;
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) return false;
    // Blocked only once the descriptor exists, so a failure leaves the default action in place.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    loop_ = &loop;
    const int fd = fd_;
    // Drains every queued signal on each wakeup; the loop ends when the non-blocking read returns
    // short.
    watch_ = loop.WatchFd(fd, POLLIN, [fd, onSignal = std::move(onSignal)](short) {
        signalfd_siginfo info;
        while (read(fd, &info, sizeof info) == ssize_t(sizeof info)) onSignal(int(info.ssi_signo));
    });
    return true;
}

}  // namespace platform::toolkit
