#pragma once

// The screen capture thread's body: grab, hand the frame to the encoder, rest 10 ms, until the
// recorder is stopping. It passes the pause gate at the top of each turn, so a paused recording
// grabs nothing; stop opens the gate and ends the loop.

#include <atomic>

namespace vistrel {

class FrameSource;
class PauseGate;
class VideoFrameSink;

// The recorder's state value that ends the loop.
inline constexpr int kRecorderStopping = 3;

// Runs on the calling thread until `recorderState` is kRecorderStopping. One frame buffer for the
// whole run. Returns the number of frames handed to `sink`. Any exception ends the loop.
int64_t screenCaptureThread(FrameSource& source, VideoFrameSink& sink, PauseGate& gate,
                            const std::atomic<int>& recorderState);

}  // namespace vistrel
