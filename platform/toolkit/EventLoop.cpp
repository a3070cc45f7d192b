#include "platform/toolkit/EventLoop.h"

#include <X11/Xlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/x11/Display.h"

namespace platform::toolkit {

EventLoop::EventLoop(x11::DisplayConnection* display)
    : display_(display), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), event_(new XEvent) {}

EventLoop::~EventLoop() {
    if (wake_ >= 0) close(wake_);
    delete event_;
}

void EventLoop::Quit(int code) {
    quit_ = true;
    quitCode_ = code;
}

void EventLoop::Post(std::function<void()> function) {
    {
        std::lock_guard<std::mutex> hold(postLock_);
        posted_.push_back(std::move(function));
    }
    const uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 posts nobody ran; a failed write then changes nothing.
    [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
}

TimerId EventLoop::SetTimer(std::chrono::milliseconds interval, bool periodic,
                            std::function<void()> callback) {
    return timers_.Add(std::chrono::steady_clock::now(), interval, periodic, std::move(callback));
}

bool EventLoop::KillTimer(TimerId id) {
    return timers_.Kill(id);
}

WatchId EventLoop::WatchFd(int fd, short events, std::function<void(short)> callback) {
    const WatchId id = nextWatch_++;
    watches_.push_back(
        Watch{id, fd, events, std::make_shared<std::function<void(short)>>(std::move(callback))});
    return id;
}

bool EventLoop::UnwatchFd(WatchId id) {
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if (it->id == id) {
            watches_.erase(it);
            return true;
        }
    }
    return false;
}

// Xlib may already hold events read along with an earlier reply: poll would not see them, so they
// are handled before every wait. Flushing first sends what the callbacks asked for.
bool EventLoop::HandleQueuedEvents() {
    if (display_ == nullptr) return true;
    Display* display = display_->Get();
    while (!quit_ && !display_->Lost()) {
        XFlush(display);
        if (display_->Lost() || XPending(display) <= 0) break;
        XNextEvent(display, event_);
        if (display_->Lost()) break;
        if (eventHook_) eventHook_(*event_);
    }
    if (display_->Lost()) displayLost_ = true;
    return !displayLost_;
}

void EventLoop::RunPosted() {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(wake_, &count, sizeof count);
    {
        std::lock_guard<std::mutex> hold(postLock_);
        running_.swap(posted_);
    }
    for (auto& function : running_) {
        function();
    }
    running_.clear();
}

int EventLoop::TimeoutMs() {
    TimePoint due;
    if (!timers_.NextDue(&due)) return -1;
    const auto left = due - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    // Rounded up: waking before the due time would only spin until it comes.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void EventLoop::RunReadyWatches(size_t first) {
    for (size_t i = first; i < pollFds_.size() && !quit_; ++i) {
        if (pollFds_[i].revents == 0) continue;
        // A callback run before may have removed this watch.
        for (Watch& watch : watches_) {
            if (watch.id != pollWatchIds_[i]) continue;
            const auto callback = watch.callback;  // the callback may remove its own watch
            (*callback)(pollFds_[i].revents);
            break;
        }
    }
}

int EventLoop::Run() {
    quit_ = false;
    quitCode_ = 0;
    if (wake_ < 0) return 0;
    while (!quit_) {
        if (!HandleQueuedEvents()) return 0;
        if (quit_) break;
        pollFds_.clear();
        pollWatchIds_.clear();
        pollFds_.push_back(pollfd{wake_, POLLIN, 0});
        if (display_ != nullptr) pollFds_.push_back(pollfd{display_->Fd(), POLLIN, 0});
        const size_t firstWatch = pollFds_.size();
        for (const Watch& watch : watches_) {
            pollFds_.push_back(pollfd{watch.fd, watch.events, 0});
            pollWatchIds_.resize(pollFds_.size());
            pollWatchIds_.back() = watch.id;
        }
        pollWatchIds_.resize(pollFds_.size());
        const int ready = poll(pollFds_.data(), pollFds_.size(), TimeoutMs());
        if (ready < 0 && errno != EINTR) return 0;
        // A broken X connection shows as an error or hang-up; reading it lets Xlib see the loss.
        if (ready > 0 && pollFds_[0].revents != 0) RunPosted();
        if (quit_) break;
        timers_.RunDue(std::chrono::steady_clock::now());
        if (quit_) break;
        if (ready > 0) RunReadyWatches(firstWatch);
    }
    return quitCode_;
}

}  // namespace platform::toolkit
