// The red frame around the capture area in a real window on a private X server: where its parts
// go, how it moves, what it lets through, how it blinks and locks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistrel/ui/AreaLabel.h"
#include "vistrel/ui/CaptureAreaWin.h"
#include "vistrel/ui/TransformTool.h"
#include "vistrel/ui/tests/CaptureTestSupport.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using testing::BusLog;
using testing::CaptureDesktopTest;

constexpr uint32_t kRed = 0xFF1744;

// The store's part: every rectangle sent comes back as the new area.
class EchoStore : public IActionListener {
  public:
    EchoStore(ActionBus& bus, CaptureAreaWin& frame) : frame_(frame) {
        bus.bind(action::SetCaptureRect, this);
    }
    void onAction(int, void* payload) override {
        auto* r = static_cast<Rect*>(payload);
        frame_.SetArea(RECT{r->left, r->top, r->right, r->bottom});
    }

  private:
    CaptureAreaWin& frame_;
};

class FrameTest : public CaptureDesktopTest {
  protected:
    void SetUp() override {
        CaptureDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ::testing::internal::CaptureStdout();  // the move button announces itself when made
        ASSERT_TRUE(frame.Create(0, L"capture", WS_POPUP, 0));
        ::testing::internal::GetCapturedStdout();
        frame.SetBus(&bus);
        frame.SetToolbar(toolbar.GetHWND());
    }
    void TearDown() override {
        frame.DestroyWindow();
        CaptureDesktopTest::TearDown();
    }
    CControlUI* Find(const char* name) { return frame.m_pm.FindControl(name); }
    CaptureAreaWin frame;
};

TEST_F(FrameTest, SetAreaPutsEveryPartInPlaceAndIgnoresSidesUnder200) {
    EXPECT_EQ(frame.GetWindowRect(), (RECT{0, 0, 1280, 720}));  // the whole screen
    EXPECT_FALSE(frame.IsWindowVisible());
    struct Case {
        RECT area;
        bool taken;
    } cases[] = {
        {{100, 100, 500, 400}, true},  {{0, 0, 1280, 720}, true},   {{10, 20, 210, 220}, true},  // 200 x 200
        {{10, 20, 209, 400}, false},   {{10, 20, 400, 219}, false}, {{300, 200, 301, 200}, false},
        {{733, 411, 1280, 720}, true},
    };
    for (int lang : {0, 1}) {
        SetUiLanguage(lang);
        RECT last = frame.Area();
        for (const Case& c : cases) {
            frame.ShowWindow(false, false);
            frame.SetArea(c.area);
            EXPECT_TRUE(frame.IsWindowVisible());  // shown even when the area is refused
            const RECT expected = c.taken ? c.area : last;
            if (c.taken) last = c.area;
            EXPECT_EQ(frame.Area(), expected);
            if (expected.Empty()) continue;
            EXPECT_EQ(frame.Tool()->GetInnerRect(), expected);
            EXPECT_EQ(Find("captureSize")->GetText(), AreaLabel(expected));
            const int cx = (expected.left + expected.right) / 2, cy = (expected.top + expected.bottom) / 2;
            frame.m_pm.UpdateLayoutIfNeeded();
            EXPECT_EQ(Find("dragBtn")->GetPos(), (RECT{cx - 16, cy - 16, cx + 16, cy + 16}));
            // At (l + 8, t + 8), 24 high, at least 210 wide and wide enough for its whole label.
            const RECT bar = Find("toolBar")->GetPos();
            EXPECT_EQ(bar.left, expected.left + 8);
            EXPECT_EQ(bar.top, expected.top + 8);
            EXPECT_EQ(bar.Height(), 24);
            EXPECT_GE(bar.Width(), 210);
            EXPECT_GE(bar.Width(), Find("captureSize")->EstimateSize(SIZE{}).cx + 16);
        }
    }
    SetUiLanguage(0);
    frame.SetArea(RECT{100, 100, 500, 400});
    EXPECT_EQ(Find("captureSize")->GetText(), L"L: 100, T: 100, Width: 400, Height: 300");
    SetUiLanguage(1);
    frame.SetArea(RECT{100, 100, 500, 400});
    EXPECT_EQ(Find("captureSize")->GetText(), L"左: 100, 上: 100, 宽: 400, 高: 300");
}

TEST_F(FrameTest, MoveAreaMovesEachAxisAllOrNothing) {
    BusLog recorder(bus);
    struct Case {
        RECT area;
        int dx, dy;
        std::string sent;
    } cases[] = {
        {{100, 100, 500, 400}, 10, 20, "3:110,120,510,420"},
        {{100, 100, 500, 400}, -100, -100, "3:0,0,400,300"},    // up to the edges exactly
        {{100, 100, 500, 400}, -101, 30, "3:100,130,500,430"},  // the left edge refuses x only
        {{100, 500, 500, 720}, 5, 10, "3:105,500,505,720"},     // the bottom edge refuses y only
        {{1000, 100, 1280, 400}, 1, -1, "3:1000,99,1280,399"},  // the right edge
        {{0, 0, 1280, 720}, -3, 4, "3:0,0,1280,720"},           // full screen moves nowhere
    };
    for (const Case& c : cases) {
        frame.SetArea(c.area);
        recorder.log.clear();
        frame.MoveArea(c.dx, c.dy);
        EXPECT_EQ(recorder.log, (std::vector<std::string>{c.sent})) << c.dx << "," << c.dy;
        EXPECT_EQ(frame.Area(), c.area);  // the frame itself waits for the store
    }
}

TEST_F(FrameTest, OnlyThePaintedPartsTakeClicksTheAreaLetsThemThroughAndHandlesAndButtonMoveIt) {
    EchoStore store(bus, frame);
    BusLog recorder(bus);
    // Another program's window under the frame, on a connection of its own to see its clicks.
    Display* other = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(other, nullptr);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = WhitePixel(other, DefaultScreen(other));
    attrs.event_mask = ButtonPressMask;
    ::Window below =
        XCreateWindow(other, DefaultRootWindow(other), 0, 0, 1280, 720, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    XMapWindow(other, below);
    XSync(other, False);
    auto pressedBelow = [&] {
        XSync(other, False);
        XEvent e;
        bool any = false;
        while (XCheckTypedWindowEvent(other, below, ButtonPress, &e)) any = true;
        return any;
    };

    frame.SetArea(RECT{300, 200, 700, 500});
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(298, 250) == kRed; }));
    EXPECT_EQ(ScreenPixel(400, 300), 0xFFFFFFu);  // the area shows what is below
    EXPECT_EQ(ScreenPixel(298, 350), 0xFFFFFFu);  // between the brackets too
    EXPECT_EQ(ScreenPixel(302, 202), 0xFFFFFFu);  // a handle: white, framed in red
    EXPECT_EQ(ScreenPixel(296, 196), kRed);

    ASSERT_TRUE(Xdotool({"mousemove", "400", "300", "click", "1"}));
    EXPECT_TRUE(pressedBelow()) << "a click inside the area did not reach the window below";
    EXPECT_TRUE(recorder.log.empty());

    // The top-left handle (296..308) dragged by (-50, -40).
    ASSERT_TRUE(Xdotool({"mousemove", "300", "200", "mousedown", "1", "mousemove", "275", "180", "mousemove",
                         "250", "160", "mouseup", "1"}));
    EXPECT_FALSE(pressedBelow());
    ASSERT_FALSE(recorder.log.empty());
    EXPECT_EQ(recorder.log.back(), "3:250,160,700,500");
    EXPECT_EQ(frame.Area(), (RECT{250, 160, 700, 500}));

    // The centre button moves the whole area.
    recorder.log.clear();
    ASSERT_TRUE(Xdotool({"mousemove", "475", "330", "mousedown", "1", "mousemove", "500", "340", "mousemove",
                         "525", "350", "mouseup", "1"}));
    EXPECT_FALSE(pressedBelow());
    EXPECT_EQ(frame.Area(), (RECT{300, 180, 750, 520}));

    // Locked for recording: the handle's place lets clicks through as well.
    frame.LockForRecording();
    Settle();
    ASSERT_TRUE(Xdotool({"mousemove", "302", "182", "click", "1"}));
    EXPECT_TRUE(pressedBelow()) << "a locked frame took a click on a handle's place";
    XDestroyWindow(other, below);
    XCloseDisplay(other);
}

TEST_F(FrameTest, BlinkingAlternatesOnTicksIsIdempotentAndEndsRed) {
    frame.SetArea(RECT{300, 200, 700, 500});
    EXPECT_EQ(frame.FrameColor(), 0xFFFF1744u);
    frame.StopBlinking();  // not blinking: nothing happens
    EXPECT_FALSE(frame.IsBlinking());
    frame.StartBlinking();
    frame.StartBlinking();
    EXPECT_TRUE(frame.IsBlinking());
    // Ticks by hand, so the test does not depend on the clock.
    std::vector<uint32_t> colours;
    for (int i = 0; i < 4; ++i) {
        frame.SendMessage(WM_TIMER, CaptureAreaWin::kBlinkTimer);
        colours.push_back(frame.FrameColor());
    }
    EXPECT_EQ(colours, (std::vector<uint32_t>{0x00FFFFFF, 0xFFFF1744, 0x00FFFFFF, 0xFFFF1744}));
    frame.SendMessage(WM_TIMER, CaptureAreaWin::kBlinkTimer);  // leave it clear
    // On the screen the bracket comes and goes with the real timer.
    bool sawRed = false, sawClear = false;
    EXPECT_TRUE(RunUntil([&] {
        const uint32_t p = ScreenPixel(298, 250);
        sawRed = sawRed || p == kRed;
        sawClear = sawClear || p != kRed;
        return sawRed && sawClear;
    }));
    frame.StopBlinking();
    frame.StopBlinking();
    EXPECT_FALSE(frame.IsBlinking());
    EXPECT_EQ(frame.FrameColor(), 0xFFFF1744u);
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(298, 250) == kRed; }));
    Settle(300);  // no timer is left to clear it again
    EXPECT_EQ(frame.FrameColor(), 0xFFFF1744u);
    EXPECT_EQ(ScreenPixel(298, 250), kRed);
}

TEST_F(FrameTest, LockingHidesHandlesButtonAndBarAndTheWholeFrameOnlyForFullScreen) {
    struct Case {
        RECT area;
        bool frameStays;
    } cases[] = {{{300, 200, 700, 500}, true}, {{0, 0, 1280, 720}, false}, {{0, 0, 1280, 600}, true}};
    for (const Case& c : cases) {
        CaptureAreaWin w;
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(w.Create(0, L"capture", WS_POPUP, 0));
        ::testing::internal::GetCapturedStdout();
        w.SetArea(c.area);
        w.LockForRecording();
        EXPECT_TRUE(w.IsLocked());
        EXPECT_FALSE(w.m_pm.FindControl("dragBtn")->IsVisible());
        EXPECT_FALSE(w.m_pm.FindControl("toolBar")->IsVisible());
        EXPECT_FALSE(w.Tool()->IsEnabled());
        EXPECT_EQ(w.Tool()->IsVisible(), c.frameStays);
    }
}

TEST_F(FrameTest, TheToolbarsMessagesShowAndHideIt) {
    frame.SendMessage(WM_USER + 1);
    EXPECT_TRUE(frame.IsWindowVisible());
    frame.SendMessage(WM_USER + 2);
    EXPECT_FALSE(frame.IsWindowVisible());
}

TEST_F(FrameTest, Screenshots) {
    Display* dpy = connection->Get();
    XSetWindowBackground(dpy, DefaultRootWindow(dpy), 0x3A6EA5);
    XClearWindow(dpy, DefaultRootWindow(dpy));
    MakeWindow(200, 120, 700, 450, 0xF0F0F0);
    frame.SetArea(RECT{300, 200, 800, 520});
    Shoot("capture-frame-en.png");
    SetUiLanguage(1);
    frame.SetArea(RECT{300, 200, 800, 520});
    Shoot("capture-frame-zh.png");
    frame.LockForRecording();
    frame.StartBlinking();
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(298, 250) != kRed; }));
    // Both phases of the blink, held still for the pictures.
    frame.StopBlinking();
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(298, 250) == kRed; }));
    Shoot("capture-frame-locked-red.png");
    frame.SendMessage(WM_TIMER, CaptureAreaWin::kBlinkTimer);
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(298, 250) != kRed; }));
    Shoot("capture-frame-locked-clear.png");
}

}  // namespace
}  // namespace vistrel::ui
