// A whole recording without any window: the store driven through the action bus alone, then by the
// hotkeys pressed on the keyboard, on a private X server with a tone in the microphone and another
// in the speaker. The finished file is checked as a user's player would see it.
//
// A testing aid: VISTREL_TEST_KEEP names a folder that keeps each recording for watching.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/tests/HookTestSupport.h"
#include "platform/testing/ScratchDir.h"
#include "platform/toolkit/EventLoop.h"
#include "vistrel/engine/InputManager.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/Store.h"
#include "vistrel/engine/SystemDevices.h"
#include "vistrel/engine/tests/RecordingTestKit.h"

namespace vistrel {
namespace {

using platform::input::testing::RunLoopUntil;
using platform::input::testing::Xdotool;
using platform::pulse::testing::PulseTestServer;
using testing::MedianLevel;
using testing::Probe;
using testing::ProbeResult;
using testing::RecordingEvents;
using testing::TonePlayer;

class RecordingDriverTest : public testing::DesktopRecordingTest {
  protected:
    platform::testing::ScratchDir dir{"driver"};
    std::string video = dir.File("recording.mp4");
    ActionBus bus;
    RecordingEvents events{bus};
    CursorOverlay overlay;
    InputManager input{bus, overlay};
    platform::toolkit::EventLoop loop{nullptr};
    std::unique_ptr<SystemDevices> devices;
    std::unique_ptr<Store> store;
    TonePlayer microphoneTone, speakerTone;

    void SetUp() override {
        DesktopRecordingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetLogPath(dir.File("log.txt"));
        EnableLog(true);
        Play(microphoneTone, PulseTestServer::kMicrophoneSink, 300, 0.2);
        Play(speakerTone, PulseTestServer::kSpeakerSink, 1000, 0.2);
    }
    void TearDown() override {
        store.reset();
        input.uninstall();
        EnableLog(false);
        SetLogPath("none");
        DesktopRecordingTest::TearDown();
    }

    // The program's store on its devices; with `hooks`, the keyboard reaches it through the loop.
    void MakeStore(bool hooks) {
        devices = std::make_unique<SystemDevices>(hooks ? &loop : nullptr, &input);
        store = std::make_unique<Store>(bus, *devices);
        store->setVideoPath(AnsiToWide(video));
        store->setSettingPath(AnsiToWide(dir.File("setting.json")));
        store->init();
        ASSERT_TRUE(store->audio().captureMicrophone && store->audio().capturePlayback);
        events.seen.clear();
    }

    // Runs the loop (the hooks' connection) until `event` was seen last, or for `time` when empty.
    bool Await(const std::string& event, std::chrono::milliseconds time = std::chrono::seconds(60)) {
        if (event.empty()) {
            RunLoopUntil(
                loop, [] { return false; }, time);
            return true;
        }
        return RunLoopUntil(
            loop, [&] { return !events.seen.empty() && events.seen.back() == event; }, time);
    }

    void CheckRecording() {
        if (const char* keep = std::getenv("VISTREL_TEST_KEEP"); keep != nullptr && *keep != '\0') {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::error_code ignored;
            std::filesystem::copy_file(video, std::string(keep) + "/" + name + ".mp4",
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
        const ProbeResult probe = Probe(video);
        ASSERT_EQ(probe.streams.size(), 2u) << probe.text;
        EXPECT_EQ(probe.Stream(0, "codec_name"), "h264") << probe.text;
        EXPECT_EQ(probe.Stream(0, "width"), "1280") << probe.text;  // the whole desktop
        EXPECT_EQ(probe.Stream(0, "height"), "720") << probe.text;
        EXPECT_EQ(probe.Stream(1, "codec_name"), "aac") << probe.text;
        // 3 s, the pause left out, then 1 s; generous, the machine may be busy.
        EXPECT_NEAR(probe.duration, 4.0, 1.0) << probe.text;
        const std::vector<float> sound = testing::DecodedSound(video);
        EXPECT_GT(MedianLevel(sound, 300), 0.1);   // the microphone
        EXPECT_GT(MedianLevel(sound, 1000), 0.1);  // the speaker
    }
};

TEST_F(RecordingDriverTest, ThroughTheActionBusAlone) {
    ASSERT_NO_FATAL_FAILURE(MakeStore(false));
    bus.dispatch<action::StartRequested>(nullptr);
    ASSERT_EQ(events.seen, std::vector<std::string>{"38"});
    bus.dispatch<action::CountdownFinished>(nullptr);
    ASSERT_EQ(events.seen.back(), "34");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    bus.dispatch<action::PauseToggleRequested>(nullptr);
    ASSERT_EQ(events.seen.back(), "35");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    bus.dispatch<action::PauseToggleRequested>(nullptr);
    ASSERT_EQ(events.seen.back(), "36");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    bus.dispatch<action::StopRequested>(nullptr);
    ASSERT_EQ(events.seen, (std::vector<std::string>{"38", "34", "35", "36", "37"}));
    CheckRecording();
}

TEST_F(RecordingDriverTest, ByTheHotkeys) {
    ASSERT_NO_FATAL_FAILURE(MakeStore(true));
    ASSERT_TRUE(input.installed());
    ASSERT_TRUE(Xdotool(xvfb, {"key", "F8"}));
    ASSERT_TRUE(Await("38"));
    // The count-down is the toolbar's; without one, its end is sent here.
    bus.dispatch<action::CountdownFinished>(nullptr);
    ASSERT_EQ(events.seen.back(), "34");
    Await("", std::chrono::seconds(3));
    ASSERT_TRUE(Xdotool(xvfb, {"key", "F9"}));
    ASSERT_TRUE(Await("35"));
    Await("", std::chrono::seconds(2));
    ASSERT_TRUE(Xdotool(xvfb, {"key", "F9"}));
    ASSERT_TRUE(Await("36"));
    Await("", std::chrono::seconds(1));
    ASSERT_TRUE(Xdotool(xvfb, {"key", "F10"}));
    ASSERT_TRUE(Await("37"));
    EXPECT_EQ(events.seen, (std::vector<std::string>{"38", "34", "35", "36", "37"}));
    EXPECT_FALSE(input.installed());  // the stop removed the hooks
    CheckRecording();
}

}  // namespace
}  // namespace vistrel
