/*
 * Owns one window's control tree and routes everything to it. The host given to Init receives
 * invalidations and cursor changes. MessageHandler turns window messages into control events and
 * keeps three pointers into the tree: the hot control under the mouse, the captured control
 * holding the left button, and the keyboard focus. ReapControl clears these as controls leave.
 * Layout is lazy: AttachDialog and SetClientSize only set a flag, and the next message or Paint
 * lays the tree out. Images come from names registered with AddImage or from the process-wide
 * resource table, decoded once and cached.
 */
#include "platform/toolkit/PaintManager.h"

#include <cairo.h>

#include <algorithm>

#include "platform/resources/Resources.h"

namespace platform::toolkit {
namespace {
// Shared by all managers and by CDialogBuilder::Create; set by SetResourceTable.
const resources::Table* g_resources = nullptr;
}

void CPaintManagerUI::SetResourceTable(const resources::Table* table) {
    g_resources = table;
}
const resources::Table* CPaintManagerUI::GetResourceTable() {
    return g_resources;
}

CPaintManagerUI::CPaintManagerUI() {
    defaultFont_ = FontSpec{"Arial", 12, false};
}

CPaintManagerUI::~CPaintManagerUI() {
    // root_ is cleared before the tree is deleted, so anything called while controls are torn down
    // finds no root, and FindControl returns null.
    CControlUI* root = root_;
    root_ = nullptr;
    delete root;
    // Every registered image and every cached resource surface holds one reference, dropped here.
    // Cached misses are null and are skipped.
    for (auto& [name, image] : images_) cairo_surface_destroy(image.surface);
    for (auto& [key, surface] : resources_)
        if (surface) cairo_surface_destroy(surface);
}

void CPaintManagerUI::Init(IPaintHost* host) {
    host_ = host;
}

// A null tree leaves the current one in place. The old tree is deleted first. The new one is laid
// out at the next message or paint, and the whole client area is marked dirty.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    delete root_;
    root_ = root;
    root_->SetManager(this, nullptr);
    needLayout_ = true;
    Invalidate(RECT{0, 0, client_.cx, client_.cy});
    return true;
}

// A duplicate registration is ignored, so a notifier is told each event once.
void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end())
        notifiers_.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

// Callbacks cannot be removed, and the same one may be added twice.
void CPaintManagerUI::AddNotifierTarget(std::function<void(TNotifyUI&)> callback) {
    callbacks_.push_back(std::move(callback));
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
    return root_ ? root_->FindControlByName(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT point) const {
    return root_ ? root_->FindControlAt(point) : nullptr;
}

void CPaintManagerUI::SetShadow(bool show, std::string image, RECT corner) {
    showShadow_ = show;
    shadowImage_ = std::move(image);
    shadowCorner_ = corner;
}

cairo_surface_t* CPaintManagerUI::GetShadowImage() {
    ImageDescription d;
    if (!showShadow_ || !ParseImageDescription(shadowImage_, &d)) return nullptr;
    return GetImage(d);
}

void CPaintManagerUI::SetClientSize(SIZE size) {
    client_ = size;
    needLayout_ = true;
    Invalidate(RECT{0, 0, size.cx, size.cy});
}

// The first font added also becomes the default. For example, adding id 3 and then id 1 makes id
// 3's font the one that unknown ids get.
void CPaintManagerUI::AddFont(int id, FontSpec font) {
    if (fonts_.empty()) defaultFont_ = font;
    fonts_[id] = std::move(font);
}

const FontSpec& CPaintManagerUI::GetFont(int id) const {
    auto it = fonts_.find(id);
    return it == fonts_.end() ? defaultFont_ : it->second;
}

// The new reference is taken before the old one is dropped, so adding the same surface again under
// its own name never frees it.
void CPaintManagerUI::AddImage(const std::string& name, cairo_surface_t* image, int, int, bool alpha) {
    if (!image) return;
    cairo_surface_reference(image);
    auto it = images_.find(name);
    if (it != images_.end()) cairo_surface_destroy(it->second.surface);
    images_[name] = Image{image, alpha};
    Invalidate(RECT{0, 0, client_.cx, client_.cy});
}

void CPaintManagerUI::RemoveImage(const std::string& name) {
    auto it = images_.find(name);
    if (it == images_.end()) return;
    cairo_surface_destroy(it->second.surface);
    images_.erase(it);
}

// A description with a file name only finds images registered under that name. Otherwise the
// resource type is upper-cased to form the key: type "png" with id 5 looks up ("PNG", 5), so
// spellings that differ only in case share one cache entry.
cairo_surface_t* CPaintManagerUI::GetImage(const ImageDescription& d) {
    if (!d.file.empty()) {
        auto it = images_.find(d.file);
        if (it != images_.end()) return it->second.surface;
        return nullptr;
    }
    std::string type = d.restype;
    for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto key = std::make_pair(type, d.res);
    auto it = resources_.find(key);
    if (it != resources_.end()) return it->second;
    cairo_surface_t* surface = nullptr;
    if (g_resources)
        if (const resources::Resource* r = resources::Find(*g_resources, type, d.res))
            surface = SurfaceFromPng(r->data, r->size);
    resources_[key] = surface;  // a miss is remembered too: it stays a miss
    return surface;
}

void CPaintManagerUI::SendNotify(CControlUI* control, std::string type, WPARAM wParam, LPARAM lParam) {
    // Notifiers run before callbacks, each list in the order of registration.
    TNotifyUI msg{std::move(type), control, wParam, lParam};
    // A notifier may close the window; work on copies.
    auto notifiers = notifiers_;
    for (INotifyUI* n : notifiers) n->Notify(msg);
    auto callbacks = callbacks_;
    for (auto& c : callbacks) c(msg);
}

void CPaintManagerUI::SendEvent(CControlUI* control, EventType type, POINT point, WPARAM wParam) {
    if (!control) return;
    TEventUI e{type, control, point, wParam, 0};
    control->DoEvent(e);
}

// focus_ changes before either event is sent. The old control's kill-focus handler may set the
// focus elsewhere; the check on focus_ then keeps the new control from being told it has a focus
// it already lost.
void CPaintManagerUI::SetFocus(CControlUI* control) {
    if (focus_ == control) return;
    CControlUI* old = focus_;
    focus_ = control;
    if (old) {
        old->focused_ = false;
        SendEvent(old, UIEVENT_KILLFOCUS, POINT{});
    }
    if (control && focus_ == control) {
        control->focused_ = true;
        SendEvent(control, UIEVENT_SETFOCUS, POINT{});
    }
}

void CPaintManagerUI::SetCursor(int cursorId) {
    if (host_) host_->SetCursor(cursorId);
}

// Keeps the hot, captured and focus pointers from outliving a control. No events are sent.
void CPaintManagerUI::ReapControl(CControlUI* control) {
    if (hot_ == control) hot_ = nullptr;
    if (captured_ == control) captured_ = nullptr;
    if (focus_ == control) focus_ = nullptr;
}

RECT CPaintManagerUI::DesktopRect() const {
    return host_ ? host_->DesktopRect() : RECT{0, 0, client_.cx, client_.cy};
}

// Empty rectangles, and any manager without a host, invalidate nothing.
void CPaintManagerUI::Invalidate(const RECT& rect) {
    if (host_ && !rect.Empty()) host_->InvalidateRect(rect);
}

void CPaintManagerUI::UpdateLayoutIfNeeded() {
    if (!needLayout_ || !root_) return;
    needLayout_ = false;
    RECT whole{0, 0, client_.cx, client_.cy};
    // Force a fresh layout even when the root keeps its rectangle.
    root_->pos_ = RECT{};
    root_->SetPos(whole);
}

// Every message first brings the layout up to date, so hit tests use current positions.
bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    UpdateLayoutIfNeeded();
    switch (msg) {
        case WM_MOUSEMOVE: {
            POINT p = PointFromParam(lParam);
            CControlUI* under = FindControl(p);
            // While a control holds the capture, the hot control stays put and gets no set-cursor
            // event, and moves go to the captured control even outside it. The hot_ check after
            // the leave event covers a leave handler that changed the hot control.
            if (under != hot_ && !captured_) {
                CControlUI* old = hot_;
                hot_ = under;
                SendEvent(old, UIEVENT_MOUSELEAVE, p);
                if (hot_ == under) SendEvent(under, UIEVENT_MOUSEENTER, p);
            }
            CControlUI* target = captured_ ? captured_ : under;
            if (target && !captured_) SendEvent(target, UIEVENT_SETCURSOR, p);
            // With nothing under the mouse and no capture, the arrow cursor is set. The move event
            // to a null target is dropped by SendEvent.
            if (!target) SetCursor(IDC_ARROW);
            SendEvent(target, UIEVENT_MOUSEMOVE, p);
            return target != nullptr;
        }
        case WM_MOUSELEAVE: {
            // A capturing control keeps its hot state when the pointer leaves the window.
            if (captured_) return false;
            CControlUI* old = hot_;
            hot_ = nullptr;
            SendEvent(old, UIEVENT_MOUSELEAVE, POINT{});
            return true;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT p = PointFromParam(lParam);
            CControlUI* under = FindControl(p);
            // A press on no control clears the focus and is not used. A press on a control
            // captures it and gives it the focus only when it wants focus; otherwise the focus is
            // cleared.
            if (!under) {
                SetFocus(nullptr);
                return false;
            }
            SetFocus(under->WantsFocus() ? under : nullptr);
            captured_ = under;
            SendEvent(under, UIEVENT_BUTTONDOWN, p);
            return true;
        }
        case WM_LBUTTONUP: {
            POINT p = PointFromParam(lParam);
            // Capture is released before the button-up event, so the control's handler already
            // sees itself as not captured. hot_ froze during the capture, so it is recomputed at
            // the release point: a drag that ended over another control sends leave to the pressed
            // one and enter to the new one.
            CControlUI* target = captured_;
            captured_ = nullptr;
            if (!target) return false;
            SendEvent(target, UIEVENT_BUTTONUP, p);
            CControlUI* under = FindControl(p);
            if (under != hot_) {
                CControlUI* old = hot_;
                hot_ = under;
                SendEvent(old, UIEVENT_MOUSELEAVE, p);
                if (hot_ == under) SendEvent(under, UIEVENT_MOUSEENTER, p);
            }
            return true;
        }
        case WM_MOUSEWHEEL: {
            POINT p = PointFromParam(lParam);
            CControlUI* under = FindControl(p);
            if (!under) return false;
            SendEvent(under, UIEVENT_SCROLLWHEEL, p, wParam);
            return true;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Keys and characters go only to the focused control; without a focus the message is
            // unused.
            if (!focus_) return false;
            SendEvent(focus_, UIEVENT_KEYDOWN, POINT{}, wParam);
            return true;
        case WM_CHAR:
            if (!focus_) return false;
            SendEvent(focus_, UIEVENT_CHAR, POINT{}, wParam);
            return true;
        // Losing the window focus clears the control focus, but the message is still reported as
        // unused.
        case WM_KILLFOCUS:
            SetFocus(nullptr);
            return false;
        default:
            return false;
    }
}

// Laying out here as well covers a paint that arrives before any message. The CLEAR operator makes
// the dirty area transparent, so whatever the controls leave unpainted stays see-through.
void CPaintManagerUI::Paint(cairo_t* cr, const RECT& dirty) {
    UpdateLayoutIfNeeded();
    cairo_save(cr);
    cairo_rectangle(cr, dirty.left, dirty.top, dirty.Width(), dirty.Height());
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (root_ && root_->IsVisible()) root_->DoPaint(cr, dirty);
    cairo_restore(cr);
}

// Each side is at least 1 pixel, so an empty client area still gives a valid surface. The caller
// owns the surface and must destroy it.
cairo_surface_t* CPaintManagerUI::RenderToSurface() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, int(client_.cx)),
                                                    std::max(1, int(client_.cy)));
    cairo_t* cr = cairo_create(s);
    Paint(cr, RECT{0, 0, client_.cx, client_.cy});
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

}  // namespace platform::toolkit
