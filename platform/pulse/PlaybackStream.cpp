/*
 * Plays interleaved PCM on the server's default output through one Impl, a ServerConnection whose
 * loop is locked around server calls. Open validates the format, connects, and creates the stream
 * with callbacks that wake waiters on state changes and on new room. It waits for readiness before
 * setting impl_. Write hands bytes over in whole frames and sleeps on the loop while the server
 * has no room; Drain and Flush each run one confirmed server operation. Interrupt sets a flag and
 * signals the loop, and implLock_ keeps Close from destroying impl_ while Interrupt uses it.
 */
#include "platform/pulse/PlaybackStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <limits>
#include <new>

#include "platform/pulse/ServerConnection.h"

namespace platform::pulse {

// Everything the server connection owns.
struct PlaybackStream::Impl : ServerConnection {};

namespace {

using Impl = PlaybackStream::Impl;

void OnStreamState(pa_stream*, void* userdata) {
    WakeConnection(userdata);
}
// Both callbacks only wake the connection. A Write that had no room then checks the writable size
// again.
void OnStreamRequest(pa_stream*, size_t, void* userdata) {
    WakeConnection(userdata);
}

// Any other width returns false, and Open answers kStreamInvalidArgument.
bool SampleFormatFor(int16_t bits, pa_sample_format_t* format) {
    switch (bits) {
        case 8:
            *format = PA_SAMPLE_U8;
            return true;
        case 16:
            *format = PA_SAMPLE_S16LE;
            return true;
        case 24:
            *format = PA_SAMPLE_S24LE;
            return true;
        case 32:
            *format = PA_SAMPLE_S32LE;
            return true;
        default:
            return false;
    }
}

// Open calls this only after checking that channels is between 1 and PA_CHANNELS_MAX. Stereo takes
// the first two quad positions. Counts of 3, 5, or 7 and above get AUX positions, so three
// channels map to AUX0, AUX1 and AUX2.
void ChannelMapFor(int16_t channels, pa_channel_map* map) {
    pa_channel_map_init(map);
    map->channels = static_cast<uint8_t>(channels);
    static constexpr pa_channel_position_t kQuad[] = {
        PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT, PA_CHANNEL_POSITION_REAR_LEFT,
        PA_CHANNEL_POSITION_REAR_RIGHT};
    static constexpr pa_channel_position_t kSix[] = {
        PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT,  PA_CHANNEL_POSITION_REAR_LEFT,
        PA_CHANNEL_POSITION_REAR_RIGHT, PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE};
    for (int c = 0; c < channels; ++c) {
        switch (channels) {
            case 1:
                map->map[c] = PA_CHANNEL_POSITION_MONO;
                break;
            case 2:
            case 4:
                map->map[c] = kQuad[c];
                break;
            case 6:
                map->map[c] = kSix[c];
                break;
            default:
                map->map[c] = static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + c);
                break;
        }
    }
}

// 0 means the server chooses, which the library spells as UINT32_MAX: 0 gives 4294967295, while
// 8820 stays 8820. Open has already rejected negative values.
uint32_t AttrBytes(int64_t bytes) {
    return bytes > 0 ? static_cast<uint32_t>(bytes) : std::numeric_limits<uint32_t>::max();
}

}  // namespace

// Any value outside StreamResult, positive ones included, gets the fallback text.
const char* DescribeStreamResult(int32_t result) {
    switch (result) {
        case kStreamOk:
            return "ok";
        case kStreamInvalidArgument:
            return "invalid format or byte count";
        case kStreamNoServer:
            return "no sound server";
        case kStreamTimedOut:
            return "sound server did not answer in time";
        case kStreamRejected:
            return "sound server refused the stream";
        case kStreamDisconnected:
            return "sound server connection lost";
        case kStreamInterrupted:
            return "interrupted";
        case kStreamNotOpen:
            return "stream not open";
        case kStreamNoMemory:
            return "out of memory";
        default:
            return "unknown result";
    }
}

PlaybackStream::PlaybackStream() = default;

PlaybackStream::~PlaybackStream() {
    Close();
}

int32_t PlaybackStream::Open(const PlaybackFormat& format, const char* streamName, int32_t timeoutMs) {
    Close();
    lastServerError_.store(0);

    pa_sample_spec sampleLayout{};
    // An out-of-range rate or channel count becomes 0, which pa_sample_spec_valid rejects, so one
    // check covers both.
    sampleLayout.rate = format.sampleRate > 0 ? static_cast<uint32_t>(format.sampleRate) : 0;
    sampleLayout.channels = format.channels > 0 && format.channels <= static_cast<int>(PA_CHANNELS_MAX)
                                ? static_cast<uint8_t>(format.channels)
                                : 0;
    if (!SampleFormatFor(format.bitsPerSample, &sampleLayout.format) ||
        pa_sample_spec_valid(&sampleLayout) == 0)
        return kStreamInvalidArgument;
    // UINT32_MAX itself is the server-chooses marker, so the largest explicit size is one less.
    const int64_t maxAttr = std::numeric_limits<uint32_t>::max() - 1;
    if (format.bufferBytes < 0 || format.startBytes < 0 || format.bufferBytes > maxAttr ||
        format.startBytes > maxAttr)
        return kStreamInvalidArgument;
    pa_channel_map map;
    ChannelMapFor(format.channels, &map);

    std::unique_ptr<Impl> impl(new (std::nothrow) Impl);
    if (!impl) return kStreamNoMemory;
    const int32_t connected = impl->Connect("Kelvane", timeoutMs, &lastServerError_);
    if (connected != kStreamOk) return connected;

    {
        // The lock covers only stream set-up. impl still owns the connection, so every early
        // return tears it down without touching impl_.
        LoopLock lock(impl->loop);
        impl->stream = pa_stream_new(impl->context, streamName != nullptr ? streamName : "playback",
                                     &sampleLayout, &map);
        if (impl->stream == nullptr) {
            const int error = pa_context_errno(impl->context);
            lastServerError_.store(error);
            // PA_ERR_INVALID means the library could not use the spec or map; any other failure is
            // taken as lack of memory.
            return error == PA_ERR_INVALID ? kStreamInvalidArgument : kStreamNoMemory;
        }
        pa_stream_set_state_callback(impl->stream, &OnStreamState,
                                     static_cast<ServerConnection*>(impl.get()));
        pa_stream_set_write_callback(impl->stream, &OnStreamRequest,
                                     static_cast<ServerConnection*>(impl.get()));

        pa_buffer_attr attr{};
        attr.maxlength = std::numeric_limits<uint32_t>::max();
        attr.tlength = AttrBytes(format.bufferBytes);
        attr.prebuf = AttrBytes(format.startBytes);
        attr.minreq = std::numeric_limits<uint32_t>::max();
        attr.fragsize = std::numeric_limits<uint32_t>::max();
        // A null device name plays on the server's default sink. With no flags, playback starts
        // once prebuf bytes are buffered.
        if (pa_stream_connect_playback(impl->stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) <
            0) {
            lastServerError_.store(pa_context_errno(impl->context));
            return kStreamRejected;
        }
        const int32_t ready = impl->WaitStreamReady(timeoutMs, &lastServerError_);
        if (ready != kStreamOk) return ready;
    }

    // Example: 16-bit stereo gives 4-byte frames, and 24-bit with six channels gives 18.
    frameBytes_ = static_cast<int32_t>(pa_frame_size(&sampleLayout));
    // impl_ is published under implLock_, so a concurrent Interrupt sees either no stream or a
    // ready one.
    std::lock_guard<std::mutex> guard(implLock_);
    impl_ = std::move(impl);
    return kStreamOk;
}

int64_t PlaybackStream::WritableBytes() {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    LoopLock lock(impl->loop);
    if (!impl->StreamUsable()) return kStreamDisconnected;
    const size_t room = pa_stream_writable_size(impl->stream);
    if (room == static_cast<size_t>(-1)) return kStreamDisconnected;
    // Rounded down to whole frames: 4099 bytes of room with 4-byte frames reports 4096.
    return static_cast<int64_t>(room - room % static_cast<size_t>(frameBytes_));
}

int32_t PlaybackStream::Write(const void* bytes, int64_t count) {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    // Checked before locking. frameBytes_ is nonzero here because Open sets it before impl_. A
    // null buffer passes only with a count of 0, which returns kStreamOk at once.
    if (count < 0 || count % frameBytes_ != 0 || (count > 0 && bytes == nullptr))
        return kStreamInvalidArgument;
    const auto* next = static_cast<const char*>(bytes);
    auto left = static_cast<size_t>(count);
    LoopLock lock(impl->loop);
    while (left > 0) {
        if (!impl->StreamUsable()) {
            lastServerError_.store(pa_context_errno(impl->context));
            return kStreamDisconnected;
        }
        size_t room = pa_stream_writable_size(impl->stream);
        if (room == static_cast<size_t>(-1)) return kStreamDisconnected;
        // Writes whatever fits now, in whole frames, so a large buffer goes over in several pieces
        // as the server frees room.
        room = std::min(room - room % static_cast<size_t>(frameBytes_), left);
        if (room == 0) {
            // Only waiting is interrupted: bytes the server has room for are always handed over.
            if (interrupted_.load()) return kStreamInterrupted;
            // The loop lock is released while sleeping. After the write or state callback or
            // Interrupt wakes it, the stream and room are checked again.
            pa_threaded_mainloop_wait(impl->loop);
            continue;
        }
        // With no free callback the library copies the bytes, so the caller's buffer is not needed
        // once Write returns.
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

void OnStreamOperationDone(pa_stream*, int success, void* userdata) {
    static_cast<OperationWait*>(userdata)->Finish(success != 0);
}

// Starts a stream operation and waits, bounded, for the server to confirm it.
template <typename StartOperation>
int32_t RunOperation(Impl* impl, const std::atomic<bool>& interrupted, std::atomic<int32_t>& lastError,
                     int32_t timeoutMs, StartOperation start) {
    // The flag and the stream are checked under the loop lock, so an earlier Interrupt makes this
    // return before starting anything.
    LoopLock lock(impl->loop);
    if (interrupted.load()) return kStreamInterrupted;
    if (!impl->StreamUsable()) return kStreamDisconnected;
    OperationWait wait{impl};
    // start is pa_stream_drain or pa_stream_flush, which share the (stream, callback, userdata)
    // signature. The interrupt flag also goes to Await.
    return wait.Await(start(impl->stream, &OnStreamOperationDone, &wait), timeoutMs, &lastError,
                      &interrupted);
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
    // Set before the loop lock is taken. Write checks the flag under that lock before sleeping, so
    // it either sees the flag or is already asleep when the signal arrives.
    interrupted_.store(true);
    std::lock_guard<std::mutex> guard(implLock_);
    if (impl_) {
        LoopLock lock(impl_->loop);
        pa_threaded_mainloop_signal(impl_->loop, 0);
    }
}

// Only clears the flag; a call that already returned kStreamInterrupted is not retried.
void PlaybackStream::ClearInterrupt() {
    interrupted_.store(false);
}

// impl_ is moved out under implLock_ and destroyed after that lock is released, so Interrupt waits
// only for the move, never for the teardown.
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
