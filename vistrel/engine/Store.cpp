/*
 * Applies each user setting the windows send over the action bus. onAction unpacks the payload,
 * and a setter checks it, updates the settings structs or the devices through StoreDevices, and
 * dispatches a changed notification carrying the value it kept. The same object runs the
 * recording: startRecording moves kRecordingIdle to kRecordingPrepared, finishCountdown moves it
 * to kRecordingRunning, togglePause switches between running and paused, and stopRecording ends in
 * kRecordingStopped. While a recording is prepared, running or paused, the sound sources keep
 * their state. Alerts and messages pick their English or Chinese text before being dispatched.
 */
#include "vistrel/engine/Store.h"

#include <algorithm>
#include <cstdint>

#include "platform/desktop/SoundPanel.h"
#include "vistrel/engine/CursorOverlay.h"
#include "vistrel/engine/DisplayScale.h"
#include "vistrel/engine/Language.h"
#include "vistrel/engine/Recorder.h"
#include "vistrel/engine/Text.h"

namespace vistrel {

namespace {

// Sizes for presets 2 to 6, in that order: preset 4 reads row 4 − kFirstSizedPreset = 2, a 1280 ×
// 720 area.
constexpr int kAreaPresetSizes[][2] = {{1920, 1080}, {1366, 768}, {1280, 720}, {1024, 768}, {800, 600}};
constexpr int kFirstSizedPreset = 2;
// Preset 7 restores the saved area and presets 0 and 1 take the whole desktop; chooseAreaPreset
// ignores any other number.
constexpr int kSavedAreaPreset = 7;
// A saved area must exceed this on both sides to be chosen as a preset, while init accepts any
// saved area with positive sides.
constexpr int64_t kMinimumSavedSide = 200;
// startRecording refuses the area only when both its width and its height fall under this.
constexpr int64_t kMinimumCaptureSide = 200;

}  // namespace

// Maps a preparation result code to its pair of texts; a code not listed gets the generic text.
ControllerMessage PreparationMessage(int code) {
    switch (code) {
        case kEncoderNoOutputContext:
            return {L"Failed to visit the output file", L"不能写入输出文件"};
        case kCameraInitFailed:
            return {L"Failed to initialize camera", L"初始化摄像头出现异常"};
        case kAudioInitFailed:
            return {L"Failed to initialize audio", L"初始化音频出现异常"};
        case kEncoderCannotOpenFile:
            return {L"Failed to initialize encoder", L"初始化编码器出现异常"};
        case kCameraNoRgba:
            return {L"Camera doesn't support rgba32 media format", L"摄像头不支持RGBA32格式"};
        case kCameraParamsFailed:
            return {L"Failed to set camera's params", L"设置摄像头参数出错"};
        case kCameraEncoderFailed:
            return {L"Failed to init camera's encoder", L"设置摄像头视频编码器出错"};
        default:
            return {L"Failed to initialize", L"初始化音频出现异常"};
    }
}

namespace {

// Width or height made even by dropping its last pixel (64 bits: any two edges have a difference).
int64_t EvenSide(int64_t side) {
    // 1365 becomes 1364; even sides stay as they are.
    return side % 2 != 0 ? side - 1 : side;
}

bool IsMouseStyle(int style) {
    // Accepts -1 through kLastMouseStyle inclusive, 13 values.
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
    // The division floors, so an odd leftover pixel stays inside: span 1365 and size 1280 give
    // margin 42 and an area 1281 wide.
    const int64_t margin = (span - size) / 2;
    *outLow = static_cast<int32_t>(low + margin);
    *outHigh = static_cast<int32_t>(high - margin);
}

}  // namespace

bool IsValidKeycode(const std::string& keycode) {
    // Exactly six characters: positions 0 to 2 are flags '0' or '1' and positions 3 to 5 are
    // decimal digits, as in "000119".
    if (keycode.size() != 6) return false;
    for (size_t i = 0; i < 3; ++i)
        if (keycode[i] != '0' && keycode[i] != '1') return false;
    for (size_t i = 3; i < 6; ++i)
        if (keycode[i] < '0' || keycode[i] > '9') return false;
    return true;
}

Store::Store(ActionBus& bus, StoreDevices& devices, AudioManager::BackendFactory audioBackends)
    : bus_(bus), devices_(devices), recorder_(std::make_unique<Recorder>(std::move(audioBackends))) {
    devices_.attachRecorder(*recorder_);
    // Each id bound here has its own case in onAction; an id added to one list needs the other
    // too.
    for (int id : {action::SetCaptureRect,       action::SetCaptureMicrophone,
                   action::SetCapturePlayback,   action::SetPointStyle,
                   action::SetShapeStyle,        action::SetPressStyle,
                   action::SetQuality,           action::SetHotkey,
                   action::ChooseAreaPreset,     action::SetDenoise,
                   action::SetDenoiseLevel,      action::SetCaptureCamera,
                   action::SetOnlyCaptureCamera, action::SelectCameraDevice,
                   action::TestCamera,           action::SaveSettings,
                   action::EnableHotkeys,        action::DisableHotkeys,
                   action::StartRequested,       action::CountdownFinished,
                   action::StopRequested,        action::PauseToggleRequested,
                   action::HotkeyPressed})
        bus_.bind(id, this);
    // The hooks go in after the recorder is attached; stopRecording removes them.
    devices_.installInputHooks();
}

// The program's store lives until the process ends; a test's finishes its recorder here.
Store::~Store() = default;

void Store::init() {
    // Fixed sound format: 44.1 kHz, two channels, 16 bits.
    audio_.sampleRate = 44100;
    audio_.channels = 2;
    audio_.bits = 16;
    video_.frameRateIndex = 0;
    // The defaults go through the setters so each is checked and announced; loadSettings then
    // replaces them with the file's values.
    setQuality(0);
    setPressStyle(-1);
    setShapeStyle(-1);
    setPointStyle(8);
    // Turning the sources on here opens the default microphone and the loopback at start-up; one
    // that fails is alerted and stays off.
    setCaptureMicrophone(true);
    setCapturePlayback(true);
    video_.isCapture = true;
    setCaptureCamera(false);
    camera_.isOnlyCaptureCamera = false;
    devices_.setCameraOnly(false);
    // Fields without a setter are assigned directly and announced by hand; the payload is a local
    // because dispatch takes a pointer.
    bool off = false;
    bus_.dispatch<action::OnlyCaptureCameraChanged>(&off);
    video_.captureMethod = 0;
    int method = 0;
    bus_.dispatch<action::CaptureMethodChanged>(&method);
    // Default keys for rows 0, 1 and 2, which hotkeyPressed maps to start, pause and stop.
    setHotkey(0, "000119");
    setHotkey(1, "000120");
    setHotkey(2, "000121");
    audio_.filterMic = false;
    devices_.setNoiseFilter(false);
    bus_.dispatch<action::DenoiseChanged>(&off);
    setDenoiseLevel(0.4);
    loadSettings();
    // After loading, a saved area with positive width and height wins, otherwise the whole desktop
    // is captured; the sides are subtracted in 64 bits so extreme coordinates cannot overflow.
    const Rect& saved = video_.savedRect;
    if (int64_t{saved.right} - saved.left > 0 && int64_t{saved.bottom} - saved.top > 0)
        setCaptureRect(saved);
    else
        setCaptureRect(devices_.desktopRect());
}

void Store::onAction(int action, void* payload) {
    // Each payload is cast to the type its action carries, so a sender must pass exactly that
    // type.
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
            // The preview goes straight to the devices: no setting changes and nothing is
            // announced.
            devices_.openCameraPreview(*static_cast<const CameraPreviewRequest*>(payload));
            break;
        case action::SaveSettings:
            saveSettings();
            break;
        case action::EnableHotkeys:
            // Only hotkeyPressed reads this flag; the windows' own start, pause and stop actions
            // still work while it is off.
            hotkeysEnabled_ = true;
            break;
        case action::DisableHotkeys:
            hotkeysEnabled_ = false;
            break;
        case action::StartRequested:
            startRecording();
            break;
        case action::CountdownFinished:
            finishCountdown();
            break;
        case action::StopRequested:
            stopRecording();
            break;
        case action::PauseToggleRequested:
            togglePause();
            break;
        case action::HotkeyPressed:
            hotkeyPressed(*static_cast<const std::string*>(payload));
            break;
        default:
            break;
    }
}

void Store::setCaptureRect(const Rect& rect) {
    video_.captureRect = rect;
    // Listeners receive a pointer to a copy, not to the stored rect.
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
    // Method 1 is refused without a notification; any other value is stored and announced.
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
    // A later binding for the same row replaces its code, and two rows may share one code, in
    // which case hotkeyPressed runs the lower row.
    hotkeys_[action] = keycode;
    HotkeyBinding binding{action, keycode};
    bus_.dispatch<action::HotkeyChanged>(&binding);
}

void Store::setCaptureMicrophone(bool on) {
    // The flag keeps what switchSoundSource returns rather than the request, and the announcement
    // carries that result, so a failed open is shown as off.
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
    // While a recording holds the sources their threads read them: the switch waits for its end.
    if (recordingHeld())
        return open == &StoreDevices::openMicrophone ? audio_.captureMicrophone : audio_.capturePlayback;
    // Turning a source off releases its device and cannot fail.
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
    // Without a camera path the camera is forced off and announced as off.
    if (cameraPath_ == L"none") {
        on = false;
        camera_.isCaptureCamera = false;
    } else {
        // Set before selectCameraDevice, which refuses to open a device while this flag is false.
        camera_.isCaptureCamera = on;
        if (on) {
            // Turning on always opens device 0; a failure turns the camera off, alerts and
            // announces false.
            if (!selectCameraDevice(0)) {
                camera_.isCaptureCamera = false;
                on = false;
                alert(L"Something goes wroing, please check your camera device",
                      L"摄像头设备出现问题，请检查设备");
            }
        } else {
            // Turning off closes the device and records -1 through selectCameraDevice.
            selectCameraDevice(-1);
        }
    }
    bus_.dispatch<action::CaptureCameraChanged>(&on);
}

void Store::setOnlyCaptureCamera(bool on) {
    camera_.isOnlyCaptureCamera = on;
    devices_.setCameraOnly(on);
    // Only-camera needs the camera: switching it on also switches the camera on, announced before
    // the only-camera change.
    if (on) setCaptureCamera(true);
    bus_.dispatch<action::OnlyCaptureCameraChanged>(&on);
}

bool Store::selectCameraDevice(int index) {
    bool opened = true;
    // Non-negative indices open a device and negative ones close it; camera_.device ends as the
    // open index or -1.
    if (index >= 0) {
        // Refused while the camera is off: nothing is stored or announced.
        if (!camera_.isCaptureCamera) return false;
        if (!devices_.openCamera(index)) {
            // A failed open is recorded as -1, which startRecording refuses with a message.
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
        // A 1920 × 1080 desktop at 0,0 with preset 4 gives left 320, right 1600, top 180 and
        // bottom 900.
        CentreSpan(desktop.left, desktop.right, size[0], &rect.left, &rect.right);
        CentreSpan(desktop.top, desktop.bottom, size[1], &rect.top, &rect.bottom);
        setCaptureRect(rect);
    }
}

void Store::alert(const wchar_t* english, const wchar_t* chinese) {
    // Chinese for any language value above zero.
    const wchar_t* text = UiLanguage() > 0 ? chinese : english;
    bus_.dispatch<action::ShowAlert>(&text);
}

void Store::message(const wchar_t* english, const wchar_t* chinese) {
    // Picks by UiIsChinese, whereas alert tests UiLanguage.
    const wchar_t* text = UiIsChinese() ? chinese : english;
    bus_.dispatch<action::ShowAlert>(&text);
}

void Store::startRecording() {
    // Acts only before any recording; a prepared, running, paused or stopped state ignores the
    // request.
    if (state_ != kRecordingIdle) return;

    // A reference: the trimmed rect is written back and announced even if a check below then
    // refuses the start.
    Rect& rect = video_.captureRect;
    const int64_t width = EvenSide(int64_t{rect.right} - rect.left);
    const int64_t height = EvenSide(int64_t{rect.bottom} - rect.top);
    // Only an area with an odd side is rewritten and announced; 1365 × 768 becomes 1364 × 768.
    if (width != int64_t{rect.right} - rect.left || height != int64_t{rect.bottom} - rect.top) {
        rect.right = static_cast<int32_t>(rect.left + width);
        rect.bottom = static_cast<int32_t>(rect.top + height);
        Rect sent = rect;
        bus_.dispatch<action::CaptureRectChanged>(&sent);
    }
    // Refused only when both sides are under 200, so a 1920 × 100 strip passes.
    if (width < kMinimumCaptureSide && height < kMinimumCaptureSide) {
        message(L"Please select capture area", L"请选择录屏区域");
        return;
    }
    // A camera that is on but failed to open (-1) blocks the start.
    if (camera_.isCaptureCamera && camera_.device < 0) {
        message(L"Please select a camera device", L"请选择摄像头设备");
        return;
    }
    // When the recorder cannot take the sources' formats, the start stops with an alert whose
    // callback opens the sound panel.
    if (!recorder_->soundFormatsSupported()) {
        AlertAction alertAction;
        alertAction.text =
            UiIsChinese() ? L"暂不支持采样率48k以上或者4通道及以上的格式，请到声音面板设置扬声器与麦克风的"
                            L"采样率后重启录屏工具"
                          : L"Sample rate above 48K is not supported";
        alertAction.callback = [] { platform::desktop::OpenSoundPanel(); };
        alertAction.tickMs = 1000;
        alertAction.lifetimeMs = 10000;
        bus_.dispatch<action::ShowAlertWithAction>(&alertAction);
        return;
    }

    // Settings are written before preparing, so they are kept even when preparation fails.
    saveSettings();

    RecordingParameters parameters;
    parameters.videoPath = WideToAnsi(videoPath_);
    // The area is held in logical units; the recorder gets it scaled to physical pixels by the
    // display scale.
    parameters.rect = mapToPhysical(rect, displayScale());
    // Index 1 gives 24 frames per second and every other index gives 30.
    parameters.frameRate = video_.frameRateIndex == 1 ? 24 : 30;
    parameters.videoBitRate = video_.bitrate;
    parameters.cameraPath = WideToAnsi(cameraPath_);
    // The camera choice is handed to the recorder before prepare runs.
    recorder_->setCameraEnabled(camera_.isCaptureCamera);
    recorder_->camera().cameraOnly = camera_.isOnlyCaptureCamera;
    const int code = recorder_->prepare(parameters);
    // Only a negative code is a failure; the state stays idle so a later request can try again.
    if (code < 0) {
        preparationFailed(code);
        return;
    }

    // Cursor images for the three chosen styles are built only after preparation has succeeded.
    buildCursorImages(pointStyleImage(mouse_.pointStyle), shapeStyleImage(mouse_.shapeStyle),
                      pressStyleImage(mouse_.pressStyle));
    // kRecordingPrepared is where the count-down runs, ended by CountdownFinished calling
    // finishCountdown.
    state_ = kRecordingPrepared;
    bus_.dispatch<action::RecordingPrepared>(nullptr);
}

void Store::preparationFailed(int code) {
    const ControllerMessage text = PreparationMessage(code);
    message(text.english, text.chinese);
    reopenSoundSources();
}

// The failed preparation released the sound devices; the sources the user has on are opened
// again, so the next attempt records what the toolbar shows. One that cannot be is switched off
// with its alert.
void Store::reopenSoundSources() {
    // Each setter reopens its device and announces the result again; a source the user has off is
    // left alone.
    if (audio_.captureMicrophone) setCaptureMicrophone(true);
    if (audio_.capturePlayback) setCapturePlayback(true);
}

void Store::finishCountdown() {
    // Only a prepared recording starts; a failed start leaves it prepared and shows a message.
    if (state_ != kRecordingPrepared) return;
    if (recorder_->start() != 0) {
        message(L"Failed to start recording", L"开始录制失败");
        return;
    }
    state_ = kRecordingRunning;
    bus_.dispatch<action::RecordingStarted>(nullptr);
}

void Store::togglePause() {
    if (state_ == kRecordingRunning) {
        // The state changes before the recorder is told, and the notification follows both.
        state_ = kRecordingPaused;
        recorder_->pause();
        bus_.dispatch<action::RecordingPaused>(nullptr);
    } else if (state_ == kRecordingPaused) {
        state_ = kRecordingRunning;
        recorder_->resume();
        bus_.dispatch<action::RecordingResumed>(nullptr);
    }
}

void Store::stopRecording() {
    // A paused recording is resumed first, so the recorder stops from running.
    if (state_ == kRecordingPaused) togglePause();
    // Acts from any state, and the store ends in kRecordingStopped.
    state_ = kRecordingStopped;
    // Both input hooks go before the recorder stops.
    devices_.removeInputHooks();
    recorder_->stop();
    bus_.dispatch<action::RecordingStopping>(nullptr);
}

void Store::hotkeyPressed(const std::string& keycode) {
    // While hotkeys are disabled every press is dropped.
    if (!hotkeysEnabled_) return;
    // The map is ordered by action: the first match in ascending order wins.
    for (const auto& [hotkeyAction, code] : hotkeys_) {
        if (code != keycode) continue;
        // Rows 0, 1 and 2 start, toggle pause and stop, each through the same checks as the
        // matching window action.
        if (hotkeyAction == 0)
            startRecording();
        else if (hotkeyAction == 1)
            togglePause();
        else if (hotkeyAction == 2)
            stopRecording();
        return;
    }
}

}  // namespace vistrel
