#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "tonmorph/io/Player.h"
#include "tonmorph/node/Buffer.h"

namespace platform::pulse {
class PlaybackStream;
}

namespace kelvane::io {

// Plays interleaved PCM on the sound server's default output. Written bytes wait
// in a queue; a feeding thread, every 2 ms, hands the device 16384-byte steps
// through two buffers while the device has room for one (the device keeps at most
// two steps). PlayedFrames counts the frames handed over since Reset. A remainder
// smaller than a step waits in the queue for more data.
//
// Write holds back its caller while a whole step is still waiting in the queue
// (bounded by about two steps of playing time), so a producer that runs faster
// than real time stays about one block ahead instead of filling memory.
//
// Threads: one producer calls Write; Start, Stop, Reset, Open and Close may come
// from another thread. Stop never waits for the device: it ends even when the
// sound server hangs or has gone away. Nothing here throws.
class PulsePlayer final : public Player {
  public:
    static constexpr int64_t kBufferBytes = 16384;
    static constexpr int32_t kBufferCount = 2;
    static constexpr int kFeedIntervalMs = 2;
    static constexpr int32_t kOpenTimeoutMs = 3000;

    PulsePlayer();
    ~PulsePlayer() override;
    PulsePlayer(const PulsePlayer&) = delete;
    PulsePlayer& operator=(const PulsePlayer&) = delete;

    // 0, kWavErrBadFormat, kMmSysErrNoDriver, kMmSysErrNoMem, kMmSysErrError, or
    // kPlayerBuffersUnprepared. Reopening closes the previous device first.
    int32_t Open(int32_t sampleRate, int16_t bitsPerSample, int16_t channels) override;
    void Start() override;
    // Queues the bytes and returns count; queues nothing and returns 0 while no
    // device is open or after the device failed.
    int64_t Write(const char* bytes, int64_t count) override;
    int32_t Query() override { return 0; }
    bool IsEmpty() override;
    int64_t PlayedFrames() override { return playedFrames.load(); }
    void Reset() override;
    void Stop() override;
    // Stops feeding, lets the device play what it was given (bounded), and closes it.
    void Close() override;

    bool IsOpen() const { return opened.load(); }
    // True once the device stopped taking data (the server went away); Write then refuses.
    bool DeviceFailed() const { return failed.load(); }
    // The playback layer's result behind the last failure of Open or of the device.
    int32_t DeviceError() const { return deviceError.load(); }
    int64_t QueuedBytes();
    // Bytes per step: 16384, less the part of a frame that does not fit.
    int64_t StepBytes() const { return step; }
    int32_t OpenedSampleRate() const { return sampleRate; }
    int16_t OpenedChannels() const { return channels; }

  private:
    void FeedLoop();
    int32_t FreeBuffers();
    bool WriteBuffer();
    void MarkFailed(int32_t result);
    void StopFeeding();

    // Format of the open device.
    int32_t sampleRate = 0;
    int16_t bitsPerSample = 0;
    int16_t channels = 0;
    int32_t blockAlign = 0;
    int64_t bytesPerSecond = 0;
    int64_t step = kBufferBytes;
    std::chrono::milliseconds backpressureLimit{0};

    std::unique_ptr<platform::pulse::PlaybackStream> device;
    std::atomic<bool> opened{false};
    std::atomic<bool> failed{false};
    std::atomic<int32_t> deviceError{0};
    std::atomic<bool> playing{false};
    std::atomic<int32_t> currentHeader{0};
    std::atomic<int64_t> playedFrames{0};
    std::thread feedThread;
    std::mutex control;  // serialises Open, Start, Stop and Close, and owns feedThread

    std::mutex lock;  // guards queue
    std::condition_variable queueTaken;
    Buffer<char> queue;

    // Only the feeding thread touches these once it runs.
    Buffer<char> headers[kBufferCount];
};

}  // namespace kelvane::io
