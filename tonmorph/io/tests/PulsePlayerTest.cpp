/*
 * Integration tests for PulsePlayer that run against a live sound server and record what the
 * device actually plays. Each test writes a fixed pseudo-random pattern, waits on the player's
 * counters with Eventually, and then searches the monitor recording for slices of that pattern.
 * This checks which data was handed to the device and in what order. Other tests stop the server
 * mid-playback, pause it, or run with no server at all, and check that the player refuses writes
 * and that Stop and Close still return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/pulse/testing/PulseServerFixture.h"
#include "platform/testing/Eventually.h"
#include "tonmorph/io/PulsePlayer.h"

using kelvane::io::PulsePlayer;
using platform::pulse::testing::CountMismatches;
using platform::pulse::testing::DescribeMismatch;
using platform::pulse::testing::FindStart;
using platform::pulse::testing::MonitorRecorder;
using platform::pulse::testing::NoPulseServerTest;
using platform::pulse::testing::PulseServerTest;
using platform::testing::Eventually;

namespace {

// One step is what the player hands the device at a time. In the first test, 20000 bytes leave
// 3616 queued, so a stereo 16-bit step is 16384 bytes, or 4096 frames of 4 bytes.
constexpr int64_t kStep = PulsePlayer::kBufferBytes;

// Interleaved 16-bit noise that never repeats, so every recorded stretch has one place in it.
std::vector<int16_t> Pattern(int64_t bytes) {
    // The byte count is halved into 16-bit samples, so an odd final byte is dropped.
    std::vector<int16_t> samples(static_cast<size_t>(bytes / 2));
    uint32_t state = 777;
    for (int16_t& s : samples) {
        // A linear congruential step with a fixed seed makes every run produce the same samples,
        // so the recording can be searched for known slices.
        state = state * 1664525u + 1013904223u;
        // The top 16 bits of the state are shifted into the signed 16-bit range.
        s = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768);
    }
    return samples;
}

// The offset counts samples, not bytes, so callers pass a byte offset divided by two.
const char* AsBytes(const std::vector<int16_t>& samples, int64_t sampleOffset = 0) {
    return reinterpret_cast<const char*>(samples.data() + sampleOffset);
}

std::vector<int16_t> Slice(const std::vector<int16_t>& samples, int64_t fromByte, int64_t bytes) {
    // Byte offsets and lengths are halved into sample indexes, so they should be even.
    return {samples.begin() + fromByte / 2, samples.begin() + (fromByte + bytes) / 2};
}

class PlayerTest : public PulseServerTest {
  protected:
    MonitorRecorder recorder;

    // Stops recording once what the device was given has played.
    std::vector<int16_t> Recorded(PulsePlayer& player) {
        // Closing first and then waiting 200 ms lets the last step handed over reach the monitor
        // before recording stops.
        player.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        recorder.Stop();
        return recorder.Samples();
    }
};

TEST_F(PlayerTest, TwentyThousandBytesHandOneStepToTheDeviceAndKeepTheRest) {
    StartRecording(recorder);
    PulsePlayer player;
    ASSERT_EQ(player.Open(44100, 16, 2), 0);
    EXPECT_EQ(player.StepBytes(), kStep);
    const std::vector<int16_t> bytes = Pattern(20000);
    EXPECT_EQ(player.Write(AsBytes(bytes), 20000), 20000);
    // Only one step, 4096 frames, is played. The remaining 20000 - 16384 = 3616 bytes are less
    // than a step and stay queued.
    ASSERT_TRUE(Eventually([&] { return player.PlayedFrames() == 4096; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more leaves the queue
    EXPECT_EQ(player.PlayedFrames(), 4096);
    EXPECT_EQ(player.QueuedBytes(), 3616);
    EXPECT_FALSE(player.IsEmpty());

    // Reset drops the queued bytes and zeroes the played-frame count, but cannot recall the step
    // already handed over.
    player.Reset();
    EXPECT_EQ(player.QueuedBytes(), 0);
    EXPECT_TRUE(player.IsEmpty());
    EXPECT_EQ(player.PlayedFrames(), 0);

    // The one step handed over plays although the device got nothing after it; the rest never does.
    const std::vector<int16_t> recorded = Recorded(player);
    const std::vector<int16_t> step = Slice(bytes, 0, kStep);
    const int64_t start = FindStart(recorded, step);
    ASSERT_GE(start, 0) << "the step never reached the device";
    EXPECT_EQ(CountMismatches(recorded, step, start), 0) << DescribeMismatch(recorded, step, start);
    // -1 from FindStart means the queued remainder never appears anywhere in the recording.
    EXPECT_EQ(FindStart(recorded, Slice(bytes, kStep, 3616)), -1);
}

TEST_F(PlayerTest, ResetDuringPlaybackEmptiesTheQueueWhileHandedStepsPlayOut) {
    StartRecording(recorder);
    PulsePlayer player;
    ASSERT_EQ(player.Open(44100, 16, 2), 0);
    const int64_t total = 12 * kStep;
    const std::vector<int16_t> bytes = Pattern(total);
    ASSERT_EQ(player.Write(AsBytes(bytes), total), total);
    // Waiting for at least three steps to play before the reset guarantees that some data was
    // handed over.
    ASSERT_TRUE(Eventually([&] { return player.PlayedFrames() >= 3 * 4096; }));
    player.Reset();
    EXPECT_TRUE(player.IsEmpty());
    EXPECT_EQ(player.PlayedFrames(), 0);  // the queue is empty, so nothing more is handed over
    const std::vector<int16_t> recorded = Recorded(player);

    // Some whole steps from the front, in order, then nothing of the rest.
    const int64_t start = FindStart(recorded, Slice(bytes, 0, kStep));
    ASSERT_GE(start, 0);
    int64_t steps = 0;
    // This counts consecutive whole steps that match the pattern from the first step's position
    // onward. Sample offsets are steps * kStep / 2 because recorded positions are in samples.
    while (steps < 12 &&
           CountMismatches(recorded, Slice(bytes, steps * kStep, kStep), start + steps * kStep / 2) == 0)
        ++steps;
    // At least the three steps counted before the reset play, but never all twelve, and the last
    // step is never found.
    EXPECT_GE(steps, 3);
    EXPECT_LT(steps, 12);
    EXPECT_EQ(FindStart(recorded, Slice(bytes, 11 * kStep, kStep)), -1);
}

TEST_F(PlayerTest, WriteHoldsAFastProducerToAboutOneBlockAhead) {
    StartRecording(recorder);
    PulsePlayer player;
    ASSERT_EQ(player.Open(44100, 16, 2), 0);
    const int blocks = 20;
    const std::vector<int16_t> bytes = Pattern(blocks * kStep);
    int64_t mostQueued = 0;
    for (int b = 0; b < blocks; ++b) {
        // Each write hands over exactly one step, and the queue size is sampled after every write
        // to catch the peak.
        ASSERT_EQ(player.Write(AsBytes(bytes, b * kStep / 2), kStep), kStep);
        mostQueued = std::max(mostQueued, player.QueuedBytes());
    }
    // Held back: at most two steps wait (the wait is bounded, so a slow feeding thread under a
    // sanitizer may let a second one in); unheld, all twenty would pile up.
    EXPECT_LE(mostQueued, 2 * kStep);
    ASSERT_TRUE(Eventually([&] { return player.IsEmpty(); }));
    // Twenty blocks of 4096 frames each must all play once the queue drains.
    EXPECT_EQ(player.PlayedFrames(), blocks * 4096);

    // Paced, the producer lost nothing: every block arrives whole and in order. (Whether the device
    // was kept fed without a gap depends on the machine's load; the tone test checks that.)
    const std::vector<int16_t> recorded = Recorded(player);
    int64_t previous = -1;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<int16_t> block = Slice(bytes, b * kStep, kStep);
        const int64_t at = FindStart(recorded, block);
        // Each block must start later in the recording than the one before, which proves the order
        // was kept.
        ASSERT_GT(at, previous) << "block " << b;
        EXPECT_EQ(CountMismatches(recorded, block, at), 0) << "block " << b;
        previous = at;
    }
}

TEST_F(PlayerTest, StepsOfSixChannelsAreWholeFrames) {
    PulsePlayer player;
    ASSERT_EQ(player.Open(44100, 16, 6), 0);
    // Six 16-bit channels make 12-byte frames. 16384 / 12 rounds down to 1365 whole frames, so a
    // step is 16380 bytes.
    EXPECT_EQ(player.StepBytes(), 16380);  // 1365 frames of 12 bytes
    const std::vector<int16_t> bytes = Pattern(2 * 16380);
    EXPECT_EQ(player.Write(AsBytes(bytes), 2 * 16380), 2 * 16380);
    // The wait also ends on device failure, so an unsupported six-channel layout fails quickly
    // instead of timing out.
    ASSERT_TRUE(Eventually([&] { return player.PlayedFrames() == 2 * 1365 || player.DeviceFailed(); }));
    EXPECT_FALSE(player.DeviceFailed());
    EXPECT_TRUE(player.IsEmpty());
}

// A producer that keeps writing blocks until told to stop, as the render loop does.
class Producer {
  public:
    // The thread starts at construction and writes the same one-step block in a loop until Join.
    explicit Producer(PulsePlayer& player) : player_(player), bytes_(Pattern(kStep)) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                // A write that returns 0 marks the producer as refused. From then on, each loop
                // pauses 5 ms so a dead player is not polled in a tight loop.
                if (player_.Write(AsBytes(bytes_), kStep) == 0) refused_.store(true);
                ++writes_;
                if (refused_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // Joining in the destructor keeps the thread from outliving the player it references.
    ~Producer() { Join(); }
    void Join() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    int Writes() const { return writes_.load(); }
    bool Refused() const { return refused_.load(); }

  private:
    PulsePlayer& player_;
    std::vector<int16_t> bytes_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refused_{false};
    std::atomic<int> writes_{0};
    std::thread thread_;
};

TEST_F(PulseServerTest, StopAndCloseEndWhenTheServerVanishesMidPlayback) {
    PulsePlayer player;
    ASSERT_EQ(player.Open(44100, 16, 2), 0);
    Producer producer(player);
    ASSERT_TRUE(Eventually([&] { return player.PlayedFrames() >= 3 * 4096; }));
    // Killing the server mid-playback must surface as DeviceFailed, and the player must then
    // refuse writes.
    server.Kill();
    ASSERT_TRUE(Eventually([&] { return player.DeviceFailed(); })) << "the player never noticed";
    ASSERT_TRUE(Eventually([&] { return producer.Refused(); })) << "writes were still taken";
    producer.Join();
    EXPECT_NE(player.DeviceError(), 0);
    player.Stop();
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    // Once closed, the player takes no bytes.
    EXPECT_EQ(player.Write("abcd", 4), 0);
}

TEST_F(PulseServerTest, StopAndCloseEndWhenTheServerHangs) {
    PulsePlayer player;
    ASSERT_EQ(player.Open(44100, 16, 2), 0);
    Producer producer(player);
    ASSERT_TRUE(Eventually([&] { return player.PlayedFrames() >= 3 * 4096; }));
    // With the server paused, nothing plays. The producer must still make progress, which shows
    // each write waits only a bounded time.
    server.Pause();
    // Held back only for a bounded time per write, the producer goes on.
    const int before = producer.Writes();
    ASSERT_TRUE(Eventually([&] { return producer.Writes() >= before + 3; }));
    producer.Join();
    // Stop and Close run on another thread so a hang shows up as a timeout rather than a stuck
    // test.
    auto stopped = std::async(std::launch::async, [&] {
        player.Stop();
        player.Close();
    });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "Stop or Close hung";
    // Waiting for the task to finish keeps it from running after player goes out of scope, since
    // the lambda holds references to it.
    stopped.wait();
    // The server is resumed only after Stop and Close have returned.
    server.Resume();
}

// One row of the bad-format table. The name becomes the test's suffix.
struct FormatCase {
    const char* name;
    int32_t rate;
    int16_t bits;
    int16_t channels;
};

class PlayerFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PlayerFormats, UnplayableFormatsAreRefusedAsBadFormat) {
    const FormatCase& c = GetParam();
    PulsePlayer player;
    // Every row must fail with kWavErrBadFormat and leave the player closed.
    EXPECT_EQ(player.Open(c.rate, c.bits, c.channels), kelvane::io::kWavErrBadFormat);
    EXPECT_FALSE(player.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Table, PlayerFormats,
                         ::testing::Values(FormatCase{"NoRate", 0, 16, 2},
                                           FormatCase{"NegativeRate", -8000, 16, 2},
                                           FormatCase{"TwelveBits", 44100, 12, 2},
                                           FormatCase{"NoChannels", 44100, 16, 0},
                                           FormatCase{"NineChannels", 44100, 16, 9}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST_F(NoPulseServerTest, OpenFailsWithACodeAndTheClosedPlayerTakesNothing) {
    PulsePlayer player;
    // With no server, Open reports kMmSysErrNoDriver, and every call after it must act on a closed
    // player without failing.
    EXPECT_EQ(player.Open(44100, 16, 2), kelvane::io::kMmSysErrNoDriver);
    EXPECT_FALSE(player.IsOpen());
    player.Start();
    const std::vector<int16_t> bytes = Pattern(kStep);
    EXPECT_EQ(player.Write(AsBytes(bytes), kStep), 0);
    EXPECT_TRUE(player.IsEmpty());
    EXPECT_EQ(player.PlayedFrames(), 0);
    EXPECT_EQ(player.Query(), 0);
    player.Reset();
    player.Stop();
    player.Close();
    // A second Close on an already closed player must also be harmless.
    player.Close();
}

}  // namespace
