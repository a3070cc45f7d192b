/*
 * Connects platform input hooks to the recorder. Pointer events update the shared cursor overlay's
 * atomics, and key presses become hotkey text dispatched on the action bus. The singleton is built
 * over the process's ActionBus and CursorOverlay. A second, hook-less InputHooks is made on
 * demand, so keycodeFromKey can read the held modifiers without install.
 */
#include "vistrel/engine/InputManager.h"

#include "platform/input/KeyTable.h"
#include "vistrel/engine/Log.h"

namespace vistrel {

InputManager& InputManager::instance() {
    static InputManager* manager = new InputManager(ActionBus::instance(), CursorOverlay::instance());
    return *manager;
}

void InputManager::install(platform::toolkit::EventLoop& loop, const std::string& displayName) {
    if (installed_) return;
    // hooks_ survives uninstall, so a later install reuses it and keeps the first loop and display
    // name.
    if (hooks_ == nullptr) hooks_ = std::make_unique<platform::input::InputHooks>(&loop, displayName);
    // A nonzero return is an error code and is logged in hex; the other hook is still tried.
    if (const uint32_t error = hooks_->InstallPointerHook([this](const auto& event) { onPointer(event); }))
        writeLog("InputManager", __LINE__, "Error: %x \n", error);
    if (const uint32_t error = hooks_->InstallKeyHook([this](const auto& event) { onKey(event); }))
        writeLog("InputManager", __LINE__, "Error: %x \n", error);
    // Also when a hook failed: the program runs without it.
    installed_ = true;
}

void InputManager::uninstall() {
    if (hooks_ != nullptr) hooks_->Uninstall();
    // installed_ is cleared even when hooks_ was never made, so install can run again.
    installed_ = false;
}

void InputManager::onPointer(const platform::input::PointerEvent& event) {
    overlay_.x.store(event.x, std::memory_order_relaxed);
    overlay_.y.store(event.y, std::memory_order_relaxed);
    // A left press shows the click effect until the next pointer event of any kind.
    overlay_.pressed.store(event.kind == platform::input::PointerEvent::Press && event.button == 1 ? 1 : 0,
                           std::memory_order_relaxed);
}

void InputManager::onKey(const platform::input::KeyEvent& event) {
    // Key releases are ignored.
    if (!event.press) return;
    // The modifiers come from the state carried by the event, not from a fresh query.
    keycode_ = platform::input::keycodeFromKey(event.virtualKey, event.held.ctrl, event.held.leftShift,
                                               event.held.alt);
    // keycode_ is a member, so the pointer stays valid after onKey returns; the next press
    // overwrites it.
    bus_.dispatch<action::HotkeyPressed>(&keycode_);
}

std::string InputManager::keycodeFromKey(int virtualKey) {
    // Never installed: a hook-less reader of the server's key map.
    if (hooks_ == nullptr && readOnly_ == nullptr)
        readOnly_ = std::make_unique<platform::input::InputHooks>(nullptr, std::string());
    // The installed hooks' view of the modifiers is used when hooks_ exists; readOnly_ is used
    // only when hooks_ was never made.
    const platform::input::Modifiers held = (hooks_ != nullptr ? hooks_ : readOnly_)->CurrentModifiers();
    return platform::input::keycodeFromKey(virtualKey, held.ctrl, held.leftShift, held.alt);
}

std::string keycodeFromKey(int virtualKey) {
    return InputManager::instance().keycodeFromKey(virtualKey);
}

std::wstring hotkeyDisplayText(const std::string& keycode) {
    return platform::input::hotkeyDisplayText(keycode);
}

}  // namespace vistrel
