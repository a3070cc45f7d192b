#pragma once

// The recorder's one model object: every user setting, applied from the windows' actions,
// announced back with a notification per accepted change, and kept in a JSON file between runs.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vistrel/engine/ActionBus.h"
#include "vistrel/engine/AudioManager.h"

namespace vistrel {

class Recorder;

// What the store asks of the desktop, the audio manager, the camera capturer and the input hooks.
// A seam, so the store's rules are tested with fakes and the devices land on their own.
class StoreDevices {
  public:
    virtual Rect desktopRect() = 0;
    virtual bool openMicrophone() = 0;  // the default source; false when it cannot be opened
    virtual void releaseMicrophone() = 0;
    virtual bool openSpeaker() = 0;  // the default sink's loopback
    virtual void releaseSpeaker() = 0;
    virtual void setNoiseFilter(bool on) = 0;
    virtual void setNoiseFilterStrength(double strength) = 0;
    virtual bool openCamera(int index) = 0;
    virtual void closeCamera() = 0;
    virtual void setCameraOnly(bool on) = 0;
    virtual void openCameraPreview(const CameraPreviewRequest& request) = 0;
    virtual void installInputHooks() = 0;
    // Both hooks go when a recording stops.
    virtual void removeInputHooks() {}
    // The recorder the store made: its sound sources and camera are the devices of the running program.
    virtual void attachRecorder(Recorder&) {}

  protected:
    ~StoreDevices() = default;
};

struct VideoSettings {
    bool isCapture = false;
    Rect captureRect;
    Rect savedRect;
    int bitrate = 0;
    int frameRateIndex = 0;  // 0: 30 frames per second, 1: 24
    int captureMethod = 0;
};

struct AudioSettings {
    int sampleRate = 0;
    int bitrate = 0;
    int channels = 0;
    int bits = 0;
    bool captureMicrophone = false;
    bool capturePlayback = false;
    bool filterMic = false;
    double filterWC = 0.0;
};

struct MouseStyles {
    int pointStyle = 0;
    int pressStyle = 0;
    int shapeStyle = 0;
};

struct CameraSettings {
    bool isCaptureCamera = false;
    bool isOnlyCaptureCamera = false;
    int device = 0;
};

struct QualityPreset {
    int videoBitrate;
    int audioBitrate;
};
inline constexpr QualityPreset kQualityPresets[] = {{1500000, 192000}, {1200000, 128000}, {800000, 96000}};

// Cursor styles run from -1 (none) to the last image of the style tables.
inline constexpr int kLastMouseStyle = 11;

// The recording states the windows follow.
inline constexpr int kRecordingPrepared = 0;  // files and devices open; the count-down runs
inline constexpr int kRecordingRunning = 1;
inline constexpr int kRecordingPaused = 2;
inline constexpr int kRecordingStopped = 3;
inline constexpr int kRecordingIdle = 4;  // before any recording was prepared

class Store final : public IActionListener {
  public:
    // Creates the recorder (its sound sources from `audioBackends`, null: the sound server's),
    // binds every action the store handles and installs the input hooks.
    Store(ActionBus& bus, StoreDevices& devices, AudioManager::BackendFactory audioBackends = nullptr);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void setVideoPath(const std::wstring& path) { videoPath_ = path; }
    void setCameraPath(const std::wstring& path) { cameraPath_ = path; }
    void setSettingPath(const std::wstring& path) { settingPath_ = path; }
    const std::wstring& videoPath() const { return videoPath_; }
    const std::wstring& cameraPath() const { return cameraPath_; }
    const std::wstring& settingPath() const { return settingPath_; }

    // The defaults, then the settings file, then the capture area; every change is announced.
    void init();

    void onAction(int action, void* payload) override;

    void setCaptureRect(const Rect& rect);
    void setQuality(int quality);
    void setCaptureMethod(int method);
    void setPointStyle(int style);
    void setShapeStyle(int style);
    void setPressStyle(int style);
    void setHotkey(int action, const std::string& keycode);
    void setCaptureMicrophone(bool on);
    void setCapturePlayback(bool on);
    void setDenoise(bool on);
    void setDenoiseLevel(double strength);
    void setCaptureCamera(bool on);
    void setOnlyCaptureCamera(bool on);
    bool selectCameraDevice(int index);
    void chooseAreaPreset(int preset);

    void loadSettings();
    void saveSettings();

    // The recording controller: the actions 39, 40, 44, 43 and the hotkeys (45).
    void startRecording();
    void finishCountdown();
    void togglePause();
    void stopRecording();
    void hotkeyPressed(const std::string& keycode);

    const VideoSettings& video() const { return video_; }
    const AudioSettings& audio() const { return audio_; }
    const std::map<int, std::string>& hotkeys() const { return hotkeys_; }
    const MouseStyles& mouse() const { return mouse_; }
    int state() const { return state_; }
    int recordState() const { return state_; }
    Recorder& recorder() { return *recorder_; }
    const CameraSettings& camera() const { return camera_; }
    int quality() const { return quality_; }
    bool hotkeysEnabled() const { return hotkeysEnabled_; }

  private:
    bool switchSoundSource(bool on, bool (StoreDevices::*open)(), void (StoreDevices::*release)(),
                           const wchar_t* englishAlert, const wchar_t* chineseAlert);
    void alert(const wchar_t* english, const wchar_t* chinese);
    // A controller message: Chinese for any nonzero language flag.
    void message(const wchar_t* english, const wchar_t* chinese);
    void preparationFailed(int code);
    void reopenSoundSources();
    bool recordingHeld() const { return state_ <= kRecordingPaused; }

    ActionBus& bus_;
    StoreDevices& devices_;
    std::unique_ptr<Recorder> recorder_;
    VideoSettings video_;
    AudioSettings audio_;
    std::map<int, std::string> hotkeys_;
    MouseStyles mouse_;
    int state_ = kRecordingIdle;
    CameraSettings camera_;
    int quality_ = 0;
    bool hotkeysEnabled_ = true;
    std::wstring cameraPath_ = L"none";
    std::wstring settingPath_ = L"none";
    std::wstring videoPath_ = L"none";
};

// What the user reads when a recording cannot be prepared: the text for each result code.
struct ControllerMessage {
    const wchar_t* english;
    const wchar_t* chinese;
};
ControllerMessage PreparationMessage(int code);

// A hotkey's key code: three "0"/"1" modifier flags, then a three-digit virtual-key code.
bool IsValidKeycode(const std::string& keycode);

}  // namespace vistrel
