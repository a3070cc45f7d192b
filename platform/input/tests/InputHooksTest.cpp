#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/input/InputHooks.h"
#include "platform/input/tests/HookTestSupport.h"
#include "platform/x11/testing/XvfbFixture.h"

namespace platform::input {
namespace {

using testing::RunLoopUntil;
using testing::Xdotool;

class InputHooksTest : public x11::testing::XvfbTest {};

TEST_F(InputHooksTest, PointerMovesWarpsButtonsAndWheel) {
    toolkit::EventLoop loop(nullptr);
    InputHooks hooks(&loop, xvfb.Display());
    std::vector<PointerEvent> seen;
    ASSERT_EQ(hooks.InstallPointerHook([&](const PointerEvent& e) { seen.push_back(e); }), 0u);
    EXPECT_TRUE(hooks.PointerHooked());

    ASSERT_TRUE(Xdotool(xvfb, {"mousemove", "300", "400"}));
    ASSERT_TRUE(
        RunLoopUntil(loop, [&] { return !seen.empty() && seen.back().x == 300 && seen.back().y == 400; }));
    EXPECT_EQ(seen.back().kind, PointerEvent::Motion);

    seen.clear();
    ASSERT_TRUE(Xdotool(xvfb, {"mousedown", "1"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen.back().kind, PointerEvent::Press);
    EXPECT_EQ(seen.back().button, 1);
    EXPECT_EQ(seen.back().x, 300);
    ASSERT_TRUE(Xdotool(xvfb, {"mouseup", "1", "click", "4"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen[1].kind, PointerEvent::Release);
    EXPECT_EQ(seen[2].kind, PointerEvent::Press);
    EXPECT_EQ(seen[2].button, 4);

    // A warp (the pointer jumps, no device motion) is seen too, at its place.
    seen.clear();
    ASSERT_TRUE(testing::WarpPointer(xvfb.Display(), 17, 23));
    ASSERT_TRUE(
        RunLoopUntil(loop, [&] { return !seen.empty() && seen.back().x == 17 && seen.back().y == 23; }));
}

TEST_F(InputHooksTest, KeysCarryTheModifiersHeldBeforeThem) {
    toolkit::EventLoop loop(nullptr);
    InputHooks hooks(&loop, xvfb.Display());
    std::vector<KeyEvent> presses;
    ASSERT_EQ(hooks.InstallKeyHook([&](const KeyEvent& e) {
        if (e.press) presses.push_back(e);
    }),
              0u);
    ASSERT_TRUE(Xdotool(xvfb, {"key", "ctrl+alt+F8"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return presses.size() >= 3; }));
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].virtualKey, 162);
    EXPECT_FALSE(presses[0].held.ctrl);  // a modifier's own press does not count yet
    EXPECT_EQ(presses[1].virtualKey, 164);
    EXPECT_TRUE(presses[1].held.ctrl);
    EXPECT_EQ(presses[2].virtualKey, 119);
    EXPECT_TRUE(presses[2].held.ctrl && presses[2].held.alt && !presses[2].held.leftShift);

    // Read while a key is held by another program, and after it let go.
    InputHooks noHooks(nullptr, xvfb.Display());  // reads the server's key map
    ASSERT_TRUE(Xdotool(xvfb, {"keydown", "ctrl"}));
    EXPECT_TRUE(hooks.CurrentModifiers().ctrl);
    EXPECT_TRUE(noHooks.CurrentModifiers().ctrl);
    ASSERT_TRUE(Xdotool(xvfb, {"keyup", "ctrl"}));
    EXPECT_FALSE(hooks.CurrentModifiers().ctrl);
    EXPECT_FALSE(noHooks.CurrentModifiers().ctrl);
}

TEST_F(InputHooksTest, UninstallInsideTheKeyProcedureStopsEveryProcedure) {
    toolkit::EventLoop loop(nullptr);
    InputHooks hooks(&loop, xvfb.Display());
    int keys = 0, pointer = 0;
    ASSERT_EQ(hooks.InstallPointerHook([&](const PointerEvent&) { ++pointer; }), 0u);
    ASSERT_EQ(hooks.InstallKeyHook([&](const KeyEvent& e) {
        ++keys;
        if (e.press) hooks.Uninstall();
    }),
              0u);
    // Several presses in one batch: only the first reaches the procedure.
    ASSERT_TRUE(Xdotool(xvfb, {"key", "a", "b", "c", "mousemove", "10", "10"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return keys > 0; }));
    EXPECT_FALSE(hooks.KeyHooked());
    EXPECT_FALSE(hooks.PointerHooked());
    const int pointerSeen = pointer;
    ASSERT_TRUE(Xdotool(xvfb, {"key", "d", "mousemove", "20", "20"}));
    RunLoopUntil(
        loop, [] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(pointer, pointerSeen);
    // Installing again works.
    ASSERT_EQ(hooks.InstallKeyHook([&](const KeyEvent&) { ++keys; }), 0u);
    ASSERT_TRUE(Xdotool(xvfb, {"key", "e"}));
    ASSERT_TRUE(RunLoopUntil(loop, [&] { return keys >= 3; }));
}

TEST(InputHooksWithoutRecord, BothHooksFailAndTheKeyMapIsStillRead) {
    // (Xvfb without RECORD has no XTEST either, so no key can be pressed there.)
    if (!x11::testing::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    x11::testing::XvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.Start(&error, "640x480x24", {"-extension", "RECORD"})) << error;
    toolkit::EventLoop loop(nullptr);
    InputHooks hooks(&loop, xvfb.Display());
    EXPECT_EQ(hooks.InstallPointerHook([](const PointerEvent&) {}), kHookNoRecord);
    EXPECT_EQ(hooks.InstallKeyHook([](const KeyEvent&) {}), kHookNoRecord);
    EXPECT_FALSE(hooks.KeyHooked());
    EXPECT_FALSE(hooks.PointerHooked());
    EXPECT_FALSE(hooks.CurrentModifiers().ctrl);
    hooks.Uninstall();  // nothing to remove: no harm
}

TEST(InputHooksWithoutServer, NoDisplayIsReported) {
    x11::testing::UnservedDisplay nobody;
    ASSERT_FALSE(nobody.Display().empty());
    toolkit::EventLoop loop(nullptr);
    InputHooks hooks(&loop, nobody.Display());
    EXPECT_EQ(hooks.InstallKeyHook([](const KeyEvent&) {}), kHookNoDisplay);
    const Modifiers none = hooks.CurrentModifiers();
    EXPECT_FALSE(none.ctrl || none.alt || none.leftShift);
}

}  // namespace
}  // namespace platform::input
