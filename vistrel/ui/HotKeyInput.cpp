/*
 * Read-only hotkey field that turns each key press, combined with the held modifiers, into a
 * SetHotkey action for the action number in its user data. It switches the global hotkeys off when
 * it gains the focus and back on when it loses it.
 */
#include "vistrel/ui/HotKeyInput.h"

#include "platform/input/KeyTable.h"
#include "vistrel/engine/Options.h"

namespace vistrel::ui {
using namespace platform::toolkit;

HotKeyInput::HotKeyInput() {
    SetReadOnly(true);
    // The default source reads the desktop's modifier state at the moment of the press; with no
    // desktop, every modifier counts as released.
    modifiers_ = [] {
        platform::toolkit::Desktop* d = platform::toolkit::Desktop::Get();
        return d ? d->Modifiers() : ModifierState{};
    };
}

void* HotKeyInput::GetInterface(std::string_view name) {
    return name == "HotKeyInput" ? this : CRichEditUI::GetInterface(name);
}

void HotKeyInput::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_KEYDOWN:
            // Keys are sent only while the field has the focus and a bus is set.
            if (IsFocused() && bus_) {
                ModifierState m = modifiers_ ? modifiers_() : ModifierState{};
                HotkeyBinding binding;
                // The user data holds the action number as text, such as "1".
                binding.action = ParseDecimal(GetUserData());
                binding.keycode =
                    platform::input::keycodeFromKey(int(event.wParam), m.ctrl, m.leftShift, m.alt);
                bus_->dispatch<action::SetHotkey>(&binding);
            }
            break;
        case UIEVENT_SETFOCUS:
            if (bus_) bus_->dispatch<action::DisableHotkeys>(nullptr);
            break;
        case UIEVENT_KILLFOCUS:
            if (bus_) bus_->dispatch<action::EnableHotkeys>(nullptr);
            break;
        default:
            break;
    }
    // After its own handling, every event, keys included, also reaches the rich-edit base.
    CRichEditUI::DoEvent(event);
}

}  // namespace vistrel::ui
