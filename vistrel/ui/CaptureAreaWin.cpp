#include "vistrel/ui/CaptureAreaWin.h"

#include <algorithm>

#include "platform/toolkit/Desktop.h"
#include "vistrel/ui/AreaLabel.h"
#include "vistrel/ui/TransformTool.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
constexpr DWORD kStyle = 0x84000000;                          // popup, clipping siblings
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;  // unmanaged, above the others
}  // namespace

CaptureAreaWin::CaptureAreaWin() = default;

bool CaptureAreaWin::Create(HWND parent, const std::wstring& title, DWORD, DWORD) {
    return CWindowWnd::Create(parent, title, kStyle, kExStyle);
}

void CaptureAreaWin::SetToolbar(HWND toolbar) {
    toolbar_ = toolbar;
}

void CaptureAreaWin::SetBus(ActionBus* bus) {
    bus_ = bus;
    if (tool_) tool_->SetBus(bus);
}

void CaptureAreaWin::InitWindow() {
    CControlUI* tool = m_pm.FindControl("captureArea");
    tool_ = tool ? static_cast<TransformTool*>(tool->GetInterface("TransformTool")) : nullptr;
    CControlUI* drag = m_pm.FindControl("dragBtn");
    dragBtn_ = drag;
    toolBar_ = m_pm.FindControl("toolBar");
    captureSize_ = m_pm.FindControl("captureSize");
    // The size bar grows with its label: a long size text is never cut.
    if (auto* label = captureSize_ ? static_cast<CLabelUI*>(captureSize_->GetInterface("Label")) : nullptr)
        label->SetAutoCalcWidth(true);
    if (toolBar_) barWidth_ = toolBar_->GetFixedWidth();
    if (tool_) tool_->SetBus(bus_);
    if (auto* button = drag ? static_cast<DragButton*>(drag->GetInterface("DragButton")) : nullptr)
        button->SetTarget(this);
    if (Desktop* desktop = Desktop::Get()) desktop_ = desktop->ScreenRect();
    MoveWindow(desktop_, false);
}

RECT CaptureAreaWin::ToWindow(const RECT& r) const {
    const RECT w = GetWindowRect();
    return RECT{r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top};
}

void CaptureAreaWin::SetArea(const RECT& area) {
    ShowWindow(true, true);
    // A side of exactly the minimum is a frame shrunk by its handles as far as they go: it is shown.
    if (area.Width() < kMinimumSide || area.Height() < kMinimumSide) return;
    area_ = area;
    if (!tool_) return;
    const RECT inner = ToWindow(area);
    tool_->SetOuterRect(inner);
    if (captureSize_) captureSize_->SetText(AreaLabel(area));
    if (dragBtn_) {
        const int w = dragBtn_->GetFixedWidth(), h = dragBtn_->GetFixedHeight();
        const int x = (inner.left + inner.right) / 2 - w / 2, y = (inner.top + inner.bottom) / 2 - h / 2;
        const RECT tool = tool_->GetPos();  // the button floats inside the frame
        dragBtn_->MoveFloat(RECT{x - tool.left, y - tool.top, x - tool.left + w, y - tool.top + h});
    }
    if (toolBar_) {
        const RECT inset = static_cast<CContainerUI*>(toolBar_->GetInterface("Container"))->GetInset();
        const int text = captureSize_ ? captureSize_->EstimateSize(SIZE{}).cx : 0;
        const int w = std::max(barWidth_, text + inset.left + inset.right), h = toolBar_->GetFixedHeight();
        const int x = inner.left + kSizeBarInset, y = inner.top + kSizeBarInset;
        toolBar_->MoveFloat(RECT{x, y, x + w, y + h});
    }
}

void CaptureAreaWin::MoveArea(int dx, int dy) {
    if (!tool_) return;
    const RECT w = GetWindowRect();
    const RECT inner = tool_->GetInnerRect();
    RECT r{inner.left + w.left, inner.top + w.top, inner.right + w.left, inner.bottom + w.top};
    const RECT& d = desktop_;
    if (r.left + dx >= d.left && r.right + dx <= d.right) {
        r.left += dx;
        r.right += dx;
    }
    if (r.top + dy >= d.top && r.bottom + dy <= d.bottom) {
        r.top += dy;
        r.bottom += dy;
    }
    PostCaptureRect(r);
}

void CaptureAreaWin::PostCaptureRect(const RECT& area) {
    Rect rect{area.left, area.top, area.right, area.bottom};
    if (bus_) bus_->dispatch<action::SetCaptureRect>(&rect);
}

uint32_t CaptureAreaWin::FrameColor() const {
    return tool_ ? tool_->GetBorderColor() : 0;
}

void CaptureAreaWin::StartBlinking() {
    if (blinking_) return;
    blinking_ = true;
    SetTimer(kBlinkTimer, kBlinkMs);
}

void CaptureAreaWin::StopBlinking() {
    if (!blinking_) return;
    blinking_ = false;
    KillTimer(kBlinkTimer);
    if (tool_) tool_->SetBracketColor(kRed);
}

void CaptureAreaWin::Blink() {
    if (tool_) tool_->SetBracketColor(tool_->GetBorderColor() == kRed ? kClear : kRed);
}

void CaptureAreaWin::LockForRecording() {
    locked_ = true;
    if (toolBar_) toolBar_->SetVisible(false);
    if (dragBtn_) dragBtn_->SetVisible(false);
    if (tool_) tool_->SetEnabled(false);
    PaintNow();
    if (!tool_) return;
    // A full-screen area's frame lies wholly off the screen: nothing of it would show.
    const RECT p = tool_->GetPos(), d = ToWindow(desktop_);
    if (p.left < d.left && p.right > d.right && p.bottom > d.bottom && p.top < d.top)
        tool_->SetVisible(false);
}

RECT CaptureAreaWin::Area() const {
    return area_;
}

bool CaptureAreaWin::IsBlinking() const {
    return blinking_;
}

bool CaptureAreaWin::IsLocked() const {
    return locked_;
}

LRESULT CaptureAreaWin::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    if (msg == WM_USER + 1) {
        ShowWindow(true, false);
    } else if (msg == WM_USER + 2) {
        ShowWindow(false, false);
    } else if (msg == WM_TIMER && wParam == kBlinkTimer) {
        Blink();
    } else {
        return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    return 0;
}

// Only the painted parts can be seen or clicked; a cleared bracket leaves the desktop showing.
bool CaptureAreaWin::ShapeAreas(std::vector<RECT>* areas) {
    if (tool_ && tool_->IsVisible()) {
        for (const RECT& box : tool_->BracketBoxes()) areas->push_back(box);
        if (tool_->IsEnabled())
            for (int i = 0; i <= 8; ++i) areas->push_back(tool_->HandleRect(i));
    }
    if (dragBtn_ && dragBtn_->IsVisible()) areas->push_back(dragBtn_->GetPos());
    if (toolBar_ && toolBar_->IsVisible()) areas->push_back(toolBar_->GetPos());
    return true;
}

}  // namespace vistrel::ui
