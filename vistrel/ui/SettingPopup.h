#pragma once

// The settings popup under the toolbar's settings button: three tabs (cursor styles, quality,
// hotkeys) and the "Save setting" button. It holds no settings: a click asks the store, and the
// store's answers (routed here by the facade) move the marks and the hotkey texts.

#include <string>

#include "vistrel/engine/ActionBus.h"
#include "vistrel/ui/HotKeyInput.h"
#include "vistrel/ui/Popup.h"

namespace vistrel::ui {

class SettingPopup : public Popup {
  public:
    explicit SettingPopup(platform::toolkit::HWND owner);
    SettingPopup(platform::toolkit::HWND owner, ActionBus& bus);

    void SetPointStyle(int index);                 // 29
    void SetShapeStyle(int index);                 // 30
    void SetPressStyle(int index);                 // 31
    void SetQuality(int index);                    // 32
    void SetHotkey(const HotkeyBinding& binding);  // 33
    // The index last marked: -2 (styles) or -1 (quality) before the first answer.
    int PointStyle() const { return point_.current; }
    int ShapeStyle() const { return shape_.current; }
    int PressStyle() const { return press_.current; }
    int Quality() const { return quality_.current; }
    // The text of hotkey field 0..2 (empty for any other row).
    std::wstring HotkeyText(int action) const;
    int CurrentTab() const { return tab_; }

    // Turns the global hotkeys back on first, whatever hides the popup: a hotkey field that had the
    // focus never saw it go.
    void Hide() override;

    void InitWindow() override;
    void Notify(platform::toolkit::TNotifyUI& msg) override;

  private:
    // What one panel has marked; the control is remembered so the old mark is always the one drawn.
    struct Mark {
        int current;
        int previous;
        platform::toolkit::CControlUI* marked = nullptr;
    };
    void SelectTab(int n);
    // Marks item n of `items` (the none button for a negative n when there is one).
    void MarkItem(Mark& mark, platform::toolkit::CContainerUI* items, platform::toolkit::CControlUI* none,
                  int n);
    void FillStylePanel(platform::toolkit::CContainerUI* panel, int (*image)(int));
    void AddQualityButtons();
    void AddHotkeyRows();
    void SetTexts();
    void Dispatch(int action, int value);

    ActionBus& bus_;
    const bool zh_;
    int tab_ = 0;
    int previousTab_ = 0;
    Mark point_{-2, -2}, press_{-2, -2}, shape_{-2, -2}, quality_{-1, -1};
    platform::toolkit::CControlUI* bottomLine_ = nullptr;
    platform::toolkit::CContainerUI* tabs_ = nullptr;
    platform::toolkit::CContainerUI* pointPanel_ = nullptr;
    platform::toolkit::CContainerUI* pressPanel_ = nullptr;
    platform::toolkit::CContainerUI* shapePanel_ = nullptr;
    platform::toolkit::CContainerUI* qualityPanel_ = nullptr;
    platform::toolkit::CContainerUI* hotkeyPanel_ = nullptr;
    platform::toolkit::CContainerUI* hotkeyCaptionPanel_ = nullptr;
    platform::toolkit::CControlUI* pointNone_ = nullptr;
    platform::toolkit::CControlUI* pressNone_ = nullptr;
    platform::toolkit::CControlUI* shapeNone_ = nullptr;
    HotKeyInput* hotkeyFields_[3] = {};
};

}  // namespace vistrel::ui
