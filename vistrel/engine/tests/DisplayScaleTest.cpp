/*
 * Checks how the desktop-to-physical pixel ratio is computed and applied. displayScale divides
 * physical width by desktop width in float and falls back to 1.0 when either width is zero.
 * mapToPhysical scales a rectangle's edges and keeps its size even. On a virtual X server, the X11
 * metrics report equal widths.
 */
#include <gtest/gtest.h>

#include "platform/x11/testing/XvfbFixture.h"
#include "vistrel/engine/DisplayScale.h"

namespace vistrel {
namespace {

// Returns fixed widths, so displayScale can be given any pair of widths without a real display.
struct FakeMetrics final : DisplayMetrics {
    int physical, desktop;
    FakeMetrics(int p, int d) : physical(p), desktop(d) {}
    int physicalWidth() const override { return physical; }
    int desktopWidth() const override { return desktop; }
};

TEST(DisplayScaleTest, ScaleIsPhysicalOverDesktopInSinglePrecision) {
    EXPECT_EQ(displayScale(FakeMetrics(1920, 1280)), 1.5);
    EXPECT_EQ(displayScale(FakeMetrics(1280, 1280)), 1.0);
    // 2560/1536 has no exact float value, so this match against the float quotient widened to
    // double shows that the division is done in single precision.
    EXPECT_EQ(displayScale(FakeMetrics(2560, 1536)), static_cast<double>(2560.0f / 1536.0f));
    EXPECT_EQ(displayScale(FakeMetrics(0, 1280)), 1.0);  // display mode unknown
    EXPECT_EQ(displayScale(FakeMetrics(1920, 0)), 1.0);
}

TEST(DisplayScaleTest, RectanglesMapToEvenPhysicalRectangles) {
    struct Case {
        Rect desktop;
        double scale;
        Rect physical;
    };
    // The left and top edges are scaled and truncated. The width and height are scaled, truncated,
    // and cut by one pixel when odd. For the second case, 1001 at scale 1.0 stays 1001, which is
    // odd, so it becomes 1000.
    const Case cases[] = {
        {{0, 0, 1280, 720}, 1.5, {0, 0, 1920, 1080}},
        {{0, 0, 1001, 601}, 1.0, {0, 0, 1000, 600}},  // odd sizes lose one pixel
        {{11, 21, 112, 222},
         1.25,
         {13, 26, 139, 276}},  // 13.75->13, 26.25->26, 140-13=127->126, 277-26=251->250
        {{-100, -50, 100, 50},
         1.5,
         {-150, -75, 150, 75}},  // truncation toward zero on the left of the screen
    };
    for (const Case& c : cases) {
        const Rect r = mapToPhysical(c.desktop, c.scale);
        EXPECT_EQ(r.left, c.physical.left);
        EXPECT_EQ(r.top, c.physical.top);
        EXPECT_EQ(r.right, c.physical.right);
        EXPECT_EQ(r.bottom, c.physical.bottom);
    }
}

// The base fixture runs each test against a virtual X server.
class DisplayScaleX11Test : public platform::x11::testing::XvfbTest {};

// The server's screen is 1280 wide with no scaling, so both widths match and the no-argument
// displayScale gives 1.0.
TEST_F(DisplayScaleX11Test, TheXScreenIsNotScaled) {
    X11DisplayMetrics metrics;
    EXPECT_EQ(metrics.physicalWidth(), 1280);
    EXPECT_EQ(metrics.desktopWidth(), 1280);
    EXPECT_EQ(displayScale(), 1.0);
}

}  // namespace
}  // namespace vistrel
