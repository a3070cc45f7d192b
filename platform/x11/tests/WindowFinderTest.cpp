// The window under a point on a private X server, with windows the test makes itself.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "platform/x11/Display.h"
#include "platform/x11/WindowFinder.h"
#include "platform/x11/testing/XvfbFixture.h"

// Xlib last: its macros (None, Bool) would clash with names in the test framework.
#include <X11/Xlib.h>

namespace platform::x11 {
namespace {

class WindowFinderTest : public testing::XvfbTest {
  protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        connection = DisplayConnection::Open(xvfb.Display().c_str(), &error);
        ASSERT_TRUE(connection) << error;
        dpy = connection->Get();
        root = DefaultRootWindow(dpy);
    }
    ::Window Make(::Window parent, int x, int y, int w, int h, int border = 0, bool map = true,
                  unsigned cls = InputOutput) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        ::Window win = XCreateWindow(dpy, parent, x, y, unsigned(w), unsigned(h), unsigned(border),
                                     cls == InputOnly ? 0 : CopyFromParent, cls, CopyFromParent,
                                     CWOverrideRedirect, &attrs);
        if (map) XMapWindow(dpy, win);
        XSync(dpy, False);
        return win;
    }
    WindowUnderPoint At(int x, int y, unsigned long skip = 0) {
        WindowFinder finder(dpy);
        WindowUnderPoint hit;
        EXPECT_TRUE(finder.Find(x, y, skip, &hit));
        return hit;
    }
    std::unique_ptr<DisplayConnection> connection;
    Display* dpy = nullptr;
    ::Window root = 0;
};

TEST_F(WindowFinderTest, TheDeepestViewableWindowWinsAndItsInteriorIsInRootCoordinates) {
    const ::Window top = Make(root, 100, 80, 400, 300);
    const ::Window child = Make(top, 50, 40, 120, 90, 3);  // a 3-px X border, left out of the rectangle
    const ::Window grandchild = Make(child, 10, 10, 20, 20);
    struct Case {
        int x, y;
        ::Window window;
        int depth, left, top, right, bottom;
    } cases[] = {
        {10, 10, root, 0, 0, 0, 1280, 720},        // bare desktop
        {120, 90, top, 1, 100, 80, 500, 380},      // the top-level only
        {200, 200, child, 2, 153, 123, 273, 213},  // inside the child's interior
        {151, 121, child, 2, 153, 123, 273, 213},  // on the child's border: still the child
        {153 + 15, 123 + 15, grandchild, 3, 163, 133, 183, 153},
    };
    for (const Case& c : cases) {
        const WindowUnderPoint hit = At(c.x, c.y);
        EXPECT_EQ(hit.window, c.window) << c.x << "," << c.y;
        EXPECT_EQ(hit.depth, c.depth) << c.x << "," << c.y;
        EXPECT_EQ((std::array<int, 4>{hit.left, hit.top, hit.right, hit.bottom}),
                  (std::array<int, 4>{c.left, c.top, c.right, c.bottom}))
            << c.x << "," << c.y;
    }
    // The interior agrees with what the server says of the child's (0, 0).
    int rx = 0, ry = 0;
    ::Window ignored;
    XTranslateCoordinates(dpy, child, root, 0, 0, &rx, &ry, &ignored);
    EXPECT_EQ(rx, 153);
    EXPECT_EQ(ry, 123);
}

TEST_F(WindowFinderTest, UnmappedInputOnlyAndSkippedWindowsAreLookedThrough) {
    const ::Window below = Make(root, 100, 100, 300, 300);
    Make(root, 150, 150, 100, 100, 0, false);             // never mapped
    Make(root, 120, 120, 200, 200, 0, true, InputOnly);   // takes input, shows nothing
    const ::Window picker = Make(root, 0, 0, 1280, 720);  // covers the screen, above everything
    EXPECT_EQ(At(200, 200).window, picker);
    EXPECT_EQ(At(200, 200, picker).window, below);
    EXPECT_EQ(At(50, 50, picker).window, root);
    // A window partly off the screen keeps its whole rectangle.
    const ::Window off = Make(root, -100, 600, 400, 300);
    const WindowUnderPoint hit = At(10, 700, picker);
    EXPECT_EQ(hit.window, off);
    EXPECT_EQ((std::array<int, 4>{hit.left, hit.top, hit.right, hit.bottom}),
              (std::array<int, 4>{-100, 600, 300, 900}));
}

TEST_F(WindowFinderTest, AChildReachingPastItsParentIsNotFoundOutsideIt) {
    const ::Window parent = Make(root, 100, 100, 200, 200);
    Make(parent, 150, 150, 200, 200);  // mostly outside its parent, where it cannot show
    EXPECT_EQ(At(320, 320).window, root);
    EXPECT_EQ(At(290, 290).depth, 2);
    EXPECT_EQ(At(240, 240).window, parent);
}

TEST_F(WindowFinderTest, AWindowDestroyedBetweenLookupsIsGone) {
    const ::Window top = Make(root, 100, 100, 300, 300);
    const ::Window child = Make(top, 10, 10, 100, 100);
    EXPECT_EQ(At(150, 150).window, child);
    XDestroyWindow(dpy, child);
    XSync(dpy, False);
    EXPECT_EQ(At(150, 150).window, top);
    XDestroyWindow(dpy, top);
    XSync(dpy, False);
    EXPECT_EQ(At(150, 150).window, root);
    // The errors of the requests about vanished windows were the finder's own: none escaped to the
    // connection (it still answers, and this round trip raises nothing).
    EXPECT_FALSE(connection->Lost());
}

TEST_F(WindowFinderTest, UnderAReparentingParentTheWalkReachesTheClient) {
    // A frame with a title band and the client inside it, as a reparenting manager makes them.
    const ::Window frame = Make(root, 200, 100, 410, 330);
    const ::Window client = Make(frame, 5, 25, 400, 300);
    const WindowUnderPoint hit = At(400, 300);
    EXPECT_EQ(hit.window, client);
    EXPECT_EQ((std::array<int, 4>{hit.left, hit.top, hit.right, hit.bottom}),
              (std::array<int, 4>{205, 125, 605, 425}));
    EXPECT_EQ(At(300, 110).window, frame);  // on the title band
}

}  // namespace
}  // namespace platform::x11
