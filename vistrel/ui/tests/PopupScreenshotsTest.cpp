// Pictures of every settings popup and tab, in English and in Chinese, opened from a stand-in
// toolbar and filled with the store's usual answers, taken with ffmpeg's x11grab into the build's
// test-output/ui folder for people to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vistrel/ui/AudioSetting.h"
#include "vistrel/ui/CameraSetting.h"
#include "vistrel/ui/SettingPopup.h"
#include "vistrel/ui/tests/PopupTestKit.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using testing::TestToolbar;

// Shares the popup fixture and adds an output folder; each picture is a fresh file named after the
// popup, the tab and the language.
class PopupScreenshotsTest : public testing::PopupDesktopTest {
  protected:
    // The folder comes from UI_TEST_OUTPUT and is created, with any missing parents, before the
    // first picture is written.
    void SetUp() override {
        PopupDesktopTest::SetUp();
        dir_ = UI_TEST_OUTPUT;
        std::filesystem::create_directories(dir_);
    }
    // Opens `popup` with its button and photographs the toolbar with it.
    void Shoot(TestToolbar& toolbar, Popup& popup, const char* button, const std::string& name) {
        // The toolbar's buttons toggle their popup, so clicking one that is already open would
        // close it; later shots of the same popup reuse the open window.
        if (!popup.IsShown()) {
            ASSERT_TRUE(Click(toolbar.Centre(button)));
            ASSERT_TRUE(RunUntil([&] { return popup.IsShown() && MappedOnServer(popup.GetHWND()); }));
        }
        ASSERT_TRUE(Xdotool({"mousemove", "1200", "700"}));              // no hot control, no tooltip
        RunUntil([] { return false; }, std::chrono::milliseconds(300));  // every window painted
        const std::string path = dir_ + "/popup-" + name + ".png";
        // Removing the old picture first keeps a file left from an earlier run from passing the
        // size check below.
        std::filesystem::remove(path);
        platform::testing::ChildProcess grab;
        std::string error;
        // The grab covers 740 x 540 pixels from screen point 30,30, so the toolbar opened at 40,40
        // lies inside it; one frame is taken, and -y overwrites.
        ASSERT_TRUE(grab.Start({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                                "740x540", "-i", xvfb.Display() + "+30,30", "-frames:v", "1", path},
                               xvfb.ClientEnvironment(), xvfb.Dir() + "/ffmpeg.log", &error))
            << error;
        // The zero timeout makes WaitForExit a poll, repeated while the event loop runs so the X
        // server keeps serving the grab.
        ASSERT_TRUE(RunUntil([&] { return grab.WaitForExit(std::chrono::milliseconds(0)); }));
        EXPECT_EQ(grab.ExitCode(), 0);
        // More than 1000 bytes is taken as a sign that a real image was written, not an empty
        // file.
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
    }
    std::string dir_;
};

TEST_F(PopupScreenshotsTest, EveryPopupAndTabInBothLanguages) {
    if (!platform::testing::OnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // Language 0 writes the -en pictures and 1 the -zh ones; the bus, the toolbar and the popups
    // are rebuilt in each pass.
    for (int lang : {0, 1}) {
        SetUiLanguage(lang);
        const std::string suffix = lang ? "-zh" : "-en";
        ActionBus bus;
        TestToolbar toolbar;
        OpenToolbar(toolbar, POINT{40, 40});
        SettingPopup s(toolbar.GetHWND(), bus);
        AudioSetting a(toolbar.GetHWND(), bus);
        CameraSetting c(toolbar.GetHWND(), bus, [] {
            return std::vector<platform::camera::CameraDevice>{
                {"Integrated Camera", "video4linux2", "/dev/video0"},
                {"USB 摄像头", "video4linux2", "/dev/video2"},
                {"Lime", "lavfi", "color=c=lime"}};
        });
        // A second camera popup with an empty device list, built by hand as Attach would, but kept
        // out of the toolbar's slots until the camera-none shot.
        CameraSetting none(toolbar.GetHWND(), bus,
                           [] { return std::vector<platform::camera::CameraDevice>{}; });
        Attach(toolbar, s, toolbar.setting, "settingBtn");
        Attach(toolbar, a, toolbar.audio, "audioBtn");
        Attach(toolbar, c, toolbar.camera, "cameraBtn");
        none.CreatePopup();
        none.SetAnchor(toolbar.Button("cameraBtn"));
        none.Hide();
        // The store's answers at start, and a few choices.
        s.SetPressStyle(-1);
        s.SetShapeStyle(2);
        s.SetPointStyle(8);
        s.SetQuality(2);
        s.SetHotkey(HotkeyBinding{0, "110118"});
        s.SetHotkey(HotkeyBinding{1, "000120"});
        s.SetHotkey(HotkeyBinding{2, "101121"});
        a.SetCaptureMicrophone(true);
        a.SetCapturePlayback(false);
        a.SetDenoise(true);
        a.SetDenoiseLevel(0.4);
        c.SetCaptureCamera(true);
        c.SetCameraDevice(1);
        none.SetCaptureCamera(true);

        Shoot(toolbar, s, "settingBtn", "settings-mouse" + suffix);
        // Tab clicks are made at y 24, in the middle of a slot: 76 + 38 here and 152 + 38 below.
        ASSERT_TRUE(ClickIn(s, 76 + 38, 24));
        Shoot(toolbar, s, "settingBtn", "settings-capture" + suffix);
        ASSERT_TRUE(ClickIn(s, 152 + 38, 24));
        ASSERT_TRUE(ClickIn(s, 144 + 90, 60 + 44 + 16));  // a field with the focus
        Shoot(toolbar, s, "settingBtn", "settings-hotkey" + suffix);
        Shoot(toolbar, a, "audioBtn", "audio" + suffix);
        Shoot(toolbar, c, "cameraBtn", "camera" + suffix);
        // Hiding the first camera popup before the slot is switched keeps it out of the
        // camera-none picture; after the switch the same button toggles `none`.
        c.Hide();
        toolbar.camera = &none;
        Shoot(toolbar, none, "cameraBtn", "camera-none" + suffix);
        none.Hide();
    }
}

}  // namespace
}  // namespace vistrel::ui
