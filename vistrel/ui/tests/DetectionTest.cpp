// The area picker in a real window on a private X server, over windows the test makes: hovering,
// clicking, dragging, cancelling, the still copy of the screen and the magnifier's worker.

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/Attributes.h"
#include "vistrel/ui/AreaLabel.h"
#include "vistrel/ui/Detection.h"
#include "vistrel/ui/Magnifier.h"
#include "vistrel/ui/tests/CaptureTestSupport.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using testing::BusLog;
using testing::CaptureDesktopTest;
using Margins = Detection::Margins;

// Counts this process's threads as the entries of /proc/self/task, skipping "." and ".."; it
// returns 0 when the directory cannot be opened.
int ThreadCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

// Each test starts with a 1280x720 white window under everything the test adds, so a hover over
// empty space still finds a window. It also creates a Detection popup wired to the bus and
// toolbar, which the tests read back.
class PickerTest : public CaptureDesktopTest {
  protected:
    void SetUp() override {
        CaptureDesktopTest::SetUp();
        // When the base fixture skipped the test or already failed, nothing here is built.
        if (IsSkipped() || HasFatalFailure()) return;
        desktop = MakeWindow(0, 0, 1280, 720, 0xFFFFFF);  // a white desktop
        ASSERT_TRUE(picker.Create(0, L"detection", WS_POPUP, 0));
        picker.SetBus(&bus);
        picker.SetToolbar(toolbar.GetHWND());
    }
    // The picker's window is destroyed before the base fixture's own teardown runs.
    void TearDown() override {
        picker.DestroyWindow();
        CaptureDesktopTest::TearDown();
    }
    // WM_USER + 1 starts picking; the wait runs events until IsPicking is true and fails the test
    // if it never is.
    void Start() {
        picker.SendMessage(WM_USER + 1);
        ASSERT_TRUE(RunUntil([&] { return picker.IsPicking(); }));
    }
    // With left set, wParam carries MK_LBUTTON; the tests pass it for moves made while the button
    // is held.
    void Move(int x, int y, bool left = false) {
        picker.SendMessage(WM_MOUSEMOVE, left ? MK_LBUTTON : 0, MakePointParam(POINT{x, y}));
    }
    void Down(int x, int y) { picker.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(POINT{x, y})); }
    void Up(int x, int y) { picker.SendMessage(WM_LBUTTONUP, 0, MakePointParam(POINT{x, y})); }
    void RightUp(int x, int y) { picker.SendMessage(WM_RBUTTONUP, 0, MakePointParam(POINT{x, y})); }
    // True while the paint manager still holds the snapshot image numbered n, registered as
    // "desktopImage-n".
    bool Registered(int n) {
        ImageDescription d;
        d.file = "desktopImage-" + std::to_string(n);
        return picker.m_pm.GetImage(d) != nullptr;
    }
    unsigned long desktop = 0;
    Detection picker;
};

TEST_F(PickerTest, HoveringSelectsTheWindowUnderTheMouseClippedToTheScreen) {
    MakeWindow(100, 100, 300, 200, 0x808080);
    MakeWindow(-50, 500, 350, 300, 0x404040);  // partly off the screen
    MakeWindow(900, 50, 200, 200, 0x202020);
    Start();
    // Margins are the distances from the screen's left, top, right and bottom edges. The window at
    // 100,100 of 300x200 ends at 400,300, giving 1280-400 = 880 and 720-300 = 420. The one at
    // -50,500 spans x -50..300 and y 500..800, so it is clipped to left 0 and bottom 0, with right
    // 1280-300 = 980. 399,299 is the last pixel inside the first window.
    struct Case {
        int x, y;
        Margins margins;
    } cases[] = {
        {150, 150, {100, 100, 880, 420}}, {10, 600, {0, 500, 980, 0}},
        {1000, 100, {900, 50, 180, 470}}, {640, 400, {0, 0, 0, 0}},  // the white desktop window
        {399, 299, {100, 100, 880, 420}},
    };
    for (const Case& c : cases) {
        Move(c.x, c.y);
        EXPECT_EQ(picker.GetMargins(), c.margins) << c.x << "," << c.y;
        const RECT s = picker.Selection();
        // Positions come from the layout, so it is brought up to date before they are read.
        picker.m_pm.UpdateLayoutIfNeeded();
        EXPECT_EQ(picker.m_pm.FindControl("desktopMaskBorder")->GetPos(), s);
        EXPECT_EQ(picker.m_pm.FindControl("captureSize")->GetText(), AreaLabel(s));
        // The tip sits 20 px right of and below the mouse and is 350x64.
        EXPECT_EQ(picker.m_pm.FindControl("tips")->GetPos(), (RECT{c.x + 20, c.y + 20, c.x + 370, c.y + 84}));
    }
    // The mask follows the last selection, the first window's margins, given as nine-slice values
    // with a hole.
    EXPECT_EQ(picker.MaskDescription(), "file='desktopMask' scale9='100,100,880,420' hole='true'");
}

TEST_F(PickerTest, TheSizeBarSitsAboveTheSelectionOrInsideItsBottomWhenThereIsNoRoom) {
    Start();
    // The bar is 28 px tall and spans the selection's width. It goes above the top edge while that
    // leaves it at y 1 or more: top 29 puts it at 1..29, but top 28 would put it at 0, so it moves
    // inside the bottom at 720-100-28 = 592..620.
    struct Case {
        Margins margins;
        RECT bar;
    } cases[] = {
        {{100, 200, 100, 100}, {100, 172, 1180, 200}},
        {{100, 29, 100, 100}, {100, 1, 1180, 29}},
        {{100, 28, 100, 100}, {100, 592, 1180, 620}},  // 0 is below 1: inside the bottom
        {{0, 0, 0, 0}, {0, 692, 1280, 720}},
    };
    for (const Case& c : cases) {
        // SetMask sets the selection directly, without a hover.
        picker.SetMask(c.margins);
        picker.m_pm.UpdateLayoutIfNeeded();
        EXPECT_EQ(picker.m_pm.FindControl("toolBar")->GetPos(), c.bar);
    }
}

TEST_F(PickerTest, ADragEitherWayPicksTheSameRectangleAndAClickPicksTheHoveredWindow) {
    BusLog recorder(bus);
    MakeWindow(100, 100, 300, 200, 0x808080);
    // The bus message is action 3 with left, top, right and bottom. A window's right and bottom
    // are exclusive, 100+300 = 400 and 100+200 = 300, and a drag's two corners come out ordered
    // whichever way it went.
    struct Case {
        std::vector<POINT>
            path;  // press at the first, moves with the button to the others, release at the last
        std::string sent;
    } cases[] = {
        {{{200, 150}, {400, 300}, {600, 450}}, "3:200,150,600,450"},
        {{{600, 450}, {300, 200}, {200, 150}}, "3:200,150,600,450"},
        {{{600, 150}, {200, 450}}, "3:200,150,600,450"},
        {{{150, 150}}, "3:100,100,400,300"},  // no drag: the window under the mouse
        {{{640, 600}}, "3:0,0,1280,720"},
    };
    for (const Case& c : cases) {
        recorder.log.clear();
        // Each pick ends picking, so every case starts it again.
        Start();
        // The hover before the press sets the window that a press without a drag picks.
        Move(c.path[0].x, c.path[0].y);
        Down(c.path[0].x, c.path[0].y);
        for (size_t i = 1; i < c.path.size(); ++i) Move(c.path[i].x, c.path[i].y, true);
        Up(c.path.back().x, c.path.back().y);
        EXPECT_EQ(recorder.log, (std::vector<std::string>{c.sent}));
        EXPECT_TRUE(picker.IsPicked());
        // A pick hides the picker and stops the magnifier's worker.
        EXPECT_FALSE(picker.IsWindowVisible());
        EXPECT_FALSE(picker.Glass()->WorkerRunning());
        // Moves after the pick change nothing; a release without a press picks nothing.
        Move(900, 600);
        Up(900, 600);
        EXPECT_EQ(recorder.log.size(), 1u);
    }
}

TEST_F(PickerTest, ARightClickCancelsBeforeAPickAndResumesPickingOutsideTheSelectionAfterOne) {
    BusLog recorder(bus);
    MakeWindow(100, 100, 300, 200, 0x808080);
    Start();
    Move(150, 150);
    // A right-click with nothing picked cancels: nothing is sent and the picker hides.
    RightUp(150, 150);
    EXPECT_FALSE(picker.IsWindowVisible());
    EXPECT_EQ(toolbar.messages, (std::vector<int>{1}));  // the toolbar and the old frame come back
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_FALSE(picker.Glass()->WorkerRunning());

    toolbar.messages.clear();
    Start();
    Move(150, 150);
    Down(150, 150);
    Up(150, 150);
    ASSERT_TRUE(picker.IsPicked());
    RightUp(200, 200);  // inside the selection: nothing
    EXPECT_TRUE(picker.IsPicked());
    RightUp(700, 500);  // outside: picking resumes from the window there
    EXPECT_FALSE(picker.IsPicked());
    // 700,500 is over the white desktop window, so the whole screen is selected again.
    EXPECT_EQ(picker.GetMargins(), (Margins{0, 0, 0, 0}));
    // Resuming sends the toolbar nothing.
    EXPECT_TRUE(toolbar.messages.empty());
}

TEST_F(PickerTest, ThePickerShowsAStillDimmedCopyWithTheSelectionUndimmed) {
    // In the copy, the red window's red byte is dimmed from 255 to about 176 and its green stays
    // 0, even though the window itself is gone.
    const unsigned long red = MakeWindow(700, 100, 200, 200, 0xFF0000);
    MakeWindow(100, 100, 300, 200, 0xFFFFFF);
    Start();
    // The red window goes after picking started: the copy still has it.
    XUnmapWindow(connection->Get(), red);
    XSync(connection->Get(), False);
    Settle();
    // Takes one byte of a 0xRRGGBB pixel: shift 16 is red, 8 is green and 0 is blue.
    auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
    ASSERT_TRUE(RunUntil([&] { return channel(ScreenPixel(800, 200), 16) < 200; }));  // painted and dimmed
    EXPECT_NEAR(channel(ScreenPixel(800, 200), 16), 176, 1);
    EXPECT_EQ(channel(ScreenPixel(800, 200), 8), 0);
    // (The glass covers the top-left corner, the tip follows the mouse.)
    EXPECT_NEAR(channel(ScreenPixel(50, 400), 0), 176, 1);  // white, dimmed
    Move(200, 200);                                         // the white window is selected
    // Waits for the repaint after the move rather than reading at once.
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(200, 200) == 0xFFFFFFu; }));
    EXPECT_NEAR(channel(ScreenPixel(50, 400), 8), 176, 1);  // still dimmed outside
    // The border is drawn at x 102, just inside the window's left edge at 100.
    EXPECT_EQ(ScreenPixel(102, 250), 0xFF1744u);            // the selection's border
    EXPECT_EQ(ScreenPixel(150, 280), 0xFFFFFFu);            // inside it, undimmed
}

TEST_F(PickerTest, EachStartReplacesTheSnapshotAndStopsEndTheMagnifiersWorker) {
    // The baseline after one start and stop: threads the runtime starts on first use (a sanitizer's,
    // the font libraries') are up by then and are not ours to count.
    Start();
    // WM_USER + 2 stops picking.
    picker.SendMessage(WM_USER + 2);
    Settle();
    const int threadsBefore = ThreadCount();
    for (int i = 0; i < 20; ++i) {
        // Each start takes a new snapshot number; its image is registered, the previous one is
        // gone, and the desktopImage control points at the new one.
        Start();
        const int n = Detection::SnapshotNumber();
        EXPECT_TRUE(Registered(n));
        EXPECT_FALSE(Registered(n - 1));
        EXPECT_EQ(picker.m_pm.FindControl("desktopImage")->GetBkImage(),
                  "file='desktopImage-" + std::to_string(n) + "'");
        EXPECT_TRUE(picker.Glass()->WorkerRunning());
    }
    // Quick start and stop cycles, and restarts while picking: one worker at most, none once stopped.
    for (int i = 0; i < 50; ++i) {
        picker.SendMessage(WM_USER + 1);
        // On odd rounds the start is waited for; on even ones the stop follows the start message
        // with no wait. Every fifth round sends a second start first.
        if (i % 2) {
            ASSERT_TRUE(RunUntil([&] { return picker.IsPicking(); }));
        }
        if (i % 5 == 0) picker.SendMessage(WM_USER + 1);
        picker.SendMessage(WM_USER + 2);
        EXPECT_FALSE(picker.Glass()->WorkerRunning());
        EXPECT_FALSE(picker.IsWindowVisible());
    }
    // Gives ended threads time to leave /proc/self/task before the count.
    Settle();
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(PickerTest, CloseIsForGoodAndFreesTheSnapshotAndTheMask) {
    Start();
    const int n = Detection::SnapshotNumber();
    // Close ends the picker for good: the window handle is 0, the worker is stopped, and the
    // snapshot and "desktopMask" images are dropped.
    picker.Close();
    EXPECT_TRUE(picker.IsClosed());
    EXPECT_EQ(picker.GetHWND(), 0u);
    EXPECT_FALSE(picker.Glass()->WorkerRunning());
    EXPECT_FALSE(Registered(n));
    ImageDescription mask;
    mask.file = "desktopMask";
    EXPECT_EQ(picker.m_pm.GetImage(mask), nullptr);
    // A start after Close does nothing and takes no new snapshot number.
    picker.SendMessage(WM_USER + 1);
    Settle();
    EXPECT_FALSE(picker.IsPicking());
    EXPECT_EQ(Detection::SnapshotNumber(), n);
}

TEST_F(PickerTest, WithTheRealMouseAHoverAndClickPicksAWindowAndADragPicksARectangle) {
    BusLog recorder(bus);
    MakeWindow(300, 200, 320, 240, 0x808080);
    Start();
    // Real pointer moves through xdotool; 400,300 is over the 320x240 window at 300,200, giving
    // right 1280-620 = 660 and bottom 720-440 = 280.
    ASSERT_TRUE(Xdotool({"mousemove", "400", "300", "mousemove", "410", "310"}));
    EXPECT_EQ(picker.GetMargins(), (Margins{300, 200, 660, 280}));
    ASSERT_TRUE(Xdotool({"click", "1"}));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"3:300,200,620,440"}));
    recorder.log.clear();
    Start();
    // A drag from 900,600 through 700,500 to 500,100 is sent as 500,100,900,600: the press and
    // release corners, ordered.
    ASSERT_TRUE(Xdotool({"mousemove", "900", "600", "mousedown", "1", "mousemove", "700", "500", "mousemove",
                         "500", "100", "mouseup", "1"}));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"3:500,100,900,600"}));
}

// Renders pictures instead of checking values. The white desktop is unmapped so the root window's
// colour shows behind four windows.
TEST_F(PickerTest, Screenshots) {
    Display* dpy = connection->Get();
    XUnmapWindow(dpy, desktop);
    XSetWindowBackground(dpy, DefaultRootWindow(dpy), 0x3A6EA5);
    XClearWindow(dpy, DefaultRootWindow(dpy));
    MakeWindow(80, 60, 520, 380, 0xF0F0F0);
    MakeWindow(110, 100, 460, 30, 0x2B579A);
    MakeWindow(700, 300, 420, 320, 0xE8A33D);
    MakeWindow(760, 360, 120, 80, 0x8E44AD);
    // A fresh picker is built for each language after SetUiLanguage. The hover is shot in both
    // languages and the drag only in English; the drag is released after its shot, and each picker
    // is stopped before it leaves scope.
    for (int lang : {0, 1}) {
        SetUiLanguage(lang);
        Detection p;
        ASSERT_TRUE(p.Create(0, L"detection", WS_POPUP, 0));
        p.SendMessage(WM_USER + 1);
        ASSERT_TRUE(RunUntil([&] { return p.IsPicking(); }));
        ASSERT_TRUE(Xdotool({"mousemove", "300", "250", "mousemove", "310", "260"}));
        Shoot(std::string("capture-picker-hover-") + (lang ? "zh" : "en") + ".png");
        if (!lang) {
            ASSERT_TRUE(Xdotool({"mousemove", "650", "200", "mousedown", "1", "mousemove", "900", "500",
                                 "mousemove", "1000", "560"}));
            Shoot("capture-picker-drag-en.png");
            ASSERT_TRUE(Xdotool({"mouseup", "1"}));
        }
        p.SendMessage(WM_USER + 2);
    }
}

}  // namespace
}  // namespace vistrel::ui
