/*
 * Tests AudioCapturer against a fake capture backend and a fake clock. The test pushes bytes or
 * holes into a shared FakeDevice, calls readAvailable to pull them into the capturer, then pops
 * fixed-size chunks. Calls follow the order open, start with a frame count, then readAvailable and
 * popChunk. The cases check the 16-bit output format, chunk sizing, gap filling timed by FakeNow,
 * pause and resume, and how each failing open step is reported.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vistrel/engine/AudioCapturer.h"
#include "vistrel/engine/HResult.h"
#include "vistrel/engine/tests/AudioTestKit.h"

namespace vistrel {
namespace {

using platform::pulse::CaptureOpenStage;
using testing::FakeCaptureBackend;
using testing::FakeDevice;
using testing::FakeNow;
using testing::Frames16;

class AudioCapturerTest : public testing::LoggedTest {
  protected:
    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
    // Declared after device, so the device exists when the backend is built around it; the
    // capturer owns the backend while the test keeps its own pointer to push data and read
    // counters.
    AudioCapturer capturer{std::make_unique<FakeCaptureBackend>(device), &testing::FakeClock};

    // Pops until popChunk reports nothing left, copying each chunk out of the reused buffer.
    std::vector<std::vector<uint8_t>> PopAll() {
        std::vector<std::vector<uint8_t>> chunks;
        std::vector<uint8_t> chunk;
        while (capturer.popChunk(&chunk)) chunks.push_back(chunk);
        return chunks;
    }
};

TEST_F(AudioCapturerTest, AFloatStereoDeviceIsCapturedAs16BitInChunksOfOneEncoderFrame) {
    ASSERT_EQ(capturer.open(CaptureKind::kSpeaker), kOk);
    EXPECT_EQ(capturer.format().sampleRate, 48000);
    EXPECT_EQ(capturer.format().channels, 2);
    EXPECT_EQ(capturer.format().bitsPerSample, 16);
    EXPECT_EQ(capturer.format().blockAlign, 4);
    EXPECT_EQ(capturer.format().bytesPerSecond, 192000);
    // A chunk is 1024 frames of 4 bytes each, 16-bit stereo, so 4096 bytes.
    ASSERT_EQ(capturer.start(1024), kOk);
    EXPECT_EQ(capturer.chunkBytes(), 4096);
    EXPECT_DOUBLE_EQ(capturer.chunksPerMs(), 1.0 / 21);  // 1024000 / 48000 on integers is 21

    // 1.5 chunks of counted frames, then a hole of half a chunk: two full chunks, in order.
    std::vector<int16_t> samples(1536 * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i + 1);
    // The split at 1000 samples (500 frames) makes the first chunk span two deliveries.
    device->Deliver(Frames16(std::vector<int16_t>(samples.begin(), samples.begin() + 1000)));
    device->Deliver(Frames16(std::vector<int16_t>(samples.begin() + 1000, samples.end())));
    device->DeliverHole(2048);
    // 1536 frames × 4 = 6144 counted bytes plus a 2048-byte hole give 8192, exactly two chunks.
    EXPECT_EQ(capturer.readAvailable(), 1536 * 4 + 2048);
    const auto chunks = PopAll();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(std::memcmp(chunks[0].data(), samples.data(), 4096), 0);
    // The offset is in int16 samples: 2048 samples are frame 1024, byte 4096. So the second chunk
    // holds the last 512 frames (2048 bytes), followed by the hole's zeros.
    EXPECT_EQ(std::memcmp(chunks[1].data(), samples.data() + 2048, 2048), 0);
    EXPECT_EQ(std::vector<uint8_t>(chunks[1].begin() + 2048, chunks[1].end()), std::vector<uint8_t>(2048, 0));
    EXPECT_EQ(capturer.queuedChunks(), 0);

    // A silent device delivering holes gives zero chunks.
    device->DeliverHole(4096 * 3);
    EXPECT_EQ(capturer.readAvailable(), 4096 * 3);
    // Holes are read as zero bytes, so every chunk popped here must be all zeros.
    for (const auto& chunk : PopAll()) EXPECT_EQ(chunk, std::vector<uint8_t>(4096, 0));
}

// With gap filling on, a device that stays silent for more than five chunk durations
// gets silence for the whole time at once, in whole frames; less inserts nothing.
TEST_F(AudioCapturerTest, GapsLongerThanFiveChunksAreFilledWithWholeFramesOfSilence) {
    struct Case {
        int64_t silentMs;
        bool fill;
        int64_t insertedBytes;
    };
    // 106 ms: 4096 x 106 / 21 = 20675.05 bytes, rounded down to whole 4-byte frames.
    for (const Case& c : {Case{106, true, 20672}, Case{105, true, 0}, Case{40, true, 0}, Case{500, false, 0},
                          Case{210, true, 40960}}) {
        // The threshold is five chunk durations, 5 × 21 = 105 ms, and must be exceeded, so 105 ms
        // inserts nothing. 210 ms gives 4096 × 210 / 21 = 40960 bytes, already whole frames. 500
        // ms with filling off inserts nothing.
        SCOPED_TRACE(c.silentMs);
        // A fresh capturer per case, shadowing the fixture's, starts with an empty queue and no
        // gap measure; it shares the same device.
        AudioCapturer capturer{std::make_unique<FakeCaptureBackend>(device), &testing::FakeClock};
        ASSERT_EQ(capturer.open(CaptureKind::kSpeaker), kOk);
        ASSERT_EQ(capturer.start(1024), kOk);
        capturer.setFillGaps(c.fill);
        EXPECT_EQ(capturer.readAvailable(), 0);  // starts measuring
        // Advancing the fake clock without any delivery is the silent stretch.
        FakeNow() += c.silentMs;
        EXPECT_EQ(capturer.readAvailable(), 0);
        // Then one chunk's worth of stereo frames, left 1000 and right -1000.
        std::vector<int16_t> frames(2048);
        for (size_t i = 0; i < frames.size(); i += 2) frames[i] = 1000, frames[i + 1] = -1000;
        device->Deliver(Frames16(frames));
        capturer.readAvailable();

        std::vector<int16_t> all;
        std::vector<uint8_t> chunk;
        while (capturer.popChunk(&chunk)) {
            const auto* s = reinterpret_cast<const int16_t*>(chunk.data());
            all.insert(all.end(), s, s + chunk.size() / 2);
        }
        // The first left sample of 1000 marks where the tone starts; its sample index × 2 bytes is
        // the amount of silence placed before it.
        const auto firstSound = static_cast<int64_t>(std::find(all.begin(), all.end(), 1000) - all.begin());
        EXPECT_EQ(firstSound * 2, c.insertedBytes);
        ASSERT_LT(static_cast<size_t>(firstSound + 1), all.size());
        // A right sample of -1000 right after it shows the silence was whole 4-byte frames, so the
        // channels did not swap.
        EXPECT_EQ(all[static_cast<size_t>(firstSound) + 1], -1000);  // left stays left
    }
}

TEST_F(AudioCapturerTest, AFillResetsTheMeasureAndDataOrAResumeClearsIt) {
    ASSERT_EQ(capturer.open(CaptureKind::kSpeaker), kOk);
    ASSERT_EQ(capturer.start(1024), kOk);
    capturer.setFillGaps(true);
    capturer.readAvailable();
    FakeNow() += 200;
    capturer.readAvailable();  // fills 200 ms and starts measuring again
    // 39009 bytes round down to 39008 whole frames: nine full chunks (36864 bytes) with 2144 bytes
    // left in a partial chunk.
    const int64_t afterFirst = capturer.queuedChunks();
    EXPECT_EQ(afterFirst, 9);  // 4096 x 200 / 21 = 39009 bytes
    FakeNow() += 100;          // below the threshold since the fill
    capturer.readAvailable();
    EXPECT_EQ(capturer.queuedChunks(), afterFirst);

    // Data arriving clears the measure: the time before it is not a gap.
    device->Deliver(std::vector<uint8_t>(400, 1));
    // 400 bytes join the 2144-byte partial chunk and stay under 4096, so the queued count can only
    // grow through another fill.
    capturer.readAvailable();
    FakeNow() += 100;
    capturer.readAvailable();
    EXPECT_EQ(capturer.queuedChunks(), afterFirst);

    // A pause is not a gap either.
    capturer.readAvailable();
    ASSERT_EQ(capturer.pause(), kOk);
    // 2000 ms is far past the 105 ms threshold, so an unchanged count shows pause and resume
    // dropped the measure.
    FakeNow() += 2000;
    ASSERT_EQ(capturer.resume(), kOk);
    capturer.readAvailable();
    EXPECT_EQ(capturer.queuedChunks(), afterFirst);
    // Each call reaches the device exactly once.
    EXPECT_EQ(device->pauses, 1);
    EXPECT_EQ(device->resumes, 1);
}

TEST_F(AudioCapturerTest, EachFailingOpenStepLogsItsTextAndGivesEFail) {
    struct Case {
        CaptureOpenStage stage;
        const char* text;
    };
    for (const Case& c : {Case{CaptureOpenStage::kConnect, "Can't create IMMDeviceEnumerator"},
                          Case{CaptureOpenStage::kFindDevice, "Can't get audio end point"},
                          Case{CaptureOpenStage::kDeviceFormat, "Can't get mix format"},
                          Case{CaptureOpenStage::kCreateStream, "Can't activate audio client"},
                          Case{CaptureOpenStage::kConnectStream, "Can't initialize specific format"}}) {
        // Set before the capturer is built, so its open stops at this stage.
        device->failAt = c.stage;
        AudioCapturer failing{std::make_unique<FakeCaptureBackend>(device), &testing::FakeClock};
        EXPECT_EQ(failing.open(CaptureKind::kMicrophone), kFail);
        EXPECT_FALSE(failing.initialized());
        // Each failure entry carries the capturer's tag and a line marker, as well as the stage's
        // own text.
        EXPECT_NE(LogText().find(std::string("[AudioCapturer]") + "[line: "), std::string::npos);
        EXPECT_NE(LogText().find(c.text), std::string::npos) << c.text;
        EXPECT_EQ(failing.start(1024), kFail);
    }
}

TEST_F(AudioCapturerTest, AMissingVolumeControlIsToleratedAndAStreamFailureIsReported) {
    device->hasVolumeControl = false;
    // Open still succeeds without a volume control; only setVolumeFull fails later.
    ASSERT_EQ(capturer.open(CaptureKind::kMicrophone), kOk);
    EXPECT_NE(LogText().find("Can't get audio volume control"), std::string::npos);
    EXPECT_EQ(capturer.setVolumeFull(), kFail);
    ASSERT_EQ(capturer.start(1024), kOk);
    device->failRead = true;
    // A failed device read comes back as a negative readAvailable.
    EXPECT_LT(capturer.readAvailable(), 0);
}

}  // namespace
}  // namespace vistrel
