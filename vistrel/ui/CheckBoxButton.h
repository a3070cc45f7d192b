#pragma once

// A button that keeps a checked state and shows it with its background image and border colour.
// A press flips the state before the click is reported, so the click handler reads the new one.

#include <string>

#include "platform/toolkit/Controls.h"

namespace vistrel::ui {

class CheckBoxButton : public platform::toolkit::CButtonUI {
  public:
    std::string_view GetClass() const override { return "CheckBoxButton"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(platform::toolkit::TEventUI& event) override;

    bool IsChecked() const { return checked_; }
    void SetChecked(bool checked);
    void SetUncheckedImage(const std::string& d);
    void SetCheckedImage(const std::string& d);
    void SetCheckedBorderColor(uint32_t c);
    void SetUncheckedBorderColor(uint32_t c);

  private:
    void Restyle();
    bool checked_ = false;
    std::string uncheckedImage_, checkedImage_;
    uint32_t uncheckedBorderColor_ = 0, checkedBorderColor_ = 0;
};

}  // namespace vistrel::ui
