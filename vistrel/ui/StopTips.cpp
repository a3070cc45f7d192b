/*
 * Runs the short timed tips shown before recording. InitWindow starts a one-second timer and fills
 * the tip label. Each WM_TIMER tick goes to Tick, which takes a second off the remaining time and
 * either shows the new count or ends the tip. To end it, the tip hides, tells its owner with its
 * done message, and destroys itself. StopTips and CountDown differ only in layout, window class,
 * done message and whether the count is shown.
 */
#include "vistrel/ui/StopTips.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
constexpr UINT kTimer = 1;
}

TimedTip::TimedTip(int layoutId, std::string windowClass, HWND owner, std::wstring text, UINT doneMessage)
    : Notice(layoutId, std::move(windowClass)),
      owner_(owner),
      text_(std::move(text)),
      doneMessage_(doneMessage) {}

void TimedTip::InitWindow() {
    // tickMs_ is 1000, so the timer fires once a second, and each window starts again from the
    // full 3000 ms.
    SetTimer(kTimer, UINT(tickMs_));
    remaining_ = kLifetimeMs;
    if (CControlUI* label = m_pm.FindControl("tipsLabel")) {
        label->SetText(text_);
        label->SetAttribute("showhtml", "true");
    }
}

LRESULT TimedTip::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    if (msg == WM_TIMER && wParam == kTimer) {
        handled = true;
        Tick();  // may destroy the window and this object
        return 0;
    }
    return Notice::HandleCustomMessage(msg, wParam, lParam, handled);
}

void TimedTip::Tick() {
    remaining_ -= 1000;
    // Traced: 3000 becomes 2000 and shows 2, then 1000 shows 1, then 0 ends the tip, so it lives
    // three ticks.
    const int count = remaining_ / tickMs_;
    if (count >= 1) {
        ShowCount(count);
        return;
    }
    // Hidden and painted at once, so the tip is gone from the screen before the owner's handler
    // runs.
    ShowWindow(false, false);
    PaintNow();
    // Stopped before notifying, so no further tick reaches a window that is being torn down.
    KillTimer(kTimer);
    // Read into locals so nothing after the synchronous send depends on this object's fields.
    const HWND owner = owner_;
    const UINT message = doneMessage_;
    CWindowWnd::SendMessageTo(owner, message);
    DestroyWindow();
}

StopTips::StopTips(HWND owner, const std::wstring& text)
    : TimedTip(200, "StopTips", owner, text, WM_USER + 7) {
    Open(owner, L"stop_tips");
}

CountDown::CountDown(HWND owner, const std::wstring& text)
    : TimedTip(173, "CoundDown", owner, text, WM_USER + 6) {
    Open(owner, L"countdown");
}

void CountDown::InitWindow() {
    TimedTip::InitWindow();
    if (CControlUI* label = m_pm.FindControl("tipsLabel")) label->SetAttribute("endellipsis", "true");
}

void CountDown::ShowCount(int count) {
    if (CControlUI* label = m_pm.FindControl("countDownLabel")) label->SetText(std::to_wstring(count));
}

}  // namespace vistrel::ui
