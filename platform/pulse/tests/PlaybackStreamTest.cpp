/*
 * Checks PlaybackStream against a test sound server: stereo noise is written, recorded from the
 * output monitor and matched sample for sample, and flushing, interrupts, a killed or paused
 * server, reopening, refused formats, partial frames and a never-opened stream are exercised.
 * StereoFormat builds the shared 44.1 kHz 16-bit stereo format, with its buffer and start
 * threshold in multiples of kStep bytes. Pattern makes fixed-seed noise that FindStart can locate
 * in the recording. Blocking writes run on another thread through std::async, so a test can see
 * that they wait and then release them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/pulse/PlaybackStream.h"
#include "platform/pulse/testing/PulseServerFixture.h"

using namespace platform::pulse;
using platform::pulse::testing::CountMismatches;
using platform::pulse::testing::DescribeMismatch;
using platform::pulse::testing::FindStart;
using platform::pulse::testing::MonitorRecorder;
using platform::pulse::testing::NoPulseServerTest;
using platform::pulse::testing::PulseServerTest;

namespace {

// 16384 bytes, which is 4096 frames of 16-bit stereo; buffer and start sizes below are multiples
// of it.
constexpr int64_t kStep = 16384;

// The defaults give a 32768-byte buffer, with playback starting once 16384 bytes are queued.
PlaybackFormat StereoFormat(int64_t bufferBytes = 2 * kStep, int64_t startBytes = kStep) {
    PlaybackFormat format;
    format.sampleRate = 44100;
    format.channels = 2;
    format.bitsPerSample = 16;
    format.bufferBytes = bufferBytes;
    format.startBytes = startBytes;
    return format;
}

// Interleaved stereo noise that never repeats, so a shifted stretch cannot match by accident.
std::vector<int16_t> Pattern(int64_t frames) {
    // Two samples per frame, interleaved.
    std::vector<int16_t> samples(static_cast<size_t>(frames * 2));
    // A fixed seed gives the same noise on every run.
    uint32_t state = 12345;
    for (int16_t& s : samples) {
        // Linear congruential step; the top 16 bits minus 32768 span the full int16 range
        // -32768..32767.
        state = state * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768);
    }
    return samples;
}

// Byte size of a sample vector, the unit that Write and the formats use.
int64_t Bytes(const std::vector<int16_t>& samples) {
    return static_cast<int64_t>(samples.size() * sizeof(int16_t));
}

// 22050 frames (88200 bytes) exceed the 32768-byte buffer, so Write has to wait for room while
// earlier data plays.
TEST_F(PulseServerTest, WrittenFramesReachTheDeviceInOrderAndWhole) {
    MonitorRecorder recorder;
    StartRecording(recorder);
    PlaybackStream stream;
    ASSERT_EQ(stream.Open(StereoFormat(), "test"), kStreamOk);
    EXPECT_EQ(stream.FrameBytes(), 4);
    const int64_t room = stream.WritableBytes();
    EXPECT_GT(room, 0);
    EXPECT_LE(room, 2 * kStep);  // the server keeps no more than the buffer asked for

    // More than the buffer holds: Write waits for room as the device plays.
    const std::vector<int16_t> played = Pattern(22050);
    ASSERT_EQ(stream.Write(played.data(), Bytes(played)), kStreamOk);
    ASSERT_EQ(stream.Drain(5000), kStreamOk);
    stream.Close();
    // The pause lets the last played audio reach the recorder before it stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.Stop();

    const std::vector<int16_t> recorded = recorder.Samples();
    // The pattern's position in the recording; a negative value means it was never found.
    const int64_t start = FindStart(recorded, played);
    ASSERT_GE(start, 0) << "the pattern never reached the device";
    // An even sample index means no stereo frame was split between channels.
    EXPECT_EQ(start % 2, 0);  // frames stay aligned
    EXPECT_EQ(CountMismatches(recorded, played, start), 0) << DescribeMismatch(recorded, played, start);
}

// With buffer and start both at four steps, a single step written never reaches the start
// threshold, so after Flush only silence may reach the monitor.
TEST_F(PulseServerTest, FlushDropsWhatHasNotStartedPlaying) {
    MonitorRecorder recorder;
    StartRecording(recorder);
    PlaybackStream stream;
    // Playback starts only at 4 steps; one step stays waiting until flushed.
    ASSERT_EQ(stream.Open(StereoFormat(4 * kStep, 4 * kStep), "test"), kStreamOk);
    const std::vector<int16_t> dropped = Pattern(kStep / 4);
    ASSERT_EQ(stream.Write(dropped.data(), Bytes(dropped)), kStreamOk);
    ASSERT_EQ(stream.Flush(), kStreamOk);
    ASSERT_EQ(stream.Drain(5000), kStreamOk);
    stream.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.Stop();
    const std::vector<int16_t> recorded = recorder.Samples();
    // An empty recording would pass the zero check without proving anything.
    ASSERT_FALSE(recorded.empty());
    // Any nonzero sample means flushed data was played.
    for (int16_t s : recorded) ASSERT_EQ(s, 0);
}

// Five seconds of noise outruns the buffer, so Write blocks; Interrupt from the test thread must
// release it with kStreamInterrupted.
TEST_F(PulseServerTest, InterruptReleasesAWriteWaitingForRoomOnly) {
    PlaybackStream stream;
    ASSERT_EQ(stream.Open(StereoFormat(), "test"), kStreamOk);
    const std::vector<int16_t> long_ = Pattern(44100 * 5);
    auto waiting = std::async(std::launch::async, [&] { return stream.Write(long_.data(), Bytes(long_)); });
    // Still pending after 300 ms shows that the write is waiting for room.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    stream.Interrupt();
    EXPECT_EQ(waiting.get(), kStreamInterrupted);

    stream.Interrupt();
    EXPECT_EQ(stream.Drain(5000), kStreamInterrupted);  // stays interrupted until cleared
    stream.ClearInterrupt();
    // After ClearInterrupt, calls succeed again.
    EXPECT_EQ(stream.Flush(), kStreamOk);

    // Bytes the server has room for are still taken while interrupted: nothing handed over is lost.
    PlaybackStream fresh;
    ASSERT_EQ(fresh.Open(StereoFormat(), "test"), kStreamOk);
    fresh.Interrupt();
    const std::vector<int16_t> small = Pattern(16);
    EXPECT_EQ(fresh.Write(small.data(), Bytes(small)), kStreamOk);
    fresh.ClearInterrupt();
    EXPECT_EQ(fresh.Drain(5000), kStreamOk);
}

// Killing the server while a Write waits must end it with kStreamDisconnected; later calls keep
// reporting the disconnection, and Close still leaves the stream closed.
TEST_F(PulseServerTest, ServerThatVanishesReleasesAWaitingWrite) {
    PlaybackStream stream;
    ASSERT_EQ(stream.Open(StereoFormat(), "test"), kStreamOk);
    const std::vector<int16_t> long_ = Pattern(44100 * 5);
    auto waiting = std::async(std::launch::async, [&] { return stream.Write(long_.data(), Bytes(long_)); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    server.Kill();
    EXPECT_EQ(waiting.get(), kStreamDisconnected);
    // WritableBytes reports errors as negative values.
    EXPECT_LT(stream.WritableBytes(), 0);
    EXPECT_EQ(stream.Drain(5000), kStreamDisconnected);
    // Four bytes is one whole stereo frame, so this refusal comes from the disconnection and not
    // from a partial frame.
    EXPECT_EQ(stream.Write(long_.data(), 4), kStreamDisconnected);
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
}

// A paused server stops answering: Drain limited to 300 ms must return kStreamTimedOut, and so
// must an Open limited to 300 ms.
TEST_F(PulseServerTest, ServerThatHangsCannotHoldOpenOrDrainPastTheirTimeOut) {
    PlaybackStream stream;
    ASSERT_EQ(stream.Open(StereoFormat(), "test"), kStreamOk);
    const std::vector<int16_t> some = Pattern(4096);
    ASSERT_EQ(stream.Write(some.data(), Bytes(some)), kStreamOk);
    server.Pause();
    EXPECT_EQ(stream.Drain(300), kStreamTimedOut);
    EXPECT_GE(stream.WritableBytes(), 0);  // still connected as far as anyone can tell
    stream.Close();

    PlaybackStream late;
    EXPECT_EQ(late.Open(StereoFormat(), "test", 300), kStreamTimedOut);
    EXPECT_FALSE(late.IsOpen());
    server.Resume();
}

// A second Open on the same object must replace the 44.1 kHz stereo stream with a 22050 Hz mono
// one, shown by a frame size of 2.
TEST_F(PulseServerTest, ReopeningReplacesTheStream) {
    PlaybackStream stream;
    ASSERT_EQ(stream.Open(StereoFormat(), "test"), kStreamOk);
    PlaybackFormat mono = StereoFormat();
    mono.channels = 1;
    mono.sampleRate = 22050;
    ASSERT_EQ(stream.Open(mono, "test"), kStreamOk);
    EXPECT_EQ(stream.FrameBytes(), 2);
    const std::vector<int16_t> some = Pattern(100);  // 400 bytes: whole mono frames
    EXPECT_EQ(stream.Write(some.data(), Bytes(some)), kStreamOk);
    EXPECT_EQ(stream.Drain(5000), kStreamOk);
}

// One refused format: `what` names the generated test, and the other fields override
// StereoFormat's values.
struct BadFormat {
    const char* what;
    int32_t rate;
    int16_t channels;
    int16_t bits;
    int64_t bufferBytes;
};

class RefusedFormats : public ::testing::TestWithParam<BadFormat> {};

// This suite starts no server, so each refusal must come from checking the arguments alone.
TEST_P(RefusedFormats, AreRefusedBeforeAnyServerIsAsked) {
    const BadFormat& c = GetParam();
    PlaybackFormat format = StereoFormat(c.bufferBytes);
    format.sampleRate = c.rate;
    format.channels = c.channels;
    format.bitsPerSample = c.bits;
    PlaybackStream stream;
    EXPECT_EQ(stream.Open(format, "test"), kStreamInvalidArgument) << c.what;
    EXPECT_FALSE(stream.IsOpen());
}

// Zero and negative rates, zero and forty channels, 12-bit samples and a negative buffer each
// become one test named by `what`.
INSTANTIATE_TEST_SUITE_P(Table, RefusedFormats,
                         ::testing::Values(BadFormat{"NoRate", 0, 2, 16, kStep},
                                           BadFormat{"NegativeRate", -44100, 2, 16, kStep},
                                           BadFormat{"NoChannels", 44100, 0, 16, kStep},
                                           BadFormat{"FortyChannels", 44100, 40, 16, kStep},
                                           BadFormat{"TwelveBits", 44100, 2, 12, kStep},
                                           BadFormat{"NegativeBuffer", 44100, 2, 16, -1}),
                         [](const ::testing::TestParamInfo<BadFormat>& info) { return info.param.what; });

// A stream that was never opened must return kStreamNotOpen at once, and Interrupt and a repeated
// Close must do nothing.
TEST(PlaybackStreamClosed, RefusesEverythingWithoutWaiting) {
    PlaybackStream stream;
    const int16_t frame[2] = {1, 2};
    EXPECT_EQ(stream.Write(frame, 4), kStreamNotOpen);
    EXPECT_EQ(stream.WritableBytes(), kStreamNotOpen);
    EXPECT_EQ(stream.Drain(100), kStreamNotOpen);
    EXPECT_EQ(stream.Flush(100), kStreamNotOpen);
    stream.Interrupt();
    stream.Close();
    stream.Close();
    EXPECT_STREQ(DescribeStreamResult(kStreamNoServer), "no sound server");
}

// Six bytes is one and a half stereo frames; negative sizes and null data are refused too, while
// zero bytes succeeds.
TEST_F(PulseServerTest, PartialFramesAreRefused) {
    PlaybackStream stream;
    ASSERT_EQ(stream.Open(StereoFormat(), "test"), kStreamOk);
    const int16_t frames[4] = {1, 2, 3, 4};
    EXPECT_EQ(stream.Write(frames, 6), kStreamInvalidArgument);
    EXPECT_EQ(stream.Write(frames, -4), kStreamInvalidArgument);
    EXPECT_EQ(stream.Write(nullptr, 4), kStreamInvalidArgument);
    EXPECT_EQ(stream.Write(frames, 0), kStreamOk);
}

// With no reachable server, LastServerError must hold a nonzero code.
TEST_F(NoPulseServerTest, OpenFailsAtOnceWithACode) {
    PlaybackStream stream;
    EXPECT_EQ(stream.Open(StereoFormat(), "test"), kStreamNoServer);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_NE(stream.LastServerError(), 0);
}

}  // namespace
