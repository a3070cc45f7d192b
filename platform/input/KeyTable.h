#pragma once

// Keys as the recorder names them: X keysyms to Windows virtual-key codes (the numbers stored in
// hotkey texts) and English key names, and the six-character hotkey text "CSAvvv": Ctrl, left
// Shift and Alt flags, then the virtual-key code in three digits ("000" for a modifier itself).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::input {

// 0 for a keysym without a virtual-key code.
int VirtualKeyFromKeysym(unsigned long keysym);
// The character a keysym types (Unicode), 0 for keys that type none.
uint32_t CharacterFromKeysym(unsigned long keysym);
// The English name of a virtual-key code ("F7", "A", "Space", "Page Up"); empty when unknown.
std::string KeyName(int virtualKey);

// The hotkey text for `virtualKey` pressed with these modifiers held.
std::string keycodeFromKey(int virtualKey, bool ctrl, bool leftShift, bool alt);
// "Ctrl Shift Alt " as flagged, then the key's name: "Ctrl Alt F7" for "101118".
std::wstring hotkeyDisplayText(std::string_view keycode);

}  // namespace platform::input
