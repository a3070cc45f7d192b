// Toolkit windows on a private X server, driven by xdotool.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/toolkit/Window.h"
#include "platform/toolkit/testing/DesktopTest.h"

// After GoogleTest, whose names Xlib's macros would clash with (DesktopTest.h brings Xlib).
#include <X11/extensions/shape.h>

namespace platform::toolkit {
namespace {

// The tests read the background colour, the button's colour and its hot colour off the screen, so
// changing these values means changing those pixel checks too.
constexpr const char* kButtonLayout = R"(<Window size="200,100">
  <Container bkcolor="#FF102030">
    <Button name="ok" float="true" pos="20,20,120,70" bkcolor="#FF404040" hotbkcolor="#FF00A000" tooltip="确定 OK"/>
  </Container>
</Window>)";

// Transparent but for its top-left 100 × 100.
constexpr const char* kHoleLayout = R"(<Window size="300,200" bktrans="true">
  <Container>
    <Button name="solid" float="true" pos="0,0,100,100" bkcolor="#FFC00000"/>
  </Container>
</Window>)";

// A window whose layout asks for a shadow: PNG 158 nine-sliced with 10-px corners.
constexpr const char* kShadowLayout =
    R"(<Window size="200,100" showshadow="true" shadowimage="res='158' restype='PNG'" shadowcorner="10,10,10,10">
  <Container bkcolor="#FF808080"/>
</Window>)";

// A 30 x 30 half-transparent black shadow picture, as PNG bytes.
std::vector<unsigned char> ShadowPng() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<unsigned char> png;
    // cairo takes a plain function pointer, so the lambda captures nothing and reaches the vector
    // through the closure argument.
    cairo_surface_write_to_png_stream(
        s,
        [](void* out, const unsigned char* data, unsigned int length) {
            auto* bytes = static_cast<std::vector<unsigned char>*>(out);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(s);
    return png;
}

// A window whose class name and layout id are chosen per test; it records each notification as
// type:sender-name and counts left-button presses before passing the message on to the base, so
// default handling still runs.
class TestWindow : public WindowImplBase {
  public:
    TestWindow(std::string cls, int layout) : cls_(std::move(cls)), layout_(layout) {}
    std::string GetWindowClassName() const override { return cls_; }
    int GetLayoutId() const override { return layout_; }
    void Notify(TNotifyUI& msg) override { notes.push_back(msg.sType + ":" + msg.pSender->GetName()); }
    LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, bool& handled) override {
        if (msg == WM_LBUTTONDOWN) ++presses;
        return WindowImplBase::HandleCustomMessage(msg, w, l, handled);
    }
    std::vector<std::string> notes;
    int presses = 0;

  private:
    std::string cls_;
    int layout_;
};

class WindowDesktopTest : public testing::DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Entries point into the layout strings and into shadowPng_, which its member initialiser
        // has already filled; both must stay alive while the table is installed.
        entries_ = {
            {"XML", 1, reinterpret_cast<const unsigned char*>(kButtonLayout), std::strlen(kButtonLayout)},
            {"XML", 2, reinterpret_cast<const unsigned char*>(kHoleLayout), std::strlen(kHoleLayout)},
            {"XML", 3, reinterpret_cast<const unsigned char*>(kShadowLayout), std::strlen(kShadowLayout)},
            {"PNG", 158, shadowPng_.data(), shadowPng_.size()}};
        // table_ refers to entries_'s storage, so entries_ must not change size once this is set.
        table_ = resources::Table{entries_.data(), entries_.size()};
        CPaintManagerUI::SetResourceTable(&table_);
    }
    void TearDown() override {
        // Removed before the desktop is torn down, so no later lookup reaches this fixture's
        // entries.
        CPaintManagerUI::SetResourceTable(nullptr);
        DesktopTest::TearDown();
    }
    // Our windows of class "Shadow", top-level and in stacking order, bottom first.
    std::vector<::Window> Windows(const char* cls) {
        Display* d = connection->Get();
        // XSync first, so windows the toolkit just created or destroyed are known to the server
        // before the tree is read.
        XSync(d, False);
        ::Window root, parent, *children = nullptr;
        unsigned n = 0;
        std::vector<::Window> found;
        // XQueryTree lists the root's children bottom to top, so found keeps stacking order; only
        // windows with a class hint whose class equals cls are taken.
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return found;
        for (unsigned i = 0; i < n; ++i) {
            XClassHint hint{};
            if (XGetClassHint(d, children[i], &hint)) {
                if (std::string(hint.res_class) == cls) found.push_back(children[i]);
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        if (children) XFree(children);
        return found;
    }
    size_t StackIndex(::Window w) {
        Display* d = connection->Get();
        ::Window root, parent, *children = nullptr;
        unsigned n = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
        // A window that is not among the root's children gets n, one past the last index.
        size_t index = n;
        for (unsigned i = 0; i < n; ++i)
            if (children[i] == w) index = i;
        if (children) XFree(children);
        return index;
    }

    std::vector<unsigned char> shadowPng_ = ShadowPng();
    std::vector<resources::Resource> entries_;
    resources::Table table_{};
};

TEST_F(WindowDesktopTest, FoundByClassOneClickPerClickAndHoverPaintsHot) {
    TestWindow w("ToolkitTestWin", 1);
    ASSERT_TRUE(w.Create(0, L"测试 window", WS_POPUP, WS_EX_TOPMOST));
    w.MoveWindow(RECT{100, 100, 300, 200});
    w.ShowWindow(true, true);
    // Screen (105, 105) is inside the window at (100, 100) but outside the button, which spans
    // (120, 120) to (220, 170), so it shows the background; (150, 150) lies on the button.
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(105, 105) == 0x102030; }));
    EXPECT_EQ(ScreenPixel(150, 150), 0x404040u);

    // WM_CLASS carries the class name: xdotool finds the window by it.
    platform::testing::ChildProcess search;
    std::string error;
    // xdotool writes the matching window ids to search.out; the first one read must be this
    // window's handle.
    ASSERT_TRUE(search.Start({"xdotool", "search", "--classname", "ToolkitTestWin"}, xvfb.ClientEnvironment(),
                             xvfb.Dir() + "/search.out", &error));
    ASSERT_TRUE(RunUntil([&] { return search.WaitForExit(std::chrono::milliseconds(0)); }));
    std::ifstream out(xvfb.Dir() + "/search.out");
    unsigned long found = 0;
    out >> found;
    EXPECT_EQ(found, w.GetHWND());

    ASSERT_TRUE(Xdotool({"mousemove", "150", "150"}));
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(150, 150) == 0x00A000; }))
        << "hover did not paint the hot colour";
    // Half a second later the tooltip shows below and right of the pointer.
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(164, 172) == 0xFFFFE1; })) << "no tooltip";
    ASSERT_TRUE(Xdotool({"click", "1"}));
    // One click must give exactly one notification, from the button named ok.
    ASSERT_TRUE(RunUntil([&] { return !w.notes.empty(); }));
    EXPECT_EQ(w.notes, (std::vector<std::string>{"click:ok"}));
    ASSERT_TRUE(Xdotool({"mousemove", "250", "250"}));
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(150, 150) == 0x404040; }))
        << "leaving did not restore the colour";
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(164, 172) == 0x102030; })) << "the tooltip stayed";
}

TEST_F(WindowDesktopTest, ATransparentWindowLetsClicksThroughWhereNothingIsPainted) {
    TestWindow below("Below", 1), above("Above", 2);
    ASSERT_TRUE(below.Create(0, L"below", WS_POPUP, WS_EX_TOOLWINDOW));
    below.MoveWindow(RECT{100, 100, 400, 300});
    below.ShowWindow(true, false);
    ASSERT_TRUE(above.Create(0, L"above", WS_POPUP, WS_EX_TOOLWINDOW));
    above.MoveWindow(RECT{100, 100, 400, 300});
    above.ShowWindow(true, false);
    // The upper window's solid button covers screen (100, 100) to (200, 200); elsewhere that
    // window paints nothing.
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(150, 150) == 0xC00000; }));
    // The window below shows through the empty part.
    EXPECT_EQ(ScreenPixel(300, 250), 0x102030u);
    // (300, 250) falls on the upper window's empty part and must reach the lower window; (150,
    // 150) hits the solid button, so each window counts exactly one press.
    ASSERT_TRUE(Xdotool({"mousemove", "300", "250", "click", "1"}));
    ASSERT_TRUE(Xdotool({"mousemove", "150", "150", "click", "1"}));
    EXPECT_EQ(below.presses, 1);
    EXPECT_EQ(above.presses, 1);
}

TEST_F(WindowDesktopTest, AShadowFollowsItsWindowOnlyWhileACompositorRuns) {
    TestWindow w("Shadowed", 3);
    ASSERT_TRUE(w.Create(0, L"shadowed", WS_POPUP, WS_EX_TOOLWINDOW));
    w.MoveWindow(RECT{100, 100, 300, 200});
    w.ShowWindow(true, false);
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(105, 105) == 0x808080; }));
    // Checked while nothing owns the compositor selection.
    EXPECT_TRUE(Windows("Shadow").empty()) << "no compositor, no shadow";
    // Hidden so that the next show, made after the selection is owned, decides on the shadow
    // again.
    w.ShowWindow(false);

    // A compositing manager announces itself by owning _NET_WM_CM_S0.
    Display* manager = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(manager, nullptr);
    ::Window managerWindow = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), managerWindow, CurrentTime);
    XSync(manager, False);

    w.ShowWindow(true, false);
    std::vector<::Window> shadows = Windows("Shadow");
    ASSERT_EQ(shadows.size(), 1u);
    Display* d = connection->Get();
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, shadows[0], &a));
    EXPECT_EQ(a.depth, 32);
    EXPECT_EQ(a.map_state, IsViewable);
    // The shadow reaches 10 px past each side, matching the 10-px corners: 100, 100, 300, 200
    // becomes 90, 90, 310, 210.
    EXPECT_EQ((RECT{a.x, a.y, a.x + a.width, a.y + a.height}), (RECT{90, 90, 310, 210}));
    // A lower index means lower in the stacking order, since XQueryTree lists the bottom window
    // first.
    EXPECT_LT(StackIndex(shadows[0]), StackIndex(w.GetHWND())) << "under its window";
    int count = -1, ordering = 0;
    // An input shape with no rectangles takes no pointer events.
    XRectangle* input = XShapeGetRectangles(d, shadows[0], ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0) << "clicks go through";
    if (input) XFree(input);
    // (2, 2) lies in the nine-slice corner; on a depth-32 window the top byte of the pixel is its
    // alpha.
    XImage* corner = XGetImage(d, shadows[0], 2, 2, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(XGetPixel(corner, 0, 0) >> 24, 0x80u) << "the picture's half-transparent black";
    XDestroyImage(corner);

    w.MoveWindow(RECT{400, 300, 650, 420});
    XSync(d, False);
    ASSERT_TRUE(XGetWindowAttributes(d, shadows[0], &a));
    // Moving the window to 400, 300, 650, 420 moves and resizes the shadow with the same 10-px
    // margin.
    EXPECT_EQ((RECT{a.x, a.y, a.x + a.width, a.y + a.height}), (RECT{390, 290, 660, 430}));
    w.ShowWindow(false);
    XSync(d, False);
    ASSERT_TRUE(XGetWindowAttributes(d, shadows[0], &a));
    // Hiding the window unmaps its shadow without destroying it.
    EXPECT_EQ(a.map_state, IsUnmapped);
    w.DestroyWindow();
    // Destroying the window removes the shadow window too.
    EXPECT_TRUE(Windows("Shadow").empty());
    // Closing the manager's connection gives up the selection before the next test.
    XCloseDisplay(manager);
}

TEST_F(WindowDesktopTest, PostedMessagesAndTimersReachTheWindow) {
    struct Counting : TestWindow {
        using TestWindow::TestWindow;
        LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, bool& handled) override {
            if (msg == WM_USER + 5) posted.push_back(int(w));
            if (msg == WM_TIMER && w == 7) ++ticks;
            return TestWindow::HandleCustomMessage(msg, w, l, handled);
        }
        std::vector<int> posted;
        int ticks = 0;
    } w("Posted", 1);
    ASSERT_TRUE(w.Create(0, L"posted", WS_POPUP, WS_EX_TOOLWINDOW));
    std::thread other([hwnd = w.GetHWND()] {
        // Posted from another thread and joined before the timer is set, so all 100 messages are
        // queued first.
        for (int i = 0; i < 100; ++i) CWindowWnd::PostMessage(hwnd, WM_USER + 5, WPARAM(i));
    });
    other.join();
    w.SetTimer(7, 20);
    ASSERT_TRUE(RunUntil([&] { return w.posted.size() == 100 && w.ticks >= 3; }));
    // Messages from one thread arrive in the order they were posted.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(w.posted[size_t(i)], i);
    w.KillTimer(7);
    HWND gone = w.GetHWND();
    w.DestroyWindow();
    // PostMessage still reports success for a destroyed handle.
    EXPECT_TRUE(CWindowWnd::PostMessage(gone, WM_USER + 5, 1));  // dropped quietly: no window
    // Pumps the loop for 50 ms, so a message that did reach the object would have arrived before
    // the count is checked.
    RunUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(w.posted.size(), 100u);
}

}  // namespace
}  // namespace platform::toolkit
