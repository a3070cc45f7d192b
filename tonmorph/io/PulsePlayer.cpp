#include "tonmorph/io/PulsePlayer.h"

#include <algorithm>
#include <new>

#include "platform/pulse/PlaybackStream.h"

namespace kelvane::io {

namespace {

namespace pulse = platform::pulse;

int32_t DeviceResultFor(int32_t streamResult) {
    switch (streamResult) {
        case pulse::kStreamOk:
            return kPlayerOk;
        case pulse::kStreamInvalidArgument:
        case pulse::kStreamRejected:
            return kWavErrBadFormat;
        case pulse::kStreamNoServer:
        case pulse::kStreamTimedOut:
        case pulse::kStreamDisconnected:
            return kMmSysErrNoDriver;
        case pulse::kStreamNoMemory:
            return kMmSysErrNoMem;
        default:
            return kMmSysErrError;
    }
}

int64_t DurationMs(int64_t bytes, int64_t bytesPerSecond) {
    return bytesPerSecond > 0 ? bytes * 1000 / bytesPerSecond : 0;
}

}  // namespace

PulsePlayer::PulsePlayer() : device(new (std::nothrow) pulse::PlaybackStream) {
    for (Buffer<char>& header : headers) {
        if (header.Reserve(kBufferBytes)) header.Resize(kBufferBytes);
    }
}

PulsePlayer::~PulsePlayer() {
    Close();
}

int32_t PulsePlayer::Open(int32_t rate, int16_t bits, int16_t channelCount) {
    if (opened.load()) Close();
    std::lock_guard<std::mutex> guard(control);
    failed.store(false);
    deviceError.store(0);
    if (rate <= 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) || channelCount < 1 ||
        channelCount > 8)
        return kWavErrBadFormat;
    if (!device) return kMmSysErrNoMem;
    for (const Buffer<char>& header : headers) {
        if (header.size < kBufferBytes) return kPlayerBuffersUnprepared;
    }

    sampleRate = rate;
    bitsPerSample = bits;
    channels = channelCount;
    blockAlign = bits * channelCount / 8;
    bytesPerSecond = static_cast<int64_t>(blockAlign) * rate;
    // A step is whole frames, so every write is too (16384 bytes is not for 3, 5, 6 or 7 channels).
    step = kBufferBytes - kBufferBytes % blockAlign;

    pulse::PlaybackFormat format;
    format.sampleRate = rate;
    format.channels = channelCount;
    format.bitsPerSample = bits;
    format.bufferBytes = kBufferCount * step;  // the device holds at most two steps
    format.startBytes = step;                  // and plays as soon as it holds one
    const int32_t result = device->Open(format, "Tonmorph playback", kOpenTimeoutMs);
    if (result != pulse::kStreamOk) {
        deviceError.store(result);
        return DeviceResultFor(result);
    }
    // Room for a step appears about once per step of playing time; twice that with no
    // room means the device is not taking data and the producer must not wait on it.
    backpressureLimit = std::chrono::milliseconds(2 * DurationMs(step, bytesPerSecond) + 20);
    currentHeader.store(0);
    opened.store(true);
    return kPlayerOk;
}

void PulsePlayer::Start() {
    std::lock_guard<std::mutex> guard(control);
    if (playing.load() || !opened.load() || failed.load()) return;
    StopFeeding();
    device->ClearInterrupt();
    playing.store(true);
    try {
        feedThread = std::thread(&PulsePlayer::FeedLoop, this);
    } catch (...) {
        playing.store(false);
    }
}

int64_t PulsePlayer::Write(const char* bytes, int64_t count) {
    if (bytes == nullptr || count <= 0 || !opened.load() || failed.load()) return 0;
    if (!playing.load()) Start();
    std::unique_lock<std::mutex> guard(lock);
    // Hold the producer while a whole step still waits for the device: the render
    // loop's own pauses let it run many times faster than playback, and the queue
    // would otherwise grow with the whole material.
    if (queue.size >= step && playing.load()) {
        queueTaken.wait_for(guard, backpressureLimit,
                            [&] { return queue.size < step || !playing.load() || failed.load(); });
    }
    if (!queue.Append(bytes, count)) return 0;
    return count;
}

bool PulsePlayer::IsEmpty() {
    std::lock_guard<std::mutex> guard(lock);
    return queue.size == 0;
}

int64_t PulsePlayer::QueuedBytes() {
    std::lock_guard<std::mutex> guard(lock);
    return queue.size;
}

void PulsePlayer::Reset() {
    {
        std::lock_guard<std::mutex> guard(lock);
        playedFrames.store(0);
        queue.Resize(0);
    }
    queueTaken.notify_all();
}

void PulsePlayer::Stop() {
    std::lock_guard<std::mutex> guard(control);
    StopFeeding();
}

void PulsePlayer::StopFeeding() {
    {
        std::lock_guard<std::mutex> guard(lock);
        playing.store(false);
    }
    queueTaken.notify_all();
    // Steps already handed over keep playing; only a wait for device room is cut short.
    if (device) device->Interrupt();
    if (feedThread.joinable() && feedThread.get_id() != std::this_thread::get_id()) feedThread.join();
}

void PulsePlayer::Close() {
    std::lock_guard<std::mutex> guard(control);
    StopFeeding();
    {
        std::lock_guard<std::mutex> queueGuard(lock);
        queue.Clear();
    }
    if (opened.load()) {
        device->ClearInterrupt();
        // What the device holds (at most two steps) plays out; a server that stopped
        // answering is given up on.
        if (!failed.load())
            device->Drain(static_cast<int32_t>(kBufferCount * DurationMs(step, bytesPerSecond) + 500));
        device->Close();
        opened.store(false);
    }
}

int32_t PulsePlayer::FreeBuffers() {
    const int64_t room = device->WritableBytes();
    if (room < 0) {
        MarkFailed(static_cast<int32_t>(room));
        return 0;
    }
    return static_cast<int32_t>(std::min<int64_t>(room / step, kBufferCount));
}

bool PulsePlayer::WriteBuffer() {
    Buffer<char>& header = headers[currentHeader.load()];
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!playing.load() || queue.size < step) return false;
        queue.ReadFront(header.data, step);
        playedFrames.fetch_add(step / blockAlign);
    }
    queueTaken.notify_all();
    currentHeader.store(1 - currentHeader.load());
    // The device has room for this step, so the write does not wait (unless Stop
    // interrupts a server that shrank its buffer meanwhile).
    const int32_t result = device->Write(header.data, step);
    if (result == pulse::kStreamOk) return true;
    if (result != pulse::kStreamInterrupted) MarkFailed(result);
    return false;
}

void PulsePlayer::MarkFailed(int32_t result) {
    {
        std::lock_guard<std::mutex> guard(lock);
        deviceError.store(result);
        failed.store(true);
    }
    queueTaken.notify_all();  // a producer held back by Write must not wait for a dead device
}

void PulsePlayer::FeedLoop() {
    while (playing.load() && !failed.load()) {
        while (playing.load() && FreeBuffers() > 0) {
            if (!WriteBuffer()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kFeedIntervalMs));
    }
}

}  // namespace kelvane::io
