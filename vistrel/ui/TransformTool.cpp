/*
 * Runs the resizable frame drawn around the capture rectangle. Handles are numbered 0 to 8 in a
 * row-major 3x3 grid, and 4 is the centre. On UIEVENT_SETCURSOR, HitTest picks a handle and
 * remembers it. A button press then captures the mouse, and each move calls Drag. Drag shifts the
 * sides that handle owns, clamps the result to the desktop and the minimum size, and dispatches
 * SetCaptureRect on the bus. The frame moves only when SetOuterRect is called. PaintBorder draws
 * the corner brackets and, while enabled, the handle squares.
 */
#include "vistrel/ui/TransformTool.h"

#include <algorithm>

#include "platform/toolkit/PaintManager.h"
#include "platform/toolkit/Painting.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
// Indexed by handle number: corners get diagonal arrows, edge midpoints straight ones, and the
// centre the move cursor.
constexpr int kCursors[9] = {IDC_SIZENWSE, IDC_SIZENS,   IDC_SIZENESW, IDC_SIZEWE,  IDC_SIZEALL,
                             IDC_SIZEWE,   IDC_SIZENESW, IDC_SIZENS,   IDC_SIZENWSE};
}

void* TransformTool::GetInterface(std::string_view name) {
    return name == "TransformTool" ? this : CContainerUI::GetInterface(name);
}

RECT TransformTool::HandleRect(int handle) const {
    const RECT& p = pos_;
    // Mid-edge squares span cx - 6 to cx + 6 (or cy), so each square is 12 px on its side along
    // the frame's own edge.
    const int s = kHandleSize, cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    switch (handle) {
        case 0:
            return RECT{p.left, p.top, p.left + s, p.top + s};
        case 1:
            return RECT{cx - s / 2, p.top, cx + s / 2, p.top + s};
        case 2:
            return RECT{p.right - s, p.top, p.right, p.top + s};
        case 3:
            return RECT{p.left, cy - s / 2, p.left + s, cy + s / 2};
        case 5:
            return RECT{p.right - s, cy - s / 2, p.right, cy + s / 2};
        case 6:
            return RECT{p.left, p.bottom - s, p.left + s, p.bottom};
        case 7:
            return RECT{cx - s / 2, p.bottom - s, cx + s / 2, p.bottom};
        case 8:
            return RECT{p.right - s, p.bottom - s, p.right, p.bottom};
        default:
            return RECT{};  // the centre has no square
    }
}

RECT TransformTool::Desktop() const {
    if (manager_ && manager_->GetRoot()) return manager_->GetRoot()->GetPos();
    return RECT{};
}

int TransformTool::HitTest(POINT point) {
    int hit = -1;
    // Searches from handle 8 downward, and the first square containing the point wins.
    for (int h = 8; h >= 0 && hit < 0; --h)
        if (PtInRect(HandleRect(h), point)) hit = h;
    if (hit < 0) {
        const RECT d = Desktop();
        // Only one edge band is tested, in the order bottom, right, left, top. For example, a
        // frame whose bottom is 10 px above the desktop's bottom gives handle 7 to any point
        // within the band above its bottom edge.
        const int band = 2 * inset_.left;
        const RECT& p = pos_;
        if (d.bottom - p.bottom < kEdgeReach) {
            if (PtInRect(RECT{p.left, p.bottom - band, p.right, p.bottom}, point)) hit = 7;
        } else if (d.right - p.right < kEdgeReach) {
            if (PtInRect(RECT{p.right - band, p.top, p.right, p.bottom}, point)) hit = 5;
        } else if (p.left - d.left < kEdgeReach) {
            if (PtInRect(RECT{p.left, p.top, p.left + band, p.bottom}, point)) hit = 3;
        } else if (p.top - d.top < kEdgeReach) {
            if (PtInRect(RECT{p.left, p.top, p.right, p.top + band}, point)) hit = 1;
        }
    }
    // A miss means the centre, 4, which Drag ignores.
    activeHandle_ = hit < 0 ? 4 : hit;
    return kCursors[activeHandle_];
}

void TransformTool::SetOuterRect(const RECT& r) {
    const int b = borderSize_;
    // Grows by b on the left and top and by b + b/2 on the right and bottom. With b = 4, inner
    // {100,100,500,400} becomes outer {96,96,506,406}, and GetInnerRect turns 506 back into 500.
    RECT outer{r.left - b, r.top - b, r.right + b + b / 2, r.bottom + b + b / 2};
    RECT parent = parent_ ? parent_->GetPos() : RECT{};
    SetFloat(true);  // placed by the capture rectangle, never by the layout
    // The float position is relative to the parent's position, but SetPos takes the absolute
    // rectangle.
    SetFloatPos(RECT{outer.left - parent.left, outer.top - parent.top, outer.right - parent.left,
                     outer.bottom - parent.top});
    SetPos(outer);
}

RECT TransformTool::GetInnerRect() const {
    const int b = borderSize_;
    return RECT{pos_.left + b, pos_.top + b, pos_.right - b - b / 2, pos_.bottom - b - b / 2};
}

void TransformTool::Drag(POINT point) {
    // last_ moves on every call, even for the centre handle, so the next delta never includes an
    // ignored stretch.
    const int dx = point.x - last_.x, dy = point.y - last_.y;
    last_ = point;
    RECT r = GetInnerRect();
    const RECT d = Desktop();
    const int h = activeHandle_;
    if (h == 4) return;
    if (h == 0 || h == 3 || h == 6) r.left += dx;
    if (h == 2 || h == 5 || h == 8) r.right += dx;
    if (h == 0 || h == 1 || h == 2) r.top += dy;
    if (h == 6 || h == 7 || h == 8) r.bottom += dy;
    const bool leftMoved = h == 0 || h == 3 || h == 6;
    const bool topMoved = h == 0 || h == 1 || h == 2;
    // The desktop clamp comes first. The 200 px minimum is then kept by moving the side being
    // dragged. For example, dragging the left side to 150 px from the right puts it back at right
    // - 200.
    r.left = std::max(r.left, d.left);
    r.top = std::max(r.top, d.top);
    r.right = std::min(r.right, d.right);
    r.bottom = std::min(r.bottom, d.bottom);
    if (r.right < r.left + kMinimumSize) {
        if (leftMoved)
            r.left = r.right - kMinimumSize;
        else
            r.right = r.left + kMinimumSize;
    }
    if (r.bottom < r.top + kMinimumSize) {
        if (topMoved)
            r.top = r.bottom - kMinimumSize;
        else
            r.bottom = r.top + kMinimumSize;
    }
    // Only the request is sent; the frame itself is placed when the store's answer comes back
    // through SetOuterRect.
    PostCaptureRect(r);
}

void TransformTool::PostCaptureRect(const RECT& inner) {
    // Window coordinates → screen coordinates: the desktop's corner is the screen's origin.
    const RECT screen = manager_ ? manager_->DesktopRect() : RECT{};
    Rect rect{inner.left - screen.left, inner.top - screen.top, inner.right - screen.left,
              inner.bottom - screen.top};
    if (bus_) bus_->dispatch<action::SetCaptureRect>(&rect);
}

void TransformTool::DoEvent(TEventUI& event) {
    // A disabled frame swallows every event, so the container sees none either.
    if (!enabled_) return;
    switch (event.Type) {
        case UIEVENT_SETCURSOR:
            // The cursor, and so the active handle, is frozen during a drag.
            if (!captured_ && manager_) manager_->SetCursor(HitTest(event.ptMouse));
            return;
        case UIEVENT_BUTTONDOWN:
            captured_ = true;
            last_ = event.ptMouse;
            return;
        case UIEVENT_BUTTONUP:
            captured_ = false;
            CContainerUI::DoEvent(event);
            return;
        case UIEVENT_MOUSEMOVE:
            if (captured_) Drag(event.ptMouse);
            return;
        default:
            CContainerUI::DoEvent(event);
    }
}

std::array<RECT, 8> TransformTool::BracketBoxes() const {
    const int b = borderSize_;
    // Strokes are centred half a border inside the outer edge. Each arm is kBracketLength long,
    // capped by the frame's size through min and max.
    const int h = int(b * 0.5);
    const int L = pos_.left, T = pos_.top, R = pos_.right, B = pos_.bottom;
    const int n = kBracketLength;
    auto line = [&](int x0, int y0, int x1, int y1) {
        return CRenderEngine::LineBox(POINT{x0, y0}, POINT{x1, y1}, b);
    };
    return {line(L + h, T + h, L + h, std::min(B, T + n)), line(L + h, T + h, std::min(R, L + n), T + h),
            line(std::max(L, R - n), T + h, R - h, T + h), line(R - h, T + h, R - h, std::min(B, T + n)),
            line(L + h, std::max(T, B - n), L + h, B - h), line(L + h, B - h, std::min(R, L + n), B - h),
            line(std::max(L, R - n), B - h, R - h, B - h), line(R - h, std::max(T, B - n), R - h, B - h)};
}

void TransformTool::SetBracketColor(uint32_t argb) {
    // An unchanged colour repaints nothing.
    if (borderColor_ == argb) return;
    borderColor_ = argb;
    if (!manager_ || !IsVisible()) return;
    for (const RECT& box : BracketBoxes()) manager_->Invalidate(box);
    if (enabled_)
        for (int i = 0; i <= 8; ++i) manager_->Invalidate(HandleRect(i));
}

void TransformTool::PaintBorder(cairo_t* cr) {
    const uint32_t c = borderColor_;
    for (const RECT& box : BracketBoxes()) CRenderEngine::DrawColor(cr, box, c);
    if (!enabled_) return;
    for (int i = 0; i <= 8; ++i) {
        RECT r = HandleRect(i);
        if (r.Empty()) continue;
        // A white square framed by a 1 px line in the bracket colour.
        CRenderEngine::DrawColor(cr, r, 0xFFFFFFFF);
        CRenderEngine::DrawRect(cr, r, 1, c);
    }
}

}  // namespace vistrel::ui
