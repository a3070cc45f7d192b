#pragma once

// The field where a hotkey is typed. Every key pressed in it (a modifier alone included) is sent
// at once to the store as the new hotkey for the action in the field's user data ("0" start,
// "1" pause, "2" end). The field never edits its own text: it shows what the store answers. While
// it has the focus the global hotkeys are off.

#include <functional>

#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Desktop.h"
#include "vistrel/engine/ActionBus.h"

namespace vistrel::ui {

class HotKeyInput : public platform::toolkit::CRichEditUI {
  public:
    HotKeyInput();
    std::string_view GetClass() const override { return "HotKeyInput"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(platform::toolkit::TEventUI& event) override;

    void SetBus(ActionBus* bus) { bus_ = bus; }
    // Where the held modifiers are read; the desktop's key state by default.
    void SetModifierSource(std::function<platform::toolkit::ModifierState()> source) {
        modifiers_ = std::move(source);
    }

  private:
    ActionBus* bus_ = &ActionBus::instance();
    std::function<platform::toolkit::ModifierState()> modifiers_;
};

}  // namespace vistrel::ui
