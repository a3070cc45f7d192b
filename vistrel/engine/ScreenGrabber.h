#pragma once

// The screen side of a recording: each frame is a copy of the capture rectangle, stamped with the
// recording clock before the copy, with the cursor decoration drawn in.

#include <cstdint>

#include "platform/x11/ScreenCapture.h"

namespace vistrel {

class CursorOverlay;
class RecordingClock;

// What the capture loop grabs from: the screen in a recording, a fake in tests.
class FrameSource {
  public:
    // Fills `buffer` (frameBytes() bytes) and stamps `timestampMs`; the bytes written, or 0 when
    // this frame could not be had.
    virtual int64_t grab(uint8_t* buffer, int64_t& timestampMs) = 0;
    virtual int64_t frameBytes() const = 0;

  protected:
    ~FrameSource() = default;
};

class ScreenGrabber : public FrameSource {
  public:
    ScreenGrabber();  // the process's recording clock and cursor overlay
    ScreenGrabber(RecordingClock& clock, CursorOverlay& overlay);
    ~ScreenGrabber();

    // A physical-pixel rectangle of even width and height (the recorder computes it). Connects to
    // the X server on a connection of the grabber's own; false when none answers.
    bool init(int left, int top, int right, int bottom);
    int64_t grab(uint8_t* buffer, int64_t& timestampMs) override;
    int64_t frameBytes() const override;
    void release();

  private:
    RecordingClock& clock_;
    CursorOverlay& overlay_;
    platform::x11::ScreenCapture capture_;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

}  // namespace vistrel
