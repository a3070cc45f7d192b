/*
 * Audio popup built from layout 170; its setters only record the values they are given, for the
 * getters to report back.
 */
#include "vistrel/ui/AudioSetting.h"

namespace vistrel::ui {

AudioSetting::AudioSetting(platform::toolkit::HWND owner) : Popup(owner, 170) {}

void AudioSetting::SetCaptureMicrophone(bool on) {
    microphone_ = on;
}
void AudioSetting::SetCapturePlayback(bool on) {
    playback_ = on;
}
void AudioSetting::SetDenoise(bool on) {
    denoise_ = on;
}
void AudioSetting::SetDenoiseLevel(double level) {
    // The level is scaled to slider units, so 0.5 becomes 50; the int cast truncates, so 0.999
    // gives 99.
    slider_ = int(level * 100);
}

}  // namespace vistrel::ui
