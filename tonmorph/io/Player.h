#pragma once

#include <cstdint>

namespace kelvane::io {

// Results of Player::Open. Device failures keep the numbers of the multimedia
// results they stand for; -1 means the player's own buffers are not usable.
inline constexpr int32_t kPlayerOk = 0;
inline constexpr int32_t kMmSysErrError = 1;     // unspecified device error
inline constexpr int32_t kMmSysErrNoDriver = 6;  // no output device can be reached
inline constexpr int32_t kMmSysErrNoMem = 7;
inline constexpr int32_t kWavErrBadFormat = 32;  // the device cannot play this format
inline constexpr int32_t kPlayerBuffersUnprepared = -1;

// Realtime output of interleaved PCM: bytes are queued by Write and handed to the
// device by the player in fixed steps.
class Player {
  public:
    virtual ~Player() = default;

    virtual int32_t Open(int32_t sampleRate, int16_t bitsPerSample, int16_t channels) = 0;
    virtual void Start() = 0;
    virtual int64_t Write(const char* bytes, int64_t count) = 0;
    // Kept in its place for the players that need it; the end-of-render hook uses it. Always 0 here.
    virtual int32_t Query() = 0;
    virtual bool IsEmpty() = 0;
    virtual int64_t PlayedFrames() = 0;
    virtual void Reset() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
};

}  // namespace kelvane::io
