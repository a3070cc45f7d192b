#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/pulse/PlaybackStream.h"  // StreamResult

namespace platform::pulse {

// What a capture stream records: the server's default input, or what its default
// output plays (that output's monitor).
enum class CaptureDevice { kDefaultInput, kDefaultOutputMonitor };

// The step of Open that failed, so callers can say which.
enum class CaptureOpenStage {
    kNone = 0,
    kConnect,        // no server answered
    kFindDevice,     // the server named no default device, or did not say which
    kDeviceFormat,   // the device's own sample format could not be read
    kCreateStream,   // the stream could not be made for that format
    kConnectStream,  // the server refused or never readied the stream
};

// A device's own sample format as the server keeps it.
struct DeviceSampleFormat {
    int32_t sampleRate = 0;
    int16_t channels = 0;
    int16_t bitsPerSample = 0;
    bool isFloat = false;
};

// The default output and input devices and their formats.
struct DefaultDevices {
    std::string outputName;
    DeviceSampleFormat outputFormat;
    std::string inputName;
    DeviceSampleFormat inputFormat;
};

// Reads which devices the server uses by default (bounded by timeoutMs); a StreamResult.
int32_t QueryDefaultDevices(DefaultDevices* devices, int32_t timeoutMs = PlaybackStream::kDefaultTimeoutMs);

// One record stream, always signed 16-bit little-endian interleaved at the device's
// own rate and channel count, whatever the device's sample format. It opens corked
// (paused) with a small fragment, so nothing piles up before Start.
//
// Threads: Open and Close by one owner while no other call runs; between them the
// other calls may come from any thread (each holds the loop's lock). No call waits
// forever.
class CaptureStream {
  public:
    static constexpr int32_t kDefaultTimeoutMs = PlaybackStream::kDefaultTimeoutMs;
    static constexpr int32_t kFragmentMs = 10;

    CaptureStream();
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Connects (never starting a server), finds the device and creates the corked
    // stream. On failure FailedStage() says which step failed.
    int32_t Open(CaptureDevice device, const char* streamName, int32_t timeoutMs = kDefaultTimeoutMs);
    CaptureOpenStage FailedStage() const { return failedStage_; }

    // The device's own format (the stream delivers it as 16-bit), and its name.
    const DeviceSampleFormat& DeviceFormat() const { return deviceFormat_; }
    const std::string& DeviceName() const { return deviceName_; }
    int32_t FrameBytes() const { return frameBytes_; }

    // Start uncorks. Pause corks: the server stops recording for us. Resume drops
    // whatever the server still holds, then uncorks, so nothing of the pause is read.
    int32_t Start(int32_t timeoutMs = kDefaultTimeoutMs);
    int32_t Pause(int32_t timeoutMs = kDefaultTimeoutMs);
    int32_t Resume(int32_t timeoutMs = kDefaultTimeoutMs);

    // Bytes recorded and not yet read (0 when none), or a negative StreamResult. Never waits.
    int64_t ReadableBytes();

    // Hands every recorded fragment to `sink` in order and drops it: `data` is null
    // for a hole (a stretch the server has no sound for), whose `bytes` stand for
    // silence. Returns the bytes handed over, or a negative StreamResult when the
    // stream or the server failed. Never waits.
    using FragmentSink = void (*)(void* user, const void* data, int64_t bytes);
    int64_t Read(FragmentSink sink, void* user);

    // Sets the device's volume to 100% on every channel.
    int32_t SetDeviceVolumeFull(int32_t timeoutMs = kDefaultTimeoutMs);

    void Close();
    bool IsOpen() const { return impl_ != nullptr; }
    int32_t LastServerError() const { return lastServerError_.load(); }

    struct Impl;

  private:
    int32_t Cork(bool corked, bool flushFirst, int32_t timeoutMs);

    std::unique_ptr<Impl> impl_;
    std::atomic<int32_t> lastServerError_{0};
    CaptureOpenStage failedStage_ = CaptureOpenStage::kNone;
    DeviceSampleFormat deviceFormat_;
    std::string deviceName_;
    int32_t frameBytes_ = 0;
};

}  // namespace platform::pulse
