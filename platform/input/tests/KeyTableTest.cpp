#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/input/KeyTable.h"

namespace platform::input {
namespace {

TEST(KeyTable, KeysymsMapToTheirVirtualKeys) {
    struct Case {
        unsigned long keysym;
        int vk;
    } cases[] = {{XK_a, 'A'},     {XK_A, 'A'},        {XK_7, '7'},        {XK_ampersand, '7'},
                 {XK_F7, 118},    {XK_F8, 119},       {XK_Control_L, 17}, {XK_Shift_R, 16},
                 {XK_Alt_L, 18},  {XK_space, 32},     {XK_Left, 37},      {XK_KP_Left, 100},
                 {XK_slash, 191}, {XK_question, 191}, {XK_Escape, 27},    {XK_dead_acute, 0}};
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromKeysym(c.keysym), c.vk) << std::hex << c.keysym;
}

TEST(KeyTable, HotkeyTextsAndTheirNames) {
    EXPECT_EQ(keycodeFromKey(119, false, false, false), "000119");
    EXPECT_EQ(keycodeFromKey(119, true, false, true), "101119");
    EXPECT_EQ(keycodeFromKey('A', false, true, false), "010065");
    EXPECT_EQ(keycodeFromKey(17, true, false, false), "100000");  // a modifier alone has no code
    EXPECT_EQ(hotkeyDisplayText("101118"), L"Ctrl Alt F7");
    EXPECT_EQ(hotkeyDisplayText("000119"), L"F8");
    EXPECT_EQ(hotkeyDisplayText("111037"), L"Ctrl Shift Alt Left");
    EXPECT_EQ(hotkeyDisplayText("100000"), L"Ctrl ");  // the modifier alone: its name only as a flag
    EXPECT_EQ(hotkeyDisplayText("000x1z"), L"");       // non-digits read as 0: no key
}

}  // namespace
}  // namespace platform::input
