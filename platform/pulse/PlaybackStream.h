#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::pulse {

// Results of the playback layer: 0 for success, negative for failure.
enum StreamResult : int32_t {
    kStreamOk = 0,
    kStreamInvalidArgument =
        -1,                    // a format the layer cannot express, or a byte count that is not whole frames
    kStreamNoServer = -2,      // no sound server answered, or it refused the connection
    kStreamTimedOut = -3,      // the server did not complete the request within the time allowed
    kStreamRejected = -4,      // the server refused the stream (format, no output device)
    kStreamDisconnected = -5,  // the connection or the stream ended while in use
    kStreamInterrupted = -6,   // Interrupt() released a waiting call
    kStreamNotOpen = -7,
    kStreamNoMemory = -8,
};

// Short English text for a StreamResult, for logs and test messages.
const char* DescribeStreamResult(int32_t result);

struct PlaybackFormat {
    int32_t sampleRate = 44100;
    int16_t channels = 2;
    int16_t bitsPerSample = 16;  // 8 (unsigned), 16, 24 or 32 (signed, little-endian)
    int64_t bufferBytes = 0;     // device buffering the server keeps for us; 0 lets the server choose
    int64_t startBytes = 0;      // buffered bytes needed before playback (re)starts; 0 lets the server choose
};

// One interleaved PCM playback stream on the default output of the sound server.
//
// Channel layouts: 1 mono; 2 left, right; 4 left, right, rear left, rear right;
// 6 left, right, rear left, rear right, centre, low-frequency (the order of the
// engine's buses); other counts are passed as auxiliary channels.
//
// Threads: Open, Close and the other calls are made by one thread at a time (an
// owner may hand Write and WritableBytes to a worker between Open and Close);
// Interrupt and ClearInterrupt may be called from any thread at any time.
// No call waits forever: connection and stream set-up, Drain and Flush are bounded
// by a time-out, and a waiting Write ends when the server goes away or on Interrupt.
class PlaybackStream {
  public:
    static constexpr int32_t kDefaultTimeoutMs = 3000;

    PlaybackStream();
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream&) = delete;
    PlaybackStream& operator=(const PlaybackStream&) = delete;

    // Connects to the server (never starting one) and creates the stream. Closes
    // a stream already open first.
    int32_t Open(const PlaybackFormat& format, const char* streamName, int32_t timeoutMs = kDefaultTimeoutMs);

    // Bytes the server accepts right now without waiting (whole frames), or a
    // negative StreamResult when the stream is not usable. Never waits.
    int64_t WritableBytes();

    // Hands all `count` bytes (whole frames) to the server, waiting for room as
    // needed.
    int32_t Write(const void* bytes, int64_t count);

    // Waits until what was written has been played (starting playback when fewer
    // than `startBytes` are buffered), at most timeoutMs.
    int32_t Drain(int32_t timeoutMs);

    // Discards what the server holds and has not played yet.
    int32_t Flush(int32_t timeoutMs = kDefaultTimeoutMs);

    // Releases a Write waiting for room, or a Drain or Flush, with kStreamInterrupted,
    // and makes later ones return it instead of waiting, until ClearInterrupt. Bytes
    // the server has room for are still written.
    void Interrupt();
    void ClearInterrupt();

    // Disconnects, dropping whatever has not been played. Safe when closed.
    void Close();

    bool IsOpen() const { return impl_ != nullptr; }
    int32_t FrameBytes() const { return frameBytes_; }

    // The server's own error number behind the last failure (0 when none), for diagnostics.
    int32_t LastServerError() const { return lastServerError_.load(); }

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    std::mutex implLock_;  // keeps impl_ alive while Interrupt reaches into it
    std::atomic<bool> interrupted_{false};
    std::atomic<int32_t> lastServerError_{0};
    int32_t frameBytes_ = 0;
};

}  // namespace platform::pulse
