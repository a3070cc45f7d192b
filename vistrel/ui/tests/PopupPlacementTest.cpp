// Where the settings popups open on a 1280 x 720 screen: under their button, right-aligned with it
// at the right edge (the audio and camera buttons have only their laid-out width), and kept on the
// screen when there is room neither below nor above the toolbar. Also what the window is to X.

#include <gtest/gtest.h>

#include <string>

#include "vistrel/ui/AudioSetting.h"
#include "vistrel/ui/CameraSetting.h"
#include "vistrel/ui/SettingPopup.h"
#include "vistrel/ui/tests/PopupTestKit.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using testing::ActionLog;
using testing::TestToolbar;

std::vector<platform::camera::CameraDevice> OneCamera() {
    return {{"Cam A", "lavfi", "x"}};
}

class PopupPlacementTest : public testing::PopupDesktopTest {
  protected:
    // Opens `popup` with its toolbar button and returns where it went.
    RECT OpenWith(TestToolbar& toolbar, Popup& popup, const char* button) {
        EXPECT_TRUE(Click(toolbar.Centre(button)));
        EXPECT_TRUE(RunUntil([&] { return popup.IsShown() && MappedOnServer(popup.GetHWND()); }));
        return popup.GetWindowRect();
    }
};

TEST_F(PopupPlacementTest, AtTheRightEdgeEachPopupEndsWhereItsButtonEnds) {
    ActionBus bus;
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{1280 - 384, 100});
    SettingPopup s(toolbar.GetHWND(), bus);
    AudioSetting a(toolbar.GetHWND(), bus);
    CameraSetting c(toolbar.GetHWND(), bus, OneCamera);
    Attach(toolbar, s, toolbar.setting, "settingBtn");
    Attach(toolbar, a, toolbar.audio, "audioBtn");
    Attach(toolbar, c, toolbar.camera, "cameraBtn");
    const int left = 1280 - 384;
    // The camera button (256..320) leaves no room for 144 px: right edges meet.
    EXPECT_EQ(OpenWith(toolbar, c, "cameraBtn"), (RECT{left + 320 - 144, 206, left + 320, 206 + 166}));
    // The audio button (192..256) still has room: under its left edge.
    EXPECT_EQ(OpenWith(toolbar, a, "audioBtn"), (RECT{left + 192, 206, left + 192 + 164, 206 + 172}));
    EXPECT_EQ(OpenWith(toolbar, s, "settingBtn"), (RECT{left + 384 - 388, 206, left + 384, 606}));

    // To X the popup is an unmanaged window of class "Popup".
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(connection->Get(), s.GetHWND(), &hint));
    EXPECT_STREQ(hint.res_class, "Popup");
    XFree(hint.res_name);
    XFree(hint.res_class);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(connection->Get(), s.GetHWND(), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
}

TEST_F(PopupPlacementTest, MidScreenTheTallSettingsPopupStaysOnTheScreenAndCloses) {
    ActionBus bus;
    ActionLog log(bus);
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{448, 312});
    SettingPopup s(toolbar.GetHWND(), bus);
    AudioSetting a(toolbar.GetHWND(), bus);
    Attach(toolbar, s, toolbar.setting, "settingBtn");
    Attach(toolbar, a, toolbar.audio, "audioBtn");
    // 400 px fit neither below (408 + 10 + 400 > 720) nor above (312 - 410 < 0).
    RECT r = OpenWith(toolbar, s, "settingBtn");
    EXPECT_EQ(r, (RECT{448 + 320, 0, 448 + 320 + 388, 400}));
    // Its tabs and its close button work there.
    ASSERT_TRUE(ClickIn(s, 152 + 38, 24));
    EXPECT_EQ(s.CurrentTab(), 2);
    log.Take();
    ASSERT_TRUE(ClickIn(s, 358 + 6, 18 + 6));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"69"});
    EXPECT_FALSE(MappedOnServer(s.GetHWND()));
    // The audio popup fits under the toolbar as usual.
    EXPECT_EQ(OpenWith(toolbar, a, "audioBtn"), (RECT{448 + 192, 418, 448 + 192 + 164, 418 + 172}));
}

}  // namespace
}  // namespace vistrel::ui
