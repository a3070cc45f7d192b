/*
 * Tests AudioManager with a factory that gives each capture kind a FakeCaptureBackend over its own
 * FakeDevice, plus a 44100 Hz AAC encoder context. The order under test is openMicrophone and
 * openSpeaker, init with the codec context, start, then pause, resume and stop. Capture runs on
 * threads, so the tests poll with a 60 s limit rather than expect results at once. The cases cover
 * devices that fail to open, init's volume and noise-filter setup, stop draining queued chunks
 * into the mixer, sound from a pause being dropped, and a capture thread ending on a read failure.
 */
#include <gtest/gtest.h>

#include "vistrel/engine/AudioManager.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <thread>

#include "vistrel/engine/HResult.h"
#include "vistrel/engine/tests/AudioTestKit.h"

namespace vistrel {
namespace {

using platform::pulse::CaptureOpenStage;
using testing::FakeCaptureBackend;
using testing::FakeDevice;

using testing::AacContext;

class AudioManagerTest : public testing::LoggedTest {
  protected:
    std::shared_ptr<FakeDevice> microphoneDevice = std::make_shared<FakeDevice>();
    std::shared_ptr<FakeDevice> speakerDevice = std::make_shared<FakeDevice>();
    // Called on each open with the kind being opened, so microphone and speaker get separate
    // devices.
    AudioManager manager{[this](CaptureKind kind) {
        return std::make_unique<FakeCaptureBackend>(kind == CaptureKind::kMicrophone ? microphoneDevice
                                                                                     : speakerDevice);
    }};
    AacContext aac{44100};

    // Stops the capture threads, then releases the devices, before the base fixture's teardown;
    // this also runs when a failed assertion ended the test early.
    void TearDown() override {
        manager.stop();
        manager.releaseDevices();
        LoggedTest::TearDown();
    }
};

TEST_F(AudioManagerTest, DevicesThatFailToOpenAreOffAndNothingIsDoneWithoutThem) {
    // Two different failing stages, so each device's failure path writes its own entries.
    microphoneDevice->failAt = CaptureOpenStage::kConnect;
    speakerDevice->failAt = CaptureOpenStage::kFindDevice;
    EXPECT_EQ(manager.openMicrophone(), kFail);
    EXPECT_EQ(manager.openSpeaker(), kFail);
    EXPECT_FALSE(manager.micEnabled());
    EXPECT_FALSE(manager.speakerEnabled());
    EXPECT_EQ(manager.microphone(), nullptr);
    const std::string log = LogText();
    EXPECT_NE(log.find("Try to open default microphone device"), std::string::npos);
    EXPECT_EQ(log.find("Succeed open default microphone device"), std::string::npos);
    EXPECT_NE(log.find("Failed open default speaker device"), std::string::npos);
    EXPECT_NE(log.find("Can't create IMMDeviceEnumerator"), std::string::npos);
    // With neither device open, init and start both return 1.
    EXPECT_EQ(manager.init(aac.context), 1);
    EXPECT_EQ(manager.start(), 1);
}

TEST_F(AudioManagerTest, InitSetsTheMicrophoneToFullVolumeAndDesignsTheNoiseFilter) {
    ASSERT_EQ(manager.openMicrophone(), kOk);
    ASSERT_EQ(manager.openSpeaker(), kOk);
    manager.setDenoise(true, 0.4);
    ASSERT_EQ(manager.init(aac.context), kOk);
    EXPECT_EQ(manager.state(), AudioManager::kInitialized);
    // Init sets full volume on the microphone only, never on the speaker.
    EXPECT_EQ(microphoneDevice->volumeSets, 1);
    EXPECT_EQ(speakerDevice->volumeSets, 0);
    ASSERT_NE(manager.noiseFilter(), nullptr);
    EXPECT_EQ(manager.noiseFilter()->taps(), 63);  // level 0.4 at 48000 Hz
    ASSERT_NE(manager.mixer(), nullptr);
    EXPECT_NE(LogText().find("=================== Succeed Initialize audio manager"), std::string::npos);

    // Re-running init with level 0.0 leaves no noise filter.
    manager.setDenoise(true, 0.0);
    ASSERT_EQ(manager.init(aac.context), kOk);
    EXPECT_EQ(manager.noiseFilter(), nullptr);
}

TEST_F(AudioManagerTest, StopHandsEveryQueuedChunkToTheMixer) {
    microphoneDevice->format = {44100, 2, 16, false};
    speakerDevice->format = {44100, 2, 16, false};
    ASSERT_EQ(manager.openMicrophone(), kOk);
    ASSERT_EQ(manager.openSpeaker(), kOk);
    manager.setSilenceRendererEnabled(false);
    ASSERT_EQ(manager.init(aac.context), kOk);
    ASSERT_EQ(manager.start(), kOk);
    EXPECT_TRUE(manager.speaker()->fillGaps());  // no silence renderer: the capturer fills gaps
    EXPECT_FALSE(manager.microphone()->fillGaps());
    manager.speaker()->setFillGaps(false);  // counted chunks only: a slow run must not add silence

    // Many chunks at once, then stop as soon as the capture threads have taken them.
    constexpr int kChunks = 400;
    microphoneDevice->Deliver(std::vector<uint8_t>(4096 * kChunks, 1));
    speakerDevice->Deliver(std::vector<uint8_t>(4096 * kChunks, 2));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Loops until, for each side, chunks are queued or the mixer already has all 400, so the
    // device's bytes have been read. Stop must then pass whatever is still queued on to the mixer.
    while ((manager.microphone()->queuedChunks() == 0 && manager.mixer()->microphoneFrames() < kChunks) ||
           (manager.speaker()->queuedChunks() == 0 && manager.mixer()->speakerFrames() < kChunks)) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    manager.stop();
    // Exactly 400 per side: no chunk is lost or handed over twice when stop drains.
    EXPECT_EQ(manager.mixer()->microphoneFrames(), kChunks);
    EXPECT_EQ(manager.mixer()->speakerFrames(), kChunks);
    EXPECT_TRUE(manager.pendingInputDrained());
}

TEST_F(AudioManagerTest, PauseStopsReadingAndResumeDropsWhatTheDeviceKept) {
    microphoneDevice->format = {44100, 2, 16, false};
    ASSERT_EQ(manager.openMicrophone(), kOk);
    ASSERT_EQ(manager.init(aac.context), kOk);
    ASSERT_EQ(manager.start(), kOk);
    manager.pause();
    EXPECT_EQ(manager.state(), AudioManager::kPaused);
    EXPECT_EQ(microphoneDevice->pauses, 1);
    // Ten chunks arrive while paused; the 50 ms wait gives a reader that was still running time to
    // pass them on, yet the mixer stays at 0.
    microphoneDevice->Deliver(std::vector<uint8_t>(4096 * 10, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(manager.mixer()->microphoneFrames(), 0);
    // Resume discards what the device kept during the pause, which is why the count is still 0
    // after stop.
    manager.resume();
    EXPECT_EQ(microphoneDevice->resumes, 1);
    manager.stop();
    EXPECT_EQ(manager.mixer()->microphoneFrames(), 0);  // the paused time's sound was dropped
}

TEST_F(AudioManagerTest, ACaptureThreadWhoseStreamFailsEndsAndStopStillReturns) {
    microphoneDevice->format = {44100, 2, 16, false};
    ASSERT_EQ(manager.openMicrophone(), kOk);
    ASSERT_EQ(manager.init(aac.context), kOk);
    ASSERT_EQ(manager.start(), kOk);
    {
        // Taken because the capture thread reads the device at the same time.
        std::lock_guard<std::mutex> guard(microphoneDevice->lock);
        microphoneDevice->failRead = true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The thread's end entry shows it left on its own after the read failure.
    while (LogText().find("Capture microphone ended") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    manager.stop();
    // Stop returns even though the microphone thread already ended, and the state reads kStopping
    // afterwards.
    EXPECT_EQ(manager.state(), AudioManager::kStopping);
}

}  // namespace
}  // namespace vistrel
