#include "platform/input/KeyTable.h"

#include <X11/keysym.h>

#include <cstdio>

#include "platform/text/Utf8.h"

namespace platform::input {
namespace {

struct KeyEntry {
    unsigned long keysym;
    int vk;
    const char* name;
};

// Keys whose code is not a letter, digit or function key. Several keysyms may share a code (the
// keypad's digits with and without Num Lock); the first row of a code gives its name.
constexpr KeyEntry kKeys[] = {
    {XK_BackSpace, 8, "Backspace"},
    {XK_Tab, 9, "Tab"},
    {XK_ISO_Left_Tab, 9, "Tab"},
    {XK_Return, 13, "Enter"},
    {XK_KP_Enter, 13, "Enter"},
    {XK_Shift_L, 16, "Shift"},
    {XK_Shift_R, 16, "Shift"},
    {XK_Control_L, 17, "Ctrl"},
    {XK_Control_R, 17, "Ctrl"},
    {XK_Alt_L, 18, "Alt"},
    {XK_Alt_R, 18, "Alt"},
    {XK_Meta_L, 18, "Alt"},
    {XK_Meta_R, 18, "Alt"},
    {XK_Pause, 19, "Pause"},
    {XK_Caps_Lock, 20, "Caps Lock"},
    {XK_Escape, 27, "Esc"},
    {XK_space, 32, "Space"},
    {XK_Prior, 33, "Page Up"},
    {XK_Next, 34, "Page Down"},
    {XK_End, 35, "End"},
    {XK_Home, 36, "Home"},
    {XK_Left, 37, "Left"},
    {XK_Up, 38, "Up"},
    {XK_Right, 39, "Right"},
    {XK_Down, 40, "Down"},
    {XK_Print, 44, "Print Screen"},
    {XK_Insert, 45, "Insert"},
    {XK_Delete, 46, "Delete"},
    {XK_Super_L, 91, "Left Windows"},
    {XK_Super_R, 92, "Right Windows"},
    {XK_Menu, 93, "Application"},
    {XK_KP_0, 96, "Num 0"},
    {XK_KP_Insert, 96, "Num 0"},
    {XK_KP_1, 97, "Num 1"},
    {XK_KP_End, 97, "Num 1"},
    {XK_KP_2, 98, "Num 2"},
    {XK_KP_Down, 98, "Num 2"},
    {XK_KP_3, 99, "Num 3"},
    {XK_KP_Next, 99, "Num 3"},
    {XK_KP_4, 100, "Num 4"},
    {XK_KP_Left, 100, "Num 4"},
    {XK_KP_5, 101, "Num 5"},
    {XK_KP_Begin, 101, "Num 5"},
    {XK_KP_6, 102, "Num 6"},
    {XK_KP_Right, 102, "Num 6"},
    {XK_KP_7, 103, "Num 7"},
    {XK_KP_Home, 103, "Num 7"},
    {XK_KP_8, 104, "Num 8"},
    {XK_KP_Up, 104, "Num 8"},
    {XK_KP_9, 105, "Num 9"},
    {XK_KP_Prior, 105, "Num 9"},
    {XK_KP_Multiply, 106, "Num *"},
    {XK_KP_Add, 107, "Num +"},
    {XK_KP_Subtract, 109, "Num -"},
    {XK_KP_Decimal, 110, "Num Del"},
    {XK_KP_Delete, 110, "Num Del"},
    {XK_KP_Divide, 111, "Num /"},
    {XK_Num_Lock, 144, "Num Lock"},
    {XK_Scroll_Lock, 145, "Scroll Lock"},
    {XK_semicolon, 186, ";"},
    {XK_colon, 186, ";"},
    {XK_equal, 187, "="},
    {XK_plus, 187, "="},
    {XK_comma, 188, ","},
    {XK_less, 188, ","},
    {XK_minus, 189, "-"},
    {XK_underscore, 189, "-"},
    {XK_period, 190, "."},
    {XK_greater, 190, "."},
    {XK_slash, 191, "/"},
    {XK_question, 191, "/"},
    {XK_grave, 192, "`"},
    {XK_asciitilde, 192, "`"},
    {XK_bracketleft, 219, "["},
    {XK_braceleft, 219, "["},
    {XK_backslash, 220, "\\"},
    {XK_bar, 220, "\\"},
    {XK_bracketright, 221, "]"},
    {XK_braceright, 221, "]"},
    {XK_apostrophe, 222, "'"},
    {XK_quotedbl, 222, "'"},
};

// Shifted digits type symbols; their key is still the digit's.
constexpr unsigned long kShiftedDigits[] = {XK_parenright, XK_exclam,   XK_at,          XK_numbersign,
                                            XK_dollar,     XK_percent,  XK_asciicircum, XK_ampersand,
                                            XK_asterisk,   XK_parenleft};

}  // namespace

int VirtualKeyFromKeysym(unsigned long s) {
    if (s >= XK_a && s <= XK_z) return int(s - XK_a) + 'A';
    if (s >= XK_A && s <= XK_Z) return int(s - XK_A) + 'A';
    if (s >= XK_0 && s <= XK_9) return int(s - XK_0) + '0';
    if (s >= XK_F1 && s <= XK_F24) return int(s - XK_F1) + 112;
    for (int d = 0; d < 10; ++d)
        if (kShiftedDigits[d] == s) return '0' + d;
    for (const KeyEntry& k : kKeys)
        if (k.keysym == s) return k.vk;
    return 0;
}

uint32_t CharacterFromKeysym(unsigned long s) {
    if ((s >= 0x20 && s <= 0x7E) || (s >= 0xA0 && s <= 0xFF)) return uint32_t(s);
    if ((s & 0xFF000000u) == 0x01000000u) return uint32_t(s & 0x00FFFFFFu);
    return 0;
}

std::string KeyName(int vk) {
    if (vk >= 'A' && vk <= 'Z') return std::string(1, char(vk));
    if (vk >= '0' && vk <= '9') return std::string(1, char(vk));
    if (vk >= 112 && vk <= 135) return "F" + std::to_string(vk - 111);
    for (const KeyEntry& k : kKeys)
        if (k.vk == vk) return k.name;
    return {};
}

std::string keycodeFromKey(int vk, bool ctrl, bool leftShift, bool alt) {
    bool modifier = vk == 16 || vk == 17 || vk == 18;
    int code = modifier || vk < 0 || vk > 999 ? 0 : vk;
    char text[8];
    std::snprintf(text, sizeof text, "%c%c%c%03d", ctrl ? '1' : '0', leftShift ? '1' : '0', alt ? '1' : '0',
                  code);
    return text;
}

std::wstring hotkeyDisplayText(std::string_view keycode) {
    std::string out;
    if (keycode.size() > 0 && keycode[0] == '1') out += "Ctrl ";
    if (keycode.size() > 1 && keycode[1] == '1') out += "Shift ";
    if (keycode.size() > 2 && keycode[2] == '1') out += "Alt ";
    int vk = 0;
    for (size_t i = keycode.size() >= 3 ? keycode.size() - 3 : 0; i < keycode.size(); ++i)
        vk = vk * 10 + ((keycode[i] >= '0' && keycode[i] <= '9') ? keycode[i] - '0' : 0);
    out += KeyName(vk);
    return text::Utf8ToWide(out);
}

}  // namespace platform::input
