#include "vistrel/engine/Store.h"

#include <algorithm>
#include <cstdint>

#include "vistrel/engine/Language.h"

namespace vistrel {

namespace {

constexpr int kAreaPresetSizes[][2] = {{1920, 1080}, {1366, 768}, {1280, 720}, {1024, 768}, {800, 600}};
constexpr int kFirstSizedPreset = 2;
constexpr int kSavedAreaPreset = 7;
constexpr int64_t kMinimumSavedSide = 200;

bool IsMouseStyle(int style) {
    return style >= -1 && style <= kLastMouseStyle;
}

// Centres `size` on the span [low, high]; a size beyond the span takes the whole span. The margin
// is computed in 64 bits so no span overflows.
void CentreSpan(int32_t low, int32_t high, int size, int32_t* outLow, int32_t* outHigh) {
    const int64_t span = int64_t{high} - low;
    if (size > span) {
        *outLow = low;
        *outHigh = high;
        return;
    }
    const int64_t margin = (span - size) / 2;
    *outLow = static_cast<int32_t>(low + margin);
    *outHigh = static_cast<int32_t>(high - margin);
}

}  // namespace

bool IsValidKeycode(const std::string& keycode) {
    if (keycode.size() != 6) return false;
    for (size_t i = 0; i < 3; ++i)
        if (keycode[i] != '0' && keycode[i] != '1') return false;
    for (size_t i = 3; i < 6; ++i)
        if (keycode[i] < '0' || keycode[i] > '9') return false;
    return true;
}

Store::Store(ActionBus& bus, StoreDevices& devices) : bus_(bus), devices_(devices) {
    // Recording control (39, 40, 43, 44, 45) is bound by the recording controller.
    for (int id : {action::SetCaptureRect, action::SetCaptureMicrophone, action::SetCapturePlayback,
                   action::SetPointStyle, action::SetShapeStyle, action::SetPressStyle, action::SetQuality,
                   action::SetHotkey, action::ChooseAreaPreset, action::SetDenoise, action::SetDenoiseLevel,
                   action::SetCaptureCamera, action::SetOnlyCaptureCamera, action::SelectCameraDevice,
                   action::TestCamera, action::SaveSettings, action::EnableHotkeys, action::DisableHotkeys})
        bus_.bind(id, this);
    devices_.installInputHooks();
}

void Store::init() {
    audio_.sampleRate = 44100;
    audio_.channels = 2;
    audio_.bits = 16;
    video_.frameRateIndex = 0;
    setQuality(0);
    setPressStyle(-1);
    setShapeStyle(-1);
    setPointStyle(8);
    setCaptureMicrophone(true);
    setCapturePlayback(true);
    video_.isCapture = true;
    setCaptureCamera(false);
    camera_.isOnlyCaptureCamera = false;
    devices_.setCameraOnly(false);
    bool off = false;
    bus_.dispatch<action::OnlyCaptureCameraChanged>(&off);
    video_.captureMethod = 0;
    int method = 0;
    bus_.dispatch<action::CaptureMethodChanged>(&method);
    setHotkey(0, "000119");
    setHotkey(1, "000120");
    setHotkey(2, "000121");
    audio_.filterMic = false;
    devices_.setNoiseFilter(false);
    bus_.dispatch<action::DenoiseChanged>(&off);
    setDenoiseLevel(0.4);
    loadSettings();
    const Rect& saved = video_.savedRect;
    if (int64_t{saved.right} - saved.left > 0 && int64_t{saved.bottom} - saved.top > 0)
        setCaptureRect(saved);
    else
        setCaptureRect(devices_.desktopRect());
}

void Store::onAction(int action, void* payload) {
    switch (action) {
        case action::SetCaptureRect:
            setCaptureRect(*static_cast<const Rect*>(payload));
            break;
        // Flags arrive as bytes: any nonzero byte is true.
        case action::SetCaptureMicrophone:
            setCaptureMicrophone(*static_cast<const uint8_t*>(payload) != 0);
            break;
        case action::SetCapturePlayback:
            setCapturePlayback(*static_cast<const uint8_t*>(payload) != 0);
            break;
        case action::SetPointStyle:
            setPointStyle(*static_cast<const int*>(payload));
            break;
        case action::SetShapeStyle:
            setShapeStyle(*static_cast<const int*>(payload));
            break;
        case action::SetPressStyle:
            setPressStyle(*static_cast<const int*>(payload));
            break;
        case action::SetQuality:
            setQuality(*static_cast<const int*>(payload));
            break;
        case action::SetHotkey: {
            const auto& binding = *static_cast<const HotkeyBinding*>(payload);
            setHotkey(binding.action, binding.keycode);
            break;
        }
        case action::ChooseAreaPreset:
            chooseAreaPreset(*static_cast<const int*>(payload));
            break;
        case action::SetDenoise:
            setDenoise(*static_cast<const uint8_t*>(payload) != 0);
            break;
        case action::SetDenoiseLevel:
            setDenoiseLevel(*static_cast<const double*>(payload));
            break;
        case action::SetCaptureCamera:
            setCaptureCamera(*static_cast<const uint8_t*>(payload) != 0);
            break;
        case action::SetOnlyCaptureCamera:
            setOnlyCaptureCamera(*static_cast<const uint8_t*>(payload) != 0);
            break;
        case action::SelectCameraDevice:
            selectCameraDevice(*static_cast<const int*>(payload));
            break;
        case action::TestCamera:
            devices_.openCameraPreview(*static_cast<const CameraPreviewRequest*>(payload));
            break;
        case action::SaveSettings:
            saveSettings();
            break;
        case action::EnableHotkeys:
            hotkeysEnabled_ = true;
            break;
        case action::DisableHotkeys:
            hotkeysEnabled_ = false;
            break;
        default:
            break;
    }
}

void Store::setCaptureRect(const Rect& rect) {
    video_.captureRect = rect;
    Rect sent = rect;
    bus_.dispatch<action::CaptureRectChanged>(&sent);
}

void Store::setQuality(int quality) {
    // Only the preset rows exist; anything else would index past the table.
    if (quality < 0 || quality > 2) return;
    quality_ = quality;
    video_.bitrate = kQualityPresets[quality].videoBitrate;
    audio_.bitrate = kQualityPresets[quality].audioBitrate;
    bus_.dispatch<action::QualityChanged>(&quality);
}

void Store::setCaptureMethod(int method) {
    if (method == 1) return;
    video_.captureMethod = method;
    bus_.dispatch<action::CaptureMethodChanged>(&method);
}

// Styles without an image are refused: the cursor overlay indexes its tables with them.
void Store::setPointStyle(int style) {
    if (!IsMouseStyle(style)) return;
    mouse_.pointStyle = style;
    bus_.dispatch<action::PointStyleChanged>(&style);
}

void Store::setShapeStyle(int style) {
    if (!IsMouseStyle(style)) return;
    mouse_.shapeStyle = style;
    bus_.dispatch<action::ShapeStyleChanged>(&style);
}

void Store::setPressStyle(int style) {
    if (!IsMouseStyle(style)) return;
    mouse_.pressStyle = style;
    bus_.dispatch<action::PressStyleChanged>(&style);
}

void Store::setHotkey(int action, const std::string& keycode) {
    // The hotkey popup has three rows, and the key tables read only well-formed codes.
    if (action < 0 || action > 2 || !IsValidKeycode(keycode)) return;
    hotkeys_[action] = keycode;
    HotkeyBinding binding{action, keycode};
    bus_.dispatch<action::HotkeyChanged>(&binding);
}

void Store::setCaptureMicrophone(bool on) {
    audio_.captureMicrophone =
        switchSoundSource(on, &StoreDevices::openMicrophone, &StoreDevices::releaseMicrophone,
                          L"Something in microphone goes wrong", L"开启麦克风失败，请检查麦克风设备");
    bool sent = audio_.captureMicrophone;
    bus_.dispatch<action::CaptureMicrophoneChanged>(&sent);
}

void Store::setCapturePlayback(bool on) {
    audio_.capturePlayback =
        switchSoundSource(on, &StoreDevices::openSpeaker, &StoreDevices::releaseSpeaker,
                          L"Something in speaker goes wrong", L"开启扬声器失败，请检查扬声器设备");
    bool sent = audio_.capturePlayback;
    bus_.dispatch<action::CapturePlaybackChanged>(&sent);
}

// Opens or releases one sound source; a source that cannot be opened is shown and stays off.
bool Store::switchSoundSource(bool on, bool (StoreDevices::*open)(), void (StoreDevices::*release)(),
                              const wchar_t* englishAlert, const wchar_t* chineseAlert) {
    if (!on) {
        (devices_.*release)();
        return false;
    }
    if ((devices_.*open)()) return true;
    alert(englishAlert, chineseAlert);
    return false;
}

void Store::setDenoise(bool on) {
    audio_.filterMic = on;
    devices_.setNoiseFilter(on);
    bus_.dispatch<action::DenoiseChanged>(&on);
}

void Store::setDenoiseLevel(double strength) {
    // The filter's strength is a fraction; NaN fails both comparisons and is refused too.
    if (!(strength >= 0.0 && strength <= 1.0)) return;
    audio_.filterWC = strength;
    devices_.setNoiseFilterStrength(strength);
    bus_.dispatch<action::DenoiseLevelChanged>(&strength);
}

void Store::setCaptureCamera(bool on) {
    if (cameraPath_ == L"none") {
        on = false;
        camera_.isCaptureCamera = false;
    } else {
        camera_.isCaptureCamera = on;
        if (on) {
            if (!selectCameraDevice(0)) {
                camera_.isCaptureCamera = false;
                on = false;
                alert(L"Something goes wroing, please check your camera device",
                      L"摄像头设备出现问题，请检查设备");
            }
        } else {
            selectCameraDevice(-1);
        }
    }
    bus_.dispatch<action::CaptureCameraChanged>(&on);
}

void Store::setOnlyCaptureCamera(bool on) {
    camera_.isOnlyCaptureCamera = on;
    devices_.setCameraOnly(on);
    if (on) setCaptureCamera(true);
    bus_.dispatch<action::OnlyCaptureCameraChanged>(&on);
}

bool Store::selectCameraDevice(int index) {
    bool opened = true;
    if (index >= 0) {
        if (!camera_.isCaptureCamera) return false;
        if (!devices_.openCamera(index)) {
            index = -1;
            opened = false;
        }
    } else {
        devices_.closeCamera();
    }
    camera_.device = index;
    bus_.dispatch<action::CameraDeviceChanged>(&index);
    return opened;
}

void Store::chooseAreaPreset(int preset) {
    const Rect desktop = devices_.desktopRect();
    if (preset == 0 || preset == 1) {
        setCaptureRect(desktop);
    } else if (preset == kSavedAreaPreset) {
        const Rect& saved = video_.savedRect;
        if (int64_t{saved.right} - saved.left > kMinimumSavedSide &&
            int64_t{saved.bottom} - saved.top > kMinimumSavedSide)
            setCaptureRect(saved);
    } else if (preset >= kFirstSizedPreset && preset < kSavedAreaPreset) {
        const auto& size = kAreaPresetSizes[preset - kFirstSizedPreset];
        Rect rect;
        CentreSpan(desktop.left, desktop.right, size[0], &rect.left, &rect.right);
        CentreSpan(desktop.top, desktop.bottom, size[1], &rect.top, &rect.bottom);
        setCaptureRect(rect);
    }
}

void Store::alert(const wchar_t* english, const wchar_t* chinese) {
    const wchar_t* text = UiLanguage() > 0 ? chinese : english;
    bus_.dispatch<action::ShowAlert>(&text);
}

}  // namespace vistrel
