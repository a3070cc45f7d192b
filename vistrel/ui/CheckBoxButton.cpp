/*
 * Button with a checked flag whose look follows it: each setter stores its value and then restyles
 * the background image and border colour. A press flips the flag before the base button handles
 * the event.
 */
#include "vistrel/ui/CheckBoxButton.h"

namespace vistrel::ui {
using namespace platform::toolkit;

void* CheckBoxButton::GetInterface(std::string_view name) {
    // Answers to its own interface name and otherwise defers to the base button.
    return name == "CheckBoxButton" ? this : CButtonUI::GetInterface(name);
}

void CheckBoxButton::SetChecked(bool checked) {
    checked_ = checked;
    Restyle();
}

void CheckBoxButton::SetUncheckedImage(const std::string& d) {
    uncheckedImage_ = d;
    Restyle();
}
void CheckBoxButton::SetCheckedImage(const std::string& d) {
    checkedImage_ = d;
    Restyle();
}
void CheckBoxButton::SetCheckedBorderColor(uint32_t c) {
    checkedBorderColor_ = c;
    Restyle();
}
void CheckBoxButton::SetUncheckedBorderColor(uint32_t c) {
    uncheckedBorderColor_ = c;
    Restyle();
}

// Picks the image and border for the current state; because every setter calls this, styles set
// after the state still show correctly.
void CheckBoxButton::Restyle() {
    SetBkImage(checked_ ? checkedImage_ : uncheckedImage_);
    SetBorderColor(checked_ ? checkedBorderColor_ : uncheckedBorderColor_);
}

void CheckBoxButton::DoEvent(TEventUI& event) {
    // The flip comes before the base handling, so the click it reports already sees the new state;
    // a disabled button keeps its state.
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) SetChecked(!checked_);
    CButtonUI::DoEvent(event);
}

}  // namespace vistrel::ui
