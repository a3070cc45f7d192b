#include "vistrel/ui/Detection.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/Painting.h"
#include "platform/x11/Display.h"
#include "platform/x11/ScreenCapture.h"
#include "vistrel/engine/DisplayScale.h"
#include "vistrel/engine/Language.h"
#include "vistrel/ui/AreaLabel.h"
#include "vistrel/ui/Magnifier.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
constexpr DWORD kStyle = 0x84000000;  // popup, clipping siblings
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;

std::string SnapshotName(int n) {
    return "desktopImage-" + std::to_string(n);
}

void SendTo(HWND hwnd, UINT msg) {
    if (Desktop* desktop = Desktop::Get())
        if (CWindowWnd* window = desktop->Find(hwnd)) window->SendMessage(msg);
}
}  // namespace

Detection::Detection() = default;

Detection::~Detection() {
    if (magnifier_) magnifier_->Stop();
}

bool Detection::Create(HWND parent, const std::wstring& title, DWORD, DWORD) {
    return CWindowWnd::Create(parent, title, kStyle, kExStyle);
}

void Detection::SetToolbar(HWND toolbar) {
    toolbar_ = toolbar;
}

bool Detection::IsClosed() const {
    return closed_;
}

bool Detection::IsPicking() const {
    return !closed_ && !snapshotPending_ && IsWindowVisible();
}

RECT Detection::Selection() const {
    const RECT& d = desktop_;
    return RECT{d.left + margins_.left, d.top + margins_.top, d.right - margins_.right,
                d.bottom - margins_.bottom};
}

void Detection::InitWindow() {
    desktopImage_ = m_pm.FindControl("desktopImage");
    desktopMask_ = m_pm.FindControl("desktopMask");
    maskBorder_ = m_pm.FindControl("desktopMaskBorder");
    toolBar_ = m_pm.FindControl("toolBar");
    captureSize_ = m_pm.FindControl("captureSize");
    tips_ = m_pm.FindControl("tips");
    // The label as wide as its text: a long size text is never cut.
    if (auto* label = captureSize_ ? static_cast<CLabelUI*>(captureSize_->GetInterface("Label")) : nullptr)
        label->SetAutoCalcWidth(true);
    CControlUI* glass = m_pm.FindControl("magnifier");
    magnifier_ = glass ? static_cast<Magnifier*>(glass->GetInterface("Magnifier")) : nullptr;
    if (tips_)
        tips_->SetText(UiIsChinese() ? L"选择颜色区域或者拖拽出一片区域"
                                     : L"Select the colored area or drag a area");

    Desktop* desktop = Desktop::Get();
    if (desktop) {
        desktop_ = desktop->ScreenRect();
        finder_ = std::make_unique<platform::x11::WindowFinder>(desktop->Display());
    }
    scale_ = displayScale();
    const RECT whole{0, 0, desktop_.Width(), desktop_.Height()};
    // The mask is made once the screen's size is known, at that size, and lies over the screen.
    if (!whole.Empty()) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, whole.right, whole.bottom);
        cairo_t* cr = cairo_create(mask);
        CRenderEngine::DrawColor(cr, whole, kDim);
        cairo_destroy(cr);
        cairo_surface_flush(mask);
        m_pm.AddImage("desktopMask", mask, whole.right, whole.bottom, true);
        cairo_surface_destroy(mask);
    }
    if (desktopMask_) {
        desktopMask_->SetBkImage("desktopMask");
        desktopMask_->MoveFloat(whole);
    }
    MoveWindow(desktop_, false);
    if (desktopImage_) desktopImage_->MoveFloat(whole);
}

void Detection::StartPicking() {
    if (closed_) return;
    if (IsWindowVisible()) ShowWindow(false, false);  // a new copy of the screen is taken without us
    // What the toolbar and the frame covered must be gone from the screen before it is copied.
    if (Desktop* desktop = Desktop::Get()) platform::x11::Sync(desktop->Display());
    snapshotPending_ = true;
    SetTimer(kSnapshotTimer, kSettleMs);
}

void Detection::TakeSnapshot() {
    m_pm.RemoveImage(SnapshotName(snapshotNumber_));
    ++snapshotNumber_;
    const int width = int(desktop_.Width() * scale_), height = int(desktop_.Height() * scale_);
    if (width <= 0 || height <= 0) return;
    if (!capture_ || capture_->Width() != width || capture_->Height() != height) {
        capture_ = std::make_unique<platform::x11::ScreenCapture>();
        std::string error;
        Desktop* desktop = Desktop::Get();
        const std::string name = desktop ? platform::x11::DisplayName(desktop->Display()) : std::string();
        if (!capture_->Init(desktop_.left, desktop_.top, desktop_.left + width, desktop_.top + height, &error,
                            name.empty() ? nullptr : name.c_str()))
            capture_.reset();
    }
    // The copy lands straight in the picture: its rows are packed B, G, R, X, as cairo's RGB24 are.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (capture_ && cairo_image_surface_get_stride(image) == width * 4) {
        cairo_surface_flush(image);
        capture_->Grab(cairo_image_surface_get_data(image));
        cairo_surface_mark_dirty(image);
    }
    const std::string name = SnapshotName(snapshotNumber_);
    m_pm.AddImage(name, image, width, height, false);
    cairo_surface_destroy(image);
    if (desktopImage_) desktopImage_->SetBkImage("file='" + name + "'");
}

void Detection::ShowPicker() {
    picked_ = false;
    ShowWindow(true, true);
    if (magnifier_) {
        magnifier_->SetSnapshotNumber(snapshotNumber_);
        magnifier_->SetVisible(true);
    }
}

// The magnifier's worker is ended and joined here, so a quick restart never runs two of them.
void Detection::StopPicking() {
    KillTimer(kSnapshotTimer);
    snapshotPending_ = false;
    if (magnifier_) magnifier_->Stop();
    ShowWindow(false, false);
}

void Detection::ReleaseImages() {
    m_pm.RemoveImage(SnapshotName(snapshotNumber_));
    m_pm.RemoveImage("desktopMask");
    if (desktopImage_) desktopImage_->SetBkImage("");
    if (desktopMask_) desktopMask_->SetBkImage("");
    capture_.reset();
}

void Detection::Close() {
    if (closed_) return;
    StopPicking();
    ReleaseImages();
    closed_ = true;
    DestroyWindow();
}

void Detection::SetMask(const Margins& m) {
    margins_ = m;
    char description[260];
    std::snprintf(description, sizeof description, "file='desktopMask' scale9='%d,%d,%d,%d' hole='true'",
                  m.left, m.top, m.right, m.bottom);
    maskDescription_ = description;
    if (desktopMask_) desktopMask_->SetBkImage(maskDescription_);
    const RECT s = Selection();
    const RECT w = GetWindowRect();
    auto toWindow = [&w](const RECT& r) {
        return RECT{r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top};
    };
    if (maskBorder_) maskBorder_->MoveFloat(toWindow(s));
    if (captureSize_) captureSize_->SetText(AreaLabel(s));
    int y = s.top - kSizeBarHeight;
    if (y < 1) y = s.bottom - kSizeBarHeight;
    if (toolBar_) toolBar_->MoveFloat(toWindow(RECT{s.left, y, s.right, y + kSizeBarHeight}));
}

void Detection::OnMouseMove(POINT p, bool leftDown) {
    if (tips_) {
        const int w = tips_->GetFixedWidth(), h = tips_->GetFixedHeight();
        tips_->MoveFloat(
            RECT{p.x + kTipOffset, p.y + kTipOffset, p.x + kTipOffset + w, p.y + kTipOffset + h});
    }
    const RECT win = GetWindowRect();
    const RECT& d = desktop_;
    const int x = p.x + win.left, y = p.y + win.top;  // screen coordinates
    if (leftDown) {
        if (p == press_) return;
        const int x0 = press_.x + win.left, y0 = press_.y + win.top;
        SetMask(Margins{std::max(std::min(x, x0) - d.left, 0), std::max(std::min(y, y0) - d.top, 0),
                        std::max(d.right - std::max(x, x0), 0), std::max(d.bottom - std::max(y, y0), 0)});
        return;
    }
    // The search looks through the picker itself, which covers the screen.
    platform::x11::WindowUnderPoint under;
    RECT w = d;
    if (finder_ && finder_->Find(x, y, GetHWND(), &under))
        w = RECT{under.left, under.top, under.right, under.bottom};
    const Margins m{std::max(w.left - d.left, 0), std::max(w.top - d.top, 0), std::max(d.right - w.right, 0),
                    std::max(d.bottom - w.bottom, 0)};
    if (m == margins_) return;
    SetMask(m);
    if (maskBorder_) maskBorder_->SetVisible(true);
}

void Detection::OnLeftUp() {
    if (!picked_ && pressed_) {
        picked_ = true;
        SetMask(margins_);
        const RECT s = Selection();
        SendMessage(WM_USER + 2);
        Rect rect{s.left, s.top, s.right, s.bottom};
        if (bus_) bus_->dispatch<action::SetCaptureRect>(&rect);
    }
    pressed_ = false;
}

void Detection::OnRightUp(POINT p) {
    if (picked_) {
        const RECT win = GetWindowRect();
        if (PtInRect(Selection(), POINT{p.x + win.left, p.y + win.top})) return;
        picked_ = false;
        OnMouseMove(p, false);
        return;
    }
    // Cancelled: the toolbar and the old frame come back.
    SendMessage(WM_USER + 2);
    SendTo(toolbar_, WM_USER + 1);
}

LRESULT Detection::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (closed_) return WindowImplBase::HandleMessage(msg, wParam, lParam);
    const POINT p = PointFromParam(lParam);
    switch (msg) {
        case WM_USER + 1:
            StartPicking();
            return 0;
        case WM_USER + 2:
            StopPicking();
            return 0;
        case WM_TIMER:
            if (wParam != kSnapshotTimer) break;
            KillTimer(kSnapshotTimer);
            if (snapshotPending_) {
                snapshotPending_ = false;
                TakeSnapshot();
                ShowPicker();
            }
            return 0;
        case WM_MOUSEMOVE:
            if (IsPicking() && !picked_) OnMouseMove(p, (wParam & MK_LBUTTON) != 0);
            break;  // the magnifier dodges the mouse too
        case WM_LBUTTONDOWN:
            pressed_ = true;
            if (!picked_) press_ = p;
            return 0;
        case WM_LBUTTONUP:
            OnLeftUp();
            return 0;
        case WM_RBUTTONUP:
            OnRightUp(p);
            return 0;
        case WM_DESTROY:
            // The worker posts to the window's loop: it ends with the window, not after it.
            if (magnifier_) magnifier_->Stop();
            break;
        default:
            break;
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}

}  // namespace vistrel::ui
