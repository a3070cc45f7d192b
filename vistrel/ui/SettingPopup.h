#pragma once

// The settings popup under the toolbar's settings button: cursor styles, quality and hotkeys. Until
// its panels land it shows its bare layout and keeps what the store last announced.

#include <map>
#include <string>

#include "vistrel/engine/Actions.h"
#include "vistrel/ui/Popup.h"

namespace vistrel::ui {

class SettingPopup : public Popup {
  public:
    explicit SettingPopup(platform::toolkit::HWND owner);
    void SetPointStyle(int index);
    void SetShapeStyle(int index);
    void SetPressStyle(int index);
    void SetQuality(int index);
    void SetHotkey(const HotkeyBinding& binding);
    int PointStyle() const { return pointStyle_; }
    int ShapeStyle() const { return shapeStyle_; }
    int PressStyle() const { return pressStyle_; }
    int Quality() const { return quality_; }
    std::wstring HotkeyText(int action) const;

  private:
    int pointStyle_ = -2;  // nothing marked yet
    int shapeStyle_ = -2;
    int pressStyle_ = -2;
    int quality_ = -1;
    std::map<int, std::wstring> hotkeys_;
};

}  // namespace vistrel::ui
