/*
 * Tests the key-table functions. VirtualKeyFromKeysym maps an X keysym to a code in hook or
 * message mode, and KeyName names a hook code. KeysymForKey picks between a key's two keysym
 * levels by Num Lock. keycodeFromKey builds a six-character hotkey text, and hotkeyDisplayText
 * turns that text back into what the user sees. The first test runs one table of cases through
 * both modes and the name lookup. The third test checks the text in both directions, including
 * malformed, short and long texts.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/input/KeyTable.h"

namespace platform::input {
namespace {

// Both cases of a letter share one code, and so do a shifted symbol and its base key: XK_a and
// XK_A both give 'A', and XK_ampersand gives '7'. Only the sided modifiers and AltGr give
// different codes in the two modes.
TEST(KeyTable, KeysymsMapToTheirCodesAndNamesInBothModes) {
    struct Case {
        unsigned long keysym;
        int hookVk;
        int messageVk;
        const char* name;  // of the hook code
    } cases[] = {
        {XK_a, 'A', 'A', "A"},
        {XK_A, 'A', 'A', "A"},
        {XK_7, '7', '7', "7"},
        {XK_ampersand, '7', '7', "7"},
        {XK_F1, 112, 112, "F1"},
        {XK_F8, 119, 119, "F8"},
        {XK_F24, 135, 135, "F24"},
        {XK_space, 32, 32, "Space"},
        {XK_Return, 13, 13, "Enter"},
        {XK_Escape, 27, 27, "Esc"},
        {XK_BackSpace, 8, 8, "Backspace"},
        {XK_Tab, 9, 9, "Tab"},
        {XK_Caps_Lock, 20, 20, "Caps Lock"},
        {XK_Prior, 33, 33, "Page Up"},
        {XK_Next, 34, 34, "Page Down"},
        {XK_End, 35, 35, "End"},
        {XK_Home, 36, 36, "Home"},
        {XK_Left, 37, 37, "Left"},
        {XK_Down, 40, 40, "Down"},
        {XK_Insert, 45, 45, "Insert"},
        {XK_Delete, 46, 46, "Delete"},
        {XK_Print, 44, 44, "Prnt Scrn"},
        {XK_Pause, 19, 19, "Pause"},
        {XK_Scroll_Lock, 145, 145, "Scroll Lock"},
        {XK_Super_L, 91, 91, "Left Windows"},
        {XK_Super_R, 92, 92, "Right Windows"},
        {XK_Menu, 93, 93, "Application"},
        // Sided modifiers in hook mode, the plain codes in message mode.
        {XK_Shift_L, 160, 16, "Shift"},
        {XK_Shift_R, 161, 16, "Right Shift"},
        {XK_Control_L, 162, 17, "Ctrl"},
        {XK_Control_R, 163, 17, "Right Ctrl"},
        {XK_Alt_L, 164, 18, "Alt"},
        {XK_Meta_L, 164, 18, "Alt"},
        {XK_Alt_R, 165, 18, "Right Alt"},
        {XK_ISO_Level3_Shift, 165, 18, "Right Alt"},
        // The keypad: digits with Num Lock, navigation keys (with their own names) without.
        {XK_KP_0, 96, 96, "Num 0"},
        {XK_KP_9, 105, 105, "Num 9"},
        {XK_KP_Prior, 33, 33, "Page Up"},
        {XK_KP_Insert, 45, 45, "Insert"},
        {XK_KP_Begin, 12, 12, "Clear"},
        {XK_KP_Decimal, 110, 110, "Num Del"},
        {XK_KP_Delete, 46, 46, "Delete"},
        {XK_KP_Divide, 111, 111, "Num /"},
        {XK_KP_Multiply, 106, 106, "Num *"},
        {XK_KP_Subtract, 109, 109, "Num -"},
        {XK_KP_Add, 107, 107, "Num +"},
        {XK_KP_Enter, 13, 13, "Enter"},
        {XK_Num_Lock, 144, 144, "Num Lock"},
        // OEM keys.
        {XK_semicolon, 186, 186, ";"},
        {XK_equal, 187, 187, "="},
        {XK_comma, 188, 188, ","},
        {XK_minus, 189, 189, "-"},
        {XK_period, 190, 190, "."},
        {XK_slash, 191, 191, "/"},
        {XK_question, 191, 191, "/"},
        {XK_grave, 192, 192, "`"},
        {XK_bracketleft, 219, 219, "["},
        {XK_backslash, 220, 220, "\\"},
        {XK_bracketright, 221, 221, "]"},
        {XK_apostrophe, 222, 222, "'"},
        {XK_less, 226, 226, "\\"},
        // No code, no name.
        {XK_dead_acute, 0, 0, ""},
    };
    // Each row checks three things: the hook code, the message code and the name of the hook code.
    // The plain modifier codes that only message mode yields (16, 17, 18) never reach KeyName
    // here, so they are checked after the loop.
    for (const Case& c : cases) {
        // On any failure inside this iteration, the keysym is printed in hex so the failing row
        // can be found.
        SCOPED_TRACE(testing::Message() << std::hex << "keysym 0x" << c.keysym);
        EXPECT_EQ(VirtualKeyFromKeysym(c.keysym, KeyMode::Hook), c.hookVk);
        EXPECT_EQ(VirtualKeyFromKeysym(c.keysym, KeyMode::Message), c.messageVk);
        EXPECT_EQ(KeyName(c.hookVk), c.name);
    }
    EXPECT_EQ(KeyName(16), "Shift");
    EXPECT_EQ(KeyName(17), "Ctrl");
    EXPECT_EQ(KeyName(18), "Alt");
    // A code with no table entry, low or high, gives an empty name rather than some fallback text.
    EXPECT_EQ(KeyName(1), "");
    EXPECT_EQ(KeyName(255), "");
}

// KeysymForKey takes a key's first-level keysym, its second-level keysym and the Num Lock state.
// Only keypad keys switch to the second level when Num Lock is on.
TEST(KeyTable, KeypadKeysFollowNumLock) {
    EXPECT_EQ(KeysymForKey(XK_KP_Prior, XK_KP_9, true), XK_KP_9);
    EXPECT_EQ(KeysymForKey(XK_KP_Prior, XK_KP_9, false), XK_KP_Prior);
    EXPECT_EQ(KeysymForKey(XK_KP_Delete, XK_KP_Decimal, true), XK_KP_Decimal);
    // Other keys keep their first level whatever Num Lock says.
    EXPECT_EQ(KeysymForKey(XK_a, XK_A, true), XK_a);
    // A non-keypad key with a zero second level still gives its first level with Num Lock on.
    EXPECT_EQ(KeysymForKey(XK_Prior, 0ul, true), XK_Prior);
}

// The hotkey text is three flags in the order Ctrl, Shift, Alt, each '0' or '1', then the code as
// three decimal digits. For example, (119, true, false, true) gives "101119", and ('A', false,
// true, false) gives "010065".
TEST(KeyTable, HotkeyTextsAndWhatTheyShow) {
    EXPECT_EQ(keycodeFromKey(119, false, false, false), "000119");
    EXPECT_EQ(keycodeFromKey(119, true, false, true), "101119");
    EXPECT_EQ(keycodeFromKey('A', false, true, false), "010065");
    EXPECT_EQ(keycodeFromKey(17, true, false, false), "100000");    // message mode: the modifier has no code
    EXPECT_EQ(keycodeFromKey(162, false, false, false), "000162");  // hook mode: Ctrl has a code of its own
    EXPECT_EQ(keycodeFromKey(8, false, false, false), "000008");

    // On display, each set flag adds "Ctrl ", "Shift " or "Alt " in that order, then the code's
    // name. A code of zero, or one that is not digits, adds nothing. So "100000" shows "Ctrl "
    // with its trailing space, and "000x1z" shows nothing.
    struct Case {
        const char* keycode;
        const wchar_t* shown;
    } cases[] = {
        {"101119", L"Ctrl Alt F8"},
        {"000119", L"F8"},
        {"000034", L"Page Down"},
        {"010065", L"Shift A"},
        {"111037", L"Ctrl Shift Alt Left"},
        {"000163", L"Right Ctrl"},
        {"000105", L"Num 9"},
        {"100000", L"Ctrl "},
        {"000x1z", L""},
        {"", L""},
        {"1", L"Ctrl "},
        {"11", L"Ctrl Shift "},
        {"01112", L"Shift Alt "},  // short texts: never read past them
        {"0001191", L"/"},         // a longer text: its last three characters are the code
    };
    // The keycode text is streamed into the failure message so the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(hotkeyDisplayText(c.keycode), c.shown) << c.keycode;
}

}  // namespace
}  // namespace platform::input
