/*
 * Runs a self-closing toast window and keeps a process-wide list of every open one, oldest first.
 * The constructor registers the alert and opens its window, InitWindow starts the countdown timer
 * and fills in the label, and the first paint sizes and centres the window on its label. A timer
 * expiry or a click leads to CloseAlert. The window's final message then takes the alert off the
 * list.
 */
#include "vistrel/ui/Alert.h"

#include <algorithm>

#include "platform/toolkit/Desktop.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
constexpr UINT kTimer = 1;

// Heap-allocated and never freed, so alerts that close during static destruction still find a live
// list.
std::vector<Alert*>& List() {
    static auto* alerts = new std::vector<Alert*>;  // never destroyed: alerts may outlive statics
    return *alerts;
}
}  // namespace

Alert::Alert(int tickMs, int lifetimeMs, const std::wstring& text, std::function<void()> callback)
    : Notice(192, "Alert"),
      tickMs_(tickMs == 0 ? 1000 : tickMs),
      lifetimeMs_(lifetimeMs),
      remaining_(lifetimeMs),
      text_(text),
      callback_(std::move(callback)) {
    // Registered before Open, so OpenAlerts already includes this alert while its window is being
    // created.
    List().push_back(this);
    Open(0, L"Alert");
}

const std::vector<Alert*>& Alert::OpenAlerts() {
    return List();
}

void Alert::InitWindow() {
    // A negative tick still gives the timer a 1000 ms period.
    SetTimer(kTimer, UINT(tickMs_ > 0 ? tickMs_ : 1000));
    remaining_ = lifetimeMs_;
    if (CControlUI* label = m_pm.FindControl("tipsLabel")) label->SetText(text_);
}

LRESULT Alert::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT:
            if (!sized_) SizeToLabel();
            break;
        case WM_TIMER:
            if (wParam != kTimer) break;
            // With a 1000 ms tick and a 3000 ms lifetime, the third tick leaves 0, and 0 / 1000
            // closes the alert.
            remaining_ -= 1000;
            if (remaining_ / tickMs_ <= 0) {
                CloseAlert();
                // Returns at once, because the object is gone after CloseAlert and the base
                // handler must not run.
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
            if (callback_) callback_();
            CloseAlert();
            return 0;
        default:
            break;
    }
    LRESULT result = Notice::HandleMessage(msg, wParam, lParam);
    // After the paint manager's own cursor choice, so the hand stays.
    if (msg == WM_MOUSEMOVE) SetCursor(IDC_HAND);
    return result;
}

// For a 200x30 label on a 1920x1080 screen, the window becomes 232x50 at (844, 515). An empty
// layout returns early without setting sized_, so the next paint tries again.
void Alert::SizeToLabel() {
    m_pm.UpdateLayoutIfNeeded();
    CControlUI* label = m_pm.FindControl("tipsLabel");
    if (!label) return;
    const RECT pos = label->GetPos();
    if (pos.Width() <= 0 || pos.Height() == 0) return;
    const int w = pos.Width() + 32, h = pos.Height() + 20;
    const RECT desktop = Desktop::Get()->ScreenRect();
    const int x = desktop.left + (desktop.Width() - w) / 2, y = desktop.top + (desktop.Height() - h) / 2;
    MoveWindow(RECT{x, y, x + w, y + h}, false);
    sized_ = true;
}

void Alert::CloseAlert() {
    KillTimer(kTimer);
    ShowWindow(false, false);
    DestroyWindow();
}

void Alert::OnFinalMessage(HWND hwnd) {
    std::vector<Alert*>& list = List();
    // Removed before the base handler runs, which may end this object's life.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Notice::OnFinalMessage(hwnd);
}

}  // namespace vistrel::ui
