// The toolbar, its facade and the notices in real windows on a private X server: the store's
// notifications sent on a bus of the test's own, the toolbar's requests read back from it. Timers
// whose real pace would make a test slow are driven by sending their WM_TIMER directly.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/camera/CameraDevices.h"
#include "platform/resources/Resources.h"
#include "platform/toolkit/Window.h"
#include "platform/toolkit/testing/DesktopTest.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/engine/Language.h"
#include "vistrel/ui/Alert.h"
#include "vistrel/ui/AppWin.h"
#include "vistrel/ui/AudioSetting.h"
#include "vistrel/ui/CameraSetting.h"
#include "vistrel/ui/CaptureAreaWin.h"
#include "vistrel/ui/CaptureDropDownList.h"
#include "vistrel/ui/Detection.h"
#include "vistrel/ui/SettingPopup.h"
#include "vistrel/ui/StopTips.h"
#include "vistrel/ui/ViewWrapper.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;

// Records the id of every action it is bound to, in arrival order, and ignores the payloads;
// MakeView binds it to four request actions only.
class Requests : public IActionListener {
  public:
    void onAction(int action, void*) override { log.push_back(action); }
    std::vector<int> log;
};

// The toolbar's layout places (toolbar-relative centres).
constexpr POINT kStart{96, 64}, kEnd{160, 64}, kClose{365, 16};

// Each test builds the facade on a bus of its own; the store reader returns the fixture's `state`
// and `hotkeys`, so a test steers what the toolbar reads by assigning these fields.
class ToolbarTest : public platform::toolkit::testing::DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // After a skip or a fatal failure in the desktop's setup, no view is built, and gtest does
        // not run the test body.
        if (IsSkipped() || HasFatalFailure()) return;
        SetUiLanguage(0);
        MakeView();
    }
    void TearDown() override {
        // The view goes first, before the leftover alerts are closed, the language is reset and
        // the desktop is torn down.
        view.reset();
        while (!Alert::OpenAlerts().empty()) Alert::OpenAlerts().front()->DestroyWindow();
        SetUiLanguage(0);
        DesktopTest::TearDown();
    }
    // A new toolbar on a new bus (the old one's bindings go with it).
    void MakeView() {
        // The old view is destroyed before its bus is replaced, because it was built on that bus
        // and bound to it.
        view.reset();
        // Replacing the pointer destroys the old bus along with every binding it held; `requests`
        // is bound afresh below, and its log keeps what it already had.
        busOwner = std::make_unique<ActionBus>();
        // Only these four requests reach `requests`; other actions the toolbar sends are not
        // logged.
        for (int a : {action::StartRequested, action::CountdownFinished, action::StopRequested,
                      action::PauseToggleRequested})
            bus().bind(a, &requests);
        view = std::make_unique<ViewWrapper>(bus());
        for (int a : {action::RecordingStarted, action::RecordingPrepared, action::RecordingPaused,
                      action::RecordingResumed, action::RecordingStopping})
            bus().bind(a, view.get());
        // init must return 1; on any other value the ASSERT leaves MakeView early, so no store
        // reader or exit hook is set.
        ASSERT_EQ(view->init(*connection, *loop), 1);
        // count() is checked first, so asking for an action with no binding returns "" without
        // adding that action to the map.
        app().SetStore(
            StoreReader{[this] { return state; },
                        [this](int action) { return hotkeys.count(action) ? hotkeys[action] : ""; }});
        // Counts exit requests; in EachNotificationReachesItsWindow, RecordingStopping raises it
        // to 1.
        app().SetExit([this] { ++exits; });
    }
    AppWin& app() { return *view->toolbar(); }
    // Dispatches CaptureRectChanged with the area; the first such dispatch is what shows the
    // toolbar.
    void Show(Rect area) { bus().dispatch<action::CaptureRectChanged>(&area); }
    void Send(int action) { bus().dispatch(action, nullptr); }
    // Sends timer id 1 synchronously, so each call stands for one period of the window's timer
    // without waiting for it.
    static void Tick(HWND window, int times = 1) {
        for (int i = 0; i < times; ++i) CWindowWnd::SendMessageTo(window, WM_TIMER, 1);
    }
    std::wstring Clock() { return app().m_pm.FindControl("timer")->GetText(); }
    // The point is relative to the toolbar's top-left corner, like kStart, kEnd and kClose above.
    bool ClickAt(POINT inToolbar) {
        RECT r = app().GetWindowRect();
        return Xdotool({"mousemove", std::to_string(r.left + inToolbar.x),
                        std::to_string(r.top + inToolbar.y), "click", "1"});
    }
    // A null handle counts as gone; any other handle exists while the desktop can still find a
    // window for it.
    static bool Exists(HWND hwnd) { return hwnd && Desktop::Get()->Find(hwnd) != nullptr; }

    ActionBus& bus() { return *busOwner; }
    std::unique_ptr<ActionBus> busOwner;
    Requests requests;
    std::unique_ptr<ViewWrapper> view;
    // The store's state as the reader reports it; the tests set 1 for recording and 2 for paused.
    int state = 4;
    std::map<int, std::string> hotkeys = {{0, "000119"}, {1, "000120"}, {2, "000121"}};
    int exits = 0;
};

// Until the first area arrives, no window is visible, yet every popup already exists, hidden and
// anchored to a control.
TEST_F(ToolbarTest, NothingShowsUntilTheFirstAreaThenTheToolbarAndTheAreaFollowIt) {
    EXPECT_FALSE(app().IsWindowVisible());
    EXPECT_FALSE(view->picker()->IsWindowVisible());
    EXPECT_FALSE(view->frame()->IsWindowVisible());
    EXPECT_EQ(app().GetWindowClassName(), "App");
    EXPECT_EQ(app().GetWindowRect().Width(), 384);
    for (Popup* p : {static_cast<Popup*>(app().AreaList()), static_cast<Popup*>(app().Settings()),
                     static_cast<Popup*>(app().Audio()), static_cast<Popup*>(app().Camera())}) {
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->IsWindowVisible());
        EXPECT_NE(p->GetAnchor(), nullptr);
    }
    EXPECT_EQ(app().m_pm.FindControl("startBtn")->GetToolTip(), L"Start");
    // The first area shows the toolbar and moves the capture frame onto the same rectangle.
    Show(Rect{200, 300, 1000, 600});
    EXPECT_TRUE(app().IsWindowVisible());
    EXPECT_EQ(view->frame()->Area(), (RECT{200, 300, 1000, 600}));
}

TEST_F(ToolbarTest, PlaceBesideAboveBelowOrAtTheTopCentre) {
    struct Case {
        Rect area;
        RECT toolbar;
        bool overlap;
    } cases[] = {
        {{200, 300, 1000, 600}, {616, 189, 1000, 285}, false},  // above, right edges aligned
        {{100, 50, 900, 500}, {516, 515, 900, 611}, false},     // no room above: 15 px below
        {{0, 0, 1280, 720}, {448, 0, 832, 96}, true},           // fills the screen: top centre
        {{100, 50, 900, 650}, {448, 0, 832, 96}, true},         // no room above or below
        {{0, 200, 300, 400}, {448, 0, 832, 96}, true},          // narrower than the toolbar
    };
    // The area 200,300-1000,600 puts the 384 x 96 toolbar's right edge at 1000 and its bottom 15
    // px above the area, giving 616,189-1000,285. With a top of 50 there is no room for 96 + 15 px
    // above, so it goes 15 px below the bottom, at 515..611. In the other rows it sits on the top
    // edge at x (1280 - 384) / 2 = 448.
    for (const Case& c : cases) {
        Show(c.area);
        EXPECT_EQ(app().GetWindowRect(), c.toolbar) << c.area.left << "," << c.area.top;
        EXPECT_EQ(app().Overlapping(), c.overlap) << c.area.left << "," << c.area.top;
        EXPECT_TRUE(app().IsWindowVisible());
    }
}

TEST_F(ToolbarTest, EachNotificationReachesItsWindow) {
    // Four test cameras (listed, never opened), so that camera 3 has a row to select.
    setenv(platform::camera::kTestCamerasVariable, "A=color\nB=color\nC=color\nD=color", 1);
    MakeView();
    unsetenv(platform::camera::kTestCamerasVariable);
    bool on = true;
    double level = 0.25;
    int index = 3;
    HotkeyBinding binding{1, "101119"};
    bus().dispatch<action::CaptureMicrophoneChanged>(&on);
    bus().dispatch<action::CapturePlaybackChanged>(&on);
    bus().dispatch<action::DenoiseChanged>(&on);
    bus().dispatch<action::DenoiseLevelChanged>(&level);
    bus().dispatch<action::CaptureCameraChanged>(&on);
    bus().dispatch<action::OnlyCaptureCameraChanged>(&on);
    bus().dispatch<action::CameraDeviceChanged>(&index);
    bus().dispatch<action::HotkeyChanged>(&binding);
    const int styles[] = {action::PointStyleChanged, action::ShapeStyleChanged, action::PressStyleChanged,
                          action::QualityChanged};
    // The values 5 to 8 go to point, shape, press and quality in turn, and the checks below read
    // them back.
    for (int i = 0; i < 4; ++i) {
        int value = i + 5;
        bus().dispatch(styles[i], &value);
    }
    EXPECT_TRUE(app().Audio()->CaptureMicrophone());
    EXPECT_TRUE(app().Audio()->CapturePlayback());
    EXPECT_TRUE(app().Audio()->Denoise());
    // A level of 0.25 shows as 25 on the slider.
    EXPECT_EQ(app().Audio()->DenoiseSliderValue(), 25);
    EXPECT_TRUE(app().Camera()->CaptureCamera());
    EXPECT_TRUE(app().Camera()->OnlyCaptureCamera());
    EXPECT_EQ(app().Camera()->SelectedDevice(), 3);
    EXPECT_EQ(app().Settings()->HotkeyText(1), L"Ctrl Alt F8");
    EXPECT_EQ(app().Settings()->PointStyle(), 5);
    EXPECT_EQ(app().Settings()->ShapeStyle(), 6);
    EXPECT_EQ(app().Settings()->PressStyle(), 7);
    EXPECT_EQ(app().Settings()->Quality(), 8);

    // The recording's notifications, in the order the store sends them.
    Show(Rect{200, 300, 1000, 600});
    // Preparation locks the frame, closes the picker and disables start before the recording
    // begins.
    Send(action::RecordingPrepared);
    EXPECT_TRUE(view->frame()->IsLocked());
    EXPECT_TRUE(view->picker()->IsClosed());
    EXPECT_FALSE(app().m_pm.FindControl("startBtn")->IsEnabled());
    Send(action::RecordingStarted);
    EXPECT_TRUE(view->frame()->IsBlinking());
    Send(action::RecordingPaused);
    EXPECT_FALSE(view->frame()->IsBlinking());
    Send(action::RecordingResumed);
    EXPECT_TRUE(view->frame()->IsBlinking());
    // Stopping ends the blinking and calls the exit hook once.
    Send(action::RecordingStopping);
    EXPECT_FALSE(view->frame()->IsBlinking());
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(app().m_pm.FindControl("startBtn")->IsEnabled());
    // The toolbar's own requests are not the facade's business.
    view->onAction(action::StartRequested, nullptr);
    view->onAction(action::SetCaptureRect, nullptr);
    EXPECT_TRUE(requests.log.empty());
}

TEST_F(ToolbarTest, StartAsksToStartWhenIdleElseTogglesPauseAndCloseAndEndAskToStop) {
    Show(Rect{200, 300, 1000, 600});
    // For this area the toolbar lands at 616,189, so 620,200 lies inside it; white there means the
    // toolbar has painted and can take clicks.
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(620, 200) == 0xFFFFFF; }));
    ASSERT_TRUE(ClickAt(kStart));
    // The reader now reports state 1, so the next start click is handled as one made during a
    // recording.
    state = 1;  // recording
    ASSERT_TRUE(ClickAt(kStart));
    state = 2;  // paused
    ASSERT_TRUE(ClickAt(kStart));
    // The idle click gives one request id, and the recording and paused clicks give the same other
    // id twice.
    EXPECT_EQ(requests.log, (std::vector<int>{39, 44, 44}));
    requests.log.clear();
    ASSERT_TRUE(ClickAt(kEnd));
    EXPECT_EQ(requests.log, (std::vector<int>{43}));
    // The end click also destroys the toolbar window.
    EXPECT_FALSE(Exists(app().GetHWND()));

    // A fresh toolbar, closed before any recording: the same request.
    view.reset();
    MakeView();
    requests.log.clear();
    Show(Rect{200, 300, 1000, 600});
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(620, 200) == 0xFFFFFF; }));
    ASSERT_TRUE(ClickAt(kClose));
    EXPECT_EQ(requests.log, (std::vector<int>{43}));
}

TEST_F(ToolbarTest, TheTipThenTheCountDownThenCountdownFinished) {
    hotkeys[2] = "000121";
    Show(Rect{200, 300, 1000, 600});
    // The audio popup is opened first, so the check below shows that preparation hides it.
    app().Audio()->Show();
    Send(action::RecordingPrepared);
    for (const char* name : {"captureBtn", "settingBtn", "audioBtn", "startBtn", "cameraBtn"})
        EXPECT_FALSE(app().m_pm.FindControl(name)->IsEnabled()) << name;
    EXPECT_TRUE(app().m_pm.FindControl("endBtn")->IsEnabled());
    EXPECT_FALSE(app().Audio()->IsShown());
    EXPECT_TRUE(app().IsWindowVisible());  // there was room beside the area

    StopTips* tips = app().CurrentStopTips();
    ASSERT_NE(tips, nullptr);
    const HWND tipsWindow = tips->GetHWND();
    EXPECT_EQ(tips->GetWindowClassName(), "StopTips");
    EXPECT_TRUE(tips->IsWindowVisible());
    EXPECT_EQ(tips->m_pm.FindControl("tipsLabel")->GetText(), L"Press <c #ef444b>F10</c> end recording");
    // 531 + 749 = 1280 and 232 + 488 = 720, so the 218 x 256 tip is centred on the screen, not on
    // the area.
    EXPECT_EQ(tips->GetWindowRect(), (RECT{531, 232, 749, 488}));  // centred
    // Two ticks leave the tip up with no countdown yet; the third closes the tip and opens the
    // countdown.
    Tick(tipsWindow, 2);
    EXPECT_EQ(app().CurrentCountDown(), nullptr);
    Tick(tipsWindow);
    EXPECT_FALSE(Exists(tipsWindow));

    CountDown* count = app().CurrentCountDown();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetWindowClassName(), "CoundDown");
    const HWND countWindow = count->GetHWND();
    auto digit = [&] { return count->m_pm.FindControl("countDownLabel")->GetText(); };
    EXPECT_EQ(count->m_pm.FindControl("tipsLabel")->GetText(), L"Press <c #ef444b>F10</c> end recording");
    // The countdown starts at 3 and loses one per tick; CountdownFinished is sent only when the
    // tick after 1 closes it.
    EXPECT_EQ(digit(), L"3");
    Tick(countWindow);
    EXPECT_EQ(digit(), L"2");
    Tick(countWindow);
    EXPECT_EQ(digit(), L"1");
    EXPECT_TRUE(requests.log.empty());
    Tick(countWindow);  // would show 0: it goes instead
    EXPECT_FALSE(Exists(countWindow));
    EXPECT_EQ(app().CurrentCountDown(), nullptr);
    EXPECT_EQ(requests.log, (std::vector<int>{action::CountdownFinished}));
}

TEST_F(ToolbarTest, TheTipCarriesTheEndHotkeyEscapedAndInTheUiLanguage) {
    EXPECT_EQ(EndRecordingTip(L"Ctrl Alt F7"), L"Press <c #ef444b>Ctrl Alt F7</c> end recording");
    EXPECT_EQ(EndRecordingTip(L"<&>"), L"Press <c #ef444b>&lt;&amp;&gt;</c> end recording");
    // A 400-character hotkey name is not carried whole: the tip comes out 259 characters long.
    EXPECT_EQ(EndRecordingTip(std::wstring(400, L'x')).size(), 259u);
    SetUiLanguage(1);
    EXPECT_EQ(EndRecordingTip(L"F10"), L"按 <c #ef444b>F10</c> 结束录制");
}

TEST_F(ToolbarTest, TheClockCountsTicksOnlyWhileRecording) {
    Show(Rect{200, 300, 1000, 600});
    Send(action::RecordingPrepared);
    Send(action::RecordingStarted);
    EXPECT_TRUE(app().m_pm.FindControl("startBtn")->IsEnabled());
    EXPECT_NE(static_cast<CButtonUI*>(app().m_pm.FindControl("startBtn"))->GetNormalImage().find("res='163'"),
              std::string::npos);
    // 3725 ticks are 3600 + 120 + 5 seconds, hence 01:02:05.
    Tick(app().GetHWND(), 3725);
    EXPECT_EQ(Clock(), L"01:02:05");

    Send(action::RecordingPaused);
    EXPECT_NE(static_cast<CButtonUI*>(app().m_pm.FindControl("startBtn"))->GetNormalImage().find("res='159'"),
              std::string::npos);
    // The real one-second timer is stopped: more than a second passes without a tick.
    RunUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(Clock(), L"01:02:05");

    // Resumed, the clock goes on from where it stood, on its own timer.
    Send(action::RecordingResumed);
    // After the resume, the next second comes from the real timer within RunUntil's wait and goes
    // on from 01:02:05.
    EXPECT_TRUE(RunUntil([&] { return Clock() == L"01:02:06"; }));
    // 359999 = 99 × 3600 + 59 × 60 + 59.
    EXPECT_EQ(ClockText(359999), L"99:59:59");
}

TEST_F(ToolbarTest, AToolbarOverTheAreaHidesWhileRecordingAndComesBackWhilePaused) {
    // An area that fills the screen leaves the toolbar over it, which is the overlapping case.
    Show(Rect{0, 0, 1280, 720});
    ASSERT_TRUE(app().Overlapping());
    Send(action::RecordingPrepared);
    // Preparation minimises the toolbar that lies over the area.
    EXPECT_TRUE(app().IsMinimized());
    EXPECT_FALSE(app().IsWindowVisible());  // no window manager here: unmapped
    Send(action::RecordingStarted);
    EXPECT_FALSE(app().IsWindowVisible());
    // Pausing brings the toolbar back and un-minimises it; resuming hides it again, and the cycle
    // repeats.
    Send(action::RecordingPaused);
    EXPECT_TRUE(app().IsWindowVisible());
    EXPECT_FALSE(app().IsMinimized());
    Send(action::RecordingResumed);
    EXPECT_FALSE(app().IsWindowVisible());
    Send(action::RecordingPaused);
    EXPECT_TRUE(app().IsWindowVisible());
}

TEST_F(ToolbarTest, APickingRoundHidesTheToolbarAndACancelShowsItAgain) {
    Show(Rect{200, 300, 1000, 600});
    // SendMessage is synchronous, so visibility can be checked straight after it without running
    // the loop.
    app().SendMessage(WM_USER + 4);
    EXPECT_FALSE(app().IsWindowVisible());
    app().SendMessage(WM_USER + 1);
    EXPECT_TRUE(app().IsWindowVisible());
}

TEST_F(ToolbarTest, AlertsCloseAtTheTickTheirLifetimeRunsOut) {
    struct Case {
        int tick, lifetime, closesAt;
    } cases[] = {{1000, 3000, 3}, {1000, 2500, 2}, {0, 3000, 3}, {500, 1000, 1}, {2000, 5000, 4}};
    for (const Case& c : cases) {
        auto* alert = new Alert(c.tick, c.lifetime, L"Something", nullptr);
        const HWND window = alert->GetHWND();
        // A new alert is last in OpenAlerts.
        EXPECT_EQ(Alert::OpenAlerts().back(), alert);
        int ticks = 0;
        // The cap of 10 ticks makes an alert that never closes fail the count instead of hanging
        // the test.
        while (Exists(window) && ticks < 10) {
            Tick(window);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.closesAt) << c.tick << "/" << c.lifetime;
        // After each close the list is empty again, so the next case's alert is the only one open.
        EXPECT_TRUE(Alert::OpenAlerts().empty());
    }
}

TEST_F(ToolbarTest, ShowAlertMakesAThreeSecondAlertSizedToItsTextAndCentred) {
    const wchar_t* shortText = L"Short";
    const wchar_t* longText = L"Something in microphone goes wrong, and this sentence goes on and on and on";
    // The payload is the address of the text pointer, not the text itself.
    bus().dispatch<action::ShowAlert>(&shortText);
    bus().dispatch<action::ShowAlert>(&longText);
    ASSERT_EQ(Alert::OpenAlerts().size(), 2u);
    for (Alert* a : Alert::OpenAlerts()) {
        // ShowAlert alerts tick every 1000 ms and live 3000 ms.
        EXPECT_EQ(a->TickMs(), 1000);
        EXPECT_EQ(a->RemainingMs(), 3000);
    }
    Alert* small = Alert::OpenAlerts()[0];
    Alert* wide = Alert::OpenAlerts()[1];
    // The size is settled only after an alert has laid out its text, so the checks wait until both
    // alerts report it.
    ASSERT_TRUE(RunUntil([&] { return small->Sized() && wide->Sized(); }));
    const RECT s = small->GetWindowRect(), w = wide->GetWindowRect();
    const int labelWidth = wide->m_pm.FindControl("tipsLabel")->GetPos().Width();
    // The width is the label's width plus 32 px, and the height is a fixed 64 px.
    EXPECT_EQ(w.Width(), labelWidth + 32);
    EXPECT_GT(w.Width(), 250);
    EXPECT_LT(s.Width(), w.Width());
    EXPECT_EQ(w.Height(), 64);
    for (RECT r : {s, w}) {
        // left + right within 1 of 1280 puts the centre within half a pixel of 640, which allows
        // for odd sizes; the same holds for 720 and the height.
        EXPECT_LE(std::abs(r.left + r.right - 1280), 1);
        EXPECT_LE(std::abs(r.top + r.bottom - 720), 1);
    }
    // Later paints leave the size alone.
    wide->m_pm.FindControl("tipsLabel")->SetText(L"x");
    RunUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(wide->GetWindowRect(), w);
}

TEST_F(ToolbarTest, ClickingAnAlertRunsItsCallbackOnceAndClosesIt) {
    int calls = 0;
    // The 10000 ms lifetime keeps the alert open well past the waits that come before the click.
    AlertAction request{L"Sample rate above 48K is not supported", [&] { ++calls; }, 1000, 10000};
    bus().dispatch<action::ShowAlertWithAction>(&request);
    ASSERT_EQ(Alert::OpenAlerts().size(), 1u);
    Alert* alert = Alert::OpenAlerts()[0];
    EXPECT_EQ(alert->RemainingMs(), 10000);
    ASSERT_TRUE(RunUntil([&] { return alert->Sized(); }));
    // The alert is centred, so a value other than 0 at the middle of the screen shows it has
    // painted there.
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(640, 360) != 0; }));
    // Two clicks at the same point: the first must run the callback and close the alert, and the
    // second must not run it again.
    ASSERT_TRUE(Xdotool({"mousemove", "640", "360", "click", "1", "click", "1"}));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Alert::OpenAlerts().empty());
}

// Every state of a recording as the user sees it, in both languages, for people to look at.
TEST_F(ToolbarTest, ScreenshotsOfEveryStateInBothLanguages) {
    const std::string dir = UI_TEST_OUTPUT;
    std::filesystem::create_directories(dir);
    // Takes the whole screen with import as a .png named after the state and the language, polling
    // for the process's exit while the windows keep painting.
    auto shoot = [&](const std::string& name) {
        RunUntil([] { return false; }, std::chrono::milliseconds(300));  // let every window paint
        platform::testing::ChildProcess shot;
        std::string error;
        ASSERT_TRUE(shot.Start({"import", "-window", "root", dir + "/" + name + ".png"},
                               xvfb.ClientEnvironment(), xvfb.Dir() + "/import.log", &error))
            << error;
        ASSERT_TRUE(RunUntil([&] { return shot.WaitForExit(std::chrono::milliseconds(0)); }));
    };
    {  // a desktop colour of its own, so the black notices stand out
        platform::testing::ChildProcess root;
        std::string error;
        // If xsetroot cannot be started, the root keeps its colour and the pictures are still
        // taken.
        if (root.Start({"xsetroot", "-solid", "#3a6ea5"}, xvfb.ClientEnvironment(),
                       xvfb.Dir() + "/xsetroot.log", &error))
            RunUntil([&] { return root.WaitForExit(std::chrono::milliseconds(0)); });
    }
    for (const char* lang : {"en", "zh"}) {
        SetUiLanguage(std::string(lang) == "zh" ? 1 : 0);
        // A new view for each language, so the toolbar is built in the language just set.
        MakeView();
        hotkeys[2] = "101121";  // Ctrl Alt F10: a long name in the tip
        Show(Rect{200, 300, 1000, 600});
        shoot(std::string("toolbar-idle-") + lang);
        Send(action::RecordingPrepared);
        shoot(std::string("toolbar-prepared-tip-") + lang);
        // Three ticks close the tip and open the countdown; one more leaves 2 showing.
        Tick(app().CurrentStopTips()->GetHWND(), 3);
        Tick(app().CurrentCountDown()->GetHWND(), 1);
        shoot(std::string("toolbar-countdown-") + lang);
        // Two more ticks end the countdown before the recording starts.
        Tick(app().CurrentCountDown()->GetHWND(), 2);
        Send(action::RecordingStarted);
        // As in the clock test, 3725 ticks show 01:02:05.
        Tick(app().GetHWND(), 3725);
        shoot(std::string("toolbar-recording-") + lang);
        Send(action::RecordingPaused);
        const wchar_t* text =
            std::string(lang) == "zh" ? L"麦克风出了点问题" : L"Something in microphone goes wrong";
        // The alert opens while paused, so the paused toolbar and the notice appear in one
        // picture.
        bus().dispatch<action::ShowAlert>(&text);
        shoot(std::string("toolbar-paused-alert-") + lang);
        while (!Alert::OpenAlerts().empty()) Alert::OpenAlerts().front()->DestroyWindow();
    }
}

}  // namespace
}  // namespace vistrel::ui
