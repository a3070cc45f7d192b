// Every layout of the program built from its embedded resource, filled with the windows' texts in
// both languages and rendered; the pictures are kept in the build's test-output/ui folder.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/text/Utf8.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/DialogBuilder.h"
#include "platform/toolkit/PaintManager.h"
#include "vistrel/ui/CheckBoxButton.h"
#include "vistrel/ui/DialogBuilderCallbackEx.h"
#include "vistrel/ui/tests/LayoutCases.h"

// Declares the embedded resource table that the fixture hands to CPaintManagerUI as
// VistrelResources().
PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;

// UI_TEST_OUTPUT is set at build time; the folder is created on each call, which does nothing once
// it exists.
std::string OutputDir() {
    std::string dir = UI_TEST_OUTPUT;
    std::filesystem::create_directories(dir);
    return dir;
}

// The resource table is global to the paint manager: it is set before each test so layouts load
// from it, and reset to null after.
class LayoutsTest : public ::testing::Test {
  protected:
    void SetUp() override { CPaintManagerUI::SetResourceTable(&VistrelResources()); }
    void TearDown() override { CPaintManagerUI::SetResourceTable(nullptr); }
};

TEST_F(LayoutsTest, EveryLayoutBuildsWithItsNamedControlsAndRendersInBothLanguages) {
    CDialogBuilderCallbackEx callback;
    for (const LayoutCase& c : Cases()) {
        for (bool zh : {false, true}) {
            SCOPED_TRACE(std::to_string(c.id) + (zh ? " zh" : " en"));
            CPaintManagerUI pm;
            ::testing::internal::CaptureStdout();  // the drag button says "Initialize"
            // A null root means the layout could not be built, and the assert below then stops the
            // whole test.
            CControlUI* root = CDialogBuilder::Create(c.id, "xml", &callback, &pm);
            ::testing::internal::GetCapturedStdout();
            ASSERT_NE(root, nullptr);
            pm.AttachDialog(root);
            // The layout's declared size must match the case, and the client is set to that size
            // before rendering.
            EXPECT_EQ(pm.GetInitSize().cx, c.size.cx);
            EXPECT_EQ(pm.GetInitSize().cy, c.size.cy);
            pm.SetClientSize(pm.GetInitSize());
            for (const char* name : c.names) EXPECT_NE(pm.FindControl(name), nullptr) << name;
            for (const Text& t : c.texts) {
                CControlUI* control = pm.FindControl(t.control);
                ASSERT_NE(control, nullptr) << t.control;
                control->SetText(platform::text::Utf8ToWide(zh ? t.zh : t.en));
                // Only the Chinese texts are checked for glyphs the font lacks. Labels are
                // measured with font -1 and other controls with a default FontSpec, and the colour
                // markup is stripped so only the shown text counts.
                if (zh) {
                    auto* label = static_cast<CLabelUI*>(control->GetInterface("Label"));
                    FontSpec font = label ? pm.GetFont(-1) : FontSpec{};
                    EXPECT_EQ(CRenderEngine::UnknownGlyphs(ParseColorMarkup(t.zh).text, font), 0) << t.zh;
                }
            }
            // Generated content goes in after the texts; the window is then rendered and written
            // as layout-<id>-<zh|en>.png.
            AddGeneratedContent(c.id, pm, zh);
            cairo_surface_t* s = pm.RenderToSurface();
            std::string path =
                OutputDir() + "/layout-" + std::to_string(c.id) + (zh ? "-zh" : "-en") + ".png";
            EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
            cairo_surface_destroy(s);
        }
    }
}

// A few probes that the layouts draw what they say where they say it.
TEST_F(LayoutsTest, ToolbarProbes) {
    CDialogBuilderCallbackEx callback;
    CPaintManagerUI pm;
    pm.AttachDialog(CDialogBuilder::Create(169, "XML", &callback, &pm));
    pm.SetClientSize(pm.GetInitSize());
    // The layout runs before any position is read.
    pm.UpdateLayoutIfNeeded();
    const char* order[] = {"captureBtn", "startBtn", "endBtn", "audioBtn", "cameraBtn", "settingBtn"};
    // Six buttons, each 64 px wide, sit side by side from x 0 in the band y 32..96.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pm.FindControl(order[i])->GetPos(), (RECT{64 * i, 32, 64 * i + 64, 96})) << order[i];
    EXPECT_EQ(pm.FindControl("timer")->GetPos(), (RECT{12, 5, 328, 27}));
    EXPECT_EQ(pm.FindControl("minbtn")->GetPos(), (RECT{330, 5, 352, 27}));
    EXPECT_EQ(pm.FindControl("closeBtn")->GetPos(), (RECT{354, 5, 376, 27}));
    cairo_surface_t* s = pm.RenderToSurface();
    // Reads one 32-bit pixel at row y and column x through the surface's stride; the checks
    // compare it as a 0xAARRGGBB value.
    auto px = [&](int x, int y) {
        uint32_t p;
        std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
        return p;
    };
    EXPECT_EQ(px(0, 50), 0xFFCDCDCDu);    // the 1-px border
    EXPECT_EQ(px(100, 31), 0xFFEEEEEEu);  // the line under the caption band
    EXPECT_EQ(px(5, 40), 0xFFFFFFFFu);    // white background
    // The record icon's red dot sits at the centre of startBtn (64 + 32, 32 + 32).
    uint32_t dot = px(96, 64);
    // The red channel must be above 0xC0 and the green below 0x80.
    EXPECT_GT((dot >> 16) & 0xFF, 0xC0u);
    EXPECT_LT((dot >> 8) & 0xFF, 0x80u);
    cairo_surface_destroy(s);
}

}  // namespace
}  // namespace vistrel::ui
