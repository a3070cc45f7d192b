#include "vistrel/ui/AudioSetting.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "vistrel/engine/Language.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {

constexpr uint16_t kLayout = 170;
constexpr uint32_t kOffBorder = 0xFFD4D7E1;
constexpr uint32_t kOnBorder = 0xFF666666;
constexpr const char* kMicOff = "res='160' restype='PNG' source='0,0,32,32' dest='16,16,48,48'";
constexpr const char* kMicOn = "res='165' restype='PNG' source='0,0,32,32' dest='16,16,48,48'";
constexpr const char* kPlaybackOff = "res='162' restype='PNG' source='0,0,32,32' dest='16,16,48,48'";
constexpr const char* kPlaybackOn = "res='166' restype='PNG' source='0,0,32,32' dest='16,16,48,48'";

}  // namespace

std::wstring DenoiseLevelText(double level) {
    char digits[64];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, level, std::chars_format::fixed, 2);
    if (error != std::errc()) return {};
    return std::wstring(digits, end);
}

AudioSetting::AudioSetting(HWND owner) : AudioSetting(owner, ActionBus::instance()) {}

AudioSetting::AudioSetting(HWND owner, ActionBus& bus)
    : Popup(owner, kLayout), bus_(bus), zh_(UiIsChinese()) {}

void AudioSetting::InitWindow() {
    mic_ = FindAs<CheckBoxButton>("captureMic", "CheckBoxButton");
    playback_ = FindAs<CheckBoxButton>("capturePla", "CheckBoxButton");
    filter_ = FindAs<COptionUI>("filterMic", "Option");
    level_ = FindAs<CSliderUI>("wc", "Slider");
    levelCaption_ = m_pm.FindControl("wcCaption");
    if (level_)
        level_->SetToolTip(
            zh_ ? L"截止边界, 即信号中超过该系数的频率的部分将被截断"
                : L"The part of signal which exceed the coefficient set by user will be cut off.");
    if (CControlUI* caption = m_pm.FindControl("filterMicCaption"))
        caption->SetText(zh_ ? L"降噪麦克风, 默认 0.4" : L"Denoise mic, default 0.4");
    const struct {
        CheckBoxButton* button;
        const char* off;
        const char* on;
    } buttons[] = {{mic_, kMicOff, kMicOn}, {playback_, kPlaybackOff, kPlaybackOn}};
    for (const auto& b : buttons) {
        if (!b.button) continue;
        b.button->SetUncheckedImage(b.off);
        b.button->SetCheckedImage(b.on);
        b.button->SetUncheckedBorderColor(kOffBorder);
        b.button->SetCheckedBorderColor(kOnBorder);
    }
}

void AudioSetting::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    if (msg.sType == "click") {
        // The button has already flipped itself on the press: its state is the one asked for.
        if (msg.pSender == mic_) {
            bool on = mic_->IsChecked();
            bus_.dispatch<action::SetCaptureMicrophone>(&on);
        } else if (msg.pSender == playback_) {
            bool on = playback_->IsChecked();
            bus_.dispatch<action::SetCapturePlayback>(&on);
        }
    } else if (msg.sType == "selectchanged") {
        bool on = filter_ && filter_->IsSelected();
        bus_.dispatch<action::SetDenoise>(&on);
    } else if (msg.sType == "valuechanged" && msg.pSender == level_) {
        double level = level_->GetValue() * 0.01;
        bus_.dispatch<action::SetDenoiseLevel>(&level);
    }
}

void AudioSetting::SetCaptureMicrophone(bool on) {
    if (!mic_) return;
    mic_->SetChecked(on);
    mic_->SetToolTip(on ? (zh_ ? L"录制麦克风" : L"Capture Microphone")
                        : (zh_ ? L"不录制麦克风" : L"Not capture Microphone"));
}

void AudioSetting::SetCapturePlayback(bool on) {
    if (!playback_) return;
    playback_->SetChecked(on);
    playback_->SetToolTip(on ? (zh_ ? L"录制扬声器" : L"Capture playback")
                             : (zh_ ? L"不录制扬声器" : L"Not capture speaker"));
}

void AudioSetting::SetDenoise(bool on) {
    // Selecting notifies like a click and the store answers again: the guard ends that round.
    if (filter_ && filter_->IsSelected() != on) filter_->Selected(on);
    if (level_) level_->SetEnabled(on);
}

void AudioSetting::SetDenoiseLevel(double level) {
    if (!std::isfinite(level)) return;
    // The slider ends at 0 and 100 anyway; clamping first keeps the rounding inside an int.
    if (level_) level_->SetValue(static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * 100)));
    if (levelCaption_) levelCaption_->SetText(DenoiseLevelText(level));
}

bool AudioSetting::CaptureMicrophone() const {
    return mic_ && mic_->IsChecked();
}

bool AudioSetting::CapturePlayback() const {
    return playback_ && playback_->IsChecked();
}

bool AudioSetting::Denoise() const {
    return filter_ && filter_->IsSelected();
}

int AudioSetting::DenoiseSliderValue() const {
    return level_ ? level_->GetValue() : 0;
}

}  // namespace vistrel::ui
