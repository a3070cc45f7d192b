/*
 * Tests KeyboardState. SetKeysyms gives it each keycode's two keysym levels, and Apply feeds it
 * presses and releases. From these it reports the held modifiers, the Num Lock state and each
 * keycode's virtual key in hook or message mode. PcKeyboard builds the shared fixture. The tests
 * cover modifier tracking, seeding from a server key bitmap through SetHeld, and Num Lock
 * toggling.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/input/KeyboardState.h"

namespace platform::input {
namespace {

// A few keys at the keycodes of a common PC keymap.
constexpr int kShiftL = 50, kShiftR = 62, kCtrlL = 37, kCtrlR = 105, kAltL = 64, kAltGr = 108, kA = 38,
              kNumLock = 77, kKp9 = 81;

// Keys with no second level are given 0ul.
KeyboardState PcKeyboard() {
    KeyboardState k;
    k.SetKeysyms(kShiftL, XK_Shift_L, 0ul);
    k.SetKeysyms(kShiftR, XK_Shift_R, 0ul);
    k.SetKeysyms(kCtrlL, XK_Control_L, 0ul);
    k.SetKeysyms(kCtrlR, XK_Control_R, 0ul);
    k.SetKeysyms(kAltL, XK_Alt_L, XK_Meta_L);
    k.SetKeysyms(kAltGr, XK_ISO_Level3_Shift, 0ul);
    k.SetKeysyms(kA, XK_a, XK_A);
    k.SetKeysyms(kNumLock, XK_Num_Lock, 0ul);
    k.SetKeysyms(kKp9, XK_KP_Prior, XK_KP_9);
    return k;
}

// Ctrl counts from either side, and Alt counts from the left Alt or AltGr (ISO_Level3_Shift). Only
// the left Shift sets leftShift. Ctrl stays held while either Ctrl key is still down.
TEST(KeyboardState, ModifiersFollowThePressesAndReleases) {
    KeyboardState k = PcKeyboard();
    EXPECT_FALSE(k.Held().ctrl || k.Held().leftShift || k.Held().alt);
    k.Apply(kShiftR, true);
    EXPECT_FALSE(k.Held().leftShift);  // the right Shift does not count
    k.Apply(kShiftL, true);
    EXPECT_TRUE(k.Held().leftShift);
    k.Apply(kShiftL, false);
    EXPECT_FALSE(k.Held().leftShift);
    k.Apply(kCtrlR, true);
    EXPECT_TRUE(k.Held().ctrl);
    k.Apply(kCtrlL, true);
    k.Apply(kCtrlR, false);
    EXPECT_TRUE(k.Held().ctrl);  // the left one is still down
    k.Apply(kCtrlL, false);
    EXPECT_FALSE(k.Held().ctrl);
    k.Apply(kAltGr, true);
    EXPECT_TRUE(k.Held().alt);
    EXPECT_EQ(k.VirtualKey(kAltGr, KeyMode::Hook), 165);
    EXPECT_EQ(k.VirtualKey(kAltGr, KeyMode::Message), 18);
    EXPECT_EQ(k.VirtualKey(kA, KeyMode::Hook), 'A');
    // Keycode 300 has no keysyms in this state, so its virtual key is 0.
    EXPECT_EQ(k.VirtualKey(300, KeyMode::Hook), 0);
    k.Apply(300, true);  // out of range: ignored
}

TEST(KeyboardState, SeededFromTheServersKeyMap) {
    KeyboardState k = PcKeyboard();
    // The 32 bytes are 256 bits, one per keycode: keycode k is bit k % 8 of byte k / 8. For
    // example, left Ctrl at 37 is bit 5 of byte 4.
    char keys[32] = {};
    keys[kCtrlL / 8] = static_cast<char>(1 << (kCtrlL % 8));
    keys[kAltL / 8] |= static_cast<char>(1 << (kAltL % 8));
    k.SetHeld(keys);
    EXPECT_TRUE(k.Held().ctrl);
    EXPECT_TRUE(k.Held().alt);
    EXPECT_FALSE(k.Held().leftShift);
    // A release after seeding clears the seeded key, so SetHeld and Apply update the same state.
    k.Apply(kCtrlL, false);
    EXPECT_FALSE(k.Held().ctrl);
}

// Only a press that follows a release toggles Num Lock; a second press with no release in between
// counts as auto-repeat. So press, press, release turns Num Lock on once, and the next press and
// release turn it off again.
TEST(KeyboardState, NumLockPressesToggleTheKeypadRepeatsDoNot) {
    KeyboardState k = PcKeyboard();
    EXPECT_EQ(k.VirtualKey(kKp9, KeyMode::Hook), 33);  // Page Up
    k.Apply(kNumLock, true);
    k.Apply(kNumLock, true);  // auto-repeat
    k.Apply(kNumLock, false);
    EXPECT_TRUE(k.NumLock());
    EXPECT_EQ(k.VirtualKey(kKp9, KeyMode::Hook), 105);  // Num 9
    k.Apply(kNumLock, true);
    k.Apply(kNumLock, false);
    EXPECT_EQ(k.VirtualKey(kKp9, KeyMode::Hook), 33);
}

}  // namespace
}  // namespace platform::input
