/*
 * Builds the concrete controls on CControlUI. Labels draw text inside their padding; buttons add
 * hot and pushed states with state images and report a click on release; options select within a
 * group of siblings; progress bars and sliders map a value range onto width; containers own their
 * children and lay them out each time their own SetPos runs, which calls each child's SetPos down
 * the tree. Every GetInterface answers its own name and then its base's, which the static_casts
 * from GetInterface results rely on.
 */
#include "platform/toolkit/Controls.h"

#include <cairo.h>

#include <algorithm>

#include "platform/text/Utf8.h"
#include "platform/toolkit/PaintManager.h"

namespace platform::toolkit {
namespace {

// Shrinks r by one amount per side: {0,0,100,40} deflated by {5,2,5,2} is {5,2,95,38}.
RECT Deflate(const RECT& r, const RECT& by) {
    return RECT{r.left + by.left, r.top + by.top, r.right - by.right, r.bottom - by.bottom};
}

}  // namespace

// ---- Label

CLabelUI::CLabelUI() = default;

void* CLabelUI::GetInterface(std::string_view name) {
    return name == "Label" ? this : CControlUI::GetInterface(name);
}

void CLabelUI::SetAttribute(std::string_view name, std::string_view value) {
    uint32_t c;
    RECT r;
    int i;
    if (name == "textcolor") {
        if (ParseColor(value, &c)) textColor_ = c;
    } else if (name == "disabledtextcolor") {
        if (ParseColor(value, &c)) disabledTextColor_ = c;
    } else if (name == "textpadding") {
        if (ParseRect(value, &r)) textPadding_ = r;
    } else if (name == "font") {
        if (ParseInt(value, &i)) font_ = i;
    } else if (name == "align") {
        // The horizontal flags are cleared first, so any value other than "center" or "right"
        // leaves left alignment; valign below works the same way, defaulting to top.
        textStyle_ &= ~(DT_CENTER | DT_RIGHT);
        if (value == "center") textStyle_ |= DT_CENTER;
        if (value == "right") textStyle_ |= DT_RIGHT;
    } else if (name == "valign") {
        textStyle_ &= ~(DT_VCENTER | DT_BOTTOM);
        if (value == "center" || value == "vcenter") textStyle_ |= DT_VCENTER;
        if (value == "bottom") textStyle_ |= DT_BOTTOM;
    } else if (name == "endellipsis") {
        textStyle_ = ParseBool(value) ? (textStyle_ | DT_END_ELLIPSIS) : (textStyle_ & ~DT_END_ELLIPSIS);
    } else if (name == "wordbreak") {
        // Word breaking and single-line are kept exclusive: turning one on turns the other off.
        textStyle_ = ParseBool(value) ? ((textStyle_ | DT_WORDBREAK) & ~DT_SINGLELINE)
                                      : ((textStyle_ & ~DT_WORDBREAK) | DT_SINGLELINE);
    } else if (name == "showhtml") {
        showHtml_ = ParseBool(value);
    } else if (name == "autocalcwidth") {
        autoCalcWidth_ = ParseBool(value);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CLabelUI::SetText(const std::wstring& text) {
    // The early return keeps an unchanged text from asking for a relayout; with autocalcwidth, new
    // text can change the width the parent gives.
    if (text_ == text) return;
    CControlUI::SetText(text);
    if (autoCalcWidth_) NeedParentUpdate();
}

SIZE CLabelUI::EstimateSize(SIZE available) {
    // With autocalcwidth the width is the measured text plus horizontal text padding, e.g. 60 + 4
    // + 4 = 68, while the height stays fixed_.cy, where 0 means take what is left.
    if (!autoCalcWidth_) return CControlUI::EstimateSize(available);
    FontSpec font = manager_ ? manager_->GetFont(font_) : FontSpec{};
    SIZE text = CRenderEngine::MeasureText(GetTextUtf8(), font, showHtml_);
    return SIZE{text.cx + textPadding_.left + textPadding_.right, fixed_.cy};
}

void CLabelUI::SetTextColor(uint32_t c) {
    textColor_ = c;
    Invalidate();
}

void CLabelUI::SetTextPadding(RECT r) {
    textPadding_ = r;
    Invalidate();
}

void CLabelUI::SetFont(int id) {
    font_ = id;
    Invalidate();
}

void CLabelUI::SetTextStyle(UINT flags) {
    textStyle_ = flags;
    Invalidate();
}

void CLabelUI::SetShowHtml(bool html) {
    showHtml_ = html;
    Invalidate();
}

void CLabelUI::SetAutoCalcWidth(bool a) {
    autoCalcWidth_ = a;
    NeedParentUpdate();
}

uint32_t CLabelUI::CurrentTextColor() const {
    return enabled_ ? textColor_ : disabledTextColor_;
}

void CLabelUI::PaintText(cairo_t* cr) {
    // Font lookup needs the manager, so a detached label draws no text.
    if (text_.empty() || !manager_) return;
    CRenderEngine::DrawText(cr, Deflate(pos_, textPadding_), GetTextUtf8(), manager_->GetFont(font_),
                            CurrentTextColor(), textStyle_, showHtml_);
}

// ---- Button

CButtonUI::CButtonUI() {
    textStyle_ = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

void* CButtonUI::GetInterface(std::string_view name) {
    return name == "Button" ? this : CLabelUI::GetInterface(name);
}

void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
    uint32_t c;
    if (name == "normalimage")
        normalImage_ = std::string(value);
    else if (name == "hotimage")
        hotImage_ = std::string(value);
    else if (name == "pushedimage")
        pushedImage_ = std::string(value);
    else if (name == "disabledimage")
        disabledImage_ = std::string(value);
    else if (name == "hotbkcolor") {
        if (ParseColor(value, &c)) hotBkColor_ = c;
    } else if (name == "hottextcolor") {
        if (ParseColor(value, &c)) hotTextColor_ = c;
    } else
        CLabelUI::SetAttribute(name, value);
}

void CButtonUI::SetNormalImage(const std::string& d) {
    normalImage_ = d;
    Invalidate();
}
void CButtonUI::SetHotImage(const std::string& d) {
    hotImage_ = d;
    Invalidate();
}
void CButtonUI::SetPushedImage(const std::string& d) {
    pushedImage_ = d;
    Invalidate();
}
void CButtonUI::SetDisabledImage(const std::string& d) {
    disabledImage_ = d;
    Invalidate();
}
void CButtonUI::SetHotBkColor(uint32_t c) {
    hotBkColor_ = c;
    Invalidate();
}
void CButtonUI::SetHotTextColor(uint32_t c) {
    hotTextColor_ = c;
    Invalidate();
}

void CButtonUI::DoEvent(TEventUI& event) {
    // A disabled button swallows every event, answering only the cursor query with an arrow.
    if (!enabled_) {
        if (event.Type == UIEVENT_SETCURSOR && manager_) manager_->SetCursor(IDC_ARROW);
        return;
    }
    switch (event.Type) {
        case UIEVENT_MOUSEENTER:
            hot_ = true;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            hot_ = false;
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
            pushed_ = true;
            Invalidate();
            return;
        case UIEVENT_BUTTONUP:
            // Only a release after a press on this button counts, and it activates only when the
            // release point is still inside pos_; a release elsewhere just clears the pushed
            // state.
            if (pushed_) {
                pushed_ = false;
                Invalidate();
                if (PtInRect(pos_, event.ptMouse)) Activate();
            }
            return;
        case UIEVENT_SETCURSOR:
            if (manager_) manager_->SetCursor(IDC_HAND);
            return;
        // Other events go through the label to CControlUI::DoEvent and may climb to the parent;
        // the cases above return without doing so.
        default:
            CLabelUI::DoEvent(event);
    }
}

void CButtonUI::Activate() {
    // A button named "minbtn" also minimises the host window when the manager has one; every
    // activation sends "click".
    if (manager_ && name_ == "minbtn" && manager_->GetHost()) manager_->GetHost()->Minimize();
    Notify("click");
}

void CButtonUI::PaintBkColor(cairo_t* cr) {
    if (hot_ && enabled_ && (hotBkColor_ >> 24))
        CRenderEngine::DrawRoundColor(cr, pos_, borderRound_.cx / 2, hotBkColor_);
    else
        CLabelUI::PaintBkColor(cr);
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
    // Images are tried as disabled, pushed, hot, normal; each step is skipped when its image is
    // empty or cannot be drawn, so a pushed button without a pushed image shows its hot image.
    if (!enabled_ && !disabledImage_.empty() && DrawImage(cr, disabledImage_)) return;
    if (enabled_ && pushed_ && !pushedImage_.empty() && DrawImage(cr, pushedImage_)) return;
    if (enabled_ && (hot_ || pushed_) && !hotImage_.empty() && DrawImage(cr, hotImage_)) return;
    if (!normalImage_.empty()) DrawImage(cr, normalImage_);
}

void CButtonUI::PaintText(cairo_t* cr) {
    if (text_.empty() || !manager_) return;
    uint32_t color = (hot_ && enabled_ && (hotTextColor_ >> 24)) ? hotTextColor_ : CurrentTextColor();
    CRenderEngine::DrawText(cr, Deflate(pos_, textPadding_), GetTextUtf8(), manager_->GetFont(font_), color,
                            textStyle_, showHtml_);
}

// ---- Option

void* COptionUI::GetInterface(std::string_view name) {
    return name == "Option" ? this : CButtonUI::GetInterface(name);
}

// "selected" here sets the field only, without notifying or clearing other options in the group.
void COptionUI::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "selectedimage")
        selectedImage_ = std::string(value);
    else if (name == "group")
        group_ = std::string(value);
    else if (name == "selected")
        selected_ = ParseBool(value);
    else
        CButtonUI::SetAttribute(name, value);
}

void COptionUI::Selected(bool selected) {
    // Unchanged state returns early, which also ends the recursion when other options in the group
    // are cleared.
    if (selected_ == selected) return;
    selected_ = selected;
    Invalidate();
    Notify("selectchanged");
    // Only a newly selected grouped option clears the others, and only among the direct children
    // of its parent container; each one cleared sends its own "selectchanged".
    if (selected && !group_.empty() && parent_) {
        if (auto* box = static_cast<CContainerUI*>(parent_->GetInterface("Container"))) {
            for (int i = 0; i < box->GetCount(); ++i) {
                auto* other = static_cast<COptionUI*>(box->GetItemAt(i)->GetInterface("Option"));
                if (other && other != this && other->group_ == group_) other->Selected(false);
            }
        }
    }
}

void COptionUI::Activate() {
    // A grouped option stays selected when clicked again, an ungrouped one toggles;
    // "selectchanged" is sent before the "click" from CButtonUI::Activate.
    if (!group_.empty())
        Selected(true);
    else
        Selected(!selected_);
    CButtonUI::Activate();
}

void COptionUI::PaintStatusImage(cairo_t* cr) {
    if (selected_ && !selectedImage_.empty() && DrawImage(cr, selectedImage_)) return;
    CButtonUI::PaintStatusImage(cr);
}

// ---- Progress and slider

void* CProgressUI::GetInterface(std::string_view name) {
    return name == "Progress" ? this : CLabelUI::GetInterface(name);
}

void CProgressUI::SetAttribute(std::string_view name, std::string_view value) {
    int i;
    // These set the fields as written, without the clamping SetValue applies.
    if (name == "min") {
        if (ParseInt(value, &i)) min_ = i;
    } else if (name == "max") {
        if (ParseInt(value, &i)) max_ = i;
    } else if (name == "value") {
        if (ParseInt(value, &i)) value_ = i;
    } else if (name == "foreimage") {
        foreImage_ = std::string(value);
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CProgressUI::SetMinValue(int v) {
    min_ = v;
    Invalidate();
}
void CProgressUI::SetMaxValue(int v) {
    max_ = v;
    Invalidate();
}
void CProgressUI::SetValue(int v) {
    // The upper bound never falls below min_, as std::clamp requires: with range 0..100, 150
    // becomes 100, and with max below min every value becomes min_.
    v = std::clamp(v, min_, std::max(min_, max_));
    if (v == value_) return;
    value_ = v;
    Invalidate();
}
void CProgressUI::SetForeImage(const std::string& d) {
    foreImage_ = d;
    Invalidate();
}

RECT CProgressUI::ForeRect() const {
    int span = max_ - min_;
    // Width in proportion to the value, in 64-bit arithmetic so the product cannot overflow: a
    // 200-pixel bar at 25 of 0..100 gets 50 pixels; an empty range gives no bar.
    int w = span > 0 ? int(int64_t(pos_.Width()) * (std::clamp(value_, min_, max_) - min_) / span) : 0;
    return RECT{pos_.left, pos_.top, pos_.left + w, pos_.bottom};
}

void CProgressUI::PaintStatusImage(cairo_t* cr) {
    RECT fore = ForeRect();
    if (foreImage_.empty() || fore.Empty()) return;
    ImageDescription d;
    if (!ParseImageDescription(foreImage_, &d) || !manager_) return;
    cairo_surface_t* image = manager_->GetImage(d);
    if (!image) return;
    // The bar is revealed, not squeezed: paint it over the whole control, clipped to the value.
    cairo_save(cr);
    cairo_rectangle(cr, fore.left, fore.top, fore.Width(), fore.Height());
    cairo_clip(cr);
    CRenderEngine::DrawImage(cr, image, pos_, d);
    // Restoring drops the clip so the text and border painted after this are not cut to the bar.
    cairo_restore(cr);
}

void* CSliderUI::GetInterface(std::string_view name) {
    return name == "Slider" ? this : CProgressUI::GetInterface(name);
}

void CSliderUI::SetAttribute(std::string_view name, std::string_view value) {
    SIZE s;
    if (name == "thumbimage")
        thumbImage_ = std::string(value);
    else if (name == "thumbsize") {
        if (ParseSize(value, &s)) thumb_ = s;
    } else
        CProgressUI::SetAttribute(name, value);
}

RECT CSliderUI::GetThumbRect() const {
    int span = max_ - min_;
    // The thumb travels over the width minus its own width: 200 wide with a 20-wide thumb leaves
    // 180, so value 50 of 0..100 puts its left edge 90 pixels in; it is centred vertically.
    int travel = pos_.Width() - thumb_.cx;
    int x = pos_.left + (span > 0 ? int(int64_t(travel) * (value_ - min_) / span) : 0);
    int y = pos_.top + (pos_.Height() - thumb_.cy) / 2;
    return RECT{x, y, x + thumb_.cx, y + thumb_.cy};
}

int CSliderUI::ValueAt(int x) const {
    // The inverse of GetThumbRect, aimed at the thumb's centre: with left 0, width 200, thumb 20
    // and range 0..100, x = 100 gives offset 90 and (9000 + 90) / 180 = 50, the added half travel
    // rounding to nearest.
    int travel = pos_.Width() - thumb_.cx;
    // A thumb as wide as the slider leaves no travel, and every point maps to min_.
    if (travel <= 0) return min_;
    int offset = std::clamp(x - pos_.left - thumb_.cx / 2, 0, travel);
    return min_ + int((int64_t(offset) * (max_ - min_) + travel / 2) / travel);
}

void CSliderUI::DoEvent(TEventUI& event) {
    if (!enabled_) return;
    switch (event.Type) {
        // A press jumps the value to the pointer and starts a drag; moves follow it while
        // dragging, and only the release sends "valuechanged", once per drag.
        case UIEVENT_BUTTONDOWN:
            dragging_ = true;
            SetValue(ValueAt(event.ptMouse.x));
            return;
        case UIEVENT_MOUSEMOVE:
            if (dragging_) SetValue(ValueAt(event.ptMouse.x));
            return;
        case UIEVENT_BUTTONUP:
            if (dragging_) {
                dragging_ = false;
                SetValue(ValueAt(event.ptMouse.x));
                Notify("valuechanged");
            }
            return;
        case UIEVENT_SETCURSOR:
            if (manager_) manager_->SetCursor(IDC_HAND);
            return;
        default:
            CProgressUI::DoEvent(event);
    }
}

void CSliderUI::PaintStatusImage(cairo_t* cr) {
    CProgressUI::PaintStatusImage(cr);
    if (!thumbImage_.empty()) DrawImage(cr, thumbImage_, GetThumbRect());
}

// ---- Rich edit

CRichEditUI::CRichEditUI() {
    textStyle_ = DT_SINGLELINE | DT_VCENTER;
}

void* CRichEditUI::GetInterface(std::string_view name) {
    return name == "RichEdit" ? this : CLabelUI::GetInterface(name);
}

void CRichEditUI::DoEvent(TEventUI& event) {
    if (!enabled_) return;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            SetFocus();
            return;
        case UIEVENT_SETCURSOR:
            if (manager_) manager_->SetCursor(IDC_IBEAM);
            return;
        case UIEVENT_CHAR:
            // Characters below 0x20 and 0x7F are ignored; every other character is appended at the
            // end of the text, each edit going through SetText for repaint and, with
            // autocalcwidth, relayout.
            if (!readOnly_ && event.wParam >= 0x20 && event.wParam != 0x7F) {
                std::wstring t = text_;
                t.push_back(static_cast<wchar_t>(event.wParam));
                SetText(t);
            }
            return;
        case UIEVENT_KEYDOWN:
            if (!readOnly_ && event.wParam == VK_BACK && !text_.empty()) {
                std::wstring t = text_;
                t.pop_back();
                SetText(t);
            }
            return;
        default:
            CLabelUI::DoEvent(event);
    }
}

void CRichEditUI::PaintBorder(cairo_t* cr) {
    CLabelUI::PaintBorder(cr);
}

// ---- Containers

CContainerUI::~CContainerUI() {
    RemoveAll();
}

void* CContainerUI::GetInterface(std::string_view name) {
    return name == "Container" ? this : CControlUI::GetInterface(name);
}

void CContainerUI::SetAttribute(std::string_view name, std::string_view value) {
    RECT r;
    int i;
    if (name == "inset") {
        if (ParseRect(value, &r)) inset_ = r;
    } else if (name == "childpadding") {
        if (ParseInt(value, &i)) childPadding_ = i;
    } else if (name == "vscrollbar") {
        vscroll_ = ParseBool(value);
    } else if (name == "hscrollbar") {
        // Nothing of ours scrolls sideways.
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    // The manager reaches the whole subtree, so children added before the container was attached
    // get it here.
    for (CControlUI* item : items_) item->SetManager(manager, this);
}

void CContainerUI::SetInset(RECT r) {
    inset_ = r;
    NeedParentUpdate();
}

void CContainerUI::SetChildPadding(int p) {
    childPadding_ = p;
    NeedParentUpdate();
}

bool CContainerUI::Add(CControlUI* control) {
    // A null control is refused; any other is owned from here on and deleted by Remove, RemoveAll
    // or the destructor.
    if (!control) return false;
    items_.push_back(control);
    control->SetManager(manager_, this);
    // A child added to a hidden container starts hidden through internVisible_ without changing
    // its own visible flag.
    control->SetInternVisible(IsVisible());
    NeedParentUpdate();
    if (manager_) manager_->NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control) {
    auto it = std::find(items_.begin(), items_.end(), control);
    // A control that is not a child returns false and is not deleted; after true the pointer is
    // gone.
    if (it == items_.end()) return false;
    items_.erase(it);
    delete control;
    NeedParentUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    // items_ is emptied before any child is deleted, so during those deletions the container
    // already reports no items.
    items.swap(items_);
    for (CControlUI* item : items) delete item;
    if (manager_) {
        manager_->NeedUpdate();
        Invalidate();
    }
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return index >= 0 && index < int(items_.size()) ? items_[size_t(index)] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    auto it = std::find(items_.begin(), items_.end(), control);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    // Children get the combined visibility, so hiding any ancestor hides a whole subtree without
    // touching the children's own visible flags.
    for (CControlUI* item : items_) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetPos(RECT rect) {
    CControlUI::SetPos(rect);
    // Unlike the base call above, which skips an unchanged rectangle, these always run, so each
    // SetPos lays the children out again inside the inset.
    for (CControlUI* item : items_) item->SetInternVisible(IsVisible());
    LayoutItems(Deflate(pos_, inset_));
}

void CContainerUI::PlaceFloat(CControlUI* item) {
    const RECT& f = item->GetFloatPos();
    // Float rectangles are offsets from the container's own top-left, not from its inset: at
    // (20,30), {0,0,16,16} becomes {20,30,36,46}.
    item->SetPos(RECT{pos_.left + f.left, pos_.top + f.top, pos_.left + f.right, pos_.top + f.bottom});
}

void CContainerUI::LayoutItems(const RECT& inner) {
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            PlaceFloat(item);
            continue;
        }
        // Every visible non-float child starts at the inner top-left less its padding and is cut
        // to its estimated width or height where that is positive, so children overlap rather than
        // stack.
        RECT r = Deflate(inner, item->GetPadding());
        SIZE s = item->EstimateSize(SIZE{r.Width(), r.Height()});
        if (s.cx > 0) r.right = r.left + s.cx;
        if (s.cy > 0) r.bottom = r.top + s.cy;
        item->SetPos(r);
    }
}

CControlUI* CContainerUI::FindControlAt(POINT point) {
    // Hidden containers and points outside rule out all children; later children are painted last
    // and so are tried first, and a container with the mouse off still passes hits to its
    // children.
    if (!IsVisible() || !PtInRect(pos_, point)) return nullptr;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (CControlUI* hit = (*it)->FindControlAt(point)) return hit;
    return mouseEnabled_ ? this : nullptr;
}

CControlUI* CContainerUI::FindControlByName(std::string_view name) {
    if (name_ == name) return this;
    for (CControlUI* item : items_)
        if (CControlUI* hit = item->FindControlByName(name)) return hit;
    return nullptr;
}

void CContainerUI::DoPaint(cairo_t* cr, const RECT& dirty) {
    RECT area = Intersect(pos_, dirty);
    if (area.Empty()) return;
    // The container's own layers use the full dirty rectangle; the clip that follows keeps
    // children, including rows scrolled past the edges, inside the overlap of pos_ and dirty.
    CControlUI::DoPaint(cr, dirty);
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
    cairo_clip(cr);
    for (CControlUI* item : items_)
        if (item->IsVisible()) item->DoPaint(cr, area);
    if (scrollRange_ > 0) {
        const int track = pos_.Height();
        // The scroll thumb shrinks with the hidden range but never below 16 pixels: a 200-pixel
        // track over a range of 300 gives 200*200/500 = 80, and scrollY 150 puts its top
        // 150*120/300 = 60 pixels down.
        const int thumb = std::max(16, int(int64_t(track) * track / (track + scrollRange_)));
        const int y = pos_.top + int(int64_t(scrollY_) * (track - thumb) / scrollRange_);
        RECT bar{pos_.right - 8, y, pos_.right, y + thumb};
        static const std::string kThumb =
            "res='153' restype='PNG' corner='0,3,0,3'";  // made once, not per paint
        // The bar is 8 pixels wide at the right edge; when the image cannot be drawn, a 4-pixel
        // plain strip in its middle is drawn instead.
        if (!DrawImage(cr, kThumb, bar))
            CRenderEngine::DrawColor(cr, RECT{bar.left + 2, bar.top, bar.right - 2, bar.bottom}, 0xFFC8CACE);
    }
    cairo_restore(cr);
}

void CContainerUI::SetScrollPos(int y) {
    // The offset is clamped to 0..scrollRange_, so -40 becomes 0; clearing pos_ makes the base
    // SetPos see a change, and the relayout that follows places the children at the new offset.
    y = std::clamp(y, 0, scrollRange_);
    if (y == scrollY_) return;
    scrollY_ = y;
    RECT whole = pos_;
    pos_ = RECT{};  // lay out again at the new offset
    SetPos(whole);
    Invalidate();
}

void CContainerUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL && vscroll_ && scrollRange_ > 0) {
        // wParam is read back as a signed value, so -120 gives notch -1 and scrolls 40 pixels
        // down, +240 scrolls 80 up, and less than a full notch rounds to 0 and leaves the offset
        // alone.
        const int notch = static_cast<int>(static_cast<intptr_t>(event.wParam)) / 120;
        SetScrollPos(scrollY_ - notch * 40);
        return;
    }
    CControlUI::DoEvent(event);
}

void* CVerticalLayoutUI::GetInterface(std::string_view name) {
    return name == "VerticalLayout" ? this : CContainerUI::GetInterface(name);
}

void* CHorizontalLayoutUI::GetInterface(std::string_view name) {
    return name == "HorizontalLayout" ? this : CContainerUI::GetInterface(name);
}

// Children with a fixed extent along the axis take it; the others share what is left equally.
void CVerticalLayoutUI::LayoutItems(const RECT& inner) {
    // The first pass sums fixed heights, paddings and the gaps between visible non-float children
    // and counts the stretching ones; EstimateSize runs again in the second pass with the same
    // argument and must answer the same.
    int fixedSum = 0, stretch = 0, count = 0;
    for (CControlUI* item : items_) {
        if (!item->IsVisible() || item->IsFloat()) continue;
        SIZE s = item->EstimateSize(SIZE{inner.Width(), inner.Height()});
        const RECT& p = item->GetPadding();
        fixedSum += p.top + p.bottom + (s.cy > 0 ? s.cy : 0);
        if (s.cy <= 0) ++stretch;
        ++count;
    }
    if (count > 1) fixedSum += childPadding_ * (count - 1);
    // Leftover height is shared equally and never negative, remainder pixels going unused: with
    // inner height 300, children of 40, stretch and 60 and a child padding of 5, fixedSum is 110,
    // the stretch child gets 190, and the rows span 0-40, 45-235 and 240-300.
    int share = stretch ? std::max(0, inner.Height() - fixedSum) / stretch : 0;
    // The scroll range is the overflow beyond the inner height, kept only when vscroll_ is set;
    // the offset is pulled back when the range shrinks.
    scrollRange_ = vscroll_ ? std::max(0, fixedSum - inner.Height()) : 0;
    scrollY_ = std::min(scrollY_, scrollRange_);
    int y = inner.top - scrollY_;
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            PlaceFloat(item);
            continue;
        }
        const RECT& p = item->GetPadding();
        SIZE s = item->EstimateSize(SIZE{inner.Width(), inner.Height()});
        int h = s.cy > 0 ? s.cy : share;
        int left = inner.left + p.left;
        int w = s.cx > 0 ? s.cx : inner.right - p.right - left;
        item->SetPos(RECT{left, y + p.top, left + w, y + p.top + h});
        y += p.top + h + p.bottom + childPadding_;
    }
}

void CHorizontalLayoutUI::LayoutItems(const RECT& inner) {
    int fixedSum = 0, stretch = 0, count = 0;
    for (CControlUI* item : items_) {
        if (!item->IsVisible() || item->IsFloat()) continue;
        SIZE s = item->EstimateSize(SIZE{inner.Width(), inner.Height()});
        const RECT& p = item->GetPadding();
        fixedSum += p.left + p.right + (s.cx > 0 ? s.cx : 0);
        if (s.cx <= 0) ++stretch;
        ++count;
    }
    if (count > 1) fixedSum += childPadding_ * (count - 1);
    // The same sharing as the vertical layout, along the width and without scrolling: scrollRange_
    // is left as it was.
    int share = stretch ? std::max(0, inner.Width() - fixedSum) / stretch : 0;
    int x = inner.left;
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            PlaceFloat(item);
            continue;
        }
        const RECT& p = item->GetPadding();
        SIZE s = item->EstimateSize(SIZE{inner.Width(), inner.Height()});
        int w = s.cx > 0 ? s.cx : share;
        int top = inner.top + p.top;
        int h = s.cy > 0 ? s.cy : inner.bottom - p.bottom - top;
        item->SetPos(RECT{x + p.left, top, x + p.left + w, top + h});
        x += p.left + w + p.right + childPadding_;
    }
}

void* CTileLayoutUI::GetInterface(std::string_view name) {
    return name == "TileLayout" ? this : CContainerUI::GetInterface(name);
}

void CTileLayoutUI::SetAttribute(std::string_view name, std::string_view value) {
    int i;
    if (name == "columns") {
        // Only positive counts are taken, since columns_ is a divisor in EstimateSize and
        // LayoutItems.
        if (ParseInt(value, &i) && i > 0) columns_ = i;
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

SIZE CTileLayoutUI::EstimateSize(SIZE available) {
    // A fixed height wins; otherwise the rows needed set it, from each child's fixed height rather
    // than its estimate: five children in two columns make three rows, so with rows 50 tall, a
    // child padding of 10 and insets of 4 and 4 the result is 8 + 150 + 20 = 178. No children give
    // 0.
    if (fixed_.cy > 0) return fixed_;
    int count = 0, itemH = 0;
    for (CControlUI* item : items_) {
        if (!item->IsVisible() || item->IsFloat()) continue;
        ++count;
        itemH = std::max(itemH, item->GetFixedHeight() + item->GetPadding().top + item->GetPadding().bottom);
    }
    int rows = (count + columns_ - 1) / columns_;
    int h = rows ? inset_.top + inset_.bottom + rows * itemH + (rows - 1) * childPadding_ : 0;
    (void)available;
    return SIZE{fixed_.cx, h};
}

// Equal columns; each row is as tall as its tallest fixed item.
void CTileLayoutUI::LayoutItems(const RECT& inner) {
    // Cells share the width left after the gaps: 310 pixels in three columns with padding 5 gives
    // cells of 100.
    int cellW = (inner.Width() - childPadding_ * (columns_ - 1)) / columns_;
    int x = inner.left, y = inner.top, col = 0, rowH = 0;
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            PlaceFloat(item);
            continue;
        }
        SIZE s = item->EstimateSize(SIZE{cellW, inner.Height()});
        const RECT& p = item->GetPadding();
        int w = s.cx > 0 ? s.cx : cellW - p.left - p.right;
        // A child without a fixed height becomes square, its cell width less its vertical padding.
        int h = s.cy > 0 ? s.cy : cellW - p.top - p.bottom;
        item->SetPos(RECT{x + p.left, y + p.top, x + p.left + w, y + p.top + h});
        rowH = std::max(rowH, h + p.top + p.bottom);
        // After columns_ placed children the row ends and the next starts below this row's tallest
        // child; float children take no cell.
        if (++col == columns_) {
            col = 0;
            x = inner.left;
            y += rowH + childPadding_;
            rowH = 0;
        } else {
            x += cellW + childPadding_;
        }
    }
}

// ---- List

void* CListContainerElementUI::GetInterface(std::string_view name) {
    return name == "ListContainerElement" ? this : CHorizontalLayoutUI::GetInterface(name);
}

CListUI* CListContainerElementUI::Owner() const {
    // A row belongs to a list only when its parent answers "List"; otherwise rows select nothing
    // and paint with their own colour.
    return parent_ ? static_cast<CListUI*>(parent_->GetInterface("List")) : nullptr;
}

// A row takes every click inside it, whatever it holds.
CControlUI* CListContainerElementUI::FindControlAt(POINT point) {
    // Children of a row never receive the mouse, since the row returns itself for every point
    // inside it.
    if (!IsVisible() || !mouseEnabled_ || !PtInRect(pos_, point)) return nullptr;
    return this;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    if (!enabled_) return;
    switch (event.Type) {
        case UIEVENT_MOUSEENTER:
            hot_ = true;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            hot_ = false;
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
            // Pressing selects this row by its index in the list; releases and moves are
            // swallowed, and other events go on through the container handling toward the list.
            if (CListUI* list = Owner()) list->SelectItem(list->GetItemIndex(this));
            return;
        case UIEVENT_BUTTONUP:
        case UIEVENT_MOUSEMOVE:
            return;
        default:
            CHorizontalLayoutUI::DoEvent(event);
    }
}

void CListContainerElementUI::PaintBkColor(cairo_t* cr) {
    CListUI* list = Owner();
    uint32_t color = bkColor_;
    // Selected beats hot, which beats the list's item colour, each taken only when its alpha is
    // non-zero; otherwise the row's own background, filled as a plain rectangle.
    if (list) {
        if (selected_ && (list->ItemSelectedBkColor() >> 24))
            color = list->ItemSelectedBkColor();
        else if (hot_ && (list->ItemHotBkColor() >> 24))
            color = list->ItemHotBkColor();
        else if (list->ItemBkColor() >> 24)
            color = list->ItemBkColor();
    }
    if (color >> 24) CRenderEngine::DrawColor(cr, pos_, color);
}

void* CListUI::GetInterface(std::string_view name) {
    return name == "List" ? this : CVerticalLayoutUI::GetInterface(name);
}

void CListUI::SetAttribute(std::string_view name, std::string_view value) {
    uint32_t c;
    if (name == "itembkcolor") {
        if (ParseColor(value, &c)) itemBk_ = c;
    } else if (name == "itemhotbkcolor") {
        if (ParseColor(value, &c)) itemHotBk_ = c;
    } else if (name == "itemselectedbkcolor") {
        if (ParseColor(value, &c)) itemSelectedBk_ = c;
    } else if (name == "itemtextcolor") {
        if (ParseColor(value, &c)) itemText_ = c;
    } else if (name == "header") {
        // Our lists show no header row; "hidden" is what the layouts ask for.
    } else {
        CVerticalLayoutUI::SetAttribute(name, value);
    }
}

bool CListUI::SelectItem(int index) {
    // An index out of range, or a child that is not a row, selects nothing: every row is cleared,
    // current_ becomes -1 and false is returned without a notification.
    auto* row = index >= 0 && index < GetCount()
                    ? static_cast<CListContainerElementUI*>(
                          items_[size_t(index)]->GetInterface("ListContainerElement"))
                    : nullptr;
    for (CControlUI* item : items_) {
        auto* r = static_cast<CListContainerElementUI*>(item->GetInterface("ListContainerElement"));
        if (r && r != row && r->selected_) {
            r->selected_ = false;
            r->Invalidate();
        }
    }
    if (!row) {
        current_ = -1;
        return false;
    }
    current_ = index;
    row->selected_ = true;
    row->Invalidate();
    // "itemselect" goes out on every successful call, even when the row was already selected, with
    // the index in wParam.
    Notify("itemselect", WPARAM(index));
    return true;
}

}  // namespace platform::toolkit
