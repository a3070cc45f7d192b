/*
 * Cuts one PulseAudio capture stream into equal chunks of one encoder frame each and hands them
 * from the capture thread to the feed thread. The capture thread calls readAvailable, whose
 * fragments flow through TakeFragment and append into current_, and pushChunk moves each filled
 * chunk into the full_ queue. The feed thread takes chunks with popChunk and returns their buffers
 * with recycleChunk, so buffers circulate between full_ and spare_, which are shared under
 * queueLock_ together with the queued_ count. Calls go open, then start, then reads with pause and
 * resume between them; release ends it and also runs from the destructor.
 */
#include "vistrel/engine/AudioCapturer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "vistrel/engine/HResult.h"
#include "vistrel/engine/Log.h"

namespace vistrel {

namespace {

using platform::pulse::CaptureDevice;
using platform::pulse::CaptureOpenStage;
using platform::pulse::CaptureStream;

// Forwards each call to one CaptureStream; it always reports a volume control, and Open copies the
// stream's failed stage out even when opening succeeds.
class PulseCaptureBackend final : public CaptureBackend {
  public:
    int32_t Open(CaptureKind kind, CaptureOpenStage* failedStage) override {
        // The microphone reads the default input; the speaker reads the monitor of the default
        // output.
        const CaptureDevice device = kind == CaptureKind::kMicrophone ? CaptureDevice::kDefaultInput
                                                                      : CaptureDevice::kDefaultOutputMonitor;
        const int32_t result =
            stream_.Open(device, kind == CaptureKind::kMicrophone ? "Microphone" : "Speaker");
        *failedStage = stream_.FailedStage();
        return result;
    }
    platform::pulse::DeviceSampleFormat DeviceFormat() const override { return stream_.DeviceFormat(); }
    bool HasVolumeControl() const override { return true; }
    int32_t SetVolumeFull() override { return stream_.SetDeviceVolumeFull(); }
    int32_t Start() override { return stream_.Start(); }
    int32_t Pause() override { return stream_.Pause(); }
    int32_t Resume() override { return stream_.Resume(); }
    int64_t PendingBytes() override { return stream_.ReadableBytes(); }
    int64_t Read(CaptureStream::FragmentSink sink, void* user) override { return stream_.Read(sink, user); }
    void Close() override { stream_.Close(); }

  private:
    CaptureStream stream_;
};

// Default clock for gap detection: a monotonic millisecond count, unaffected by changes of the
// wall clock.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Log text for the step Open failed at; kNone, or any value outside the listed cases, falls
// through to the last text.
const char* OpenFailureText(CaptureOpenStage stage) {
    switch (stage) {
        case CaptureOpenStage::kConnect:
            return "Can't create IMMDeviceEnumerator\n";
        case CaptureOpenStage::kFindDevice:
            return "Can't get audio end point\n";
        case CaptureOpenStage::kDeviceFormat:
            return "Can't get mix format\n";
        case CaptureOpenStage::kCreateStream:
            return "Can't activate audio client\n";
        case CaptureOpenStage::kConnectStream:
            return "Can't initialize specific format\n";
        case CaptureOpenStage::kNone:
            break;
    }
    return "Can't get capture client\n";
}

}  // namespace

std::unique_ptr<CaptureBackend> MakePulseCaptureBackend() {
    return std::make_unique<PulseCaptureBackend>();
}

// A null clock falls back to SteadyMs, so clock_ is never null when readAvailable calls it.
AudioCapturer::AudioCapturer(std::unique_ptr<CaptureBackend> backend, Clock clock)
    : backend_(std::move(backend)), clock_(clock != nullptr ? clock : &SteadyMs) {}

AudioCapturer::~AudioCapturer() {
    release();
}

int32_t AudioCapturer::open(CaptureKind kind) {
    // Starts at kNone so the log still gets a text when a backend does not set the stage.
    CaptureOpenStage failed = CaptureOpenStage::kNone;
    if (backend_->Open(kind, &failed) != 0) {
        writeLog("AudioCapturer", __LINE__, "%s", OpenFailureText(failed));
        // The backend is closed after a failed open too, and initialized_ stays false, so start,
        // pause, resume and setVolumeFull then return kFail and readAvailable returns
        // kStreamNotOpen.
        backend_->Close();
        return kFail;
    }
    hasVolumeControl_ = backend_->HasVolumeControl();
    if (!hasVolumeControl_) writeLog("AudioCapturer", __LINE__, "Can't get audio volume control");
    // Every device is read as 16-bit PCM at its own rate and channel count.
    const platform::pulse::DeviceSampleFormat device = backend_->DeviceFormat();
    format_.sampleRate = device.sampleRate;
    format_.channels = device.channels;
    format_.bitsPerSample = 16;
    // For example, 2 channels at 48000 Hz give a blockAlign of 4 bytes and 192000 bytes per
    // second.
    format_.blockAlign = device.channels * 2;
    format_.bytesPerSecond = format_.blockAlign * device.sampleRate;
    initialized_ = true;
    return kOk;
}

int32_t AudioCapturer::setVolumeFull() {
    if (!initialized_ || !hasVolumeControl_) return kFail;
    return backend_->SetVolumeFull() == 0 ? kOk : kFail;
}

int32_t AudioCapturer::start(int frameSize) {
    // Needs a successful open; the positive rate keeps the millisecond division below from
    // dividing by zero.
    if (!initialized_ || frameSize <= 0 || format_.sampleRate <= 0) return kFail;
    chunkFilled_ = 0;
    lastEmptyTime_.store(-1);
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // Chunks still queued from an earlier run are dropped into the spare list and, like every
        // spare, resized and zeroed to the new chunk size.
        while (!full_.empty()) {
            spare_.push_back(std::move(full_.front()));
            full_.pop_front();
        }
        queued_.store(0);
        // Bytes per chunk: 2 channels, 16 bits and 1024 frames give 2*16*1024/8 = 4096.
        chunkBytes_ = format_.channels * format_.bitsPerSample * frameSize / 8;
        for (std::vector<uint8_t>& spare : spare_) spare.assign(static_cast<size_t>(chunkBytes_), 0);
    }
    // Whole milliseconds per chunk, as unsigned integers: 1024 frames at 48000 Hz count as 21 ms.
    const unsigned chunkMs =
        static_cast<unsigned>(frameSize) * 1000u / static_cast<unsigned>(format_.sampleRate);
    // Taken as at least 1 ms, so a chunk shorter than a millisecond (40 frames at 48000 Hz give 0
    // ms) does not divide by zero; 21 ms gives about 0.0476 chunks per ms.
    chunksPerMs_ = 1.0 / static_cast<double>(std::max(chunkMs, 1u));
    current_.assign(static_cast<size_t>(chunkBytes_), 0);
    return backend_->Start() == 0 ? kOk : kFail;
}

// Static trampoline for the backend's callback: user carries the capturer, and each fragment goes
// to append.
void AudioCapturer::TakeFragment(void* self, const void* data, int64_t bytes) {
    static_cast<AudioCapturer*>(self)->append(static_cast<const uint8_t*>(data), bytes);
}

int64_t AudioCapturer::readAvailable() {
    // Without a successful open and start there is no chunk to read into, so the stream's not-open
    // code is returned.
    if (!initialized_ || chunkBytes_ == 0) return platform::pulse::kStreamNotOpen;
    const int64_t pending = backend_->PendingBytes();
    if (pending < 0) return pending;
    // lastEmptyTime_ holds when the device was first found with nothing pending, and -1 while data
    // flows.
    if (fillGaps_.load()) {
        const int64_t now = clock_();
        const int64_t since = lastEmptyTime_.load();
        if (since >= 0) {
            const double chunks = static_cast<double>(now - since) * chunksPerMs_;
            // More than 5 chunks' worth of time with nothing pending counts as a gap and is
            // replaced by that much silence, appended before new data so it lands in order: at 21
            // ms a chunk, 130 ms give 6.19 chunks and floor(4096*6.19) = 25356 bytes, already a
            // multiple of 4; 100 ms give 4.76 chunks and nothing is filled.
            if (chunks > 5.0) {
                // Whole frames only: a partial frame would swap the channels from here on.
                auto bytes = static_cast<int64_t>(std::floor(chunkBytes_ * chunks));
                bytes -= bytes % format_.blockAlign;
                append(nullptr, bytes);
                lastEmptyTime_.store(-1);
            }
        }
        // Pending data ends the gap; otherwise the first empty poll starts timing a new one, and
        // later empty polls keep that start.
        if (pending > 0) {
            lastEmptyTime_.store(-1);
        } else if (lastEmptyTime_.load() < 0) {
            lastEmptyTime_.store(now);
        }
    }
    // Nothing pending returns 0 without calling Read; otherwise Read's result, bytes or a negative
    // code, is returned as is.
    if (pending == 0) return 0;
    return backend_->Read(&AudioCapturer::TakeFragment, this);
}

// Copies across chunk boundaries: with 4096-byte chunks, 1000 bytes filled and 5000 arriving, 3096
// complete the chunk, it is pushed, and the other 1904 start the next.
void AudioCapturer::append(const uint8_t* data, int64_t bytes) {
    while (bytes > 0) {
        const auto room = static_cast<int64_t>(chunkBytes_ - chunkFilled_);
        const int64_t n = std::min(room, bytes);
        if (data != nullptr) {
            std::memcpy(current_.data() + chunkFilled_, data, static_cast<size_t>(n));
            data += n;
        } else {
            std::memset(current_.data() + chunkFilled_, 0, static_cast<size_t>(n));
        }
        chunkFilled_ += static_cast<int>(n);
        bytes -= n;
        if (chunkFilled_ == chunkBytes_) pushChunk();
    }
}

// Queues the full chunk and takes a spare for the next one under one lock; allocating for a
// missing or mismatched spare happens after the lock is released.
void AudioCapturer::pushChunk() {
    std::vector<uint8_t> next;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        full_.push_back(std::move(current_));
        queued_.fetch_add(1);
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // Only the first chunks are allocated; later ones come back from the feed thread.
    if (next.size() != static_cast<size_t>(chunkBytes_)) next.assign(static_cast<size_t>(chunkBytes_), 0);
    current_ = std::move(next);
    chunkFilled_ = 0;
}

// Moves out the oldest chunk; the caller returns its buffer later through recycleChunk.
bool AudioCapturer::popChunk(std::vector<uint8_t>* chunk) {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (full_.empty()) return false;
    *chunk = std::move(full_.front());
    full_.pop_front();
    queued_.fetch_sub(1);
    return true;
}

// The buffer is kept as a spare whatever its size; pushChunk and start resize it when needed.
void AudioCapturer::recycleChunk(std::vector<uint8_t>&& chunk) {
    std::lock_guard<std::mutex> guard(queueLock_);
    spare_.push_back(std::move(chunk));
}

int32_t AudioCapturer::pause() {
    if (!initialized_) return kFail;
    return backend_->Pause() == 0 ? kOk : kFail;
}

int32_t AudioCapturer::resume() {
    if (!initialized_) return kFail;
    // The pause is not a gap: nothing of it is filled in.
    lastEmptyTime_.store(-1);
    return backend_->Resume() == 0 ? kOk : kFail;
}

// Closes the backend and drops queued chunks while spare buffers stay; it also runs from the
// destructor, so it can run more than once on one capturer.
int32_t AudioCapturer::release() {
    backend_->Close();
    initialized_ = false;
    std::lock_guard<std::mutex> guard(queueLock_);
    full_.clear();
    queued_.store(0);
    return kOk;
}

}  // namespace vistrel
