#pragma once

// The recorder's two system-wide hooks, installed at start-up for the life of the recording: the
// pointer hook keeps the cursor decoration on the pointer, the key hook sends every key press
// (repeats included) as its hotkey text on the action bus (HotkeyPressed). Nothing is swallowed.
// Also the two conversions the windows use: a key pressed now to its hotkey text, and a hotkey text
// to the text shown for it.

#include <memory>
#include <string>

#include "platform/input/InputHooks.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/engine/CursorOverlay.h"

namespace platform::toolkit {
class EventLoop;
}

namespace vistrel {

class InputManager {
  public:
    // One per process, made on first use, never destroyed.
    static InputManager& instance();

    InputManager(ActionBus& bus, CursorOverlay& overlay) : bus_(bus), overlay_(overlay) {}
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Installs both hooks once, their connections watched by `loop` (from its thread). A hook that
    // cannot be installed is logged ("Error: <code in hex>") and skipped; the program runs on.
    // `displayName` empty: the DISPLAY variable.
    void install(platform::toolkit::EventLoop& loop, const std::string& displayName = "");
    // Removes both hooks; allowed inside a hook procedure (a stop hotkey does it). No procedure runs
    // after it returns.
    void uninstall();
    bool installed() const { return installed_; }

    // The hotkey text of `virtualKey` (a window's key event: plain modifier codes) with the
    // modifiers held now.
    std::string keycodeFromKey(int virtualKey);

  private:
    void onPointer(const platform::input::PointerEvent& event);
    void onKey(const platform::input::KeyEvent& event);

    ActionBus& bus_;
    CursorOverlay& overlay_;
    std::unique_ptr<platform::input::InputHooks> hooks_;
    std::unique_ptr<platform::input::InputHooks> readOnly_;  // key map reads while never installed
    bool installed_ = false;
    std::string keycode_;  // the payload of HotkeyPressed, reused
};

// The process's InputManager's keycodeFromKey.
std::string keycodeFromKey(int virtualKey);
// "Ctrl ", "Shift ", "Alt " as flagged, then the key's English name: "Ctrl Alt F8" for "101119".
std::wstring hotkeyDisplayText(const std::string& keycode);

}  // namespace vistrel
