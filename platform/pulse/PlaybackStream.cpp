#include "platform/pulse/PlaybackStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <limits>
#include <new>

namespace platform::pulse {

// Everything the server connection owns. All calls into it are made with the
// loop locked, except creation and destruction.
struct PlaybackStream::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool loopRunning = false;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ~Impl() {
        if (loop == nullptr) return;
        if (loopRunning) pa_threaded_mainloop_lock(loop);
        if (stream != nullptr) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loopRunning) {
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
        }
        pa_threaded_mainloop_free(loop);
    }
};

namespace {

using Impl = PlaybackStream::Impl;

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Every event a waiting call may care about just wakes it; the waiter re-checks.
void WakeWaiters(void* userdata) { pa_threaded_mainloop_signal(static_cast<Impl*>(userdata)->loop, 0); }
void OnContextState(pa_context*, void* userdata) { WakeWaiters(userdata); }
void OnStreamState(pa_stream*, void* userdata) { WakeWaiters(userdata); }
void OnStreamRequest(pa_stream*, size_t, void* userdata) { WakeWaiters(userdata); }

// A one-shot deadline on the loop; created and destroyed with the loop locked.
class Deadline {
public:
    Deadline(Impl* impl, int32_t timeoutMs) : impl_(impl) {
        const auto usec = static_cast<pa_usec_t>(std::max<int32_t>(timeoutMs, 0)) * PA_USEC_PER_MSEC;
        event_ = pa_context_rttime_new(impl->context, pa_rtclock_now() + usec, &Deadline::OnFire, this);
        // Without a timer nothing could bound the wait: treat it as already passed.
        if (event_ == nullptr) passed_ = true;
    }
    ~Deadline() {
        if (event_ != nullptr) pa_threaded_mainloop_get_api(impl_->loop)->time_free(event_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool Passed() const { return passed_; }

private:
    static void OnFire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
        auto* self = static_cast<Deadline*>(userdata);
        self->passed_ = true;
        pa_threaded_mainloop_signal(self->impl_->loop, 0);
    }

    Impl* impl_;
    pa_time_event* event_ = nullptr;
    bool passed_ = false;
};

struct OperationOutcome {
    Impl* impl;
    bool done = false;
    bool success = false;
};

void OnOperationDone(pa_stream*, int success, void* userdata) {
    auto* outcome = static_cast<OperationOutcome*>(userdata);
    outcome->done = true;
    outcome->success = success != 0;
    WakeWaiters(outcome->impl);
}

bool ContextUsable(const Impl* impl) { return pa_context_get_state(impl->context) == PA_CONTEXT_READY; }

bool StreamUsable(const Impl* impl) {
    return ContextUsable(impl) && pa_stream_get_state(impl->stream) == PA_STREAM_READY;
}

bool SampleFormatFor(int16_t bits, pa_sample_format_t* format) {
    switch (bits) {
        case 8: *format = PA_SAMPLE_U8; return true;
        case 16: *format = PA_SAMPLE_S16LE; return true;
        case 24: *format = PA_SAMPLE_S24LE; return true;
        case 32: *format = PA_SAMPLE_S32LE; return true;
        default: return false;
    }
}

void ChannelMapFor(int16_t channels, pa_channel_map* map) {
    pa_channel_map_init(map);
    map->channels = static_cast<uint8_t>(channels);
    static constexpr pa_channel_position_t kQuad[] = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT,
                                                      PA_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_RIGHT};
    static constexpr pa_channel_position_t kSix[] = {PA_CHANNEL_POSITION_FRONT_LEFT,   PA_CHANNEL_POSITION_FRONT_RIGHT,
                                                     PA_CHANNEL_POSITION_REAR_LEFT,    PA_CHANNEL_POSITION_REAR_RIGHT,
                                                     PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE};
    for (int c = 0; c < channels; ++c) {
        switch (channels) {
            case 1: map->map[c] = PA_CHANNEL_POSITION_MONO; break;
            case 2:
            case 4: map->map[c] = kQuad[c]; break;
            case 6: map->map[c] = kSix[c]; break;
            default: map->map[c] = static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + c); break;
        }
    }
}

uint32_t AttrBytes(int64_t bytes) {
    return bytes > 0 ? static_cast<uint32_t>(bytes) : std::numeric_limits<uint32_t>::max();
}

}  // namespace

const char* DescribeStreamResult(int32_t result) {
    switch (result) {
        case kStreamOk: return "ok";
        case kStreamInvalidArgument: return "invalid format or byte count";
        case kStreamNoServer: return "no sound server";
        case kStreamTimedOut: return "sound server did not answer in time";
        case kStreamRejected: return "sound server refused the stream";
        case kStreamDisconnected: return "sound server connection lost";
        case kStreamInterrupted: return "interrupted";
        case kStreamNotOpen: return "stream not open";
        case kStreamNoMemory: return "out of memory";
        default: return "unknown result";
    }
}

PlaybackStream::PlaybackStream() = default;

PlaybackStream::~PlaybackStream() { Close(); }

int32_t PlaybackStream::Open(const PlaybackFormat& format, const char* streamName, int32_t timeoutMs) {
    Close();
    lastServerError_.store(0);

    pa_sample_spec sampleLayout{};
    sampleLayout.rate = format.sampleRate > 0 ? static_cast<uint32_t>(format.sampleRate) : 0;
    sampleLayout.channels = format.channels > 0 && format.channels <= static_cast<int>(PA_CHANNELS_MAX) ? static_cast<uint8_t>(format.channels) : 0;
    if (!SampleFormatFor(format.bitsPerSample, &sampleLayout.format) || pa_sample_spec_valid(&sampleLayout) == 0)
        return kStreamInvalidArgument;
    const int64_t maxAttr = std::numeric_limits<uint32_t>::max() - 1;
    if (format.bufferBytes < 0 || format.startBytes < 0 || format.bufferBytes > maxAttr || format.startBytes > maxAttr)
        return kStreamInvalidArgument;
    pa_channel_map map;
    ChannelMapFor(format.channels, &map);

    std::unique_ptr<Impl> impl(new (std::nothrow) Impl);
    if (!impl) return kStreamNoMemory;
    impl->loop = pa_threaded_mainloop_new();
    if (impl->loop == nullptr) return kStreamNoMemory;
    impl->context = pa_context_new(pa_threaded_mainloop_get_api(impl->loop), "Kelvane");
    if (impl->context == nullptr) return kStreamNoMemory;
    pa_context_set_state_callback(impl->context, &OnContextState, impl.get());
    if (pa_threaded_mainloop_start(impl->loop) < 0) return kStreamNoMemory;
    impl->loopRunning = true;

    {
        LoopLock lock(impl->loop);
        Deadline deadline(impl.get(), timeoutMs);
        // A library must not start a sound server of its own.
        if (pa_context_connect(impl->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            lastServerError_.store(pa_context_errno(impl->context));
            return kStreamNoServer;
        }
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(impl->context);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                lastServerError_.store(pa_context_errno(impl->context));
                return kStreamNoServer;
            }
            if (deadline.Passed()) return kStreamTimedOut;
            pa_threaded_mainloop_wait(impl->loop);
        }

        impl->stream = pa_stream_new(impl->context, streamName != nullptr ? streamName : "playback", &sampleLayout, &map);
        if (impl->stream == nullptr) {
            const int error = pa_context_errno(impl->context);
            lastServerError_.store(error);
            return error == PA_ERR_INVALID ? kStreamInvalidArgument : kStreamNoMemory;
        }
        pa_stream_set_state_callback(impl->stream, &OnStreamState, impl.get());
        pa_stream_set_write_callback(impl->stream, &OnStreamRequest, impl.get());

        pa_buffer_attr attr{};
        attr.maxlength = std::numeric_limits<uint32_t>::max();
        attr.tlength = AttrBytes(format.bufferBytes);
        attr.prebuf = AttrBytes(format.startBytes);
        attr.minreq = std::numeric_limits<uint32_t>::max();
        attr.fragsize = std::numeric_limits<uint32_t>::max();
        if (pa_stream_connect_playback(impl->stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
            lastServerError_.store(pa_context_errno(impl->context));
            return kStreamRejected;
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(impl->stream);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) {
                lastServerError_.store(pa_context_errno(impl->context));
                return ContextUsable(impl.get()) ? kStreamRejected : kStreamDisconnected;
            }
            if (deadline.Passed()) return kStreamTimedOut;
            pa_threaded_mainloop_wait(impl->loop);
        }
    }

    frameBytes_ = static_cast<int32_t>(pa_frame_size(&sampleLayout));
    std::lock_guard<std::mutex> guard(implLock_);
    impl_ = std::move(impl);
    return kStreamOk;
}

int64_t PlaybackStream::WritableBytes() {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    LoopLock lock(impl->loop);
    if (!StreamUsable(impl)) return kStreamDisconnected;
    const size_t room = pa_stream_writable_size(impl->stream);
    if (room == static_cast<size_t>(-1)) return kStreamDisconnected;
    return static_cast<int64_t>(room - room % static_cast<size_t>(frameBytes_));
}

int32_t PlaybackStream::Write(const void* bytes, int64_t count) {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    if (count < 0 || count % frameBytes_ != 0 || (count > 0 && bytes == nullptr)) return kStreamInvalidArgument;
    const auto* next = static_cast<const char*>(bytes);
    auto left = static_cast<size_t>(count);
    LoopLock lock(impl->loop);
    while (left > 0) {
        if (!StreamUsable(impl)) {
            lastServerError_.store(pa_context_errno(impl->context));
            return kStreamDisconnected;
        }
        size_t room = pa_stream_writable_size(impl->stream);
        if (room == static_cast<size_t>(-1)) return kStreamDisconnected;
        room = std::min(room - room % static_cast<size_t>(frameBytes_), left);
        if (room == 0) {
            // Only waiting is interrupted: bytes the server has room for are always handed over.
            if (interrupted_.load()) return kStreamInterrupted;
            pa_threaded_mainloop_wait(impl->loop);
            continue;
        }
        if (pa_stream_write(impl->stream, next, room, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            lastServerError_.store(pa_context_errno(impl->context));
            return kStreamDisconnected;
        }
        next += room;
        left -= room;
    }
    return kStreamOk;
}

namespace {

// Starts a stream operation and waits, bounded, for the server to confirm it.
template <typename StartOperation>
int32_t RunOperation(Impl* impl, const std::atomic<bool>& interrupted, std::atomic<int32_t>& lastError,
                     int32_t timeoutMs, StartOperation start) {
    LoopLock lock(impl->loop);
    if (interrupted.load()) return kStreamInterrupted;
    if (!StreamUsable(impl)) return kStreamDisconnected;
    OperationOutcome outcome{impl};
    pa_operation* operation = start(impl->stream, &OnOperationDone, &outcome);
    if (operation == nullptr) {
        lastError.store(pa_context_errno(impl->context));
        return kStreamDisconnected;
    }
    Deadline deadline(impl, timeoutMs);
    int32_t result = kStreamOk;
    while (!outcome.done) {
        if (interrupted.load()) {
            result = kStreamInterrupted;
        } else if (!StreamUsable(impl)) {
            result = kStreamDisconnected;
        } else if (deadline.Passed()) {
            result = kStreamTimedOut;
        }
        if (result != kStreamOk) break;
        pa_threaded_mainloop_wait(impl->loop);
    }
    // A cancelled operation never calls back, so `outcome` may go out of scope.
    if (!outcome.done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (result == kStreamOk && !outcome.success) {
        lastError.store(pa_context_errno(impl->context));
        result = kStreamDisconnected;
    }
    return result;
}

}  // namespace

int32_t PlaybackStream::Drain(int32_t timeoutMs) {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    return RunOperation(impl, interrupted_, lastServerError_, timeoutMs, &pa_stream_drain);
}

int32_t PlaybackStream::Flush(int32_t timeoutMs) {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    return RunOperation(impl, interrupted_, lastServerError_, timeoutMs, &pa_stream_flush);
}

void PlaybackStream::Interrupt() {
    interrupted_.store(true);
    std::lock_guard<std::mutex> guard(implLock_);
    if (impl_) {
        LoopLock lock(impl_->loop);
        pa_threaded_mainloop_signal(impl_->loop, 0);
    }
}

void PlaybackStream::ClearInterrupt() { interrupted_.store(false); }

void PlaybackStream::Close() {
    std::unique_ptr<Impl> closing;
    {
        std::lock_guard<std::mutex> guard(implLock_);
        closing = std::move(impl_);
    }
    closing.reset();
    frameBytes_ = 0;
}

}  // namespace platform::pulse
