// The three settings popups opened from a stand-in toolbar and clicked with xdotool at the
// positions their layouts put the controls: each control asks for its action with its payload, and
// a store that answers every request stops after one echo.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistrel/ui/AudioSetting.h"
#include "vistrel/ui/CameraSetting.h"
#include "vistrel/ui/SettingPopup.h"
#include "vistrel/ui/tests/PopupTestKit.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using testing::ActionLog;
using testing::TestToolbar;
using Log = std::vector<std::string>;

struct Step {
    const char* control;
    int x, y;  // in the popup
    Log expected;
};

class PopupClicksTest : public testing::PopupDesktopTest {
  protected:
    void ClickAll(Popup& popup, ActionLog& log, const std::vector<Step>& clicks) {
        for (const Step& c : clicks) {
            SCOPED_TRACE(c.control);
            ASSERT_TRUE(ClickIn(popup, c.x, c.y));
            EXPECT_EQ(log.Take(), c.expected);
            EXPECT_TRUE(popup.IsShown());
        }
    }
    // The panel a tab shows and the bar under the tabs.
    void ExpectTab(SettingPopup& s, int tab) {
        const char* panels[] = {"mouseSettingTabPanel", "captureSettingTabPanel", "hotkeySettingTabPanel"};
        EXPECT_EQ(s.CurrentTab(), tab);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s.m_pm.FindControl(panels[i])->IsVisible(), i == tab) << panels[i];
        s.m_pm.UpdateLayoutIfNeeded();
        EXPECT_EQ(s.m_pm.FindControl("bottomLine")->GetPos(), (RECT{76 * tab, 46, 76 * tab + 76, 48}));
    }
};

TEST_F(PopupClicksTest, SettingsPopupControlsTabsSaveAndClose) {
    ActionBus bus;
    ActionLog log(bus);
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{100, 100});
    SettingPopup s(toolbar.GetHWND(), bus);
    Attach(toolbar, s, toolbar.setting, "settingBtn");
    log.Take();

    ASSERT_TRUE(Click(toolbar.Centre("settingBtn")));
    ASSERT_TRUE(RunUntil([&] { return s.IsShown() && MappedOnServer(s.GetHWND()); }));
    EXPECT_EQ(s.GetWindowRect(), (RECT{420, 206, 420 + 388, 206 + 400}));
    EXPECT_EQ(log.Take(), Log{});
    ExpectTab(s, 0);
    // Unscrolled: "pointNone" at 14,92, the tiles from 12,180 every 88 px (76 + 12).
    ClickAll(s, log,
             {{"pointNone", 14 + 38, 92 + 38, {"12:-1"}},
              {"point tile 0", 12 + 38, 180 + 38, {"12:0"}},
              {"point tile 5", 12 + 88 + 38, 180 + 88 + 38, {"12:5"}},
              {"point tile 11", 12 + 3 * 88 + 38, 180 + 2 * 88 + 38, {"12:11"}},
              {"pointStyle label", 100, 64, {}},
              {"saveBtn", 240 + 38, 8 + 16, {"68"}}});

    // The press section is reached by scrolling: ten notches of 40 px.
    auto* mousePanel = static_cast<CContainerUI*>(s.m_pm.FindControl("mouseSettingTabPanel"));
    ASSERT_TRUE(ScrollIn(s, 200, 300, 10));
    ASSERT_EQ(mousePanel->GetScrollPos(), 400);
    // Point section: 32 + 12 + 76 + 276 = 396 px; press none at 48 + 396 + 44 - 400.
    ClickAll(
        s, log,
        {{"pressNone", 14 + 38, 88 + 38, {"14:-1"}}, {"press tile 1", 12 + 88 + 38, 176 + 38, {"14:1"}}});
    ASSERT_TRUE(ScrollIn(s, 200, 300, 30));
    const int end = mousePanel->GetScrollPos();
    ASSERT_EQ(end, 3 * 396 - 352);
    ClickAll(s, log,
             {{"shapeNone", 14 + 38, 884 - end + 38, {"13:-1"}},
              {"shape tile 2", 12 + 2 * 88 + 38, 972 - end + 38, {"13:2"}}});

    // Tabs switch panels and move the bar; they ask nothing of the store.
    ClickAll(s, log, {{"captureSettingTab", 76 + 38, 24, {}}});
    ExpectTab(s, 1);
    ClickAll(s, log,
             {{"quality 0", 12 + 172, 92 + 24, {"15:0"}},
              {"quality 1", 12 + 172, 92 + 60 + 24, {"15:1"}},
              {"quality 2", 12 + 172, 92 + 120 + 24, {"15:2"}}});
    ClickAll(s, log, {{"hotkeySettingTab", 152 + 38, 24, {}}});
    ExpectTab(s, 2);
    // A field taking the focus turns the hotkeys off; the tab's press takes it away again.
    ClickAll(s, log,
             {{"hotkey field 1", 144 + 90, 60 + 44 + 16, {"70"}},
              {"hotkey field 2", 144 + 90, 60 + 88 + 16, {"69", "70"}},
              {"captureSettingTab again", 76 + 38, 24, {"69"}}});
    ExpectTab(s, 1);

    // Close: the hotkeys come back on, the window goes.
    ASSERT_TRUE(ClickIn(s, 358 + 6, 18 + 6));
    EXPECT_EQ(log.Take(), Log{"69"});
    EXPECT_FALSE(s.IsShown());
    EXPECT_FALSE(MappedOnServer(s.GetHWND()));

    // It reopens on the tab it closed on.
    ASSERT_TRUE(Click(toolbar.Centre("settingBtn")));
    ASSERT_TRUE(RunUntil([&] { return s.IsShown() && MappedOnServer(s.GetHWND()); }));
    ExpectTab(s, 1);
    // A press elsewhere hides it the same way, with the hotkeys turned on.
    ASSERT_TRUE(Click(POINT{1200, 650}));
    EXPECT_TRUE(RunUntil([&] { return !s.IsShown(); }));
    EXPECT_EQ(log.Take(), Log{"69"});
}

TEST_F(PopupClicksTest, AudioPopupButtonsCheckBoxAndSliderWithAStoreThatAnswers) {
    ActionBus bus;
    ActionLog log(bus);
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{100, 100});
    AudioSetting a(toolbar.GetHWND(), bus);
    Attach(toolbar, a, toolbar.audio, "audioBtn");
    // The store's state at start: microphone on, speaker off, denoise on at 0.4.
    a.SetCaptureMicrophone(true);
    a.SetCapturePlayback(false);
    a.SetDenoise(true);
    a.SetDenoiseLevel(0.4);
    log.Take();

    ASSERT_TRUE(Click(toolbar.Centre("audioBtn")));
    ASSERT_TRUE(RunUntil([&] { return a.IsShown() && MappedOnServer(a.GetHWND()); }));
    // audioBtn has no fixed width; it is laid out at 192..256 in the toolbar.
    EXPECT_EQ(a.GetWindowRect(), (RECT{292, 206, 292 + 164, 206 + 172}));
    ClickAll(a, log,
             {{"captureMic", 10 + 32, 10 + 32, {"10:0"}},
              {"capturePla", 90 + 32, 10 + 32, {"11:1"}},
              // The thumb is 16 wide: 128 px of travel from x 18.
              {"wc middle", 10 + 8 + 64, 146 + 8, {"48:0.5"}},
              {"wc left end", 10 + 2, 146 + 8, {"48:0"}},
              {"wc right end", 10 + 142, 146 + 8, {"48:1"}},
              {"filterMic", 10 + 8, 99 + 12, {"46:0"}},
              {"filterMicCaption", 80, 99 + 12, {}}});
    // With denoise off the slider takes no clicks.
    a.SetDenoise(false);
    log.Take();
    ClickAll(a, log, {{"wc disabled", 10 + 8 + 64, 146 + 8, {}}});

    // A store that answers each request: one request per changed answer, none for an unchanged one.
    struct Echo : IActionListener {
        AudioSetting* popup;
        void onAction(int, void* payload) override { popup->SetDenoise(*static_cast<bool*>(payload)); }
    } echo;
    echo.popup = &a;
    bus.bind(action::SetDenoise, &echo);
    a.SetDenoise(true);
    EXPECT_EQ(log.Take(), Log{"46:1"});
    a.SetDenoise(true);
    EXPECT_EQ(log.Take(), Log{});
    ClickAll(a, log, {{"filterMic with the store answering", 10 + 8, 99 + 12, {"46:0"}}});
    EXPECT_FALSE(a.Denoise());
}

TEST_F(PopupClicksTest, CameraPopupCheckBoxesRowsAndTestButtonWithAStoreThatAnswers) {
    ActionBus bus;
    ActionLog log(bus);
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{100, 100});
    CameraSetting c(toolbar.GetHWND(), bus, [] {
        return std::vector<platform::camera::CameraDevice>{
            {"Cam A", "lavfi", "x"}, {"Cam B", "lavfi", "x"}, {"Cam C", "lavfi", "x"}};
    });
    Attach(toolbar, c, toolbar.camera, "cameraBtn");
    struct Echo : IActionListener {
        CameraSetting* popup;
        void onAction(int, void* payload) override { popup->SetCaptureCamera(*static_cast<bool*>(payload)); }
    } echo;
    echo.popup = &c;
    bus.bind(action::SetCaptureCamera, &echo);
    c.SetCaptureCamera(false);
    log.Take();

    ASSERT_TRUE(Click(toolbar.Centre("cameraBtn")));
    ASSERT_TRUE(RunUntil([&] { return c.IsShown() && MappedOnServer(c.GetHWND()); }));
    const int h = 32 * 3 + 134;
    EXPECT_EQ(c.GetWindowRect(), (RECT{356, 206, 356 + 144, 206 + h}));
    EXPECT_EQ(c.SelectedDevice(), 0);
    // Camera off: the rows do not react and the test button does nothing.
    ClickAll(c, log,
             {{"row 1, camera off", 72, 71 + 32 + 16, {}}, {"testCamera, camera off", 72, h - 42 + 16, {}}});
    EXPECT_EQ(c.SelectedDevice(), 0);
    ClickAll(c, log,
             {{"captureCamera", 10 + 8, 2 + 8, {"58:1"}},
              {"onlyCaptureCamera", 10 + 8, 32 + 8, {"60:1"}},
              {"row 2", 72, 71 + 64 + 16, {"62:2"}},
              {"testCamera", 72, h - 42 + 16, {"66:测试摄像头,640,480,181"}}});
    EXPECT_TRUE(c.CaptureCamera());
    // The store answers "no device": the button alerts instead.
    c.SetCameraDevice(-1);
    ClickAll(c, log, {{"testCamera without a row", 72, h - 42 + 16, {"64:Please select a camera device"}}});
    // One request per changed answer.
    c.SetCaptureCamera(false);
    EXPECT_EQ(log.Take(), Log{"58:0"});
    c.SetCaptureCamera(false);
    EXPECT_EQ(log.Take(), Log{});
    ClickAll(c, log, {{"testCamera, camera off again", 72, h - 42 + 16, {}}});
}

}  // namespace
}  // namespace vistrel::ui
