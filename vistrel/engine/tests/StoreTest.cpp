/*
 * Tests drive a Store through fake devices and record every notification it sends on an ActionBus
 * as an "id:payload" string, so both the order and the values can be compared as one vector. The
 * fixture keeps the settings file and the log in a scratch folder and strips the prefix from each
 * log line before comparing messages. Start always builds a new bus, listener and store, then sets
 * both paths before init, which reads the file and announces the loaded values. The cases cover
 * first-run defaults, refused setter values, action dispatch, area presets, loading of odd, broken
 * and randomly mutated files, and saving.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/Language.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/Store.h"
#include "vistrel/engine/Text.h"

namespace vistrel {
namespace {

// Each open returns a flag the test chooses, and each setter stores its argument, so a test can
// check both a refused device and what reached the device layer.
class FakeDevices : public StoreDevices {
  public:
    Rect desktop{0, 0, 1366, 768};
    bool microphoneOpens = true, speakerOpens = true, cameraOpens = true;
    bool noiseFilter = false, cameraOnly = false, hooksInstalled = false;
    // Starts outside the 0..1 range, so reading 0.4 afterwards shows that init pushed the default
    // strength.
    double strength = -1;
    // Starts at -2, which is neither a device index nor the -1 that closeCamera writes, so an
    // untouched camera can be told apart from a closed one.
    int openedCamera = -2;
    std::vector<std::wstring> previews;

    Rect desktopRect() override { return desktop; }
    bool openMicrophone() override { return microphoneOpens; }
    void releaseMicrophone() override {}
    bool openSpeaker() override { return speakerOpens; }
    void releaseSpeaker() override {}
    void setNoiseFilter(bool on) override { noiseFilter = on; }
    void setNoiseFilterStrength(double value) override { strength = value; }
    // The index is recorded only when the open succeeds, so openedCamera holds the last successful
    // open.
    bool openCamera(int index) override {
        if (cameraOpens) openedCamera = index;
        return cameraOpens;
    }
    void closeCamera() override { openedCamera = -1; }
    void setCameraOnly(bool on) override { cameraOnly = on; }
    void openCameraPreview(const CameraPreviewRequest& request) override {
        previews.push_back(request.title);
    }
    void installInputHooks() override { hooksInstalled = true; }
};

// Writes each notification as "id:payload" so a sequence compares as one list.
class Notifications : public IActionListener {
  public:
    explicit Notifications(ActionBus& bus) {
        // The bus offers no unbind, so this listener must be destroyed no earlier than the bus it
        // is bound to; Fresh and the local tests keep that order.
        for (int id : {18, 20, 27, 28, 29, 30, 31, 32, 33, 51, 53, 59, 61, 63, 64}) bus.bind(id, this);
    }
    void onAction(int action, void* payload) override {
        std::ostringstream text;
        text << action << ":";
        // Each case casts the payload to the type that notification carries; any bound id not
        // listed here is read as an int by the default branch.
        switch (action) {
            case action::CaptureRectChanged: {
                const Rect& r = *static_cast<Rect*>(payload);
                text << r.left << "," << r.top << "," << r.right << "," << r.bottom;
                break;
            }
            case action::CaptureMicrophoneChanged:
            case action::CapturePlaybackChanged:
            case action::DenoiseChanged:
            case action::CaptureCameraChanged:
            case action::OnlyCaptureCameraChanged:
                // No boolalpha is set, so a bool prints as 0 or 1, giving entries such as "27:1".
                text << *static_cast<bool*>(payload);
                break;
            case action::DenoiseLevelChanged:
                // Default stream formatting, so 0.4 prints as "0.4" and 1.0 as "1".
                text << *static_cast<double*>(payload);
                break;
            case action::HotkeyChanged: {
                const auto& b = *static_cast<HotkeyBinding*>(payload);
                text << b.action << "=" << b.keycode;
                break;
            }
            case action::ShowAlert:
                // Alerts carry a pointer to a wide string; converting it lets the expected alerts
                // be written as plain narrow strings.
                text << WideToAnsi(*static_cast<const wchar_t**>(payload));
                break;
            default:
                text << *static_cast<int*>(payload);
                break;
        }
        seen.push_back(text.str());
    }
    std::vector<std::string> seen;
};

// A missing file yields an empty string, because the failed stream gives no characters.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& text) {
    // Binary mode writes the bytes unchanged; an empty text still creates an empty file, which the
    // "empty" loading case relies on.
    std::ofstream(path, std::ios::binary) << text;
}

class StoreTest : public ::testing::Test {
  protected:
    // Logging goes into the scratch folder, and language 0 makes alerts English; the destructor
    // resets the language because one test changes it.
    StoreTest() {
        SetLogPath(dir.File("log.txt"));
        EnableLog(true);
        SetUiLanguage(0);
    }
    ~StoreTest() override {
        EnableLog(false);
        SetUiLanguage(0);
    }

    // A store made and initialised with the settings file `settings` (none when empty).
    Store& Start(const std::string& settings = {}) {
        // Writes only a non-empty argument, so Start() keeps a file the test has already written
        // itself, as UnusableFilesLeaveTheDefaults does.
        if (!settings.empty()) WriteFile(dir.File("setting.json"), settings);
        Fresh();
        // Both paths must be set before init, since init reads the settings file and applies the
        // camera state at once.
        store->setSettingPath(AnsiToWide(dir.File("setting.json")));
        store->setCameraPath(cameraPath);
        store->init();
        return *store;
    }

    // A new store on a new bus: the bus cannot unbind, so no listener outlives its bus.
    void Fresh() {
        // The store goes first because it was built on the old bus; the listener goes next, before
        // the bus it is bound to is replaced.
        store.reset();
        notesOwner.reset();
        busOwner = std::make_unique<ActionBus>();
        notesOwner = std::make_unique<Notifications>(*busOwner);
        store = std::make_unique<Store>(*busOwner, devices);
    }
    ActionBus& bus() { return *busOwner; }
    std::vector<std::string>& seen() { return notesOwner->seen; }

    // The log's messages, without the time and place part of each entry.
    std::vector<std::string> LogMessages() {
        std::vector<std::string> messages;
        std::istringstream in(ReadFile(dir.File("log.txt")));
        for (std::string line; std::getline(in, line);) {
            // Searches for "] " only after "[line: ", so a "]" earlier in the prefix is skipped; a
            // line without "[line: " makes both finds return npos and is dropped.
            const size_t end = line.find("] ", line.find("[line: "));
            // A line ending in "] " yields an empty message, which
            // ASaveThatCannotReplaceTheFileLeavesNoTemporaryBehind expects as its final entry.
            if (end != std::string::npos) messages.push_back(line.substr(end + 2));
        }
        return messages;
    }

    platform::testing::ScratchDir dir{"store"};
    FakeDevices devices;
    // With this value the camera cannot be switched on; camera tests set a real path before
    // calling Start.
    std::wstring cameraPath = L"none";
    std::unique_ptr<ActionBus> busOwner;
    std::unique_ptr<Notifications> notesOwner;
    std::unique_ptr<Store> store;
};

TEST_F(StoreTest, FirstRunAppliesTheDefaultsAndAnnouncesThemInOrder) {
    Store& s = Start();
    EXPECT_TRUE(devices.hooksInstalled);
    // The capture rect is announced last and equals the whole fake desktop, 0,0 to 1366,768; the
    // three hotkeys are the defaults for actions 0, 1 and 2.
    EXPECT_EQ(seen(), (std::vector<std::string>{"32:0", "31:-1", "30:-1", "29:8", "27:1", "28:1", "59:0",
                                                "61:0", "18:0", "33:0=000119", "33:1=000120", "33:2=000121",
                                                "51:0", "53:0.4", "20:0,0,1366,768"}));
    EXPECT_EQ(s.quality(), 0);
    // Quality 0 maps to 1500000 for video and 192000 for audio; quality 1 gives 1200000 and
    // 128000, and quality 2 gives 800000 and 96000, as the later tests show.
    EXPECT_EQ(s.video().bitrate, 1500000);
    EXPECT_EQ(s.audio().bitrate, 192000);
    EXPECT_EQ(s.video().frameRateIndex, 0);
    EXPECT_EQ(s.audio().sampleRate, 44100);
    EXPECT_TRUE(s.video().isCapture);
    EXPECT_EQ(s.state(), kRecordingIdle);
    EXPECT_TRUE(s.hotkeysEnabled());
    EXPECT_DOUBLE_EQ(devices.strength, 0.4);
    // No file: nothing read, nothing logged.
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(StoreTest, DeviceAlertsFollowTheLanguageFlagAndLeaveTheFlagOff) {
    struct Case {
        int language;
        std::vector<std::string> alerts;
    };
    // Language -1 falls back to the English texts, the same as 0; the expected strings must match
    // the store's texts byte for byte.
    const Case cases[] = {
        {0,
         {"64:Something in microphone goes wrong", "64:Something in speaker goes wrong",
          "64:Something goes wroing, please check your camera device"}},
        {-1,
         {"64:Something in microphone goes wrong", "64:Something in speaker goes wrong",
          "64:Something goes wroing, please check your camera device"}},
        {1,
         {"64:开启麦克风失败，请检查麦克风设备", "64:开启扬声器失败，请检查扬声器设备",
          "64:摄像头设备出现问题，请检查设备"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Bus and listener are declared before the Store, so the store is destroyed first and the
        // listener never outlives the bus.
        ActionBus localBus;
        FakeDevices broken;
        broken.microphoneOpens = broken.speakerOpens = broken.cameraOpens = false;
        Notifications seen(localBus);
        SetUiLanguage(c.language);
        Store s(localBus, broken);
        s.setCameraPath(L"/tmp/camera.mp4");
        s.setCaptureMicrophone(true);
        s.setCapturePlayback(true);
        s.setCaptureCamera(true);
        // Each failed device sends its alert and then its flag turned back off; the camera also
        // announces device -1 before its alert.
        EXPECT_EQ(seen.seen, (std::vector<std::string>{c.alerts[0], "27:0", c.alerts[1], "28:0", "63:-1",
                                                       c.alerts[2], "59:0"}));
        EXPECT_FALSE(s.audio().captureMicrophone);
        EXPECT_FALSE(s.audio().capturePlayback);
        EXPECT_FALSE(s.camera().isCaptureCamera);
        EXPECT_EQ(s.camera().device, -1);
    }
}

TEST_F(StoreTest, SettersRefuseWhatTheyCannotHoldAndSendNothing) {
    Store& s = Start();
    seen().clear();
    // Capture method 1 is refused, while 2 is accepted (see the loading cases); the other calls
    // pass a quality outside 0..2, styles outside their ranges, hotkey index 3, a five-character
    // keycode, one starting with 2, one with a letter, and a level above 1.
    s.setCaptureMethod(1);
    s.setQuality(3);
    s.setQuality(-1);
    s.setPointStyle(12);
    s.setPressStyle(-2);
    s.setHotkey(3, "000119");
    s.setHotkey(0, "00011");
    s.setHotkey(0, "200119");
    s.setHotkey(0, "0001a9");
    s.setDenoiseLevel(1.5);
    s.selectCameraDevice(3);  // camera off
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(s.video().captureMethod, 0);
    EXPECT_EQ(s.quality(), 0);
    EXPECT_EQ(s.mouse().pointStyle, 8);
    EXPECT_EQ(s.hotkeys().at(0), "000119");
}

TEST_F(StoreTest, ActionsReachTheirSettersAndHotkeySwitchesAreSilent) {
    Store& s = Start();
    seen().clear();
    int quality = 2;
    // The templated dispatch and the one taking a runtime id both reach the same setters; the byte
    // payload sent to SetDenoise shows it reads a single byte.
    bus().dispatch<action::SetQuality>(&quality);
    HotkeyBinding binding{1, "110065"};
    bus().dispatch<action::SetHotkey>(&binding);
    uint8_t byte = 7;  // any nonzero byte is true
    bus().dispatch(action::SetDenoise, &byte);
    bus().dispatch<action::DisableHotkeys>(nullptr);
    EXPECT_FALSE(s.hotkeysEnabled());
    bus().dispatch<action::EnableHotkeys>(nullptr);
    EXPECT_TRUE(s.hotkeysEnabled());
    CameraPreviewRequest preview{L"Camera", 640, 480, 0};
    bus().dispatch<action::TestCamera>(&preview);
    EXPECT_EQ(devices.previews, std::vector<std::wstring>{L"Camera"});
    // Disabling and enabling hotkeys and testing the camera add nothing here; quality 2 then
    // explains the bitrates checked below.
    EXPECT_EQ(seen(), (std::vector<std::string>{"32:2", "33:1=110065", "51:1"}));
    EXPECT_EQ(s.video().bitrate, 800000);
    EXPECT_EQ(s.audio().bitrate, 96000);
    EXPECT_TRUE(devices.noiseFilter);
}

TEST_F(StoreTest, CameraSettersAnnounceTheirFinalValues) {
    cameraPath = L"/tmp/camera.mp4";
    Store& s = Start();
    seen().clear();
    s.setOnlyCaptureCamera(true);
    // With a camera path, turning on only-camera first selects device 0, then turns the camera on,
    // then announces the switch itself.
    EXPECT_EQ(seen(), (std::vector<std::string>{"63:0", "59:1", "61:1"}));
    EXPECT_TRUE(devices.cameraOnly);
    seen().clear();
    EXPECT_TRUE(s.selectCameraDevice(2));
    EXPECT_EQ(devices.openedCamera, 2);
    s.setCaptureCamera(false);
    // Turning the camera off announces device -1 before announcing the flag itself as 0.
    EXPECT_EQ(seen(), (std::vector<std::string>{"63:2", "63:-1", "59:0"}));

    // Without a camera path the camera stays off; the only-camera switch still announces itself.
    ActionBus localBus;
    // This local listener shadows the fixture's seen(); the store shares the fixture's devices but
    // gets no camera path.
    Notifications seen(localBus);
    Store noPath(localBus, devices);
    noPath.setOnlyCaptureCamera(true);
    EXPECT_EQ(seen.seen, (std::vector<std::string>{"59:0", "61:1"}));
}

TEST_F(StoreTest, AreaPresetsAreCentredOnTheDesktop) {
    struct Case {
        Rect desktop;
        int preset;
        std::string sent;  // empty: nothing sent
    };
    // Preset 2 on 2560x1440 is 1920x1080, centred: (2560-1920)/2 = 320 and (1440-1080)/2 = 180.
    // Preset 5 on 1366x768 is 1024 wide: 342 spare, halved to 171. Preset 4 on the offset desktop
    // is 720 high: top = 50 + (768-720)/2 = 74.
    const Case cases[] = {
        {{0, 0, 1366, 768}, 2, "20:0,0,1366,768"},
        {{0, 0, 2560, 1440}, 2, "20:320,180,2240,1260"},
        {{0, 0, 2560, 1440}, 0, "20:0,0,2560,1440"},
        {{0, 0, 2560, 1440}, 1, "20:0,0,2560,1440"},
        {{0, 0, 1366, 768}, 3, "20:0,0,1366,768"},
        {{0, 0, 1366, 768}, 5, "20:171,0,1195,768"},
        {{0, 0, 1025, 601}, 6, "20:112,0,913,601"},
        {{100, 50, 1381, 818}, 4, "20:100,74,1381,794"},
        {{0, 0, 1366, 768}, 8, ""},
        {{0, 0, 1366, 768}, -1, ""},
    };
    // One store serves every case: the fake desktop changes between calls, so chooseAreaPreset
    // reads desktopRect each time it is called.
    Store& s = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        devices.desktop = c.desktop;
        seen().clear();
        s.chooseAreaPreset(c.preset);
        EXPECT_EQ(seen(), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    }
}

TEST_F(StoreTest, TheSavedAreaPresetNeedsMoreThan200OnBothSides) {
    // Preset 7 reuses the saved rect only when both sides exceed 200: 211-10 = 201 is taken, while
    // 210-10 = 200 on either axis is refused.
    const struct {
        const char* rect;
        bool taken;
    } cases[] = {{R"({"left":10,"top":10,"right":211,"bottom":211})", true},
                 {R"({"left":10,"top":10,"right":210,"bottom":500})", false},
                 {R"({"left":10,"top":10,"right":500,"bottom":210})", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect);
        Store& s = Start(std::string(R"({"video":{"captureRect":)") + c.rect + "}}");
        seen().clear();
        s.chooseAreaPreset(7);
        EXPECT_EQ(seen().size(), c.taken ? 1u : 0u);
    }
}

TEST_F(StoreTest, LoadingAppliesEachKeyOrSkipsIt) {
    struct Case {
        const char* json;
        std::function<bool(const Store&)> check;
    };
    // Any value that is not 0 or false turns a flag on, even the string "yes". An explicit bitrate
    // overrides the one the quality sets, and values out of range or of the wrong type keep the
    // default.
    const Case cases[] = {
        {R"({"audio":{"captureMicrophone":true}})",
         [](const Store& s) { return s.audio().captureMicrophone; }},
        {R"({"audio":{"captureMicrophone":1}})", [](const Store& s) { return s.audio().captureMicrophone; }},
        {R"({"audio":{"captureMicrophone":2}})", [](const Store& s) { return s.audio().captureMicrophone; }},
        {R"({"audio":{"captureMicrophone":0}})", [](const Store& s) { return !s.audio().captureMicrophone; }},
        {R"({"audio":{"captureMicrophone":false}})",
         [](const Store& s) { return !s.audio().captureMicrophone; }},
        {R"({"audio":{"captureMicrophone":"yes"}})",
         [](const Store& s) { return s.audio().captureMicrophone; }},
        {R"({"quality":2,"video":{"bitrate":3000000}})",
         [](const Store& s) { return s.video().bitrate == 3000000 && s.audio().bitrate == 96000; }},
        {R"({"video":{"bitrate":4294967295}})", [](const Store& s) { return s.video().bitrate == 1500000; }},
        {R"({"video":{"bitrate":0},"audio":{"bitrate":-5}})",
         [](const Store& s) { return s.video().bitrate == 1500000 && s.audio().bitrate == 192000; }},
        {R"({"quality":3})", [](const Store& s) { return s.quality() == 0; }},
        {R"({"quality":1.0})", [](const Store& s) { return s.quality() == 0; }},
        {R"({"video":{"fps":2}})", [](const Store& s) { return s.video().frameRateIndex == 0; }},
        {R"({"video":{"fps":1}})", [](const Store& s) { return s.video().frameRateIndex == 1; }},
        {R"({"video":{"captureMethod":1}})", [](const Store& s) { return s.video().captureMethod == 0; }},
        {R"({"video":{"captureMethod":2}})", [](const Store& s) { return s.video().captureMethod == 2; }},
        {R"({"video":{"isCapture":0}})", [](const Store& s) { return !s.video().isCapture; }},
        {R"({"audio":{"filterWC":1.5}})", [](const Store& s) { return s.audio().filterWC == 0.4; }},
        {R"({"audio":{"filterWC":1}})", [](const Store& s) { return s.audio().filterWC == 1.0; }},
        {R"({"mouse":{"pointStyle":12,"pressStyle":-2,"shapeStyle":11}})",
         [](const Store& s) {
             return s.mouse().pointStyle == 8 && s.mouse().pressStyle == -1 && s.mouse().shapeStyle == 11;
         }},
        {R"({"hotkey":[{"action":0},{"action":1,"keycode":65},{"action":2,"keycode":"100065"},)"
         R"({"action":3,"keycode":"000065"},{"action":0,"keycode":"000a65"},5,{"action":"1","keycode":"000066"}]})",
         [](const Store& s) {
             // The entries without a keycode, with a numeric keycode, with action 3, with a
             // malformed keycode, the bare 5, and the one whose action is a string are all
             // skipped, so actions 0 and 1 keep their defaults.
             return s.hotkeys() == std::map<int, std::string>{{0, "000119"}, {1, "000120"}, {2, "100065"}};
         }},
        {R"({"video":{"captureRect":{"left":500,"top":0,"right":500,"bottom":700}}})",
         [](const Store& s) { return s.video().captureRect.right == 1366; }},
        {R"({"video":{"captureRect":{"left":10,"top":"x","right":300,"bottom":400}}})",
         [](const Store& s) {
             const Rect& r = s.video().captureRect;
             // A field of the wrong type reads as 0, while the other fields of the same rect are
             // still taken.
             return r.left == 10 && r.top == 0 && r.right == 300 && r.bottom == 400;
         }},
        {R"({"video":{"captureRect":{"left":-2147483648,"top":0,"right":2147483647,"bottom":10}}})",
         [](const Store& s) { return s.video().captureRect.right == 2147483647; }},
        {R"({"video":[],"audio":3,"camera":null,"mouse":"x","hotkey":{}})",
         [](const Store& s) { return s.mouse().pointStyle == 8 && s.hotkeys().size() == 3; }},
        {R"({"camera":{"device":-7}})", [](const Store& s) { return s.camera().device == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Each Start rewrites the file and builds a new store, so no case sees another case's
        // values.
        EXPECT_TRUE(c.check(Start(c.json)));
    }
}

TEST_F(StoreTest, UnusableFilesLeaveTheDefaults) {
    // 100000 opening brackets followed by 100000 closing ones; the padding case adds 1 << 20 =
    // 1048576 characters, pushing the file past one mebibyte.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        std::string name, content;
        bool logsStart;
    } cases[] = {
        {"empty", "", true},
        {"garbage", "not json at all", true},
        {"cut short", R"({"quality":2,)", true},
        {"array", "[1,2]", true},
        {"deep nesting", deep, true},
        {"over a mebibyte", R"({"quality":2,"pad":")" + std::string(1 << 20, 'x') + "\"}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed for each case, so the comparison sees only this start's messages: the
        // start marker, then nothing more.
        std::filesystem::remove(dir.File("log.txt"));
        WriteFile(dir.File("setting.json"), c.content);
        Store& s = Start();
        EXPECT_EQ(s.quality(), 0);
        EXPECT_EQ(LogMessages(), std::vector<std::string>{"Start reading setting"});
    }
    // A folder or a FIFO at the path is not read at all (and does not block).
    std::filesystem::remove(dir.File("setting.json"));
    std::filesystem::create_directory(dir.File("setting.json"));
    // The log is removed before the folder case, so the empty log checked at the end covers both
    // the folder and the FIFO.
    std::filesystem::remove(dir.File("log.txt"));
    Start();
    std::filesystem::remove(dir.File("setting.json"));
    ASSERT_EQ(mkfifo(dir.File("setting.json").c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, so reaching the next line shows the store
    // never opened it for reading.
    Start();
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(StoreTest, SavingWritesTheKnownDocumentAndReadsBack) {
    cameraPath = L"/tmp/camera.mp4";
    Store& s = Start();
    s.setQuality(1);
    s.setCaptureRect({-10, 20, 1000, 700});
    s.setPointStyle(3);
    s.setPressStyle(11);
    s.setShapeStyle(-1);
    s.setCaptureMicrophone(false);
    s.setCaptureCamera(true);
    s.selectCameraDevice(1);
    s.setHotkey(0, "110065");
    std::filesystem::remove(dir.File("log.txt"));
    // The document has a fixed key order; quality 1 gives bitrates 1200000 and 128000, and the
    // negative left edge is stored as it stands.
    s.saveSettings();
    const std::string expected =
        R"({"quality":1,"mouse":{"pointStyle":3,"pressStyle":11,"shapeStyle":-1},)"
        R"("video":{"captureRect":{"left":-10,"top":20,"right":1000,"bottom":700},"bitrate":1200000,"fps":0,)"
        R"("captureMethod":0},"audio":{"sampleRate":44100,"bitrate":128000,"channels":2,"bits":16,)"
        R"("captureMicrophone":0,"capturePlayback":1,"filterMic":0,"filterWC":0.4},)"
        R"("camera":{"isCaptureCamera":true,"isOnlyCaptureCamera":false,"device":1},)"
        R"("hotkey":[{"action":0,"keycode":"110065"},{"action":1,"keycode":"000120"},)"
        R"({"action":2,"keycode":"000121"}]})";
    EXPECT_EQ(ReadFile(dir.File("setting.json")), expected);
    const std::vector<std::string> log = LogMessages();
    // 14 entries: the start marker, markers "1" to "6" at odd positions each followed by one more
    // entry, then the completion marker (1 + 12 + 1).
    ASSERT_EQ(log.size(), 14u);
    EXPECT_EQ(log.front(), "Start saving setting");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(log[1 + 2 * i], std::to_string(i + 1));
    EXPECT_EQ(log.back(), "Complete saving setting");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}),
              2);  // log and settings only

    const std::map<int, std::string> savedHotkeys = s.hotkeys();
    // A new file is created 0644; after the mode is changed to 0640, a second save keeps it, so
    // replacing the file keeps its mode.
    EXPECT_EQ(std::filesystem::status(dir.File("setting.json")).permissions(), std::filesystem::perms(0644));
    std::filesystem::permissions(dir.File("setting.json"), std::filesystem::perms(0640));
    s.saveSettings();
    EXPECT_EQ(std::filesystem::status(dir.File("setting.json")).permissions(), std::filesystem::perms(0640));
    // Start with no argument reads the file just saved; the reloaded store writes the same bytes
    // again, so save and load round-trip.
    Store& again = Start();  // replaces `s`
    EXPECT_EQ(again.quality(), 1);
    EXPECT_EQ(again.video().captureRect.left, -10);
    EXPECT_EQ(again.video().captureRect.bottom, 700);
    EXPECT_EQ(again.mouse().pressStyle, 11);
    EXPECT_FALSE(again.audio().captureMicrophone);
    EXPECT_TRUE(again.camera().isCaptureCamera);
    EXPECT_EQ(again.camera().device, 1);
    EXPECT_EQ(again.hotkeys(), savedHotkeys);
    again.saveSettings();
    EXPECT_EQ(ReadFile(dir.File("setting.json")), expected);
}

TEST_F(StoreTest, SavingToAnImpossiblePathLogsOnlyTheFirstMarker) {
    // A plain file used as the parent folder makes the target impossible to create; the log stops
    // after "1" plus one more entry, and the folder still holds only the log and the blocker.
    WriteFile(dir.File("blocker"), "keep");
    Fresh();
    store->setSettingPath(AnsiToWide(dir.File("blocker") + "/setting.json"));
    store->saveSettings();
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "Start saving setting");
    EXPECT_EQ(log[1], "1");
    EXPECT_EQ(ReadFile(dir.File("blocker")), "keep");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);  // log and blocker
}

TEST_F(StoreTest, ASaveThatCannotReplaceTheFileLeavesNoTemporaryBehind) {
    // A folder at the settings path: the document is written beside it, but cannot replace it.
    std::filesystem::create_directory(dir.File("setting.json"));
    WriteFile(dir.File("setting.json") + "/inside", "keep");
    Fresh();
    store->setSettingPath(AnsiToWide(dir.File("setting.json")));
    store->saveSettings();
    const std::vector<std::string> log = LogMessages();
    // All six markers are logged, but the final entry carries an empty message in place of the
    // completion marker; the folder's content is untouched.
    ASSERT_EQ(log.size(), 14u);
    EXPECT_EQ(log[11], "6");
    EXPECT_EQ(log.back(), "");
    EXPECT_EQ(ReadFile(dir.File("setting.json") + "/inside"), "keep");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);  // log and the folder
}

// Every field the rest of the program indexes with or divides by stays in its range, whatever the
// file holds: mutations of a full settings document, from a fixed seed so a failure repeats.
TEST_F(StoreTest, MutatedFilesNeverLeaveAFieldOutOfRange) {
    const std::string seed =
        R"({"quality":1,"mouse":{"pointStyle":3,"pressStyle":11,"shapeStyle":-1},)"
        R"("video":{"isCapture":1,"captureRect":{"left":-10,"top":20,"right":1000,"bottom":700},"bitrate":1200000,)"
        R"("fps":1,"captureMethod":0},"audio":{"sampleRate":44100,"bitrate":128000,"channels":2,"bits":16,)"
        R"("captureMicrophone":0,"capturePlayback":1,"filterMic":0,"filterWC":0.4},)"
        R"("camera":{"isCaptureCamera":true,"isOnlyCaptureCamera":false,"device":1},)"
        R"("hotkey":[{"action":0,"keycode":"110065"},{"action":2,"keycode":"000121"}]})";
    // Pieces include an overflowing integer, an exponent beyond the double range, stray quotes,
    // brackets and separators, an escaped NUL and a raw high byte.
    const std::string pieces[] = {"-", "9", "99999999999", "-1", "1e400", "0.5", "true",  "null",    "\"",
                                  "{", "}", "[",           "]",  ",",     ":",   "\"x\"", "\\u0000", "\xff"};
    // The output of std::mt19937 is fixed by the standard, so the same 1500 documents are produced
    // on every platform.
    std::mt19937 random(20261213);
    EnableLog(false);
    cameraPath = L"/tmp/camera.mp4";
    for (int round = 0; round < 1500; ++round) {
        std::string text = seed;
        // Each round makes 1 to 4 edits: insert a piece, erase up to 7 characters, or copy up to
        // 15 characters from elsewhere in the text; erase and substr cut short at the end.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, so an insert can also append at the end.
            const size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
                case 0:
                    text.insert(at, pieces[random() % std::size(pieces)]);
                    break;
                case 1:
                    text.erase(at, random() % 8);
                    break;
                default:
                    // The text never empties, since at most 28 characters are erased from a seed
                    // of several hundred, so the modulo by its size never divides by zero.
                    text.insert(at, text.substr(random() % text.size(), random() % 16));
                    break;
            }
        }
        SCOPED_TRACE(text);
        const Store& s = Start(text);
        ASSERT_GE(s.quality(), 0);
        ASSERT_LE(s.quality(), 2);
        for (int style : {s.mouse().pointStyle, s.mouse().pressStyle, s.mouse().shapeStyle}) {
            ASSERT_GE(style, -1);
            ASSERT_LE(style, kLastMouseStyle);
        }
        // Only indexes 0 and 1 are valid frame rates; the bitrates must stay above zero and
        // filterWC within 0..1.
        ASSERT_TRUE(s.video().frameRateIndex == 0 || s.video().frameRateIndex == 1);
        ASSERT_GT(s.video().bitrate, 0);
        ASSERT_GT(s.audio().bitrate, 0);
        ASSERT_TRUE(s.audio().filterWC >= 0.0 && s.audio().filterWC <= 1.0);
        ASSERT_GE(s.camera().device, -1);
        for (const auto& [action, keycode] : s.hotkeys()) {
            ASSERT_TRUE(action >= 0 && action <= 2);
            ASSERT_TRUE(IsValidKeycode(keycode));
        }
    }
}

TEST_F(StoreTest, TheNonePathNeitherReadsNorWrites) {
    // No setting path is set here, so init and saveSettings touch nothing: the folder stays empty,
    // and no log file appears either.
    Fresh();
    store->init();
    store->saveSettings();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}

}  // namespace
}  // namespace vistrel
