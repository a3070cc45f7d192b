#pragma once

// The keys held, as the recorded stream of presses and releases tells (the live state at the time
// a recorded event is handled may already be past it: a key tapped by a program is released
// before the event is read). Also knows which key stands for which code under the current keymap.

#include <bitset>
#include <cstdint>

#include "platform/input/KeyTable.h"

namespace platform::input {

struct Modifiers {
    bool ctrl = false;
    bool leftShift = false;  // only the left Shift counts in hotkeys
    bool alt = false;
};

class KeyboardState {
  public:
    static constexpr int kKeycodes = 256;

    // The keysyms of a key's first two levels (0 where none).
    void SetKeysyms(int keycode, unsigned long level0, unsigned long level1);
    void SetNumLock(bool on) { numLock_ = on; }
    // The held keys as a 32-byte bit vector (bit k of byte k/8 for keycode k).
    void SetHeld(const char keys[32]);

    // A recorded press (auto-repeats too) or release. A press of Num Lock toggles it.
    void Apply(int keycode, bool press);

    int VirtualKey(int keycode, KeyMode mode) const;
    Modifiers Held() const;
    bool NumLock() const { return numLock_; }

  private:
    unsigned long level0_[kKeycodes] = {};
    unsigned long level1_[kKeycodes] = {};
    std::bitset<kKeycodes> held_;
    bool numLock_ = false;
};

}  // namespace platform::input
