#pragma once

// System-wide input hooks: every key press (auto-repeats included) and release, every pointer
// motion (warps included) and button event on the X server, seen without taking them from anyone.
// Each hook is a RECORD context over all clients with a data connection of its own; the UI loop
// watches that connection, so the procedures run on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/input/KeyboardState.h"
#include "platform/toolkit/EventLoop.h"

namespace platform::x11 {
class DisplayConnection;
}

namespace platform::input {

// Why a hook could not be installed.
inline constexpr uint32_t kHookNoDisplay = 0x1;      // no connection to the X server
inline constexpr uint32_t kHookNoRecord = 0x2;       // the server has no RECORD extension
inline constexpr uint32_t kHookContextFailed = 0x3;  // the server refused the recording context
inline constexpr uint32_t kHookEnableFailed = 0x4;   // the recording could not be started

struct PointerEvent {
    enum Kind { Motion, Press, Release };
    Kind kind = Motion;
    int x = 0;  // root (screen) coordinates
    int y = 0;
    int button = 0;  // 1 left, 2 middle, 3 right, 4-7 wheel; 0 for motion
};

struct KeyEvent {
    bool press = false;  // a press or an auto-repeat; false: a release
    int keycode = 0;
    int virtualKey = 0;  // hook mode: sided modifier codes
    Modifiers held;      // the modifiers held before this event
};

class InputHooks {
  public:
    using PointerProcedure = std::function<void(const PointerEvent&)>;
    using KeyProcedure = std::function<void(const KeyEvent&)>;

    // `displayName` empty: the DISPLAY variable. Nothing is connected until it is needed. Without a
    // loop no hook can be installed (the held modifiers can still be read).
    InputHooks(toolkit::EventLoop* loop, std::string displayName);
    ~InputHooks();  // not from inside a procedure
    InputHooks(const InputHooks&) = delete;
    InputHooks& operator=(const InputHooks&) = delete;

    // 0, or one of the codes above. A hook already installed is left as it is.
    uint32_t InstallPointerHook(PointerProcedure procedure);
    uint32_t InstallKeyHook(KeyProcedure procedure);

    // Removes both hooks. Allowed inside a procedure: no procedure runs after it returns.
    void Uninstall();

    bool PointerHooked() const;
    bool KeyHooked() const;

    // The modifiers held now: with the key hook, after every event the server has recorded so far
    // has been handled (its state is the recorded stream's); without it, the server's key map.
    Modifiers CurrentModifiers();

  private:
    struct Hook;
    uint32_t Connect();
    uint32_t Install(Hook& hook, int firstEvent, int lastEvent);
    void Process(Hook& hook);
    void Remove(std::unique_ptr<Hook>& hook);
    void LoadKeymap();
    void Deliver(Hook& hook, const unsigned char* event, bool swapped);

    toolkit::EventLoop* loop_;
    std::string displayName_;
    std::unique_ptr<x11::DisplayConnection> control_;
    std::unique_ptr<Hook> pointer_;
    std::unique_ptr<Hook> key_;
    std::unique_ptr<Hook> retired_[2];  // removed inside a procedure: freed once it has returned
    int processing_ = 0;
    KeyboardState keyboard_;
    PointerEvent pointerEvent_;
    KeyEvent keyEvent_;
};

}  // namespace platform::input
