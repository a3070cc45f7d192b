/*
 * Records from the sound server's default input, or from the monitor of its default output, and
 * always delivers 16-bit little-endian samples. Each public call works on an Impl, which is a
 * ServerConnection whose context, stream and threaded loop are used under a LoopLock. Device
 * lookups go through answer structs derived from OperationWait. An Ask function starts a server
 * query whose callback fills the answer and calls Finish, and Await bounds the wait by timeoutMs
 * and stores server errors in the atomic it is given. Until Open succeeds, every other call
 * returns kStreamNotOpen.
 */
#include "platform/pulse/CaptureStream.h"

#include <pulse/pulseaudio.h>

#include <limits>
#include <new>

#include "platform/pulse/ServerConnection.h"

namespace platform::pulse {

// Impl is exactly a ServerConnection. It is only named here, so the header's unique_ptr<Impl> is
// destroyed in this file, where the type is complete.
struct CaptureStream::Impl : ServerConnection {};

namespace {

void OnStreamState(pa_stream*, void* userdata) {
    WakeConnection(userdata);
}

// bitsPerSample is the stored sample size, so a 24-bit-in-32 layout reports 32. Only the two
// 32-bit float layouts set isFloat.
DeviceSampleFormat FormatOf(const pa_sample_spec& sampleSpec) {
    DeviceSampleFormat format;
    format.sampleRate = static_cast<int32_t>(sampleSpec.rate);
    format.channels = sampleSpec.channels;
    format.bitsPerSample = static_cast<int16_t>(pa_sample_size(&sampleSpec) * 8);
    format.isFloat = sampleSpec.format == PA_SAMPLE_FLOAT32LE || sampleSpec.format == PA_SAMPLE_FLOAT32BE;
    return format;
}

// The answers of the server-information and device-information queries.
struct ServerAnswer : OperationWait {
    std::string defaultSink;
    std::string defaultSource;
};

// OnDeviceInfo fills this for both sources and sinks. found stays false when the server listed
// nothing.
struct SourceAnswer : OperationWait {
    bool found = false;
    pa_sample_spec sampleSpec{};
    pa_channel_map map{};
};

// A null info means the query failed, so Finish gets false and the names stay empty. A default the
// server does not name arrives as null and becomes an empty string, which callers treat as no
// device.
void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* answer = static_cast<ServerAnswer*>(userdata);
    if (info != nullptr) {
        answer->defaultSink = info->default_sink_name != nullptr ? info->default_sink_name : "";
        answer->defaultSource = info->default_source_name != nullptr ? info->default_source_name : "";
    }
    answer->Finish(info != nullptr);
}

// A source's or a sink's description: the first one's format is kept.
template <typename Info>
void OnDeviceInfo(pa_context*, const Info* info, int eol, void* userdata) {
    // The library calls this once per matching device and then once more with a nonzero eol
    // (negative on error). Only that last call finishes the wait, and it succeeds only if a device
    // was seen. Later entries never overwrite the first.
    auto* answer = static_cast<SourceAnswer*>(userdata);
    if (info != nullptr && !answer->found) {
        answer->found = true;
        answer->sampleSpec = info->sample_spec;
        answer->map = info->channel_map;
    }
    if (eol != 0) answer->Finish(answer->found);
}

// Success from the server becomes the result that Finish gives the waiting OperationWait.
void OnContextSuccess(pa_context*, int success, void* userdata) {
    static_cast<OperationWait*>(userdata)->Finish(success != 0);
}

void OnStreamSuccess(pa_stream*, int success, void* userdata) {
    static_cast<OperationWait*>(userdata)->Finish(success != 0);
}

// Both asked with the loop locked.
int32_t AskServer(ServerConnection* connection, ServerAnswer* answer, int32_t timeoutMs,
                  std::atomic<int32_t>* lastError) {
    answer->connection = connection;
    return answer->Await(pa_context_get_server_info(connection->context, &OnServerInfo, answer), timeoutMs,
                         lastError);
}

// A monitor is looked up here as an ordinary source; Open has already appended .monitor to its
// name.
int32_t AskSource(ServerConnection* connection, const std::string& name, SourceAnswer* answer,
                  int32_t timeoutMs, std::atomic<int32_t>* lastError) {
    answer->connection = connection;
    return answer->Await(pa_context_get_source_info_by_name(connection->context, name.c_str(),
                                                            &OnDeviceInfo<pa_source_info>, answer),
                         timeoutMs, lastError);
}

// Used only by QueryDefaultDevices. pa_sink_info carries sample_spec and channel_map under the
// same names, so one SourceAnswer serves both.
int32_t AskSink(ServerConnection* connection, const std::string& name, SourceAnswer* answer,
                int32_t timeoutMs, std::atomic<int32_t>* lastError) {
    answer->connection = connection;
    return answer->Await(pa_context_get_sink_info_by_name(connection->context, name.c_str(),
                                                          &OnDeviceInfo<pa_sink_info>, answer),
                         timeoutMs, lastError);
}

}  // namespace

// Uses a connection of its own that lives only for this call.
int32_t QueryDefaultDevices(DefaultDevices* devices, int32_t timeoutMs) {
    std::atomic<int32_t> lastError{0};
    ServerConnection connection;
    const int32_t connected = connection.Connect("Vistrel", timeoutMs, &lastError);
    if (connected != kStreamOk) return connected;
    // Declared after the connection, so on every return path the loop is unlocked before the
    // connection is destroyed.
    LoopLock lock(connection.loop);
    ServerAnswer server{};
    int32_t result = AskServer(&connection, &server, timeoutMs, &lastError);
    if (result != kStreamOk) return result;
    *devices = DefaultDevices{};
    // devices was reset just above, and only after the server answered, so a failed server query
    // leaves it unchanged.
    devices->outputName = server.defaultSink;
    devices->inputName = server.defaultSource;
    // A failed format lookup is not an error: that format stays all zero and the call still
    // returns kStreamOk.
    if (!server.defaultSink.empty()) {
        SourceAnswer sink{};
        if (AskSink(&connection, server.defaultSink, &sink, timeoutMs, &lastError) == kStreamOk)
            devices->outputFormat = FormatOf(sink.sampleSpec);
    }
    if (!server.defaultSource.empty()) {
        SourceAnswer source{};
        if (AskSource(&connection, server.defaultSource, &source, timeoutMs, &lastError) == kStreamOk)
            devices->inputFormat = FormatOf(source.sampleSpec);
    }
    return kStreamOk;
}

CaptureStream::CaptureStream() = default;

CaptureStream::~CaptureStream() {
    Close();
}

// Any earlier stream is closed first, and impl_ is set only at the end. Every failed return
// therefore leaves the stream closed, with failedStage_ naming the step that was under way and the
// partial connection released with the local impl.
int32_t CaptureStream::Open(CaptureDevice device, const char* streamName, int32_t timeoutMs) {
    Close();
    lastServerError_.store(0);
    failedStage_ = CaptureOpenStage::kConnect;

    std::unique_ptr<Impl> impl(new (std::nothrow) Impl);
    if (!impl) return kStreamNoMemory;
    ServerConnection* connection = impl.get();
    const int32_t connected = impl->Connect("Vistrel", timeoutMs, &lastServerError_);
    if (connected != kStreamOk) return connected;

    // The loop stays locked for the rest of Open, including the wait for readiness. On success,
    // impl_ owns the loop by the time the lock releases it.
    LoopLock lock(impl->loop);
    failedStage_ = CaptureOpenStage::kFindDevice;
    ServerAnswer server{};
    int32_t result = AskServer(connection, &server, timeoutMs, &lastServerError_);
    if (result != kStreamOk) return result;
    // Example: if the default sink is named out, kDefaultOutputMonitor records from the source
    // out.monitor.
    std::string name = device == CaptureDevice::kDefaultInput ? server.defaultSource : server.defaultSink;
    if (name.empty()) return kStreamRejected;
    if (device == CaptureDevice::kDefaultOutputMonitor) name += ".monitor";

    failedStage_ = CaptureOpenStage::kDeviceFormat;
    SourceAnswer source{};
    result = AskSource(connection, name, &source, timeoutMs, &lastServerError_);
    // A failed lookup on a context that still works means the server did not describe that source.
    // It is reported as a refusal, not as a lost connection.
    if (result != kStreamOk)
        return result == kStreamDisconnected && impl->ContextUsable() ? kStreamRejected : result;

    // Always 16-bit: a float or 24-bit device reaches the engine in the form it expects.
    failedStage_ = CaptureOpenStage::kCreateStream;
    // Only the sample format changes, while rate, channels and channel map stay the device's.
    // Example: a 48000 Hz stereo float device yields a 48000 Hz stereo S16LE stream.
    pa_sample_spec sampleSpec = source.sampleSpec;
    sampleSpec.format = PA_SAMPLE_S16LE;
    impl->stream = pa_stream_new(impl->context, streamName != nullptr ? streamName : "capture", &sampleSpec,
                                 &source.map);
    if (impl->stream == nullptr) {
        lastServerError_.store(pa_context_errno(impl->context));
        return kStreamRejected;
    }
    pa_stream_set_state_callback(impl->stream, &OnStreamState, connection);

    failedStage_ = CaptureOpenStage::kConnectStream;
    pa_buffer_attr attr{};
    attr.maxlength = std::numeric_limits<uint32_t>::max();
    attr.tlength = attr.prebuf = attr.minreq = std::numeric_limits<uint32_t>::max();
    // UINT32_MAX leaves a field to the server; tlength, prebuf and minreq apply only to playback.
    // fragsize is 10 ms of 16-bit frames: at 48000 Hz stereo that is 480 frames of 4 bytes, 1920
    // bytes.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentMs * PA_USEC_PER_MSEC, &sampleSpec));
    // Starting corked means nothing is recorded before Start. ADJUST_LATENCY lets the server size
    // the device's buffering from fragsize.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(impl->stream, name.c_str(), &attr, flags) < 0) {
        lastServerError_.store(pa_context_errno(impl->context));
        return kStreamRejected;
    }
    result = impl->WaitStreamReady(timeoutMs, &lastServerError_);
    if (result != kStreamOk) return result;

    failedStage_ = CaptureOpenStage::kNone;
    // The device's native format is reported, not the stream's. frameBytes_ comes from the
    // converted spec, so a stereo stream has 4-byte frames.
    deviceFormat_ = FormatOf(source.sampleSpec);
    deviceName_ = name;
    frameBytes_ = static_cast<int32_t>(pa_frame_size(&sampleSpec));
    impl_ = std::move(impl);
    return kStreamOk;
}

// Start, Pause and Resume all go through here. With flushFirst, the server's buffer is flushed and
// fragments already delivered locally are dropped before the cork state changes.
int32_t CaptureStream::Cork(bool corked, bool flushFirst, int32_t timeoutMs) {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    LoopLock lock(impl->loop);
    if (!impl->StreamUsable()) return kStreamDisconnected;
    if (flushFirst) {
        OperationWait flushed{impl};
        const int32_t result = flushed.Await(pa_stream_flush(impl->stream, &OnStreamSuccess, &flushed),
                                             timeoutMs, &lastServerError_);
        if (result != kStreamOk) return result;
        // What had already reached us before the flush is dropped here.
        const void* data = nullptr;
        size_t bytes = 0;
        // A hole peeks as null data with nonzero bytes and is dropped too. Zero bytes means
        // nothing is left, and drop must not be called then.
        while (pa_stream_readable_size(impl->stream) > 0 &&
               pa_stream_peek(impl->stream, &data, &bytes) == 0 && bytes > 0)
            pa_stream_drop(impl->stream);
    }
    OperationWait done{impl};
    return done.Await(pa_stream_cork(impl->stream, corked ? 1 : 0, &OnStreamSuccess, &done), timeoutMs,
                      &lastServerError_);
}

int32_t CaptureStream::Start(int32_t timeoutMs) {
    return Cork(false, false, timeoutMs);
}

int32_t CaptureStream::Pause(int32_t timeoutMs) {
    return Cork(true, false, timeoutMs);
}

int32_t CaptureStream::Resume(int32_t timeoutMs) {
    return Cork(false, true, timeoutMs);
}

int64_t CaptureStream::ReadableBytes() {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    LoopLock lock(impl->loop);
    if (!impl->StreamUsable()) return kStreamDisconnected;
    const size_t readable = pa_stream_readable_size(impl->stream);
    // readable_size returns (size_t)-1 on error, which becomes kStreamDisconnected rather than a
    // huge count.
    if (readable == static_cast<size_t>(-1)) return kStreamDisconnected;
    return static_cast<int64_t>(readable);
}

// Takes everything readable at this moment, one peeked fragment at a time, and hands each fragment
// to sink before dropping it. data is therefore valid only during that sink call. An error after
// some fragments returns the error code, not the partial count.
int64_t CaptureStream::Read(FragmentSink sink, void* user) {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    LoopLock lock(impl->loop);
    int64_t taken = 0;
    for (;;) {
        if (!impl->StreamUsable()) {
            lastServerError_.store(pa_context_errno(impl->context));
            return kStreamDisconnected;
        }
        const size_t readable = pa_stream_readable_size(impl->stream);
        if (readable == static_cast<size_t>(-1)) return kStreamDisconnected;
        if (readable == 0) return taken;
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(impl->stream, &data, &bytes) < 0) {
            lastServerError_.store(pa_context_errno(impl->context));
            return kStreamDisconnected;
        }
        // An empty peek ends the loop. A hole counts toward taken by its length.
        if (bytes == 0) return taken;
        sink(user, data, static_cast<int64_t>(bytes));
        taken += static_cast<int64_t>(bytes);
        pa_stream_drop(impl->stream);
    }
}

int32_t CaptureStream::SetDeviceVolumeFull(int32_t timeoutMs) {
    Impl* impl = impl_.get();
    if (impl == nullptr) return kStreamNotOpen;
    LoopLock lock(impl->loop);
    if (!impl->ContextUsable()) return kStreamDisconnected;
    pa_cvolume volume;
    // PA_VOLUME_NORM is the server's 100%, set on as many channels as the device reports. For a
    // monitor, deviceName_ names the monitor source, so that source's volume changes.
    pa_cvolume_set(&volume, static_cast<unsigned>(deviceFormat_.channels), PA_VOLUME_NORM);
    OperationWait done{impl};
    return done.Await(pa_context_set_source_volume_by_name(impl->context, deviceName_.c_str(), &volume,
                                                           &OnContextSuccess, &done),
                      timeoutMs, &lastServerError_);
}

// Resetting impl_ makes IsOpen false. deviceFormat_, deviceName_ and failedStage_ keep their
// values from the last Open.
void CaptureStream::Close() {
    impl_.reset();
    frameBytes_ = 0;
}

}  // namespace platform::pulse
