/*
 * Wraps the X11 screen capture as a FrameSource. init prepares the capture for one rectangle and
 * remembers it. grab stamps the recording-clock time, copies the screen and draws the cursor
 * overlay into the copied pixels. release frees the capture; the destructor calls it as well.
 */
#include "vistrel/engine/ScreenGrabber.h"

#include <string>

#include "vistrel/engine/CursorOverlay.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/RecordingClock.h"

namespace vistrel {

ScreenGrabber::ScreenGrabber() : ScreenGrabber(recordingClock(), CursorOverlay::instance()) {}

ScreenGrabber::ScreenGrabber(RecordingClock& clock, CursorOverlay& overlay)
    : clock_(clock), overlay_(overlay) {}

ScreenGrabber::~ScreenGrabber() {
    release();
}

bool ScreenGrabber::init(int left, int top, int right, int bottom) {
    std::string error;
    if (!capture_.Init(left, top, right, bottom, &error)) {
        // The capture's error text goes in through %s, never as the format string.
        writeLog("ScreenGrabber", __LINE__, "Could not prepare the screen copy: %s\n", error.c_str());
        return false;
    }
    // The rectangle is kept only after a successful Init, so a failed init leaves the old edges
    // for the overlay.
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    return true;
}

int64_t ScreenGrabber::grab(uint8_t* buffer, int64_t& timestampMs) {
    timestampMs = clock_.elapsed();  // the moment of the copy, not of its end
    const int64_t bytes = capture_.Grab(buffer);
    // A failed copy returns 0 and skips the overlay; the caller still gets the timestamp but no
    // frame.
    if (bytes <= 0) return 0;
    drawCursorOverlay(buffer, left_, top_, right_, bottom_, overlay_);
    return bytes;
}

int64_t ScreenGrabber::frameBytes() const {
    // Four bytes per pixel, computed in 64 bits: a 1920x1080 frame is 8294400 bytes.
    return static_cast<int64_t>(capture_.Width()) * capture_.Height() * 4;
}

void ScreenGrabber::release() {
    capture_.Release();
}

}  // namespace vistrel
