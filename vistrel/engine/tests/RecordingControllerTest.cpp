// The recording controller: the store's checks before a recording, the recorder's preparation and
// its failures, and the recording's states, on a private X server and sound server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/CameraDevices.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/HResult.h"
#include "vistrel/engine/Language.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/Recorder.h"
#include "vistrel/engine/Store.h"
#include "vistrel/engine/SystemDevices.h"
#include "vistrel/engine/tests/RecordingTestKit.h"

namespace vistrel {
namespace {

using platform::pulse::testing::PulseTestServer;
using platform::testing::Eventually;
using testing::DesktopRecordingTest;
using testing::MedianLevel;
using testing::Probe;
using testing::ProbeResult;
using testing::RecordingEvents;
using testing::TonePlayer;

using Events = std::vector<std::string>;

// Fixture giving each test a scratch folder, a log file in it, and a Store built by Make() on a
// fresh bus, listener and devices.
class ControllerTest : public DesktopRecordingTest {
  protected:
    platform::testing::ScratchDir dir{"controller"};
    std::unique_ptr<ActionBus> bus;
    std::unique_ptr<RecordingEvents> events;
    std::unique_ptr<SystemDevices> devices;
    std::unique_ptr<Store> store;

    void SetUp() override {
        DesktopRecordingTest::SetUp();
        // When the base skipped (no Xvfb) or failed, the log and language are left as they are;
        // TearDown still resets them.
        if (IsSkipped() || HasFatalFailure()) return;
        SetLogPath(dir.File("log.txt"));
        EnableLog(true);
        // Flag 0 gives the English texts most tests compare against; a test that changes it is
        // reset in TearDown.
        SetUiLanguage(0);
    }
    void TearDown() override {
        // Store is constructed from *bus and *devices, so it goes first; the listener goes before
        // the bus it is bound to.
        store.reset();
        devices.reset();
        events.reset();
        bus.reset();
        EnableLog(false);
        SetLogPath("none");
        SetUiLanguage(0);
        DesktopRecordingTest::TearDown();
    }

    // A new store on a new bus (a bus cannot unbind), initialised; the events of the start-up are
    // left out.
    Store& Make(const std::string& video, const std::wstring& cameraPath = L"none") {
        // Same order as TearDown; the old bus is destroyed only when the new one is assigned,
        // after the listener bound to it is already gone.
        store.reset();
        devices.reset();
        events.reset();
        bus = std::make_unique<ActionBus>();
        events = std::make_unique<RecordingEvents>(*bus);
        devices = std::make_unique<SystemDevices>();
        store = std::make_unique<Store>(*bus, *devices);
        store->setVideoPath(AnsiToWide(video));
        store->setCameraPath(cameraPath);
        store->setSettingPath(AnsiToWide(dir.File("setting.json")));
        store->init();
        events->seen.clear();
        return *store;
    }

    // Id picks the payload type at compile time through ActionPayload, so a wrong pointer type
    // fails to build; nullptr suits actions that carry nothing.
    template <int Id>
    void Send(typename ActionPayload<Id>::type* payload = nullptr) {
        bus->dispatch<Id>(payload);
    }
    // The bus takes a non-const pointer, so the key code is copied into a local that lives for the
    // dispatch; the tests read Seen() right after, relying on delivery before dispatch returns.
    void Hotkey(const std::string& keycode) {
        std::string code = keycode;
        Send<action::HotkeyPressed>(&code);
    }
    Events& Seen() { return events->seen; }
};

// Each rectangle gets its own store and file. 1001x601 is trimmed to 1000x600 and announced as
// "20:..." before "38". Case two is 150 wide but 600 tall and is accepted unchanged. A 150x150
// rectangle is refused with no resize, while 151x151 from (5,5) is first trimmed to 150x150 and
// then refused.
TEST_F(ControllerTest, TheAreaIsMadeEvenAndRefusedOnlyWhenBothSidesAreSmall) {
    struct Case {
        Rect rect;
        Events expected;
    } cases[] = {
        {{0, 0, 1001, 601}, {"20:0,0,1000,600", "38"}},
        {{10, 10, 160, 610}, {"38"}},  // one side of 200 or more is enough
        {{0, 0, 150, 150}, {"64:Please select capture area"}},
        {{5, 5, 156, 156}, {"20:5,5,155,155", "64:Please select capture area"}},
        {{300, 300, 100, 100}, {"64:Please select capture area"}},  // an inverted rectangle
    };
    int n = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string video = dir.File("area" + std::to_string(n++) + ".mp4");
        Store& s = Make(video);
        Send<action::SetCaptureRect>(&c.rect);
        Seen().clear();
        Send<action::StartRequested>();
        EXPECT_EQ(Seen(), c.expected);
        // The last event decides: "38" only when preparation succeeded, and only then does the
        // video file exist.
        const bool prepared = c.expected.back() == "38";
        EXPECT_EQ(s.recordState(), prepared ? kRecordingPrepared : kRecordingIdle);
        EXPECT_EQ(std::filesystem::exists(video), prepared);
        // Stop answers with "37" and the stopped state whether the recording was prepared or
        // refused.
        Send<action::StopRequested>();
        EXPECT_EQ(Seen().back(), "37");
        EXPECT_EQ(s.recordState(), kRecordingStopped);
    }
}

TEST_F(ControllerTest, ControllerMessagesAreChineseForAnyNonzeroLanguageFlag) {
    // Flag -1 is nonzero, so both the area refusal and the encoder failure below use the Chinese
    // texts.
    SetUiLanguage(-1);
    Make(dir.File("small.mp4"));
    Rect small{0, 0, 100, 100};
    Send<action::SetCaptureRect>(&small);
    Seen().clear();
    Send<action::StartRequested>();
    EXPECT_EQ(Seen(), Events{"64:请选择录屏区域"});

    // A regular file named plain makes plain/out.mp4 impossible to create, which produces the text
    // of result -503.
    std::ofstream(dir.File("plain")) << "a file, not a folder";
    Make(dir.File("plain") + "/out.mp4");
    Send<action::StartRequested>();
    // Asserted first because front() on an empty vector is undefined.
    ASSERT_FALSE(Seen().empty());
    EXPECT_EQ(Seen().front(), "64:初始化编码器出现异常");
}

TEST_F(ControllerTest, AnUnwritableFolderFailsThenAGoodPathRecordsBothSources) {
    TonePlayer microphoneTone, speakerTone;
    // Tones of 300 Hz and 1000 Hz in the two sinks let the decoded file show each source on its
    // own.
    Play(microphoneTone, PulseTestServer::kMicrophoneSink, 300, 0.2);
    Play(speakerTone, PulseTestServer::kSpeakerSink, 1000, 0.2);
    std::ofstream(dir.File("plain")) << "a file, not a folder";
    Store& s = Make(dir.File("plain") + "/out.mp4");
    ASSERT_TRUE(s.audio().captureMicrophone && s.audio().capturePlayback);

    Send<action::StartRequested>();
    ASSERT_FALSE(Seen().empty());
    EXPECT_EQ(Seen().front(), "64:Failed to initialize encoder");
    EXPECT_EQ(s.recordState(), kRecordingIdle);
    EXPECT_FALSE(std::filesystem::exists(dir.File("plain.tmp")));
    // The failure released the sound devices; the sources the user has on are open again.
    EXPECT_TRUE(s.audio().captureMicrophone && s.audio().capturePlayback);
    EXPECT_TRUE(s.recorder().audio().micEnabled());
    EXPECT_TRUE(s.recorder().audio().speakerEnabled());

    const std::string video = dir.File("good.mp4");
    // The same store is reused with only the path changed, so the earlier failure must have left
    // it able to prepare again.
    s.setVideoPath(AnsiToWide(video));
    Seen().clear();
    Send<action::StartRequested>();
    Send<action::CountdownFinished>();
    // "38" comes from the start and "34" from the countdown end; the 1.5 s sleep lets real frames
    // and sound be encoded.
    EXPECT_EQ(Seen(), (Events{"38", "34"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Send<action::StopRequested>();
    EXPECT_EQ(Seen().back(), "37");

    const ProbeResult probe = Probe(video);
    ASSERT_EQ(probe.streams.size(), 2u) << probe.text;
    EXPECT_EQ(probe.Stream(0, "codec_name"), "h264") << probe.text;
    EXPECT_EQ(probe.Stream(1, "codec_name"), "aac") << probe.text;
    // The microphone at 44100 Hz and the speaker at 48000 Hz: the lower rate.
    EXPECT_EQ(probe.Stream(1, "sample_rate"), "44100") << probe.text;
    const std::vector<float> sound = testing::DecodedSound(video);
    // A median level above 0.1 at each frequency shows that both sources were mixed into the
    // single AAC stream.
    EXPECT_GT(MedianLevel(sound, 300), 0.1);
    EXPECT_GT(MedianLevel(sound, 1000), 0.1);
}

TEST_F(ControllerTest, HotkeysStartPauseResumeAndStopInTheirStates) {
    const std::string video = dir.File("keys.mp4");
    Store& s = Make(video);
    // Pause does nothing while idle, and start does nothing while hotkeys are disabled.
    Hotkey("000120");  // F9 while idle
    EXPECT_TRUE(Seen().empty());
    Send<action::DisableHotkeys>();
    Hotkey("000119");
    EXPECT_TRUE(Seen().empty());
    Send<action::EnableHotkeys>();
    Hotkey("000119");
    EXPECT_EQ(Seen(), Events{"38"});
    Hotkey("000120");  // during the count-down
    // Neither the pause key nor a pause request has any effect before the countdown ends, so only
    // "38" is recorded.
    Send<action::PauseToggleRequested>();
    EXPECT_EQ(Seen(), Events{"38"});
    Send<action::CountdownFinished>();
    // Three toggles give pause, resume, pause ("35", "36", "35"), so the state ends up paused.
    Hotkey("000120");
    Hotkey("000120");
    Hotkey("000120");
    EXPECT_EQ(s.recordState(), kRecordingPaused);
    Hotkey("000121");  // F10 while paused resumes first
    EXPECT_EQ(Seen(), (Events{"38", "34", "35", "36", "35", "36", "37"}));
    EXPECT_EQ(s.recordState(), kRecordingStopped);
    // A complete file (how much it holds depends on the machine's speed: the keys came at once).
    EXPECT_GE(Probe(video).duration, 0.0);
}

TEST_F(ControllerTest, SourceSwitchesReachTheRecorderOnlyBetweenRecordings) {
    Store& s = Make(dir.File("switches.mp4"));
    AudioManager& audio = s.recorder().audio();
    bool off = false, on = true;
    // Between recordings, the switches reach the AudioManager at once; denoise is set before the
    // start so that preparation can build the filter.
    Send<action::SetCaptureMicrophone>(&off);
    EXPECT_FALSE(audio.micEnabled());
    Send<action::SetCaptureMicrophone>(&on);
    EXPECT_TRUE(audio.micEnabled());
    Send<action::SetDenoise>(&on);
    double strength = 0.5;
    Send<action::SetDenoiseLevel>(&strength);

    Seen().clear();
    Send<action::StartRequested>();
    ASSERT_EQ(Seen(), Events{"38"});
    EXPECT_NE(audio.noiseFilter(), nullptr);  // the switch and strength reached the audio manager
    // While prepared the sources are in use: the switch is answered with the value kept.
    Send<action::SetCapturePlayback>(&off);
    // RecordingEvents prints the bool payload, so ":1" is the value true that was kept.
    EXPECT_EQ(Seen().back(), "28:1");
    EXPECT_TRUE(audio.speakerEnabled());
    Send<action::StopRequested>();
}

TEST_F(ControllerTest, TheFirstHotkeyInActionOrderWins) {
    Store& s = Make(dir.File("same.mp4"));
    s.setHotkey(2, "000119");  // the stop key is now F8 too; start (0) comes first
    Hotkey("000119");
    // "38" shows that the start action took the key; the stop action would have given "37".
    EXPECT_EQ(Seen().back(), "38");
    Send<action::StopRequested>();
}

TEST_F(ControllerTest, StopDuringTheCountdownFinishesAFileWithoutFrames) {
    const std::string video = dir.File("countdown.mp4");
    Make(video);
    Send<action::StartRequested>();
    Send<action::StopRequested>();
    // A stop during the countdown still finalises the prepared file, so it is a readable container
    // with zero duration and no packets in any listed stream.
    EXPECT_EQ(Seen(), (Events{"38", "37"}));
    // A complete file that holds nothing (the container lists no track without samples).
    const ProbeResult probe = Probe(video);
    EXPECT_EQ(probe.duration, 0.0) << probe.text;
    for (size_t i = 0; i < probe.streams.size(); ++i) EXPECT_EQ(probe.Stream(i, "nb_read_packets"), "0");
    // A second stop is harmless and still announced.
    Send<action::StopRequested>();
    EXPECT_EQ(Seen().back(), "37");
}

TEST_F(ControllerTest, StopBeforeAnyPreparationWritesNothing) {
    const std::string video = dir.File("never.mp4");
    Store& s = Make(video);
    // A countdown end and a pause before any start are ignored, so only the stop is announced.
    Send<action::CountdownFinished>();
    Send<action::PauseToggleRequested>();
    Send<action::StopRequested>();
    EXPECT_EQ(Seen(), Events{"37"});
    EXPECT_EQ(s.recordState(), kRecordingStopped);
    EXPECT_FALSE(std::filesystem::exists(video));
    Send<action::StartRequested>();  // no way back from a stop
    EXPECT_EQ(Seen(), Events{"37"});
}

TEST_F(ControllerTest, TheCameraIsRecordedIntoItsOwnFileOrAloneIntoTheMainOne) {
    // Unset first so that the count covers real cameras only.
    unsetenv(platform::camera::kTestCamerasVariable);
    const size_t realCameras = platform::camera::ListCameraDevices().size();
    if (realCameras > 0) GTEST_SKIP() << "a real camera would be device 0";
    // One test camera, a 320x240 testsrc2 source at 30 frames per second; the Unset guard removes
    // the variable on every exit, failed assertions included.
    setenv(platform::camera::kTestCamerasVariable, "Small=testsrc2=s=320x240:r=30\n", 1);
    struct Unset {
        ~Unset() { unsetenv(platform::camera::kTestCamerasVariable); }
    } unset;

    // Switched on without a device: refused before anything opens.
    const std::string cameraFile = dir.File("camera.mp4");
    Make(dir.File("none.mp4"), AnsiToWide(cameraFile));
    bool on = true;
    Send<action::SetCaptureCamera>(&on);
    // Index -1 means no device, so the start is refused with the camera alert before any file is
    // created.
    int none = -1;
    Send<action::SelectCameraDevice>(&none);
    Seen().clear();
    Send<action::StartRequested>();
    EXPECT_EQ(Seen(), Events{"64:Please select a camera device"});
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.mp4")));

    // Without only-camera, the 1280-wide screen goes to the main file and the camera goes to
    // cameraFile; with it, the camera's 320-wide video alone fills the main file.
    for (const bool only : {false, true}) {
        SCOPED_TRACE(only);
        const std::string video = dir.File(only ? "only.mp4" : "screen.mp4");
        Store& s = Make(video, AnsiToWide(cameraFile));
        Send<action::SetCaptureCamera>(&on);
        if (only) Send<action::SetOnlyCaptureCamera>(&on);
        ASSERT_EQ(s.camera().device, 0);
        Seen().clear();
        Send<action::StartRequested>();
        Send<action::CountdownFinished>();
        ASSERT_EQ(Seen(), (Events{"38", "34"}));
        ASSERT_TRUE(Eventually([&] { return s.recorder().camera().framesWritten() >= 10; }));
        Send<action::StopRequested>();
        const ProbeResult main = Probe(video);
        EXPECT_EQ(main.Stream(0, "width"), only ? "320" : "1280") << main.text;
        if (!only) {
            const ProbeResult camera = Probe(cameraFile);
            EXPECT_EQ(camera.Stream(0, "width"), "320") << camera.text;
            EXPECT_GE(std::atoi(camera.Stream(0, "nb_read_packets").c_str()), 10) << camera.text;
        }
    }
}

// The microphone of this server delivers 96000 samples per second.
class HighRateControllerTest : public ControllerTest {
  protected:
    // The layout for this fixture's sound server, whose microphone then reports 96000 Hz.
    PulseTestServer::Layout ServerLayout() const override { return PulseTestServer::RecorderLayout(96000); }
};

TEST_F(HighRateControllerTest, ASourceAbove48kHzIsRefusedWithTheSoundPanelAction) {
    const std::string video = dir.File("high.mp4");
    Store& s = Make(video);
    ASSERT_TRUE(s.audio().captureMicrophone);
    Send<action::StartRequested>();
    // The refusal is an alert with an action, which RecordingEvents prints as text, tick and
    // lifetime.
    EXPECT_EQ(Seen(), Events{"67:Sample rate above 48K is not supported,1000,10000"});
    EXPECT_EQ(s.recordState(), kRecordingIdle);
    EXPECT_FALSE(std::filesystem::exists(video));
    EXPECT_FALSE(std::filesystem::exists(dir.File("setting.json")));  // refused before the save

    // The action opens the sound settings: a stand-in program that leaves a mark.
    ASSERT_TRUE(events->alertCallback);
    // The callback is checked through a script named pavucontrol placed first on PATH that touches
    // a marker. PATH is restored right after the call, and Eventually waits for the marker to
    // appear.
    const std::string marker = dir.File("panel-opened");
    const std::string program = dir.File("pavucontrol");
    std::ofstream(program) << "#!/bin/sh\ntouch '" << marker << "'\n";
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (dir.Path().string() + ":" + oldPath).c_str(), 1);
    events->alertCallback();
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }));
}

// Codes -500 to -503 and -507 to -509 have their own texts; -504 to -506 and any other code fall
// back to the generic English text with the audio-failure Chinese text.
TEST(PreparationMessageTest, EachResultHasItsTextInBothLanguages) {
    const struct {
        int code;
        const char* english;
        const char* chinese;
    } cases[] = {
        {-500, "Failed to visit the output file", "不能写入输出文件"},
        {-501, "Failed to initialize camera", "初始化摄像头出现异常"},
        {-502, "Failed to initialize audio", "初始化音频出现异常"},
        {-503, "Failed to initialize encoder", "初始化编码器出现异常"},
        {-507, "Camera doesn't support rgba32 media format", "摄像头不支持RGBA32格式"},
        {-508, "Failed to set camera's params", "设置摄像头参数出错"},
        {-509, "Failed to init camera's encoder", "设置摄像头视频编码器出错"},
        {-504, "Failed to initialize", "初始化音频出现异常"},
        {-505, "Failed to initialize", "初始化音频出现异常"},
        {-506, "Failed to initialize", "初始化音频出现异常"},
        {-1, "Failed to initialize", "初始化音频出现异常"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const ControllerMessage message = PreparationMessage(c.code);
        EXPECT_EQ(WideToAnsi(message.english), c.english);
        EXPECT_EQ(WideToAnsi(message.chinese), c.chinese);
    }
}

// The recorder alone: every operation is safe in every state.
TEST(RecorderTest, NeverPreparedItRefusesToStartAndStopsAnyNumberOfTimes) {
    // A factory that never makes a backend; none of the calls below needs one.
    Recorder recorder([](CaptureKind) { return std::unique_ptr<CaptureBackend>(); });
    EXPECT_EQ(recorder.state(), kRecorderNeverPrepared);
    EXPECT_EQ(recorder.start(), kFail);
    recorder.pause();
    recorder.resume();
    EXPECT_EQ(recorder.state(), kRecorderNeverPrepared);
    recorder.stop();
    recorder.stop();
    // Stopping moves even a never-prepared recorder to kRecorderStopping, and a second stop leaves
    // it there.
    EXPECT_EQ(recorder.state(), kRecorderStopping);
    EXPECT_EQ(recorder.start(), kFail);  // a stopped recorder holds nothing to start
    // With nothing prepared, the chosen rate is 44100 and the sound formats count as supported.
    EXPECT_EQ(recorder.chooseSampleRate(), 44100);
    EXPECT_TRUE(recorder.soundFormatsSupported());
}

}  // namespace
}  // namespace vistrel
