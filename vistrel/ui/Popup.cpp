#include "vistrel/ui/Popup.h"

#include <algorithm>

#include "platform/toolkit/Desktop.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
constexpr int kGap = 10;
}

POINT PlacePopup(const RECT& owner, SIZE size, SIZE screen, const RECT* anchor) {
    if (!anchor) return POINT{screen.cx / 2 - size.cx / 2, screen.cy / 2 - size.cy / 2};
    int x = owner.left + anchor->left;
    if (x + size.cx > screen.cx) x = owner.left + anchor->left + anchor->Width() - size.cx;
    int y = owner.top + anchor->top + anchor->Height() + kGap;
    if (y + size.cy > screen.cy) y = owner.top - size.cy - kGap;
    // Room neither below nor above (a tall popup, the toolbar mid-screen): keep it on the screen,
    // over the toolbar if need be, so its top row and its close button stay reachable.
    x = std::max(0, std::min(x, screen.cx - size.cx));
    y = std::max(0, std::min(y, screen.cy - size.cy));
    return POINT{x, y};
}

bool Popup::CreatePopup() {
    return Create(owner_, L"Popup", 0xC4000000, WS_EX_TOOLWINDOW);
}

void Popup::Show() {
    Desktop* desktop = Desktop::Get();
    if (!desktop || !GetHWND()) return;
    RECT owner;
    if (CWindowWnd* o = desktop->Find(owner_)) owner = o->GetWindowRect();
    RECT own = GetWindowRect();
    RECT screen = desktop->ScreenRect();
    RECT anchor = anchor_ ? anchor_->GetPos() : RECT{};
    POINT at = PlacePopup(owner, SIZE{own.Width(), own.Height()}, SIZE{screen.Width(), screen.Height()},
                          anchor_ ? &anchor : nullptr);
    MoveWindow(RECT{at.x, at.y, at.x + own.Width(), at.y + own.Height()}, true);
    ShowWindow(true, true);
    shown_ = true;
    hiddenByPress_ = UINT64_MAX;
}

void Popup::Hide() {
    // Cleared first: unmapping takes the focus away, and that focus loss must not hide us again.
    shown_ = false;
    ShowWindow(false, false);
}

void Popup::Toggle() {
    Desktop* desktop = Desktop::Get();
    if (shown_) {
        Hide();
    } else if (desktop && hiddenByPress_ == desktop->PressSerial()) {
        // The press on our button already closed us by taking the focus; its click must not reopen.
        hiddenByPress_ = UINT64_MAX;
    } else {
        Show();
    }
}

LRESULT Popup::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KILLFOCUS) {
        if (shown_) {
            if (Desktop* desktop = Desktop::Get()) hiddenByPress_ = desktop->PressSerial();
            Hide();
        }
        return 0;
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

}  // namespace vistrel::ui
