#include "platform/input/KeyboardState.h"

#include <X11/keysym.h>

namespace platform::input {

void KeyboardState::SetKeysyms(int keycode, unsigned long level0, unsigned long level1) {
    if (keycode < 0 || keycode >= kKeycodes) return;
    level0_[keycode] = level0;
    level1_[keycode] = level1;
}

void KeyboardState::SetHeld(const char keys[32]) {
    held_.reset();
    for (int k = 0; k < kKeycodes; ++k)
        if ((static_cast<unsigned char>(keys[k / 8]) >> (k % 8)) & 1) held_.set(static_cast<size_t>(k));
}

void KeyboardState::Apply(int keycode, bool press) {
    if (keycode < 0 || keycode >= kKeycodes) return;
    // Auto-repeat sends presses of a key already held: those do not toggle Num Lock again.
    if (press && !held_.test(static_cast<size_t>(keycode)) && level0_[keycode] == XK_Num_Lock)
        numLock_ = !numLock_;
    held_.set(static_cast<size_t>(keycode), press);
}

int KeyboardState::VirtualKey(int keycode, KeyMode mode) const {
    if (keycode < 0 || keycode >= kKeycodes) return 0;
    return VirtualKeyFromKeysym(KeysymForKey(level0_[keycode], level1_[keycode], numLock_), mode);
}

Modifiers KeyboardState::Held() const {
    Modifiers m;
    for (int k = 0; k < kKeycodes; ++k) {
        if (!held_.test(static_cast<size_t>(k))) continue;
        switch (VirtualKey(k, KeyMode::Hook)) {
            case 160:
                m.leftShift = true;
                break;
            case 162:
            case 163:
                m.ctrl = true;
                break;
            case 164:
            case 165:
                m.alt = true;
                break;
            default:
                break;
        }
    }
    return m;
}

}  // namespace platform::input
