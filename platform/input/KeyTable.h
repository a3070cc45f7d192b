#pragma once

// Keys as the recorder names them: X keysyms to Windows virtual-key codes (the numbers stored in
// hotkey texts) and English key names, and the six-character hotkey text "CSAvvv": Ctrl, left
// Shift and Alt flags, then the virtual-key code in three digits ("000" for Shift, Ctrl or Alt
// given as 16, 17 or 18).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::input {

// Hook mode is what the system-wide key hook sees: sided modifier codes (Shift_L 160 ... Alt_R 165),
// so Ctrl alone gives a code of its own. Message mode is what a window's key event gives: the
// plain codes 16, 17 and 18.
enum class KeyMode { Hook, Message };

// 0 for a keysym without a virtual-key code.
int VirtualKeyFromKeysym(unsigned long keysym, KeyMode mode = KeyMode::Message);
// The keysym a key stands for: its first level, except keypad keys, which give their second level
// (the digits) while Num Lock is on.
unsigned long KeysymForKey(unsigned long level0, unsigned long level1, bool numLock);
// The character a keysym types (Unicode), 0 for keys that type none.
uint32_t CharacterFromKeysym(unsigned long keysym);
// The English name of a virtual-key code ("F7", "A", "Space", "Page Up", "Right Ctrl"); empty when
// unknown.
std::string KeyName(int virtualKey);

// The hotkey text for `virtualKey` pressed with these modifiers held.
std::string keycodeFromKey(int virtualKey, bool ctrl, bool leftShift, bool alt);
// "Ctrl Shift Alt " as flagged, then the key's name: "Ctrl Alt F8" for "101119". A text shorter
// than six characters gives the flags it has and no key name.
std::wstring hotkeyDisplayText(std::string_view keycode);

}  // namespace platform::input
