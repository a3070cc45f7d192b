#pragma once

// The audio popup under the toolbar's audio button: microphone, speaker and the noise filter.
// Until its controls are wired it shows its bare layout and keeps what the store last announced.

#include "vistrel/ui/Popup.h"

namespace vistrel::ui {

class AudioSetting : public Popup {
  public:
    explicit AudioSetting(platform::toolkit::HWND owner);
    void SetCaptureMicrophone(bool on);
    void SetCapturePlayback(bool on);
    void SetDenoise(bool on);
    void SetDenoiseLevel(double level);
    bool CaptureMicrophone() const { return microphone_; }
    bool CapturePlayback() const { return playback_; }
    bool Denoise() const { return denoise_; }
    int DenoiseSliderValue() const { return slider_; }

  private:
    bool microphone_ = false;
    bool playback_ = false;
    bool denoise_ = false;
    int slider_ = 0;
};

}  // namespace vistrel::ui
