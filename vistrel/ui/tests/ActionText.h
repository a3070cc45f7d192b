#pragma once

// An action as the tests write it down: its id, and after a colon the payloads they compare
// ("3:l,t,r,b" for a rectangle, "16:action,keycode" for a hotkey, "17:row" for a preset).

#include <string>

#include "vistrel/engine/Actions.h"

namespace vistrel::ui::testing {

inline std::string ActionText(int action, void* payload) {
    std::string entry = std::to_string(action);
    if (action == action::SetCaptureRect) {
        auto* r = static_cast<Rect*>(payload);
        entry += ":" + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                 std::to_string(r->right) + "," + std::to_string(r->bottom);
    } else if (action == action::SetHotkey) {
        auto* b = static_cast<HotkeyBinding*>(payload);
        entry += ":" + std::to_string(b->action) + "," + b->keycode;
    } else if (action == action::ChooseAreaPreset) {
        entry += ":" + std::to_string(*static_cast<int*>(payload));
    }
    return entry;
}

}  // namespace vistrel::ui::testing
