/*
 * Settings popup built from layout 175 that records the style and quality indexes it is given and
 * keeps display text for each hotkey by action number.
 */
#include "vistrel/ui/SettingPopup.h"

#include "vistrel/engine/InputManager.h"

namespace vistrel::ui {

SettingPopup::SettingPopup(platform::toolkit::HWND owner) : Popup(owner, 175) {}

void SettingPopup::SetPointStyle(int index) {
    pointStyle_ = index;
}
void SettingPopup::SetShapeStyle(int index) {
    shapeStyle_ = index;
}
void SettingPopup::SetPressStyle(int index) {
    pressStyle_ = index;
}
void SettingPopup::SetQuality(int index) {
    quality_ = index;
}
void SettingPopup::SetHotkey(const HotkeyBinding& binding) {
    // A later binding for the same action replaces the earlier text.
    hotkeys_[binding.action] = hotkeyDisplayText(binding.keycode);
}

std::wstring SettingPopup::HotkeyText(int action) const {
    auto it = hotkeys_.find(action);
    // An action with no binding yet gives empty text.
    return it == hotkeys_.end() ? std::wstring() : it->second;
}

}  // namespace vistrel::ui
