/*
 * Drives screenCaptureThread on a separate thread with a counting frame source and sink. The
 * source writes its grab number into the first byte and uses it as the timestamp, and every odd
 * grab fails, so the sink can check that each frame matches its own time. Tests end the loop by
 * storing kRecorderStopping in state and pause it with the PauseGate's close, waiting and open.
 * They check that failed grabs are not encoded, that one buffer is reused, that a closed gate
 * stops grabbing and that an exception ends the loop with a return of 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "vistrel/engine/CaptureThread.h"
#include "vistrel/engine/FrameSink.h"
#include "vistrel/engine/PauseGate.h"
#include "vistrel/engine/ScreenGrabber.h"

namespace vistrel {
namespace {

template <typename Condition>
bool Eventually(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Frames stamped 0, 1, 2, ...; every second grab fails. Remembers the buffers it was given.
struct CountingSource final : FrameSource {
    std::atomic<int> grabs{0};
    std::atomic<bool> throwing{false};
    std::mutex mutex;
    std::set<const uint8_t*> buffers;
    // Throws before counting when throwing is set. Grab n stamps n ms and returns the full frame
    // size for even n and 0 for odd n, so grabs 0 to 5 give three good frames.
    int64_t grab(uint8_t* buffer, int64_t& timestampMs) override {
        if (throwing) throw std::runtime_error("grab");
        const int n = grabs++;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Collects each distinct buffer address the loop passes in.
            buffers.insert(buffer);
        }
        buffer[0] = static_cast<uint8_t>(n);
        timestampMs = n;
        return n % 2 == 0 ? frameBytes() : 0;
    }
    // 16 x 8 pixels at 4 bytes each: 512 bytes.
    int64_t frameBytes() const override { return 16 * 8 * 4; }
};

struct CountingSink final : VideoFrameSink {
    std::atomic<int> frames{0};
    std::atomic<int64_t> lastTimestamp{-1};
    int writeVideoFrame(const uint8_t* buffer, int64_t timestampMs) override {
        EXPECT_EQ(buffer[0], static_cast<uint8_t>(timestampMs));  // the frame that was grabbed with this time
        lastTimestamp = timestampMs;
        ++frames;
        return -1;  // encoder errors do not stop the loop
    }
};

TEST(CaptureThreadTest, GrabsUntilStoppingEncodesOnlyGoodFramesAndKeepsOneBuffer) {
    CountingSource source;
    CountingSink sink;
    PauseGate gate;
    // state starts at 1, and the loop runs until the test stores kRecorderStopping.
    std::atomic<int> state{1};
    int64_t handed = -1;
    std::thread thread([&] { handed = screenCaptureThread(source, sink, gate, state); });
    ASSERT_TRUE(Eventually([&] { return source.grabs >= 6; }));
    state = kRecorderStopping;
    thread.join();
    // The return value must equal the number of frames handed to the sink.
    EXPECT_EQ(handed, sink.frames.load());
    // Grabs 0, 2, 4 and so on succeed, so n grabs give (n + 1) / 2 frames; for example, 7 grabs
    // give 4.
    EXPECT_EQ(sink.frames, (source.grabs + 1) / 2);  // failed grabs are not encoded
    // Every grab received the same buffer address.
    EXPECT_EQ(source.buffers.size(), 1u);
}

TEST(CaptureThreadTest, NothingIsGrabbedWhileTheGateIsClosedAndStopEndsAPausedLoop) {
    CountingSource source;
    CountingSink sink;
    PauseGate gate;
    std::atomic<int> state{1};
    std::thread thread([&] { screenCaptureThread(source, sink, gate, state); });
    ASSERT_TRUE(Eventually([&] { return source.grabs >= 2; }));

    gate.close();  // pause
    ASSERT_TRUE(Eventually([&] { return gate.waiting() == 1; }));
    const int grabsWhenPaused = source.grabs;
    // Parked at the gate: however long the pause, no grab happens.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(source.grabs, grabsWhenPaused);
        EXPECT_EQ(gate.waiting(), 1);
    }
    gate.open();  // resume
    ASSERT_TRUE(Eventually([&] { return source.grabs >= grabsWhenPaused + 2; }));

    gate.close();
    ASSERT_TRUE(Eventually([&] { return gate.waiting() == 1; }));
    const int grabsAtStop = source.grabs;
    state = kRecorderStopping;  // stop while paused: the recorder opens the gate as it stops
    gate.open();
    thread.join();
    EXPECT_EQ(source.grabs, grabsAtStop);  // it ended without another grab
}

TEST(CaptureThreadTest, AnExceptionEndsTheLoopWithoutEndingTheProcess) {
    CountingSource source;
    source.throwing = true;
    CountingSink sink;
    PauseGate gate;
    std::atomic<int> state{1};
    // The first grab throws, and the thread must still return 0 for the join to follow.
    std::thread thread([&] { EXPECT_EQ(screenCaptureThread(source, sink, gate, state), 0); });
    thread.join();
    EXPECT_EQ(sink.frames, 0);
}

}  // namespace
}  // namespace vistrel
