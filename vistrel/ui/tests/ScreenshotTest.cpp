// Every layout in a real window on a private X server, in English and in Chinese, photographed
// with ImageMagick's import into the build's test-output/ui folder for people to look at.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/toolkit/Window.h"
#include "platform/toolkit/testing/DesktopTest.h"
#include "vistrel/ui/DialogBuilderCallbackEx.h"
#include "vistrel/ui/Magnifier.h"
#include "vistrel/ui/TransformTool.h"
#include "vistrel/ui/tests/LayoutCases.h"

// Declares VistrelResources, the resource table that SetUp hands to the paint manager and that
// TearDown takes back.
PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel::ui {
namespace {

// A bare window that loads layout `id` under window class `cls`; tags the toolkit does not know go
// to CDialogBuilderCallbackEx, so layouts with custom controls such as the capture area or the
// magnifier still build.
class LayoutWindow : public WindowImplBase {
  public:
    LayoutWindow(int id, std::string cls) : id_(id), cls_(std::move(cls)) {}
    std::string GetWindowClassName() const override { return cls_; }
    int GetLayoutId() const override { return id_; }
    CControlUI* CreateControl(const char* tag) override { return custom_.CreateControl(tag); }

  private:
    int id_;
    std::string cls_;
    CDialogBuilderCallbackEx custom_;
};

class ScreenshotTest : public platform::toolkit::testing::DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        CPaintManagerUI::SetResourceTable(&VistrelResources());
        dir_ = UI_TEST_OUTPUT;
        std::filesystem::create_directories(dir_);
    }
    // The windows are destroyed while the resource table is still set; only after that is the
    // table cleared and the desktop torn down.
    void TearDown() override {
        windows_.clear();
        CPaintManagerUI::SetResourceTable(nullptr);
        DesktopTest::TearDown();
    }
    // windows_ owns each window until TearDown or an explicit clear, so the returned pointer stays
    // valid until then; the default extended style is a tool window.
    LayoutWindow* Open(int id, const char* cls, POINT at, bool zh, DWORD exStyle = WS_EX_TOOLWINDOW) {
        auto w = std::make_unique<LayoutWindow>(id, cls);
        ::testing::internal::CaptureStdout();
        // Whatever Create prints to standard output is captured and thrown away.
        EXPECT_TRUE(w->Create(0, L"shot", WS_POPUP, exStyle));
        ::testing::internal::GetCapturedStdout();
        // Every case with this layout id fills in its texts in the chosen language and adds its
        // generated content; an id with no case keeps the layout as loaded.
        for (const LayoutCase& c : Cases())
            if (c.id == id) {
                FillTexts(c, w->m_pm, zh);
                AddGeneratedContent(id, w->m_pm, zh);
            }
        // The window takes the client size the layout asks for, with its top-left corner at `at`.
        SIZE s = w->m_pm.GetClientSize();
        w->MoveWindow(RECT{at.x, at.y, at.x + s.cx, at.y + s.cy});
        w->ShowWindow(true, false);
        windows_.push_back(std::move(w));
        return windows_.back().get();
    }
    void Shoot(const std::string& name) {
        RunUntil([] { return false; }, std::chrono::milliseconds(300));  // let every window paint
        platform::testing::ChildProcess shot;
        std::string error;
        // import with -window root photographs the whole screen rather than one window, so every
        // open window ends up in the same picture.
        ASSERT_TRUE(shot.Start({"import", "-window", "root", dir_ + "/" + name}, xvfb.ClientEnvironment(),
                               xvfb.Dir() + "/import.log", &error))
            << error;
        // The zero timeout makes WaitForExit a poll, repeated while the event loop runs so the
        // windows keep answering import.
        ASSERT_TRUE(RunUntil([&] { return shot.WaitForExit(std::chrono::milliseconds(0)); }));
        EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + name));
    }
    std::string dir_;
    std::vector<std::unique_ptr<LayoutWindow>> windows_;
};

TEST_F(ScreenshotTest, EveryWindowInBothLanguages) {
    // Clearing windows_ at the end of each pass keeps the English windows out of the Chinese
    // picture.
    for (bool zh : {false, true}) {
        Open(169, "App", POINT{20, 20}, zh, 0x02000008);
        Open(170, "Popup", POINT{430, 20}, zh);
        Open(172, "Popup", POINT{620, 20}, zh);
        Open(175, "Popup", POINT{760, 20}, zh);
        Open(191, "Popup", POINT{20, 140}, zh);
        Open(173, "CoundDown", POINT{200, 140}, zh);
        Open(200, "StopTips", POINT{440, 240}, zh);
        Open(189, "GeneratingWin", POINT{200, 420}, zh);
        Open(192, "Alert", POINT{200, 500}, zh);
        // The capture frame opens at its layout size and is then stretched over the whole 1280 x
        // 720 screen before its parts are placed.
        LayoutWindow* frame = Open(171, "CaptureAreaWin", POINT{0, 0}, zh, 0x88);
        frame->MoveWindow(RECT{0, 0, 1280, 720});
        // The captureArea control is built by the custom callback, hence the cast to
        // TransformTool.
        auto* tool = static_cast<TransformTool*>(frame->m_pm.FindControl("captureArea"));
        tool->SetOuterRect(RECT{700, 440, 1240, 700});
        frame->m_pm.FindControl("toolBar")->SetFloatPos(RECT{708, 448, 918, 472});
        frame->m_pm.FindControl("dragBtn")->SetFloatPos(RECT{254, 114, 286, 146});
        Shoot(std::string("windows-") + (zh ? "zh" : "en") + ".png");
        windows_.clear();
    }
}

TEST_F(ScreenshotTest, AreaPickerWithMaskAndMagnifier) {
    // A made-up snapshot: colour bands, so the glass and the dim mask show.
    cairo_surface_t* snap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
    // Sixteen bands, each 80 px wide, cover the 1280 px width: red steps with i % 4 and green with
    // i / 4 through 0, 1/3, 2/3 and 1, while blue stays at 0.6, so band 5 is (1/3, 1/3, 0.6).
    cairo_t* cr = cairo_create(snap);
    for (int i = 0; i < 16; ++i) {
        cairo_set_source_rgb(cr, (i % 4) / 3.0, (i / 4) / 3.0, 0.6);
        cairo_rectangle(cr, i * 80, 0, 80, 720);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // The mask is black at alpha 0x4F / 255, about 0.31, over the whole screen.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
    cr = cairo_create(mask);
    cairo_set_source_rgba(cr, 0, 0, 0, 0x4F / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Opened in Chinese only, so just one picture is taken.
    LayoutWindow* picker = Open(174, "Detection", POINT{0, 0}, true, 0x80);
    picker->MoveWindow(RECT{0, 0, 1280, 720});
    CPaintManagerUI& pm = picker->m_pm;
    pm.AddImage("desktopImage-1", snap, 1280, 720, false);
    pm.AddImage("desktopMask", mask, 1280, 720, true);
    cairo_surface_destroy(snap);
    cairo_surface_destroy(mask);
    pm.FindControl("desktopImage")->SetBkImage("file='desktopImage-1'");
    // The scale9 insets are the selection's distances from the screen edges: left 300, top 200,
    // right 1280 - 900 = 380 and bottom 720 - 500 = 220, matching the border placed next.
    pm.FindControl("desktopMask")->SetBkImage("file='desktopMask' scale9='300,200,380,220' hole='true'");
    pm.FindControl("desktopMaskBorder")->SetFloatPos(RECT{300, 200, 900, 500});
    // The toolbar is 28 px high and ends at y 200, where the selection's border begins.
    pm.FindControl("toolBar")->SetFloatPos(RECT{300, 172, 900, 200});
    // The size text matches the 600 x 300 rectangle from 300,200 to 900,500.
    pm.FindControl("captureSize")->SetText(L"左: 300, 上: 200, 宽: 600, 高: 300");
    pm.FindControl("tips")->SetText(L"选择颜色区域或者拖拽出一片区域");
    pm.FindControl("tips")->SetFloatPos(RECT{620, 320, 970, 384});
    auto* glass = static_cast<Magnifier*>(pm.FindControl("magnifier"));
    glass->SetSnapshotNumber(1);
    // The glass is pointed at 600,350, inside the selection.
    glass->SetBkImage(glass->DescriptionFor(POINT{600, 350}));
    pm.NeedUpdate();
    Shoot("picker-zh.png");
}

}  // namespace
}  // namespace vistrel::ui
