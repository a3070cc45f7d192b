/*
 * Holds the state every control shares and the rules for changing it: appearance setters call
 * Invalidate to repaint the control's own rectangle, while size and visibility setters call
 * NeedParentUpdate so the parent is laid out again. SetAttribute writes fields directly with
 * neither call, except for text. Unhandled events climb the parent chain through DoEvent, and
 * DoPaint layers background colour, background image, state image, text and border.
 */
#include "platform/toolkit/Control.h"

#include "platform/text/Utf8.h"
#include "platform/toolkit/PaintManager.h"
#include "platform/toolkit/Painting.h"

namespace platform::toolkit {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    // Only a control that was given a manager reports its destruction to it.
    if (manager_) manager_->ReapControl(this);
}

void* CControlUI::GetInterface(std::string_view name) {
    return name == "Control" ? this : nullptr;
}

void CControlUI::SetText(const std::wstring& text) {
    if (text_ == text) return;
    text_ = text;
    Invalidate();
}

const std::string& CControlUI::GetTextUtf8() const {
    // The UTF-8 copy is rebuilt only when text_ differs from the text it was made from; the
    // returned reference holds until the next call after a change.
    if (utf8Of_ != text_) {
        textUtf8_ = text::WideToUtf8(text_);
        utf8Of_ = text_;
    }
    return textUtf8_;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    manager_ = manager;
    parent_ = parent;
}

void CControlUI::SetPos(RECT rect) {
    if (pos_ == rect) return;
    // Invalidating before and after the move repaints both the old and the new rectangle.
    Invalidate();
    pos_ = rect;
    Invalidate();
}

void CControlUI::SetFixedWidth(int cx) {
    if (cx < 0 || fixed_.cx == cx) return;
    fixed_.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0 || fixed_.cy == cy) return;
    fixed_.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetFloatPos(RECT r) {
    floatPos_ = r;
    fixed_ = SIZE{r.Width(), r.Height()};
    NeedParentUpdate();
}

void CControlUI::MoveFloat(RECT r) {
    floatPos_ = r;
    fixed_ = SIZE{r.Width(), r.Height()};
    // Without a parent the rectangle is absolute; with a parent at (100,50), r = {10,5,40,25}
    // lands at {110,55,140,75}. Only SetPos runs, so siblings keep their places.
    const RECT parent = parent_ ? parent_->GetPos() : RECT{};
    SetPos(RECT{parent.left + r.left, parent.top + r.top, parent.left + r.right, parent.top + r.bottom});
}

SIZE CControlUI::EstimateSize(SIZE) {
    return fixed_;
}

void CControlUI::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    if (!IsVisible() && focused_ && manager_) manager_->SetFocus(nullptr);
    // Invalidate does nothing once the control is hidden, so the area it leaves is repainted
    // through the parent rectangle invalidated here.
    NeedParentUpdate();
    Invalidate();
}

void CControlUI::SetInternVisible(bool visible) {
    internVisible_ = visible;
}

void CControlUI::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Invalidate();
}

void CControlUI::SetFocus() {
    if (manager_) manager_->SetFocus(this);
}

void CControlUI::SetBkColor(uint32_t c) {
    if (bkColor_ == c) return;
    bkColor_ = c;
    Invalidate();
}

void CControlUI::SetBkImage(const std::string& description) {
    if (bkImage_ == description) return;
    bkImage_ = description;
    Invalidate();
}

void CControlUI::SetBorderSize(int size) {
    borderSize_ = size;
    Invalidate();
}

void CControlUI::SetBorderColor(uint32_t c) {
    if (borderColor_ == c) return;
    borderColor_ = c;
    Invalidate();
}

void CControlUI::SetFocusBorderColor(uint32_t c) {
    focusBorderColor_ = c;
    Invalidate();
}

void CControlUI::SetBorderRound(SIZE s) {
    borderRound_ = s;
    Invalidate();
}

void CControlUI::SetAttribute(std::string_view name, std::string_view value) {
    RECT r;
    SIZE s;
    uint32_t c;
    int i;
    // No repaint or relayout happens here, and a value that fails to parse keeps the old one;
    // "pos" sets the float rectangle and fixed size but not the float flag.
    if (name == "name") {
        name_ = std::string(value);
    } else if (name == "text") {
        SetText(text::Utf8ToWide(value));
    } else if (name == "tooltip") {
        tooltip_ = text::Utf8ToWide(value);
    } else if (name == "userdata") {
        userData_ = text::Utf8ToWide(value);
    } else if (name == "pos") {
        if (ParseRect(value, &r)) {
            floatPos_ = r;
            fixed_ = SIZE{r.Width(), r.Height()};
        }
    } else if (name == "float") {
        float_ = ParseBool(value);
    } else if (name == "width") {
        if (ParseInt(value, &i)) fixed_.cx = i;
    } else if (name == "height") {
        if (ParseInt(value, &i)) fixed_.cy = i;
    } else if (name == "size") {
        if (ParseSize(value, &s)) fixed_ = s;
    } else if (name == "padding") {
        if (ParseRect(value, &r)) padding_ = r;
    } else if (name == "bkcolor") {
        if (ParseColor(value, &c)) bkColor_ = c;
    } else if (name == "bkimage") {
        bkImage_ = std::string(value);
    } else if (name == "bordersize") {
        if (ParseInt(value, &i)) borderSize_ = i;
    } else if (name == "bordercolor") {
        if (ParseColor(value, &c)) borderColor_ = c;
    } else if (name == "focusbordercolor") {
        if (ParseColor(value, &c)) focusBorderColor_ = c;
    } else if (name == "borderround") {
        if (ParseSize(value, &s)) borderRound_ = s;
    } else if (name == "visible") {
        visible_ = ParseBool(value);
    } else if (name == "enabled") {
        enabled_ = ParseBool(value);
    } else if (name == "mouse") {
        mouseEnabled_ = ParseBool(value);
    }
}

CControlUI* CControlUI::FindControlAt(POINT point) {
    if (!IsVisible() || !mouseEnabled_ || !PtInRect(pos_, point)) return nullptr;
    return this;
}

CControlUI* CControlUI::FindControlByName(std::string_view name) {
    return name_ == name ? this : nullptr;
}

void CControlUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETCURSOR && manager_) manager_->SetCursor(IDC_ARROW);
    if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) Invalidate();
    // Focus changes, timers and mouse enter/leave stay with their target; every other event,
    // cursor and wheel included, goes up the parent chain, which is how a child's wheel reaches a
    // scrolling container.
    if (parent_ && event.Type != UIEVENT_SETFOCUS && event.Type != UIEVENT_KILLFOCUS &&
        event.Type != UIEVENT_TIMER && event.Type != UIEVENT_MOUSEENTER && event.Type != UIEVENT_MOUSELEAVE)
        parent_->DoEvent(event);
}

void CControlUI::DoPaint(cairo_t* cr, const RECT& dirty) {
    if (Intersect(pos_, dirty).Empty()) return;
    PaintBkColor(cr);
    PaintBkImage(cr);
    PaintStatusImage(cr);
    PaintText(cr);
    PaintBorder(cr);
}

void CControlUI::PaintBkColor(cairo_t* cr) {
    // A zero alpha byte means no colour; the corner radius is half the horizontal round size.
    if (bkColor_ >> 24) CRenderEngine::DrawRoundColor(cr, pos_, borderRound_.cx / 2, bkColor_);
}

void CControlUI::PaintBkImage(cairo_t* cr) {
    if (!bkImage_.empty()) DrawImage(cr, bkImage_);
}

void CControlUI::PaintBorder(cairo_t* cr) {
    if (borderSize_ <= 0) return;
    // The focus colour wins only while focused and when its alpha is non-zero.
    uint32_t color = (focused_ && (focusBorderColor_ >> 24)) ? focusBorderColor_ : borderColor_;
    if (!(color >> 24)) return;
    CRenderEngine::DrawRoundRect(cr, pos_, borderSize_, borderRound_.cx / 2, color);
}

void CControlUI::Invalidate() {
    if (manager_ && IsVisible()) manager_->Invalidate(pos_);
}

void CControlUI::NeedParentUpdate() {
    if (manager_) {
        manager_->NeedUpdate();
        // The parent's rectangle is repainted because one child's new size can shift its siblings.
        manager_->Invalidate(parent_ ? parent_->GetPos() : pos_);
    }
}

bool CControlUI::DrawImage(cairo_t* cr, const std::string& description, const RECT& rect) {
    // Returning false when detached, unparsable or not found lets callers fall through to another
    // image; an empty rect means the control's own.
    if (!manager_) return false;
    ImageDescription d;
    if (!ParseImageDescription(description, &d)) return false;
    cairo_surface_t* image = manager_->GetImage(d);
    if (!image) return false;
    CRenderEngine::DrawImage(cr, image, rect.Empty() ? pos_ : rect, d);
    return true;
}

void CControlUI::Notify(std::string type, WPARAM wParam, LPARAM lParam) {
    if (manager_) manager_->SendNotify(this, std::move(type), wParam, lParam);
}

}  // namespace platform::toolkit
