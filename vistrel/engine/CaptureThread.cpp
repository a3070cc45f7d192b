/*
 * Runs the screen capture loop on the calling thread. Each turn waits at the pause gate, checks
 * the recorder state, grabs one frame into a single reused buffer, hands it with its timestamp to
 * the sink, then sleeps. The gate is passed before the stop check, so a stop that opens the gate
 * is seen on that same turn. An exception is logged and ends the loop, and the frames counted so
 * far are returned.
 */
#include "vistrel/engine/CaptureThread.h"

#include <chrono>
#include <thread>
#include <vector>

#include "vistrel/engine/FrameSink.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/PauseGate.h"
#include "vistrel/engine/ScreenGrabber.h"

namespace vistrel {

namespace {
constexpr auto kRest = std::chrono::milliseconds(10);
}

int64_t screenCaptureThread(FrameSource& source, VideoFrameSink& sink, PauseGate& gate,
                            const std::atomic<int>& recorderState) {
    int64_t frames = 0;
    try {
        std::vector<uint8_t> buffer(static_cast<size_t>(source.frameBytes()));
        while (true) {
            gate.pass();
            if (recorderState.load(std::memory_order_acquire) == kRecorderStopping) break;
            int64_t timestampMs = 0;
            // Only a positive grab result counts as a frame. The sink's return value is not
            // checked, so a frame the sink fails on is still counted.
            if (source.grab(buffer.data(), timestampMs) > 0) {
                sink.writeVideoFrame(buffer.data(),
                                     timestampMs);  // a failed frame is dropped; the next is tried
                ++frames;
            }
            std::this_thread::sleep_for(kRest);
        }
    } catch (...) {
        writeLog("ScreenGrabber", __LINE__, "The screen capture ended on an exception\n");
    }
    return frames;
}

}  // namespace vistrel
