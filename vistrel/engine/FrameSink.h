#pragma once

// Where the capture loop hands its frames: the Encoder in a recording, a counting fake in tests.

#include <cstdint>

namespace vistrel {

class VideoFrameSink {
  public:
    // One B, G, R, X frame stamped with the recording clock; negative on error.
    virtual int writeVideoFrame(const uint8_t* bgraBuffer, int64_t timestampMs) = 0;

  protected:
    ~VideoFrameSink() = default;
};

}  // namespace vistrel
