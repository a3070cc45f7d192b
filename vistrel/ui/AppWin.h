#pragma once

// The floating toolbar: a running clock, minimise and close, and the buttons for the capture area,
// start or pause, end, audio, camera and settings. It owns the four drop-down popups and the notices
// around a recording, and turns clicks into actions for the store.

#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/Window.h"
#include "vistrel/engine/ActionBus.h"

namespace vistrel::ui {

class AudioSetting;
class CameraSetting;
class CaptureDropDownList;
class CountDown;
class GeneratingWin;
class SettingPopup;
class StopTips;

// What the toolbar reads of the store: the recording state and a hotkey's key-code text.
struct StoreReader {
    std::function<int()> recordState;
    std::function<std::string(int action)> hotkey;
};

// The end-recording tip for the hotkey shown as `hotkeyText`, in the UI language, with the name
// escaped for the tip's colour markup and cut to the tip buffer's 259 characters.
std::wstring EndRecordingTip(const std::wstring& hotkeyText);
// The clock's text for a count of seconds: "hh:mm:ss".
std::wstring ClockText(int seconds);

class AppWin : public platform::toolkit::WindowImplBase {
  public:
    explicit AppWin(ActionBus& bus);
    // Takes the popups and any notice still up with it.
    ~AppWin() override;

    std::string GetWindowClassName() const override { return "App"; }
    int GetLayoutId() const override { return 169; }

    void SetStore(StoreReader store) { store_ = std::move(store); }
    void SetPickerWindow(platform::toolkit::HWND picker) { picker_ = picker; }
    void SetFrameWindow(platform::toolkit::HWND frame) { frame_ = frame; }
    // What OnStopping does last: ends the process (the entry closes the display first).
    void SetExit(std::function<void()> exit) { exit_ = std::move(exit); }

    void PlaceBeside(const platform::toolkit::RECT& area);
    void OnPrepared();
    void OnStarted();
    void OnPaused();
    void OnResumed();
    void OnStopping();

    SettingPopup* Settings() const { return settingPopup_.get(); }
    AudioSetting* Audio() const { return audioSetting_.get(); }
    CameraSetting* Camera() const { return cameraSetting_.get(); }
    CaptureDropDownList* AreaList() const { return dropDownList_.get(); }
    StopTips* CurrentStopTips() const { return stopTips_; }
    CountDown* CurrentCountDown() const { return countDown_; }
    bool Overlapping() const { return overlap_; }
    int ElapsedSeconds() const { return elapsed_; }
    const std::wstring& TipText() const { return stopTipText_; }

    void InitWindow() override;
    void Notify(platform::toolkit::TNotifyUI& msg) override;
    platform::toolkit::LRESULT OnClose(platform::toolkit::UINT msg, platform::toolkit::WPARAM wParam,
                                       platform::toolkit::LPARAM lParam, bool& handled) override;
    platform::toolkit::LRESULT HandleCustomMessage(platform::toolkit::UINT msg,
                                                   platform::toolkit::WPARAM wParam,
                                                   platform::toolkit::LPARAM lParam, bool& handled) override;

  private:
    void Tick();
    void SetStartImage(const char* description);

    ActionBus& bus_;
    StoreReader store_;
    std::function<void()> exit_;
    platform::toolkit::HWND picker_ = 0;
    platform::toolkit::HWND frame_ = 0;
    platform::toolkit::CButtonUI* captureBtn_ = nullptr;
    platform::toolkit::CButtonUI* settingBtn_ = nullptr;
    platform::toolkit::CButtonUI* audioBtn_ = nullptr;
    platform::toolkit::CButtonUI* startBtn_ = nullptr;
    platform::toolkit::CButtonUI* cameraBtn_ = nullptr;
    platform::toolkit::CControlUI* timer_ = nullptr;
    std::unique_ptr<CaptureDropDownList> dropDownList_;
    std::unique_ptr<SettingPopup> settingPopup_;
    std::unique_ptr<AudioSetting> audioSetting_;
    std::unique_ptr<CameraSetting> cameraSetting_;
    StopTips* stopTips_ = nullptr;
    CountDown* countDown_ = nullptr;
    GeneratingWin* generating_ = nullptr;
    bool overlap_ = false;
    std::wstring stopTipText_;
    std::wstring countDownText_;
    // Seconds of recording: counts clock ticks, so paused time is left out; never reset.
    int elapsed_ = 0;
};

}  // namespace vistrel::ui
