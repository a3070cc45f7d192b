/*
 * Runs the recording toolbar window. InitWindow caches its buttons, sets the tooltips, builds the
 * four hidden drop-down popups and pre-decodes the start button's images. Notify turns clicks into
 * popup toggles or actions on the bus. The recording lifecycle is driven through OnPrepared,
 * OnStarted, OnPaused or OnResumed, and OnStopping. Custom messages pass control between this
 * window, the frame and the picker. They also chain the notices: OnPrepared puts up the stop tip,
 * the tip's end replaces it with a countdown, and the countdown's end dispatches
 * CountdownFinished.
 */
#include "vistrel/ui/AppWin.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/Painting.h"
#include "vistrel/engine/InputManager.h"
#include "vistrel/engine/Language.h"
#include "vistrel/ui/AudioSetting.h"
#include "vistrel/ui/CameraSetting.h"
#include "vistrel/ui/CaptureDropDownList.h"
#include "vistrel/ui/Notice.h"
#include "vistrel/ui/SettingPopup.h"
#include "vistrel/ui/StopTips.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
constexpr UINT kClockTimer = 1;
// Passed to the store's hotkey reader to get the end-recording key-code.
constexpr int kEndRecordingHotkey = 2;
constexpr size_t kTipBuffer = 260;  // characters, the terminator included
// Each state change blocks the UI thread for this long before the clock is started or the window
// restored.
constexpr auto kSettle = std::chrono::milliseconds(24);

constexpr const char* kPauseImage = "res='163' restype='png' source='0,0,32,32' dest='16,16,48,48'";
constexpr const char* kRecordImage = "res='159' restype='PNG' source='0,0,32,32' dest='16,16,48,48'";
// Parsed and cached by InitWindow; the first entry is the pause image itself.
constexpr const char* kPreloaded[] = {kPauseImage,
                                      "res='160' restype='png' source='0,0,32,32' dest='16,16,48,48'",
                                      "res='162' restype='png' source='0,0,32,32' dest='16,16,48,48'"};

// Reads the UI language on every call, so text follows the language current at that moment.
const wchar_t* Text(const wchar_t* chinese, const wchar_t* english) {
    return UiIsChinese() ? chinese : english;
}

// Returns null when no control has the name.
CButtonUI* FindButton(CPaintManagerUI& pm, const char* name) {
    CControlUI* c = pm.FindControl(name);
    return c ? static_cast<CButtonUI*>(c->GetInterface("Button")) : nullptr;
}

template <typename P>
std::unique_ptr<P> MakePopup(HWND owner, CControlUI* anchor) {
    auto popup = std::make_unique<P>(owner);
    popup->CreatePopup();
    popup->SetAnchor(anchor);
    popup->Hide();
    return popup;
}
}  // namespace

// With the hotkey text "Ctrl+F10", the English tip reads "Press <c #ef444b>Ctrl+F10</c> end
// recording". Both formats contain "%s", so find never fails.
std::wstring EndRecordingTip(const std::wstring& hotkeyText) {
    const std::wstring format =
        Text(L"按 <c #ef444b>%s</c> 结束录制", L"Press <c #ef444b>%s</c> end recording");
    std::wstring tip = format;
    tip.replace(tip.find(L"%s"), 2, EscapeColorMarkup(hotkeyText));
    if (tip.size() > kTipBuffer - 1) tip.resize(kTipBuffer - 1);
    return tip;
}

// 3725 seconds gives "01:02:05". Hours are not wrapped, so 360000 seconds gives "100:00:00".
std::wstring ClockText(int seconds) {
    wchar_t text[kTipBuffer];
    std::swprintf(text, kTipBuffer, L"%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    return text;
}

// Until SetExit replaces it, OnStopping ends the process with status 1.
AppWin::AppWin(ActionBus& bus) : bus_(bus), exit_([] { std::exit(1); }) {}

// The popups are released by their unique_ptr members after this body runs.
AppWin::~AppWin() {
    // Notices free themselves with their windows.
    if (stopTips_) stopTips_->DestroyWindow();
    if (countDown_) countDown_->DestroyWindow();
    if (generating_) generating_->DestroyWindow();
}

void AppWin::InitWindow() {
    timer_ = m_pm.FindControl("timer");
    captureBtn_ = FindButton(m_pm, "captureBtn");
    settingBtn_ = FindButton(m_pm, "settingBtn");
    audioBtn_ = FindButton(m_pm, "audioBtn");
    startBtn_ = FindButton(m_pm, "startBtn");
    cameraBtn_ = FindButton(m_pm, "cameraBtn");
    const struct {
        const char* name;
        const wchar_t* chinese;
        const wchar_t* english;
    } tips[] = {{"minbtn", L"最小化窗口", L"Minimize"},
                {"closeBtn", L"关闭", L"Close"},
                {"endBtn", L"结束录制", L"End"},
                {"audioBtn", L"音频捕获设置", L"Audio capture setting"},
                {"cameraBtn", L"摄像头设置", L"Camera setting"},
                {"startBtn", L"开始录制", L"Start"},
                {"settingBtn", L"设置", L"Setting"}};
    for (const auto& tip : tips)
        if (CControlUI* c = m_pm.FindControl(tip.name)) c->SetToolTip(Text(tip.chinese, tip.english));
    // Created after the buttons are looked up, because each popup anchors to its button.
    settingPopup_ = MakePopup<SettingPopup>(GetHWND(), settingBtn_);
    if (captureBtn_) captureBtn_->SetToolTip(Text(L"设置录制区域", L"Capture area setting"));
    dropDownList_ = MakePopup<CaptureDropDownList>(GetHWND(), captureBtn_);
    audioSetting_ = MakePopup<AudioSetting>(GetHWND(), audioBtn_);
    cameraSetting_ = MakePopup<CameraSetting>(GetHWND(), cameraBtn_);
    // Decoded now, so the first switch of the start button's image does not wait for it.
    for (const char* description : kPreloaded) {
        ImageDescription image;
        if (ParseImageDescription(description, &image)) m_pm.GetImage(image);
    }
}

void AppWin::Notify(TNotifyUI& msg) {
    if (msg.sType == "click" && msg.pSender) {
        const std::string& name = msg.pSender->GetName();
        if (name == "captureBtn" && dropDownList_) {
            dropDownList_->Toggle();
        } else if (name == "settingBtn" && settingPopup_) {
            settingPopup_->Toggle();
        } else if (name == "audioBtn" && audioSetting_) {
            audioSetting_->Toggle();
        } else if (name == "cameraBtn" && cameraSetting_) {
            cameraSetting_->Toggle();
        } else if (name == "startBtn") {
            // Without a state reader, or in state 4, a click starts recording; otherwise it
            // toggles pause.
            const bool idle = !store_.recordState || store_.recordState() == 4;
            bus_.dispatch(idle ? action::StartRequested : action::PauseToggleRequested, nullptr);
        } else if (name == "closeBtn" || name == "endBtn") {
            // Sent synchronously, so OnClose dispatches StopRequested before this returns.
            SendMessage(WM_CLOSE);
            return;  // the window may be gone
        }
    }
    WindowImplBase::Notify(msg);
}

LRESULT AppWin::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
    // The stop action goes out before the base handler closes the window.
    bus_.dispatch(action::StopRequested, nullptr);
    handled = false;  // the base closes the window
    return 0;
}

LRESULT AppWin::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    switch (msg) {
        case WM_USER + 1:  // the picker was cancelled
            ShowWindow(true, true);
            CWindowWnd::SendMessageTo(frame_, WM_USER + 1);
            break;
        case WM_USER + 4:  // "custom" in the area list: pick an area
            ShowWindow(false, false);
            CWindowWnd::SendMessageTo(frame_, WM_USER + 2);
            CWindowWnd::SendMessageTo(picker_, WM_USER + 1);
            break;
        case WM_USER + 6:  // the count-down is over
            if (countDown_) countDown_->Close();
            // Cleared so the destructor does not destroy the closed countdown a second time.
            countDown_ = nullptr;
            bus_.dispatch(action::CountdownFinished, nullptr);
            break;
        case WM_USER + 7:  // the tip is over: count down
            // The countdown shows the same text the stop tip had, copied in OnPrepared.
            countDown_ = new CountDown(GetHWND(), countDownText_);
            if (stopTips_) stopTips_->Close();
            // Cleared for the same reason as the countdown pointer above.
            stopTips_ = nullptr;
            break;
        case WM_TIMER:
            if (wParam == kClockTimer) Tick();
            break;
        default:
            break;
    }
    // Every message, handled here or not, still reaches the base.
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

// Take a 400x60 toolbar on a 1920x1080 desktop and an area of (100,200)-(1500,900). The toolbar
// goes above the area at (1100,125). If the area's top were 30, the toolbar would go below at y
// 915. A full-screen area fits neither above nor below, so the toolbar sits at the top centre
// (760,0) with overlap_ set.
void AppWin::PlaceBeside(const RECT& area) {
    const RECT own = GetWindowRect();
    const int w = own.Width(), h = own.Height();
    const RECT desktop = Desktop::Get()->ScreenRect();
    const int topCentre = desktop.Width() / 2 - w / 2;
    int x = topCentre, y = 0;
    // Stays true unless a place above or below the area is found. Later it decides whether start
    // and resume minimise the toolbar.
    overlap_ = true;
    if (w > 0 && h > 0 && area.right - w > 0) {
        x = area.right - w;
        if (area.top - h - 5 >= 0) {
            y = area.top - h - 15;
            overlap_ = false;
        } else if (area.bottom + 5 + h > desktop.Height()) {
            x = topCentre;
        } else {
            y = area.bottom + 15;
            overlap_ = false;
        }
    }
    MoveWindow(RECT{x, y, x + w, y + h}, true);
    ShowWindow(true, true);
}

// Locks the toolbar for recording: the buttons are disabled, any open popup is hidden and the stop
// tip is raised.
void AppWin::OnPrepared() {
    for (CButtonUI* b : {captureBtn_, settingBtn_, audioBtn_, startBtn_, cameraBtn_})
        if (b) b->SetEnabled(false);
    for (Popup* p : {static_cast<Popup*>(dropDownList_.get()), static_cast<Popup*>(settingPopup_.get()),
                     static_cast<Popup*>(audioSetting_.get()), static_cast<Popup*>(cameraSetting_.get())})
        if (p) p->Hide();
    if (overlap_) SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    // With no hotkey reader, the tip is built from an empty key-code.
    const std::string keycode = store_.hotkey ? store_.hotkey(kEndRecordingHotkey) : std::string();
    stopTipText_ = EndRecordingTip(hotkeyDisplayText(keycode));
    stopTips_ = new StopTips(GetHWND(), stopTipText_);
    countDownText_ = stopTipText_;
}

void AppWin::SetStartImage(const char* description) {
    if (startBtn_) startBtn_->SetNormalImage(description);
}

void AppWin::OnStarted() {
    // The pause image stands on the start button while recording runs.
    SetStartImage(kPauseImage);
    if (startBtn_) startBtn_->SetEnabled(true);
    // Painted before the pause so the new image shows before the clock starts.
    PaintNow();
    std::this_thread::sleep_for(kSettle);
    SetTimer(kClockTimer, 1000);
}

void AppWin::OnPaused() {
    // Stopping the clock keeps paused time out of elapsed_.
    KillTimer(kClockTimer);
    std::this_thread::sleep_for(kSettle);
    // Restores the toolbar in case start or resume minimised it.
    SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    SetStartImage(kRecordImage);
}

void AppWin::OnResumed() {
    SetStartImage(kPauseImage);
    if (overlap_) SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    std::this_thread::sleep_for(kSettle);
    SetTimer(kClockTimer, 1000);
}

void AppWin::OnStopping() {
    // Kept in generating_ so the destructor can destroy it.
    generating_ = new GeneratingWin;
    KillTimer(kClockTimer);
    if (startBtn_) startBtn_->SetEnabled(false);
    // With the default exit, the process ends here and the destructor never runs.
    if (exit_) exit_();
}

void AppWin::Tick() {
    // One call per clock-timer tick, about once a second while recording runs.
    ++elapsed_;
    if (timer_) timer_->SetText(ClockText(elapsed_));
}

}  // namespace vistrel::ui
