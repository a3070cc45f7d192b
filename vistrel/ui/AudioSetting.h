#pragma once

// The audio popup under the toolbar's audio button: microphone and speaker on or off, the
// microphone's noise filter and its strength. Clicks ask the store; its answers set the controls.

#include "vistrel/engine/ActionBus.h"
#include "vistrel/ui/CheckBoxButton.h"
#include "vistrel/ui/Popup.h"

namespace vistrel::ui {

class AudioSetting : public Popup {
  public:
    explicit AudioSetting(platform::toolkit::HWND owner);
    AudioSetting(platform::toolkit::HWND owner, ActionBus& bus);

    void SetCaptureMicrophone(bool on);  // 27
    void SetCapturePlayback(bool on);    // 28
    void SetDenoise(bool on);            // 51
    void SetDenoiseLevel(double level);  // 53
    bool CaptureMicrophone() const;
    bool CapturePlayback() const;
    bool Denoise() const;
    int DenoiseSliderValue() const;  // "wc"'s value, 0..100

    void InitWindow() override;
    void Notify(platform::toolkit::TNotifyUI& msg) override;

  private:
    ActionBus& bus_;
    const bool zh_;
    CheckBoxButton* mic_ = nullptr;
    CheckBoxButton* playback_ = nullptr;
    platform::toolkit::COptionUI* filter_ = nullptr;
    platform::toolkit::CSliderUI* level_ = nullptr;
    platform::toolkit::CControlUI* levelCaption_ = nullptr;
};

// The strength as the slider's caption shows it: two decimals, a point whatever the locale.
std::wstring DenoiseLevelText(double level);

}  // namespace vistrel::ui
