#pragma once

// One capture stream cut into chunks of one encoder frame each, queued for the
// mixer's feed thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pulse/CaptureStream.h"

namespace vistrel {

enum class CaptureKind { kMicrophone = 0, kSpeaker = 1 };

// The format chunks are captured in: always 16-bit PCM, interleaved.
struct CaptureFormat {
    int32_t sampleRate = 0;
    int16_t channels = 0;
    int16_t bitsPerSample = 0;
    int32_t blockAlign = 0;  // bytes per frame
    int32_t bytesPerSecond = 0;
};

// What the capturer needs of a sound server; the real one is a PulseAudio record
// stream, tests use a scripted one.
class CaptureBackend {
  public:
    virtual ~CaptureBackend() = default;
    // 0 or a negative result; on failure *failedStage names the step.
    virtual int32_t Open(CaptureKind kind, platform::pulse::CaptureOpenStage* failedStage) = 0;
    virtual platform::pulse::DeviceSampleFormat DeviceFormat() const = 0;
    virtual bool HasVolumeControl() const = 0;
    virtual int32_t SetVolumeFull() = 0;
    virtual int32_t Start() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t Resume() = 0;  // drops what was recorded before, then records again
    virtual int64_t PendingBytes() = 0;
    virtual int64_t Read(platform::pulse::CaptureStream::FragmentSink sink, void* user) = 0;
    virtual void Close() = 0;
};

std::unique_ptr<CaptureBackend> MakePulseCaptureBackend();

class AudioCapturer {
  public:
    using Clock = int64_t (*)();  // milliseconds, monotonic

    explicit AudioCapturer(std::unique_ptr<CaptureBackend> backend = MakePulseCaptureBackend(),
                           Clock clock = nullptr);
    ~AudioCapturer();
    AudioCapturer(const AudioCapturer&) = delete;
    AudioCapturer& operator=(const AudioCapturer&) = delete;

    // Opens the default device of that kind; 0 or E_FAIL, each failure logged.
    int32_t open(CaptureKind kind);
    const CaptureFormat& format() const { return format_; }
    bool hasVolumeControl() const { return hasVolumeControl_; }
    int32_t setVolumeFull();

    // Starts capturing in chunks of `frameSize` frames; 0 or E_FAIL.
    int32_t start(int frameSize);
    // Takes what the device has recorded; the bytes taken, or a negative result
    // when the stream or the server failed (the capture thread then ends).
    int64_t readAvailable();
    // Pause stops recording; resume drops what the server kept meanwhile.
    int32_t pause();
    int32_t resume();
    int32_t release();

    // The feed thread's side: the oldest full chunk (false when none), and its return for reuse.
    bool popChunk(std::vector<uint8_t>* chunk);
    void recycleChunk(std::vector<uint8_t>&& chunk);
    int64_t queuedChunks() const { return queued_.load(); }

    int chunkBytes() const { return chunkBytes_; }
    double chunksPerMs() const { return chunksPerMs_; }
    void setFillGaps(bool fill) { fillGaps_.store(fill); }
    bool fillGaps() const { return fillGaps_.load(); }
    bool initialized() const { return initialized_; }

  private:
    static void TakeFragment(void* self, const void* data, int64_t bytes);
    void append(const uint8_t* data, int64_t bytes);  // null data appends silence
    void pushChunk();

    std::unique_ptr<CaptureBackend> backend_;
    Clock clock_;
    CaptureFormat format_;
    bool hasVolumeControl_ = false;
    bool initialized_ = false;
    int chunkBytes_ = 0;
    double chunksPerMs_ = 0.0;

    std::vector<uint8_t> current_;
    int chunkFilled_ = 0;
    std::atomic<int64_t> lastEmptyTime_{-1};
    std::atomic<bool> fillGaps_{false};

    std::mutex queueLock_;
    std::deque<std::vector<uint8_t>> full_;
    std::vector<std::vector<uint8_t>> spare_;
    std::atomic<int64_t> queued_{0};
};

}  // namespace vistrel
