#include "platform/input/KeyTable.h"

#include <X11/keysym.h>

#include <cstdio>

#include "platform/text/Utf8.h"

namespace platform::input {
namespace {

struct KeysymCode {
    unsigned long keysym;
    int vk;
};

// Keys whose code is not a letter, digit or function key. Only the modifiers differ between the
// modes (below). The shifted symbols are here for window key events, which report the keysym the
// key typed; the hooks always look a key up at its first level.
constexpr KeysymCode kKeys[] = {
    {XK_BackSpace, 8},
    {XK_Tab, 9},
    {XK_ISO_Left_Tab, 9},
    {XK_Return, 13},
    {XK_KP_Enter, 13},
    {XK_Pause, 19},
    {XK_Break, 3},
    {XK_Caps_Lock, 20},
    {XK_Escape, 27},
    {XK_space, 32},
    {XK_Prior, 33},
    {XK_Next, 34},
    {XK_End, 35},
    {XK_Home, 36},
    {XK_Left, 37},
    {XK_Up, 38},
    {XK_Right, 39},
    {XK_Down, 40},
    {XK_Print, 44},
    {XK_Sys_Req, 44},
    {XK_Insert, 45},
    {XK_Delete, 46},
    {XK_Super_L, 91},
    {XK_Super_R, 92},
    {XK_Menu, 93},
    // Keypad with Num Lock on: the digits; with it off: the navigation keys they carry.
    {XK_KP_0, 96},
    {XK_KP_1, 97},
    {XK_KP_2, 98},
    {XK_KP_3, 99},
    {XK_KP_4, 100},
    {XK_KP_5, 101},
    {XK_KP_6, 102},
    {XK_KP_7, 103},
    {XK_KP_8, 104},
    {XK_KP_9, 105},
    {XK_KP_Insert, 45},
    {XK_KP_End, 35},
    {XK_KP_Down, 40},
    {XK_KP_Next, 34},
    {XK_KP_Left, 37},
    {XK_KP_Begin, 12},
    {XK_KP_Right, 39},
    {XK_KP_Home, 36},
    {XK_KP_Up, 38},
    {XK_KP_Prior, 33},
    {XK_KP_Delete, 46},
    {XK_KP_Decimal, 110},
    {XK_KP_Separator, 108},
    {XK_KP_Multiply, 106},
    {XK_KP_Add, 107},
    {XK_KP_Subtract, 109},
    {XK_KP_Divide, 111},
    {XK_Num_Lock, 144},
    {XK_Scroll_Lock, 145},
    // The OEM keys of a US layout, and the extra key of 105-key keyboards (first level "<").
    {XK_semicolon, 186},
    {XK_colon, 186},
    {XK_equal, 187},
    {XK_plus, 187},
    {XK_comma, 188},
    {XK_minus, 189},
    {XK_underscore, 189},
    {XK_period, 190},
    {XK_greater, 190},
    {XK_slash, 191},
    {XK_question, 191},
    {XK_grave, 192},
    {XK_asciitilde, 192},
    {XK_bracketleft, 219},
    {XK_braceleft, 219},
    {XK_backslash, 220},
    {XK_bar, 220},
    {XK_bracketright, 221},
    {XK_braceright, 221},
    {XK_apostrophe, 222},
    {XK_quotedbl, 222},
    {XK_less, 226},
};

struct Modifier {
    unsigned long keysym;
    int hookVk;
    int messageVk;
};

constexpr Modifier kModifiers[] = {
    {XK_Shift_L, 160, 16},   {XK_Shift_R, 161, 16}, {XK_Control_L, 162, 17},
    {XK_Control_R, 163, 17}, {XK_Alt_L, 164, 18},   {XK_Meta_L, 164, 18},
    {XK_Alt_R, 165, 18},     {XK_Meta_R, 165, 18},  {XK_ISO_Level3_Shift, 165, 18},
};

struct CodeName {
    int vk;
    const char* name;
};

// English key names by code; navigation keys and right-hand modifiers by their own names, never by
// the keypad key that shares their scan code.
constexpr CodeName kNames[] = {
    {3, "Break"},         {8, "Backspace"}, {9, "Tab"},          {12, "Clear"},        {13, "Enter"},
    {16, "Shift"},        {17, "Ctrl"},     {18, "Alt"},         {19, "Pause"},        {20, "Caps Lock"},
    {27, "Esc"},          {32, "Space"},    {33, "Page Up"},     {34, "Page Down"},    {35, "End"},
    {36, "Home"},         {37, "Left"},     {38, "Up"},          {39, "Right"},        {40, "Down"},
    {44, "Prnt Scrn"},    {45, "Insert"},   {46, "Delete"},      {91, "Left Windows"}, {92, "Right Windows"},
    {93, "Application"},  {106, "Num *"},   {107, "Num +"},      {108, "Separator"},   {109, "Num -"},
    {110, "Num Del"},     {111, "Num /"},   {144, "Num Lock"},   {145, "Scroll Lock"}, {160, "Shift"},
    {161, "Right Shift"}, {162, "Ctrl"},    {163, "Right Ctrl"}, {164, "Alt"},         {165, "Right Alt"},
    {186, ";"},           {187, "="},       {188, ","},          {189, "-"},           {190, "."},
    {191, "/"},           {192, "`"},       {219, "["},          {220, "\\"},          {221, "]"},
    {222, "'"},           {226, "\\"},
};

// Shifted digits type symbols; their key is still the digit's.
constexpr unsigned long kShiftedDigits[] = {XK_parenright, XK_exclam,   XK_at,          XK_numbersign,
                                            XK_dollar,     XK_percent,  XK_asciicircum, XK_ampersand,
                                            XK_asterisk,   XK_parenleft};

bool IsKeypadKeysym(unsigned long s) {
    return s >= XK_KP_Space && s <= XK_KP_Equal;
}

}  // namespace

int VirtualKeyFromKeysym(unsigned long s, KeyMode mode) {
    if (s >= XK_a && s <= XK_z) return int(s - XK_a) + 'A';
    if (s >= XK_A && s <= XK_Z) return int(s - XK_A) + 'A';
    if (s >= XK_0 && s <= XK_9) return int(s - XK_0) + '0';
    if (s >= XK_F1 && s <= XK_F24) return int(s - XK_F1) + 112;
    for (int d = 0; d < 10; ++d)
        if (kShiftedDigits[d] == s) return '0' + d;
    for (const Modifier& m : kModifiers)
        if (m.keysym == s) return mode == KeyMode::Hook ? m.hookVk : m.messageVk;
    for (const KeysymCode& k : kKeys)
        if (k.keysym == s) return k.vk;
    return 0;
}

unsigned long KeysymForKey(unsigned long level0, unsigned long level1, bool numLock) {
    if (numLock && IsKeypadKeysym(level1)) return level1;
    return level0;
}

uint32_t CharacterFromKeysym(unsigned long s) {
    if ((s >= 0x20 && s <= 0x7E) || (s >= 0xA0 && s <= 0xFF)) return uint32_t(s);
    if ((s & 0xFF000000u) == 0x01000000u) return uint32_t(s & 0x00FFFFFFu);
    return 0;
}

std::string KeyName(int vk) {
    if (vk >= 'A' && vk <= 'Z') return std::string(1, char(vk));
    if (vk >= '0' && vk <= '9') return std::string(1, char(vk));
    if (vk >= 96 && vk <= 105) return "Num " + std::to_string(vk - 96);
    if (vk >= 112 && vk <= 135) return "F" + std::to_string(vk - 111);
    for (const CodeName& n : kNames)
        if (n.vk == vk) return n.name;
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
    // The code is the last three characters of a whole text; a short text has none.
    int vk = 0;
    if (keycode.size() >= 6)
        for (size_t i = keycode.size() - 3; i < keycode.size(); ++i)
            vk = vk * 10 + ((keycode[i] >= '0' && keycode[i] <= '9') ? keycode[i] - '0' : 0);
    out += KeyName(vk);
    return text::Utf8ToWide(out);
}

}  // namespace platform::input
