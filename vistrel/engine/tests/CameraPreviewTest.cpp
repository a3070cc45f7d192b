/*
 * Tests the camera preview window on a virtual X server. The fixture opens the test RedBlue camera
 * with an event loop tied to that display, and keeps a separate client connection for looking at
 * windows. Each test opens a preview and runs the loop until the window shows red above blue. It
 * then closes the window through the window manager protocol, hides and shows it, or prepares for
 * recording, and checks previewState and the CameraPreview windows after each step.
 */
#include <gtest/gtest.h>
// Xlib's macros after GoogleTest's templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/camera/CameraDevices.h"
#include "platform/input/tests/HookTestSupport.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/x11/testing/WindowQueries.h"
#include "platform/x11/testing/XvfbFixture.h"
#include "vistrel/engine/CameraCapturer.h"

namespace vistrel {
namespace {

using platform::input::testing::RunLoopUntil;

// Top-level windows of class CameraPreview, as seen through the test's own connection.
std::vector<Window> PreviewWindows(Display* d) {
    return platform::x11::testing::TopLevelWindowsOfClass(d, "CameraPreview");
}

// B, G, R of a window's pixel.
unsigned long PixelAt(Display* d, Window w, int x, int y) {
    // Reads one pixel. A failed read returns 0xFFFFFFFF, and since a masked colour fits in 24 bits
    // it can never equal that value, so Near rejects it.
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    // Keeps only the low 24 bits, the colour.
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

class CameraPreviewTest : public platform::x11::testing::XvfbTest {
  protected:
    // Handed to the camera in SetUp, together with the display name.
    platform::toolkit::EventLoop loop{nullptr};
    CameraCapturer camera;
    Display* d = nullptr;
    int first = 0;

    void SetUp() override {
        XvfbTest::SetUp();
        // If the Xvfb setup is skipped or fails, d stays null, and TearDown checks for that before
        // closing.
        if (IsSkipped() || HasFatalFailure()) return;
        // Counting with the variable cleared gives only the real cameras, so the test camera lands
        // at index first.
        unsetenv(platform::camera::kTestCamerasVariable);
        first = static_cast<int>(platform::camera::ListCameraDevices().size());
        setenv(platform::camera::kTestCamerasVariable,
               "RedBlue=color=c=red:s=640x240:r=30[a];color=c=blue:s=640x240:r=30[b];[a][b]vstack", 1);
        // A connection of the test's own, separate from the camera's, used to inspect windows.
        d = XOpenDisplay(xvfb.Display().c_str());
        ASSERT_NE(d, nullptr);
        camera.setEventLoop(&loop, xvfb.Display());
        ASSERT_EQ(camera.openDevice(first), 0);
    }
    void TearDown() override {
        // The camera is closed before the test's connection and before the variable is cleared.
        camera.close();
        if (d != nullptr) XCloseDisplay(d);
        unsetenv(platform::camera::kTestCamerasVariable);
        XvfbTest::TearDown();
    }
    // Within a few steps of pure red / pure blue (the colours pass through 4:2:0 and back).
    static bool Near(unsigned long pixel, unsigned long want) {
        for (int shift = 0; shift < 24; shift += 8) {
            // Compares blue, green and red in turn, and each must lie within 12 of the wanted
            // byte; for example, 0xF80408 counts as near 0xFF0000, while 0xF00000 does not.
            const int a = static_cast<int>((pixel >> shift) & 0xFF),
                      b = static_cast<int>((want >> shift) & 0xFF);
            if (std::abs(a - b) > 12) return false;
        }
        return true;
    }
    bool Upright(Window w) {
        // The pixel at (319, 239) is blue only if the picture fills the whole 320 x 240 window.
        return Near(PixelAt(d, w, 160, 10), 0xFF0000) && Near(PixelAt(d, w, 160, 230), 0x0000FF) &&
               Near(PixelAt(d, w, 319, 239), 0x0000FF);
    }
};

// Opening twice returns 0 and then 1 and leaves one window, and previewState goes from -1 before
// any preview to 1 while the preview is shown. The wide title comes back as UTF-8.
TEST_F(CameraPreviewTest, OneUprightWindowFilledAtItsSize) {
    const CameraPreviewRequest request{L"测试摄像头", 320, 240, 181};
    EXPECT_EQ(camera.previewState(), -1);
    ASSERT_EQ(camera.openPreview(request), 0);
    EXPECT_EQ(camera.openPreview(request), 1);
    EXPECT_EQ(camera.previewState(), 1);
    ASSERT_EQ(PreviewWindows(d).size(), 1u);
    const Window w = PreviewWindows(d)[0];
    // Red on top, blue below, scaled from 640 x 480 to fill the whole 320 x 240.
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return Upright(w); }))
        << std::hex << PixelAt(d, w, 160, 10) << " " << PixelAt(d, w, 160, 230);
    EXPECT_EQ(platform::x11::testing::WindowUtf8Title(d, w), "测试摄像头");
}

// Sends WM_DELETE_WINDOW as a window manager would. Running the loop must bring previewState to 0,
// remove the window and close the camera, after which openPreview returns 0 for a new preview.
TEST_F(CameraPreviewTest, TheWindowManagersCloseTearsItDown) {
    ASSERT_EQ(camera.openPreview({L"Camera", 320, 240, 0}), 0);
    const Window w = camera.previewWindow();
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return Upright(w); }));
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = w;
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, w, False, NoEventMask, &close);
    // Flushes the message to the server before the loop runs.
    XSync(d, False);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return camera.previewState() == 0; }));
    XSync(d, False);
    EXPECT_TRUE(PreviewWindows(d).empty());
    EXPECT_FALSE(camera.isOpen());
    // It can be shown again.
    EXPECT_EQ(camera.openPreview({L"Camera", 320, 240, 0}), 0);
}

// Unmapping brings previewState to 0 while the window stays, so openPreview returns 1. Mapping the
// window again brings the state back to 1, and the picture is drawn again.
TEST_F(CameraPreviewTest, HiddenItStopsShownAgainItRuns) {
    ASSERT_EQ(camera.openPreview({L"Camera", 320, 240, 0}), 0);
    const Window w = camera.previewWindow();
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return Upright(w); }));
    XUnmapWindow(d, w);
    XSync(d, False);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return camera.previewState() == 0; }));
    EXPECT_EQ(camera.openPreview({L"Camera", 320, 240, 0}), 1);  // still one window
    XMapWindow(d, w);
    XSync(d, False);
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return camera.previewState() == 1; }));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return Upright(w); }));
}

// prepareForRecording closes the preview at once, with no loop run in between.
TEST_F(CameraPreviewTest, PreparingForRecordingClosesIt) {
    ASSERT_EQ(camera.openPreview({L"Camera", 320, 240, 0}), 0);
    ASSERT_TRUE(
        RunLoopUntil(loop, [&] { return camera.previewWindow() != 0 && Upright(camera.previewWindow()); }));
    EXPECT_EQ(camera.prepareForRecording(), 0);
    EXPECT_EQ(camera.previewState(), 0);
    XSync(d, False);
    EXPECT_TRUE(PreviewWindows(d).empty());
    // Drawings posted before the close find nothing to draw on.
    RunLoopUntil(
        loop, [] { return false; }, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace vistrel
