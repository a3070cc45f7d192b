// The popup and the hotkey field in real windows on a private X server, driven by xdotool.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/toolkit/Window.h"
#include "platform/toolkit/testing/DesktopTest.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/ui/HotKeyInput.h"
#include "vistrel/ui/Popup.h"
#include "vistrel/ui/TransformTool.h"

// Registers the resource table that SetUp installs, so the layouts fetched by id (169, 170 and 171
// below) can be found.
PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;

// The toolbar's part in this: its audio button toggles the popup.
class Toolbar : public WindowImplBase {
  public:
    std::string GetWindowClassName() const override { return "App"; }
    int GetLayoutId() const override { return 169; }
    // Reacts only to a click from the control named audioBtn, and only once a popup has been
    // attached; the toolbars in the drag and frame tests never get one, so their button clicks
    // change nothing here.
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == "click" && msg.pSender->GetName() == "audioBtn" && popup) popup->Toggle();
    }
    Popup* popup = nullptr;
};

// Turns each action it receives into one text entry: the action number, and for a SetHotkey the
// binding's keycode or for a SetCaptureRect the rect as left,top,right,bottom after a colon, so a
// whole run can be compared as one vector.
class Recorder : public IActionListener {
  public:
    void onAction(int action, void* payload) override {
        std::string entry = std::to_string(action);
        if (action == action::SetHotkey) entry += ":" + static_cast<HotkeyBinding*>(payload)->keycode;
        if (action == action::SetCaptureRect) {
            auto* r = static_cast<Rect*>(payload);
            entry += ":" + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                     std::to_string(r->right) + "," + std::to_string(r->bottom);
        }
        log.push_back(entry);
    }
    std::vector<std::string> log;
};

class HotkeyWindow : public WindowImplBase {
  public:
    std::string GetWindowClassName() const override { return "HotkeyTest"; }
    int GetLayoutId() const override { return 0; }
    // Builds its control tree in code rather than from a layout (its layout id is 0), and marks
    // the message handled.
    LRESULT OnCreate(UINT, WPARAM, LPARAM, bool& handled) override {
        handled = true;
        m_pm.Init(this);
        field = new HotKeyInput;
        field->SetUserData(L"2");
        field->SetText(L"F10");
        field->SetBorderSize(1);
        field->SetBorderColor(0xFFBFCBD9);
        field->SetFocusBorderColor(0xFF0093F3);
        auto* root = new CVerticalLayoutUI;
        root->SetBkColor(0xFFFFFFFF);
        root->SetInset(RECT{10, 10, 10, 10});
        root->Add(field);
        m_pm.AttachDialog(root);
        // Inset 10 on each side of a 200 by 52 window leaves the field 180 by 32; once the test
        // moves the window to (100, 100), the field spans (110, 110)-(290, 142), which holds the
        // click at (150, 126).
        MoveWindow(RECT{0, 0, 200, 52}, false);
        return 0;
    }
    HotKeyInput* field = nullptr;
};

class UiDesktopTest : public platform::toolkit::testing::DesktopTest {
  protected:
    // The resource table is set after the base setup and cleared before the base teardown, the
    // reverse order, so no window is built while it is unset.
    void SetUp() override {
        DesktopTest::SetUp();
        CPaintManagerUI::SetResourceTable(&VistrelResources());
    }
    void TearDown() override {
        CPaintManagerUI::SetResourceTable(nullptr);
        DesktopTest::TearDown();
    }
    bool Click(int x, int y) {
        return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
};

TEST_F(UiDesktopTest, APopupOpensUnderItsButtonAndClosesOnAnyPressElsewhereOrOnItsButton) {
    Toolbar toolbar;
    ASSERT_TRUE(toolbar.Create(0, L"Screen Capturer", WS_POPUP, 0x02000008));
    toolbar.MoveWindow(RECT{100, 100, 484, 196});
    toolbar.ShowWindow(true, true);
    Popup popup(toolbar.GetHWND(), 170);
    ASSERT_TRUE(popup.CreatePopup());
    popup.Hide();
    popup.SetAnchor(toolbar.m_pm.FindControl("audioBtn"));
    toolbar.popup = &popup;
    // Waits for the toolbar to be painted before any click, since a click that arrives earlier
    // could be lost.
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(105, 150) == 0xFFFFFF; }));

    // audioBtn is at (192, 32)-(256, 96) in the toolbar.
    ASSERT_TRUE(Click(324, 164));
    ASSERT_TRUE(RunUntil([&] { return popup.IsShown() && popup.IsWindowVisible(); }));
    // The button spans (292, 132)-(356, 196) on screen, so the popup is expected 164 wide and 172
    // high, with its left edge at the button's left and its top 10 px below the button's bottom.
    EXPECT_EQ(popup.GetWindowRect(), (RECT{292, 206, 292 + 164, 206 + 172}));
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(300, 300) == 0xFFFFFF; })) << "the popup was not painted";

    // A press on the bare desktop (no window manager, no window of ours) hides it.
    ASSERT_TRUE(Click(1000, 600));
    EXPECT_TRUE(RunUntil([&] { return !popup.IsShown(); }));

    // Open again, then press its own button: it closes and the click does not reopen it.
    ASSERT_TRUE(Click(324, 164));
    ASSERT_TRUE(RunUntil([&] { return popup.IsShown(); }));
    ASSERT_TRUE(Click(324, 164));
    // Checked without waiting: the press that closes the popup must not leave it shown through the
    // button's own Toggle.
    EXPECT_FALSE(popup.IsShown());
    EXPECT_FALSE(popup.IsWindowVisible());
    // And the next click opens it as usual.
    ASSERT_TRUE(Click(324, 164));
    EXPECT_TRUE(RunUntil([&] { return popup.IsShown(); }));
}

TEST_F(UiDesktopTest, HotkeyFieldSendsKeysNotTextAndSuspendsHotkeysWhileFocused) {
    ActionBus bus;
    Recorder recorder;
    for (int a : {action::SetHotkey, action::EnableHotkeys, action::DisableHotkeys}) bus.bind(a, &recorder);
    HotkeyWindow w;
    ASSERT_TRUE(w.Create(0, L"hotkey", WS_POPUP, WS_EX_TOOLWINDOW));
    w.field->SetBus(&bus);
    w.MoveWindow(RECT{100, 100, 300, 152});
    w.ShowWindow(true, false);
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(105, 105) == 0xFFFFFF; }));
    ASSERT_TRUE(Click(150, 126));
    ASSERT_TRUE(RunUntil([&] { return w.field->IsFocused(); }));
    // Eight SetHotkey entries are expected for these keys: three for ctrl+alt+F7, one per key as
    // the modifiers go down, two for shift+comma, two for "ab" and one for BackSpace, so each
    // press is reported, bare modifiers included.
    ASSERT_TRUE(Xdotool({"key", "ctrl+alt+F7"}));
    ASSERT_TRUE(Xdotool({"key", "shift+comma"}));  // the comma key, not the "<" it types
    ASSERT_TRUE(Xdotool({"type", "ab"}));
    ASSERT_TRUE(Xdotool({"key", "BackSpace"}));
    // The field's text is still the one set in OnCreate; typed characters and BackSpace neither
    // write nor delete text.
    EXPECT_EQ(w.field->GetText(), L"F10");
    ASSERT_TRUE(Click(1000, 600));  // focus goes elsewhere
    // The first entry comes on focus and 69 comes last, once the field loses focus, so the wait
    // ends only after the blur has been reported.
    ASSERT_TRUE(RunUntil([&] { return !recorder.log.empty() && recorder.log.back() == "69"; }));
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"70", "16:100000", "16:101000", "16:101118", "16:010000", "16:010188",
                                        "16:000065", "16:000066", "16:000008", "69"}));
}

TEST_F(UiDesktopTest, TheCaptionBandDragsTheToolbarAndMinbtnMinimisesItWithoutAWindowManager) {
    Toolbar toolbar;
    ASSERT_TRUE(toolbar.Create(0, L"Screen Capturer", WS_POPUP, 0x02000008));
    toolbar.MoveWindow(RECT{100, 100, 484, 196});
    toolbar.ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(105, 150) == 0xFFFFFF; }));
    // Press on the clock (not a button) in the 32-px band and drag by (200, 150).
    ASSERT_TRUE(Xdotool({"mousemove", "200", "115", "mousedown", "1", "mousemove", "300", "190", "mousemove",
                         "400", "265", "mouseup", "1"}));
    // The original rect (100, 100, 484, 196) shifted by (200, 150).
    EXPECT_EQ(toolbar.GetWindowRect(), (RECT{300, 250, 684, 346}));
    // minbtn is at (330, 5)-(352, 27) in the toolbar.
    ASSERT_TRUE(Click(300 + 341, 250 + 16));
    EXPECT_TRUE(RunUntil([&] { return !toolbar.IsWindowVisible(); }));
    toolbar.ShowWindow(true, true);  // restoring maps it again
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(305, 300) == 0xFFFFFF; }));
}

class FrameWindow : public WindowImplBase {
  public:
    std::string GetWindowClassName() const override { return "CaptureAreaWin"; }
    int GetLayoutId() const override { return 171; }
    // Hands every tag the layout builder meets to custom_, so custom controls in layout 171, such
    // as the TransformTool named captureArea, are created.
    CControlUI* CreateControl(const char* tag) override { return custom_.CreateControl(tag); }

  private:
    CDialogBuilderCallbackEx custom_;
};

TEST_F(UiDesktopTest, DraggingTheFrameHandleAsksForTheNewAreaAndTheEmptyInsideLetsClicksThrough) {
    ActionBus bus;
    Recorder recorder;
    bus.bind(action::SetCaptureRect, &recorder);
    Toolbar below;  // a window under the frame's empty inside
    ASSERT_TRUE(below.Create(0, L"below", WS_POPUP, WS_EX_TOOLWINDOW));
    below.MoveWindow(RECT{400, 300, 784, 396});
    below.ShowWindow(true, false);
    FrameWindow frame;
    ::testing::internal::CaptureStdout();
    // Standard output is captured around Create and the captured text is thrown away, which keeps
    // whatever creating the window prints out of the test log.
    ASSERT_TRUE(frame.Create(0, L"capture", 0x84000000, 0x88));
    ::testing::internal::GetCapturedStdout();
    frame.MoveWindow(RECT{0, 0, 1280, 720});
    auto* tool = static_cast<TransformTool*>(frame.m_pm.FindControl("captureArea"));
    tool->SetBus(&bus);
    tool->SetOuterRect(RECT{200, 200, 1000, 600});
    frame.ShowWindow(true, false);
    // Three pixels left of the area's left edge at 200, a point on the frame itself; this waits
    // until the frame is painted.
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(197, 250) == 0xFF1744; }));
    // Right handle (5) at the middle of the right side: x 1000 + 4 + 2 - 6 .. , y 400.
    ASSERT_TRUE(
        Xdotool({"mousemove", "1002", "400", "mousedown", "1", "mousemove", "1100", "420", "mouseup", "1"}));
    ASSERT_TRUE(RunUntil([&] { return !recorder.log.empty(); }));
    // The drag moved the pointer by 98 in x, so only the right edge moves, from 1000 to 1098; 3 is
    // the SetCaptureRect action.
    EXPECT_EQ(recorder.log.back(), "3:200,200,1098,600");
    // Inside the frame nothing is painted: the toolbar below takes the click.
    std::vector<std::string> clicks;
    // Records the sender name of every notification the lower toolbar sends, so a single entry
    // shows the press reached it exactly once.
    below.m_pm.AddNotifierTarget([&](TNotifyUI& n) { clicks.push_back(n.pSender->GetName()); });
    // The screen point (496, 364) is local (96, 64) in the lower toolbar, well inside the frame's
    // inner area.
    ASSERT_TRUE(Click(400 + 64 + 32, 300 + 64));  // its startBtn
    EXPECT_EQ(clicks, (std::vector<std::string>{"startBtn"}));
}

}  // namespace
}  // namespace vistrel::ui
