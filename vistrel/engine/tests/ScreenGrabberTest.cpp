#include <gtest/gtest.h>

#include "vistrel/engine/ScreenGrabber.h"

// After the test framework: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>

#include <array>
#include <vector>

#include "platform/x11/Display.h"
#include "platform/x11/testing/XvfbFixture.h"
#include "vistrel/engine/CursorOverlay.h"
#include "vistrel/engine/RecordingClock.h"

namespace vistrel {
namespace {

uint32_t fakeNow = 0;
uint32_t FakeTime() {
    return fakeNow;
}

class ScreenGrabberTest : public platform::x11::testing::XvfbTest {};

TEST_F(ScreenGrabberTest, FramesShowTheScreenWithTheCursorArtOnThePointerAndTheTimeBeforeTheCopy) {
    {
        auto connection = platform::x11::DisplayConnection::Open();
        ASSERT_TRUE(connection);
        Display* display = connection->Get();
        GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
        XSetForeground(display, gc, 0x000080);  // dark blue everywhere
        XFillRectangle(display, DefaultRootWindow(display), gc, 0, 0, 1280, 720);
        XFreeGC(display, gc);
        XSync(display, False);
    }
    fakeNow = 5000;
    RecordingClock clock(&FakeTime);
    clock.start();
    fakeNow += 1234;
    CursorOverlay overlay;
    buildCursorImages(pointStyleImage(8), -1, -1, overlay);  // image 103: a pointer whose tip is the centre
    ASSERT_EQ(overlay.halfWidth, 38);

    ScreenGrabber grabber(clock, overlay);
    // Half off the right edge of the screen.
    ASSERT_TRUE(grabber.init(1180, 600, 1380, 700));
    ASSERT_EQ(grabber.frameBytes(), 200 * 100 * 4);
    std::vector<uint8_t> frame(grabber.frameBytes());
    overlay.x = 1200;
    overlay.y = 620;
    int64_t timestamp = -1;
    ASSERT_EQ(grabber.grab(frame.data(), timestamp), grabber.frameBytes());
    EXPECT_EQ(timestamp, 1234);

    auto pixel = [&](int sx, int sy) {
        const uint8_t* p = &frame[((sy - 600) * 200 + (sx - 1180)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Far from the pointer: the screen; beyond its edge: black.
    EXPECT_EQ(pixel(1270, 690), (std::array<int, 3>{0x80, 0, 0}));
    EXPECT_EQ(pixel(1300, 650), (std::array<int, 3>{0, 0, 0}));
    // Exactly the art, blended over the blue, around the pointer: compare with the image itself.
    const platform::image::ArgbImage& art = overlay.normalImage;
    int artPixels = 0;
    for (int y = 0; y < art.height; ++y)
        for (int x = 0; x < art.width; ++x) {
            const int sx = 1200 - 38 + x, sy = 620 - 38 + y;
            if (sx < 1180 || sy < 600) continue;  // clipped at the frame's left and top
            const uint32_t a = art.At(x, y) >> 24;
            if (a != 255) continue;
            ++artPixels;
            const uint32_t p = art.At(x, y);
            ASSERT_EQ(pixel(sx, sy),
                      (std::array<int, 3>{int(p & 0xFF), int(p >> 8 & 0xFF), int(p >> 16 & 0xFF)}))
                << sx << "," << sy;
        }
    EXPECT_GT(artPixels, 20);
    // The pointer's tip is at the pointer: the pixel at (x, y) belongs to the art, not the screen.
    EXPECT_NE(pixel(1200, 620), (std::array<int, 3>{0x80, 0, 0}));

    grabber.release();
    EXPECT_EQ(grabber.grab(frame.data(), timestamp), 0);
}

}  // namespace
}  // namespace vistrel
