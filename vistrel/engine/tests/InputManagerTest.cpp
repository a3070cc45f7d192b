/*
 * Runs InputManager against a virtual X server. Keys and pointer events are injected through
 * xdotool or XTEST, then the event loop is pumped until the expected HotkeyPressed texts or
 * CursorOverlay fields appear. A hotkey text holds three flags (ctrl, shift, alt) followed by a
 * three-digit key number. In "101119", for example, ctrl and alt are set and the key is F8 (119).
 * The listener is bound before install, and uninstall runs before the server stops.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input/tests/HookTestSupport.h"
#include "platform/testing/ScratchDir.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/x11/testing/XvfbFixture.h"
#include "vistrel/engine/InputManager.h"
#include "vistrel/engine/Log.h"

namespace vistrel {
namespace {

using platform::input::testing::RunLoopUntil;
using platform::input::testing::Xdotool;

// Copies the hotkey text out of the std::string payload and ignores every other action.
struct HotkeyListener : IActionListener {
    std::vector<std::string> keycodes;
    void onAction(int action, void* payload) override {
        if (action == action::HotkeyPressed) keycodes.push_back(*static_cast<std::string*>(payload));
    }
};

// input is declared after bus and overlay, which are handed to it at construction. It is therefore
// built after them and destroyed before them.
class InputManagerTest : public platform::x11::testing::XvfbTest {
  protected:
    ActionBus bus;
    CursorOverlay overlay;
    HotkeyListener listener;
    platform::toolkit::EventLoop loop{nullptr};
    InputManager input{bus, overlay};

    void SetUp() override {
        XvfbTest::SetUp();
        // If the base fixture skipped or failed, there is no display to install on.
        if (IsSkipped() || HasFatalFailure()) return;
        bus.bind(action::HotkeyPressed, &listener);
        input.install(loop, xvfb.Display());
    }
    // Uninstalling first means the hooks are released while the server connection still exists.
    void TearDown() override {
        input.uninstall();
        XvfbTest::TearDown();
    }
};

TEST_F(InputManagerTest, EveryKeyPressSendsItsHotkeyText) {
    struct Case {
        std::vector<std::string> keys;  // xdotool key arguments
        std::string last;               // the text of the last press
    } cases[] = {
        {{"F8"}, "000119"},   {{"ctrl+alt+F8"}, "101119"},    {{"shift+a"}, "010065"},
        {{"ctrl"}, "000162"}, {{"ctrl+Page_Down"}, "100034"}, {{"alt+Shift_L+Home"}, "011036"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys[0]);
        listener.keycodes.clear();
        std::vector<std::string> args = c.keys;
        // A bare key name is turned into an xdotool "key" command.
        if (args.size() == 1) args.insert(args.begin(), "key");
        ASSERT_TRUE(Xdotool(xvfb, args));
        // Modifiers pressed on their own also send texts (ctrl alone gives "000162"), so only the
        // last text is checked.
        ASSERT_TRUE(RunLoopUntil(loop, [&] {
            return !listener.keycodes.empty() && listener.keycodes.back() == c.last;
        })) << (listener.keycodes.empty() ? "nothing" : listener.keycodes.back());
    }
}

// (xdotool presses the left modifier along with a right one: these keys go through XTEST directly.)
TEST_F(InputManagerTest, RightHandModifiers) {
    using platform::input::testing::FakeKeys;
    // Right Shift reports 161 and does not set the shift flag on F8 or a, while Left Shift reports
    // 160 and does set it. Right Control reports 163 and sets the ctrl flag, giving "100119".
    ASSERT_TRUE(FakeKeys(xvfb.Display(), {{XK_Shift_R, true},
                                          {XK_F8, true},
                                          {XK_F8, false},
                                          {XK_a, true},
                                          {XK_a, false},
                                          {XK_Shift_R, false}}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return listener.keycodes.size() >= 3; }));
    EXPECT_EQ(listener.keycodes, (std::vector<std::string>{"000161", "000119", "000065"}));
    listener.keycodes.clear();
    ASSERT_TRUE(
        FakeKeys(xvfb.Display(), {{XK_Shift_L, true}, {XK_a, true}, {XK_a, false}, {XK_Shift_L, false}}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return listener.keycodes.size() >= 2; }));
    EXPECT_EQ(listener.keycodes, (std::vector<std::string>{"000160", "010065"}));
    listener.keycodes.clear();
    ASSERT_TRUE(FakeKeys(xvfb.Display(),
                         {{XK_Control_R, true}, {XK_F8, true}, {XK_F8, false}, {XK_Control_R, false}}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return listener.keycodes.size() >= 2; }));
    EXPECT_EQ(listener.keycodes, (std::vector<std::string>{"000163", "100119"}));
}

// Holding the key for 1.2 s brings auto-repeat presses. Each one must be F9 with no modifier
// flags.
TEST_F(InputManagerTest, AHeldKeyRepeats) {
    ASSERT_TRUE(Xdotool(xvfb, {"keydown", "F9", "sleep", "1.2", "keyup", "F9"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return listener.keycodes.size() >= 3; }));
    for (const std::string& k : listener.keycodes) EXPECT_EQ(k, "000120");
}

TEST_F(InputManagerTest, ThePointerDrivesTheCursorDecoration) {
    ASSERT_TRUE(Xdotool(xvfb, {"mousemove", "300", "400"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return overlay.x == 300 && overlay.y == 400; }));
    EXPECT_EQ(overlay.pressed, 0);
    ASSERT_TRUE(Xdotool(xvfb, {"mousedown", "1"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return overlay.pressed == 1; }));
    ASSERT_TRUE(Xdotool(xvfb, {"mousemove", "310", "400"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return overlay.x == 310; }));
    EXPECT_EQ(overlay.pressed, 0);  // any later event ends the click effect
    // Each of these follows a left press: only its own event can clear the click effect.
    for (const char* other : {"3", "4", "5"}) {
        SCOPED_TRACE(other);
        ASSERT_TRUE(Xdotool(xvfb, {"mouseup", "1", "mousedown", "1"}));
        ASSERT_TRUE(RunLoopUntil(loop, [&] { return overlay.pressed == 1; }));
        ASSERT_TRUE(Xdotool(xvfb, {"mousedown", other}));
        EXPECT_TRUE(RunLoopUntil(loop, [&] { return overlay.pressed == 0; }));  // another button, the wheel
        ASSERT_TRUE(Xdotool(xvfb, {"mouseup", other}));
    }
    ASSERT_TRUE(Xdotool(xvfb, {"mouseup", "1"}));
}

// keycodeFromKey reads the server's current modifier state at call time. A key of 17 with ctrl
// held keeps only the flag, giving "100000".
TEST_F(InputManagerTest, KeycodeFromKeyReadsTheModifiersHeldNow) {
    ASSERT_TRUE(Xdotool(xvfb, {"keydown", "ctrl"}));
    EXPECT_EQ(input.keycodeFromKey(17), "100000");
    EXPECT_EQ(input.keycodeFromKey(119), "100119");
    ASSERT_TRUE(Xdotool(xvfb, {"keyup", "ctrl", "keydown", "Shift_L"}));
    EXPECT_EQ(input.keycodeFromKey('A'), "010065");
    ASSERT_TRUE(Xdotool(xvfb, {"keyup", "Shift_L"}));
    EXPECT_EQ(input.keycodeFromKey('A'), "000065");
}

// Three F10 presses are sent, but only the first reaches the listeners, because the stopper
// uninstalls during that first callback. The fixture's listener, bound earlier, records that
// single press too.
TEST_F(InputManagerTest, TheStopKeyMayUninstallFromInsideTheHook) {
    struct Stopper : IActionListener {
        InputManager* input = nullptr;
        int calls = 0;
        void onAction(int, void*) override {
            ++calls;
            input->uninstall();
        }
    } stopper;
    stopper.input = &input;
    bus.bind(action::HotkeyPressed, &stopper);
    ASSERT_TRUE(Xdotool(xvfb, {"key", "F10", "F10", "F10"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return stopper.calls > 0; }));
    ASSERT_TRUE(Xdotool(xvfb, {"key", "F10"}));
    // Pumps the loop for 300 ms to give any late event time to arrive.
    RunLoopUntil(
        loop, [] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(stopper.calls, 1);
    EXPECT_EQ(listener.keycodes, std::vector<std::string>{"000121"});
    EXPECT_FALSE(input.installed());
}

// With the RECORD extension turned off, install must log exactly two InputManager entries, one
// containing "Error: 2". It must still report installed, and the loop must keep working.
TEST(InputManagerWithoutRecord, LogsBothHooksAndRunsOn) {
    if (!platform::x11::testing::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    platform::x11::testing::XvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.Start(&error, "640x480x24", {"-extension", "RECORD"})) << error;
    platform::testing::ScratchDir scratch{"input-log"};
    SetLogPath(scratch.File("log.txt"));
    EnableLog(true);
    ActionBus bus;
    CursorOverlay overlay;
    platform::toolkit::EventLoop loop(nullptr);
    InputManager input(bus, overlay);
    input.install(loop, xvfb.Display());
    EnableLog(false);
    EXPECT_TRUE(input.installed());
    std::ifstream in(scratch.File("log.txt"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    size_t first = log.find("[InputManager][line: ");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Error: 2 \n", first), std::string::npos) << log;
    EXPECT_NE(log.find("[InputManager]", first + 1), std::string::npos) << log;
    // Looking past the second entry finds no third one.
    EXPECT_EQ(log.find("[InputManager]", log.find("[InputManager]", first + 1) + 1), std::string::npos)
        << log;
    // The loop still runs.
    bool ran = false;
    // The posted task proves the loop still dispatches. Quit(0) ends Run.
    loop.Post([&] {
        ran = true;
        loop.Quit(0);
    });
    loop.Run();
    EXPECT_TRUE(ran);
    EXPECT_EQ(input.keycodeFromKey(119), "000119");
}

// Only as many flags as the text holds are named. "10" gives "Ctrl " with its trailing space.
TEST(HotkeyDisplayText, NamesTheKeysAsTheyAreShown) {
    EXPECT_EQ(hotkeyDisplayText("101119"), L"Ctrl Alt F8");
    EXPECT_EQ(hotkeyDisplayText("000034"), L"Page Down");
    EXPECT_EQ(hotkeyDisplayText("010065"), L"Shift A");
    EXPECT_EQ(hotkeyDisplayText("10"), L"Ctrl ");
}

}  // namespace
}  // namespace vistrel
