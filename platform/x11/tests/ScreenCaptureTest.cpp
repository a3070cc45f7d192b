#include <gtest/gtest.h>

#include "platform/x11/ScreenCapture.h"

// After the test framework: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#undef Bool

#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/Display.h"
#include "platform/x11/testing/XvfbFixture.h"

namespace platform::x11 {
namespace {

struct Box {
    int x, y, width, height;
    uint32_t rgb;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

constexpr uint32_t kRootColour = 0x203040;
constexpr int kScreenWidth = 1280, kScreenHeight = 720;

// Paints the root window: one colour, then the boxes, and waits until the server has drawn them.
void Paint(const std::vector<Box>& boxes) {
    auto connection = DisplayConnection::Open();
    ASSERT_TRUE(connection);
    Display* display = connection->Get();
    const Window root = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root, 0, nullptr);
    XSetForeground(display, gc, kRootColour);
    XFillRectangle(display, root, gc, 0, 0, kScreenWidth, kScreenHeight);
    for (const Box& b : boxes) {
        XSetForeground(display, gc, b.rgb);
        XFillRectangle(display, root, gc, b.x, b.y, b.width, b.height);
    }
    XFreeGC(display, gc);
    XSync(display, False);
}

// Compares a grabbed frame with what the screen shows, pixel by pixel: B, G, R from the boxes
// (or the root colour), black beyond the screen. Returns the first difference, or "".
std::string Difference(const std::vector<uint8_t>& frame, int left, int top, int width, int height,
                       const std::vector<Box>& boxes) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = left + x, sy = top + y;
            uint32_t rgb = 0;
            if (sx >= 0 && sy >= 0 && sx < kScreenWidth && sy < kScreenHeight) {
                rgb = kRootColour;
                for (const Box& b : boxes)
                    if (b.Contains(sx, sy)) rgb = b.rgb;
            }
            const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
            if (p[0] != (rgb & 0xFF) || p[1] != ((rgb >> 8) & 0xFF) || p[2] != ((rgb >> 16) & 0xFF))
                return "pixel " + std::to_string(sx) + "," + std::to_string(sy) + " reads " +
                       std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]) +
                       ", expected rgb " + std::to_string(rgb);
        }
    return "";
}

class ScreenCaptureTest : public testing::XvfbTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        if (!testing::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
        std::string error;
        // Without MIT-SHM the plain image request carries the frame.
        const std::vector<std::string> extra =
            GetParam() ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"};
        ASSERT_TRUE(xvfb.Start(&error, "1280x720x24", extra)) << error;
        display = std::make_unique<testing::ScopedDisplay>(xvfb.Display());
    }
};

TEST_P(ScreenCaptureTest, RectanglesReadBackExactlyAndTheScreenEdgeGivesBlack) {
    const std::vector<Box> boxes = {
        {120, 60, 40, 30, 0xFF0000}, {200, 200, 50, 20, 0x00FF00},
        {101, 51, 1, 1, 0x0000FF},   {1250, 690, 100, 100, 0xFFFF80},  // runs off the right and bottom edges
        {0, 0, 10, 10, 0x808000},
    };
    Paint(boxes);
    struct Area {
        int left, top, right, bottom;
    };
    const Area areas[] = {
        {100, 50, 300, 250},     // inside the screen
        {1200, 650, 1400, 800},  // beyond the right and bottom edges
        {-50, -40, 100, 100},    // beyond the left and top edges
        {1300, 0, 1400, 60},     // wholly off the screen
        {0, 0, 1280, 720},       // the whole screen (rows copied in one piece)
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(std::to_string(a.left) + "," + std::to_string(a.top));
        ScreenCapture capture;
        std::string error;
        ASSERT_TRUE(capture.Init(a.left, a.top, a.right, a.bottom, &error)) << error;
        const bool onScreen = a.left < kScreenWidth && a.top < kScreenHeight;
        if (onScreen) {
            EXPECT_EQ(capture.UsesSharedMemory(), GetParam());
        }
        const int width = a.right - a.left, height = a.bottom - a.top;
        ASSERT_EQ(capture.Width(), width);
        // The frame buffer starts dirty: everything must be written, the black parts too.
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4, 0xAB);
        ASSERT_EQ(capture.Grab(frame.data()), static_cast<int64_t>(frame.size()));
        EXPECT_EQ(Difference(frame, a.left, a.top, width, height, boxes), "");
    }
}

TEST_P(ScreenCaptureTest, EachGrabShowsTheScreenAsItIsNow) {
    Paint({});
    ScreenCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Init(0, 0, 64, 64, &error)) << error;
    std::vector<uint8_t> frame(64 * 64 * 4);
    ASSERT_GT(capture.Grab(frame.data()), 0);
    EXPECT_EQ(Difference(frame, 0, 0, 64, 64, {}), "");
    const std::vector<Box> later = {{10, 10, 20, 20, 0x00FFFF}};
    Paint(later);
    ASSERT_GT(capture.Grab(frame.data()), 0);
    EXPECT_EQ(Difference(frame, 0, 0, 64, 64, later), "");
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlain, ScreenCaptureTest, ::testing::Bool());

class ScreenCaptureFailureTest : public testing::XvfbTest {};

TEST_F(ScreenCaptureFailureTest, ALostServerOrA16BitScreenGivesNoFrameAndNoCrash) {
    ScreenCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Init(0, 0, 32, 32, &error)) << error;
    std::vector<uint8_t> frame(32 * 32 * 4);
    ASSERT_GT(capture.Grab(frame.data()), 0);
    EXPECT_EQ(RootScreenSize().width, kScreenWidth);
    EXPECT_EQ(RootScreenSize().height, kScreenHeight);
    xvfb.Kill();
    EXPECT_EQ(capture.Grab(frame.data()), 0);
    EXPECT_EQ(capture.Grab(frame.data()), 0);
    capture.Release();

    testing::XvfbServer shallow;
    ASSERT_TRUE(shallow.Start(&error, "320x200x16")) << error;
    testing::ScopedDisplay there(shallow.Display());
    ScreenCapture deep;
    ASSERT_TRUE(deep.Init(0, 0, 32, 32, &error)) << error;
    EXPECT_EQ(deep.Grab(frame.data()), 0);
    EXPECT_FALSE(capture.Init(10, 10, 10, 20, &error));  // an empty rectangle
}

}  // namespace
}  // namespace platform::x11
