/*
 * Runs the X11 window behind each CWindowWnd. Create makes an X window and registers its handle
 * with the Desktop, and OnXEvent turns X events into the message numbers of UiTypes, sent to the
 * virtual HandleMessage. Painting is deferred: InvalidateRect collects disjoint dirty rectangles
 * and posts a single PaintNow, which lets the paint manager draw into a cairo backbuffer sharing
 * its bytes with an XImage (in shared memory when the server accepts it) and copies only the dirty
 * parts. Timers, posted messages and tooltips look their window up again by handle, so callbacks
 * that outlive it do nothing. WindowImplBase routes messages first to its own handlers, then to
 * its paint manager, then to the base class.
 */
#include "platform/toolkit/Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "platform/input/KeyTable.h"
#include "platform/resources/Resources.h"
#include "platform/text/Utf8.h"
#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/toolkit/Shadow.h"
#include "platform/x11/ErrorTrap.h"

namespace platform::toolkit {

// Owns the offscreen pixels and everything built over them. The destructor tears down in order:
// context, surface, XImage header, then the shared segment, syncing after the detach so the server
// is done with the memory before shmdt.
struct CWindowWnd::Backbuffer {
    Display* display = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;  // kept with the surface: a context keeps its saved states for reuse
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool usesShm = false;
    // Holds the pixels when shared memory is not used; the XImage then points into this storage.
    std::vector<uint8_t> plain;
    int width = 0, height = 0;
    GC gc = nullptr;

    ~Backbuffer() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        if (image) {
            image->data = nullptr;  // the pixels are not Xlib's to free
            XDestroyImage(image);
        }
        if (usesShm) {
            XShmDetach(display, &shm);
            XSync(display, False);
            shmdt(shm.shmaddr);
        }
        if (gc) XFreeGC(display, gc);
    }
};

namespace {
// Assumes the desktop exists. Callbacks that may run after it is gone use Desktop::Get() and check
// for null instead.
Desktop& D() {
    return *Desktop::Get();
}
// The time the pointer must stay on one control before its tooltip appears.
constexpr auto kToolTipDelay = std::chrono::milliseconds(500);
}  // namespace

// The tooltip: a small unmanaged window with one label, sized to its text.
class ToolTipWindow : public CWindowWnd {
  public:
    std::string GetWindowClassName() const override { return "ToolTip"; }
    // Builds the window, font and label on first use and reuses them afterwards. The size is the
    // measured text plus 10 by 6 pixels, matching the label's padding of 5 and 3 on each side. The
    // right edge is kept on screen. When the tip would pass the bottom, it goes two heights above
    // the point: with h = 20 and at.y = 1070 on a 1080-high screen, y becomes 1030.
    void ShowAt(const std::wstring& text, POINT at) {
        if (!GetHWND()) {
            if (!Create(0, L"tooltip", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) return;
            pm_.Init(this);
            pm_.AddFont(0, FontSpec{"微软雅黑", 12, false});
            label_ = new CLabelUI;
            label_->SetBkColor(0xFFFFFFE1);
            label_->SetBorderSize(1);
            label_->SetBorderColor(0xFF767676);
            label_->SetTextColor(0xFF000000);
            label_->SetTextPadding(RECT{5, 3, 5, 3});
            pm_.AttachDialog(label_);
        }
        label_->SetText(text);
        SIZE s = CRenderEngine::MeasureText(text::WideToUtf8(text), pm_.GetFont(0), false);
        RECT screen = D().ScreenRect();
        int w = s.cx + 10, h = s.cy + 6;
        int x = std::min(at.x, screen.right - w), y = at.y + h > screen.bottom ? at.y - 2 * h : at.y;
        MoveWindow(RECT{x, y, x + w, y + h});
        ShowWindow(true, false);
    }

  protected:
    CPaintManagerUI* PaintManager() override { return &pm_; }

  private:
    CPaintManagerUI pm_;
    CLabelUI* label_ = nullptr;
};

namespace {

// The buttons held, from an event's state, as the mouse messages carry them.
WPARAM MouseKeys(unsigned int state) {
    // Only the left and right buttons are reported; the middle button and any others are dropped.
    return ((state & Button1Mask) ? MK_LBUTTON : 0) | ((state & Button3Mask) ? MK_RBUTTON : 0);
}

// One motif hint: no decorations.
struct MotifHints {
    // Five long fields, matching the five 32-bit-format items that Create writes as
    // _MOTIF_WM_HINTS.
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
};
}  // namespace

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    // Destroying the object while its window is live runs the full DestroyWindow, including
    // WM_DESTROY and OnFinalMessage.
    if (hwnd_) DestroyWindow();
}

// Cancels a pending tooltip and hides any shown one. tipFor_ is left unchanged, so the same hot
// control does not arm a new tip until the pointer leaves it.
void CWindowWnd::HideToolTip() {
    if (tipTimer_) Loop()->KillTimer(tipTimer_);
    tipTimer_ = 0;
    if (tip_) tip_->ShowWindow(false, false);
}

// Acts only when the hot control changes. It then cancels the old tip and, if the new control has
// tooltip text, starts a one-shot 500 ms timer. The timer looks the window up by handle, since the
// window may be gone by then. It shows the tip only if the same control is still hot, placed 12
// pixels right of and 20 below the root position of the motion that armed it.
void CWindowWnd::TrackToolTip(POINT rootPoint) {
    CPaintManagerUI* pm = PaintManager();
    CControlUI* hot = pm ? pm->GetHot() : nullptr;
    if (hot == tipFor_) return;
    HideToolTip();
    tipFor_ = hot;
    if (!hot || hot->GetToolTip().empty()) return;
    HWND h = hwnd_;
    tipTimer_ = Loop()->SetTimer(kToolTipDelay, false, [h, rootPoint] {
        Desktop* d = Desktop::Get();
        CWindowWnd* w = d ? d->Find(h) : nullptr;
        if (!w) return;
        w->tipTimer_ = 0;
        CPaintManagerUI* pm = w->PaintManager();
        CControlUI* hot = pm ? pm->GetHot() : nullptr;
        if (!hot || hot != w->tipFor_ || hot->GetToolTip().empty()) return;
        if (!w->tip_) w->tip_ = std::make_unique<ToolTipWindow>();
        w->tip_->ShowAt(hot->GetToolTip(), POINT{rootPoint.x + 12, rootPoint.y + 20});
    });
}

// Fails when there is no desktop or the window already exists. The X window starts as 1x1 at the
// origin of the root, with no background pixmap, so the server draws nothing before the first
// paint. WindowImplBase gives it its layout size during WM_CREATE.
bool CWindowWnd::Create(HWND parent, const std::wstring& title, DWORD style, DWORD exStyle) {
    Desktop* desktop = Desktop::Get();
    if (!desktop || hwnd_) return false;
    Display* dpy = desktop->Display();
    owner_ = parent;
    style_ = style;
    exStyle_ = exStyle;
    XSetWindowAttributes attrs{};
    // Tool windows bypass the window manager, which is why the hints below are set only for other
    // windows.
    attrs.override_redirect = (exStyle & WS_EX_TOOLWINDOW) ? True : False;
    attrs.background_pixmap = None;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                       StructureNotifyMask | FocusChangeMask;
    // Depth and visual are copied from the root, which are the defaults EnsureBackbuffer assumes
    // when it builds images.
    hwnd_ = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &attrs);
    if (!hwnd_) return false;
    // Matches the 1x1 size just created, so a later MoveWindow to any other size counts as a
    // resize.
    rect_ = RECT{0, 0, 1, 1};
    // Registered before any message is sent, so Find(hwnd_) already works in WM_CREATE handlers
    // and in callbacks.
    desktop->Register(hwnd_, this);

    std::string cls = GetWindowClassName();
    XClassHint hint{cls.data(), cls.data()};
    // The class name from the virtual GetWindowClassName is used for both fields of the class
    // hint.
    XSetClassHint(dpy, hwnd_, &hint);
    SetTitle(title);
    if (!(exStyle & WS_EX_TOOLWINDOW)) {
        MotifHints motif{2, 0, 0, 0, 0};  // flags: decorations given; none
        unsigned long motifAtom = desktop->Intern("_MOTIF_WM_HINTS");
        XChangeProperty(dpy, hwnd_, motifAtom, motifAtom, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&motif), 5);
        ::Atom protocols[] = {desktop->Intern("WM_DELETE_WINDOW")};
        // With WM_DELETE_WINDOW, the manager's close request arrives as a ClientMessage, which
        // OnXEvent turns into WM_CLOSE.
        XSetWMProtocols(dpy, hwnd_, protocols, 1);
        if (exStyle & WS_EX_TOPMOST) {
            ::Atom above = desktop->Intern("_NET_WM_STATE_ABOVE");
            XChangeProperty(dpy, hwnd_, desktop->Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&above), 1);
        }
        if (parent) XSetTransientForHint(dpy, hwnd_, parent);
    }
    // Sent after the hints are set and the window is registered, but before it is mapped.
    SendMessage(WM_CREATE);
    if (style & WS_VISIBLE) ShowWindow(true, false);
    return true;
}

// Sets both the UTF-8 _NET_WM_NAME and WM_NAME, the latter holding the same UTF-8 bytes.
void CWindowWnd::SetTitle(const std::wstring& title) {
    if (!hwnd_) return;
    Display* dpy = D().Display();
    std::string utf8 = text::WideToUtf8(title);
    XChangeProperty(dpy, hwnd_, D().Intern("_NET_WM_NAME"), D().Intern("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    XStoreName(dpy, hwnd_, utf8.c_str());
}

// On each map it decides afresh whether a shadow is wanted, since a compositor may have started or
// stopped meanwhile, and it cuts a layered window's shape before the window appears. Showing an
// already mapped window only raises it. Hiding drops focus if this window held it. Either way the
// shadow is brought in line and the requests flushed.
void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!hwnd_) return;
    Display* dpy = D().Display();
    if (show) {
        minimized_ = false;
        if (!mapped_) {
            CPaintManagerUI* pm = PaintManager();
            wantsShadow_ = pm && pm->ShowsShadow() && WindowShadow::CompositorRuns(dpy);
            if (pm && pm->IsLayered()) UpdateShape();
            XMapRaised(dpy, hwnd_);
            mapped_ = true;
            // mapped_ is set first because InvalidateRect posts no paint for an unmapped window.
            InvalidateRect(RECT{0, 0, rect_.Width(), rect_.Height()});
        } else {
            XRaiseWindow(dpy, hwnd_);
        }
        if (takeFocus) D().SetFocusWindow(this);
    } else if (mapped_) {
        XUnmapWindow(dpy, hwnd_);
        mapped_ = false;
        if (D().Focused() == this) D().SetFocusWindow(nullptr);
    }
    FollowShadow();
    XFlush(dpy);
}

// Does nothing until a shadow has been wanted once. After that the WindowShadow is kept and told
// to hide when the window is unmapped or no longer wants one.
void CWindowWnd::FollowShadow() {
    if (!hwnd_ || (!wantsShadow_ && !shadow_)) return;
    CPaintManagerUI* pm = PaintManager();
    if (!shadow_) shadow_ = std::make_unique<WindowShadow>();
    shadow_->Follow(D().Display(), hwnd_, rect_, mapped_ && wantsShadow_, pm ? pm->GetShadowImage() : nullptr,
                    pm ? pm->GetShadowCorner() : RECT{});
}

// Keeps the current size and centres it on the screen, rounding odd leftovers toward the top-left:
// a 101-wide window on a 1920-wide screen gets x = 909.
void CWindowWnd::CenterWindow() {
    RECT screen = D().ScreenRect();
    int w = rect_.Width(), h = rect_.Height();
    int x = screen.left + (screen.Width() - w) / 2, y = screen.top + (screen.Height() - h) / 2;
    MoveWindow(RECT{x, y, x + w, y + h});
}

// Asynchronous: WM_CLOSE arrives on a later loop turn, so the window outlives the current handler.
void CWindowWnd::Close() {
    PostMessage(hwnd_, WM_CLOSE);
}

// The order matters. The tooltip goes first, then WM_DESTROY reaches the handler while the window
// and its timers still exist. Timers, backbuffer and shadow are released and the handle
// unregistered, so callbacks already queued for it find nothing. OnFinalMessage runs last and
// receives the old handle; nothing of this object is touched after it.
void CWindowWnd::DestroyWindow() {
    if (!hwnd_) return;
    HWND h = hwnd_;
    HideToolTip();
    tip_.reset();
    SendMessage(WM_DESTROY);
    for (auto& [id, timer] : timers_) Loop()->KillTimer(timer);
    timers_.clear();
    buffer_.reset();
    shadow_.reset();
    D().Unregister(h);
    XDestroyWindow(D().Display(), h);
    XFlush(D().Display());
    hwnd_ = 0;
    mapped_ = false;
    OnFinalMessage(h);
}

// Does nothing without a resource table, a matching PNG, a window or a decodable image. The
// property holds width, height, then cairo's native 32-bit pixels copied as they are, one per
// long, the array layout Xlib uses for format 32.
void CWindowWnd::SetIcon(int resourceId) {
    const resources::Table* table = CPaintManagerUI::GetResourceTable();
    const resources::Resource* r = table ? resources::Find(*table, "PNG", resourceId) : nullptr;
    if (!r || !hwnd_) return;
    cairo_surface_t* s = SurfaceFromPng(r->data, r->size);
    if (!s) return;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const uint8_t* px = cairo_image_surface_get_data(s);
    // Width, height, then ARGB pixels as longs.
    std::vector<unsigned long> data;
    data.reserve(size_t(2 + w * h));
    data.push_back(unsigned(w));
    data.push_back(unsigned(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p;
            // Reads each pixel through memcpy rather than casting the byte pointer.
            std::memcpy(&p, px + y * stride + x * 4, 4);
            data.push_back(p);
        }
    XChangeProperty(D().Display(), hwnd_, D().Intern("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), int(data.size()));
    cairo_surface_destroy(s);
}

// Ignores empty rectangles. A change of size, not of position, updates the paint manager and sends
// WM_SIZE with the width in the low and the height in the high 16 bits. rect_ takes the new value
// at once, before the server confirms it.
void CWindowWnd::MoveWindow(const RECT& r, bool repaint) {
    if (!hwnd_ || r.Empty()) return;
    bool resized = r.Width() != rect_.Width() || r.Height() != rect_.Height();
    rect_ = r;
    XMoveResizeWindow(D().Display(), hwnd_, r.left, r.top, unsigned(r.Width()), unsigned(r.Height()));
    if (resized) {
        if (CPaintManagerUI* pm = PaintManager()) pm->SetClientSize(SIZE{r.Width(), r.Height()});
        SendMessage(WM_SIZE, 0, MakePointParam(POINT{r.Width(), r.Height()}));
    }
    if (repaint) InvalidateRect(RECT{0, 0, r.Width(), r.Height()});
    FollowShadow();
}

// Keeps the top-left corner and sets the size; a cx or cy of zero or less is ignored through
// MoveWindow's empty check.
void CWindowWnd::ResizeClient(int cx, int cy) {
    MoveWindow(RECT{rect_.left, rect_.top, rect_.left + cx, rect_.top + cy});
}

// Synchronous and virtual: the call lands in the most derived HandleMessage.
LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return HandleMessage(msg, wParam, lParam);
}

// An unknown or zero handle returns 0, and no message is delivered.
LRESULT CWindowWnd::SendMessageTo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Desktop* desktop = Desktop::Get();
    CWindowWnd* window = desktop && hwnd ? desktop->Find(hwnd) : nullptr;
    return window ? window->HandleMessage(msg, wParam, lParam) : 0;
}

// The handle is looked up again at delivery, so a message for a window destroyed meanwhile is
// dropped. Returns false only without a desktop or with a zero handle.
bool CWindowWnd::PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Desktop* desktop = Desktop::Get();
    if (!desktop || !hwnd) return false;
    desktop->Loop()->Post([hwnd, msg, wParam, lParam] {
        if (Desktop* d = Desktop::Get())
            if (CWindowWnd* w = d->Find(hwnd)) w->HandleMessage(msg, wParam, lParam);
    });
    return true;
}

// Replaces any timer with the same id; ids are per window. The loop timer is periodic and captures
// the handle, not this, so a firing after destruction finds no window.
void CWindowWnd::SetTimer(UINT id, UINT elapseMs) {
    KillTimer(id);
    HWND h = hwnd_;
    timers_[id] = Loop()->SetTimer(std::chrono::milliseconds(elapseMs), true, [h, id] {
        if (Desktop* d = Desktop::Get())
            if (CWindowWnd* w = d->Find(h)) w->HandleMessage(WM_TIMER, id, 0);
    });
}

void CWindowWnd::KillTimer(UINT id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    Loop()->KillTimer(it->second);
    timers_.erase(it);
}

// Default for messages nobody claimed: WM_CLOSE destroys the window and the two WM_SYSCOMMAND
// values minimize or restore. Every message returns 0.
LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_CLOSE) DestroyWindow();
    if (msg == WM_SYSCOMMAND && wParam == SC_MINIMIZE) Minimize();
    if (msg == WM_SYSCOMMAND && wParam == SC_RESTORE) Restore();
    return 0;
}

namespace {
// The number of separate dirty rectangles allowed before all are folded into one bounding box.
constexpr size_t kMaxDirtyRects = 8;
// Overlapping or touching.
bool Meet(const RECT& a, const RECT& b) {
    // Edges are inclusive, so rectangles that only share a side meet too: {0,0,5,5} and {5,0,9,5}
    // meet.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
}  // namespace

// Empty input is dropped. The scan restarts at 0 after each merge, because the grown rectangle may
// now meet entries already passed. When eight separate rectangles are held and a ninth arrives
// apart from all of them, the list collapses to a single union.
void CWindowWnd::AddDirty(RECT r) {
    if (r.Empty()) return;
    // Merge until nothing meets the new rectangle any more, so the list stays disjoint.
    for (size_t i = 0; i < dirty_.size();) {
        if (Meet(dirty_[i], r)) {
            r = Union(r, dirty_[i]);
            dirty_.erase(dirty_.begin() + std::ptrdiff_t(i));
            i = 0;
        } else {
            ++i;
        }
    }
    if (dirty_.size() >= kMaxDirtyRects) {
        for (const RECT& d : dirty_) r = Union(r, d);
        dirty_.clear();
    }
    dirty_.push_back(r);
}

// Clips to the client area first, so parts outside it vanish. At most one paint is posted at a
// time. While the window is hidden, dirt accumulates, and mapping posts it later.
void CWindowWnd::InvalidateRect(const RECT& rect) {
    if (!hwnd_) return;
    AddDirty(Intersect(rect, RECT{0, 0, rect_.Width(), rect_.Height()}));
    if (paintPosted_ || dirty_.empty() || !mapped_) return;
    paintPosted_ = true;
    HWND h = hwnd_;
    Loop()->Post([h] {
        if (Desktop* d = Desktop::Get())
            if (CWindowWnd* w = d->Find(h)) w->PaintNow();
    });
}

// Caches the id, so setting the same cursor again sends no X request.
void CWindowWnd::SetCursor(int cursorId) {
    if (!hwnd_ || cursor_ == cursorId) return;
    cursor_ = cursorId;
    XDefineCursor(D().Display(), hwnd_, D().Cursor(cursorId));
}

// With a window manager, the window is iconified and treated as unmapped at once, without waiting
// for UnmapNotify; without one, it is simply hidden. minimized_ is what lets Restore act.
void CWindowWnd::Minimize() {
    if (!hwnd_) return;
    if (D().HasWindowManager()) {
        XIconifyWindow(D().Display(), hwnd_, DefaultScreen(D().Display()));
        XFlush(D().Display());
        mapped_ = false;
        if (D().Focused() == this) D().SetFocusWindow(nullptr);
        FollowShadow();
    } else {
        ShowWindow(false);  // without a window manager there is no icon: the window is unmapped
    }
    minimized_ = true;
}

// Only undoes Minimize: a window hidden with ShowWindow(false) is not brought back here. Restoring
// maps, raises and focuses the window.
void CWindowWnd::Restore() {
    if (!hwnd_ || !minimized_) return;
    ShowWindow(true, true);
}

// Returns the screen in this window's coordinates. With the window at (100,50) on a 1920x1080
// screen at the origin, the result is {-100,-50,1820,1030}.
RECT CWindowWnd::DesktopRect() const {
    RECT s = D().ScreenRect();
    return RECT{s.left - rect_.left, s.top - rect_.top, s.right - rect_.left, s.bottom - rect_.top};
}

EventLoop* CWindowWnd::Loop() const {
    return D().Loop();
}

// Rebuilds only when the size changes, with a minimum of 1x1. It tries a shared-memory XImage
// first, and only when the server's row length and pixel size equal cairo's ARGB32 stride, so that
// cairo and X read the same bytes. Otherwise it falls back to process memory. A new buffer starts
// blank, so the whole area is marked dirty.
void CWindowWnd::EnsureBackbuffer() {
    int w = std::max(1, rect_.Width()), h = std::max(1, rect_.Height());
    if (buffer_ && buffer_->width == w && buffer_->height == h) return;
    buffer_.reset();
    auto b = std::make_unique<Backbuffer>();
    Display* dpy = D().Display();
    b->display = dpy;
    b->width = w;
    b->height = h;
    b->gc = XCreateGC(dpy, hwnd_, 0, nullptr);
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    uint8_t* pixels = nullptr;
    if (D().HasShm()) {
        b->image = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, &b->shm, unsigned(w),
                                   unsigned(h));
        if (b->image && b->image->bytes_per_line == stride && b->image->bits_per_pixel == 32) {
            b->shm.shmid = shmget(IPC_PRIVATE, size_t(stride) * size_t(h), IPC_CREAT | 0600);
            if (b->shm.shmid >= 0) {
                b->shm.shmaddr = static_cast<char*>(shmat(b->shm.shmid, nullptr, 0));
                shmctl(b->shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
                if (b->shm.shmaddr != reinterpret_cast<char*>(-1)) {
                    b->shm.readOnly = False;
                    // The trap turns a refused attach into a code checked here. On failure the
                    // segment is detached and the plain path is used.
                    x11::ErrorTrap trap(dpy);
                    XShmAttach(dpy, &b->shm);
                    if (trap.Check().code == 0) {
                        b->usesShm = true;
                        b->image->data = b->shm.shmaddr;
                        pixels = reinterpret_cast<uint8_t*>(b->shm.shmaddr);
                    } else {
                        shmdt(b->shm.shmaddr);
                    }
                }
            }
        }
        // The shared image header is discarded when its memory setup failed, before the plain
        // fallback.
        if (!b->usesShm && b->image) {
            XDestroyImage(b->image);
            b->image = nullptr;
        }
    }
    if (!pixels) {
        b->plain.assign(size_t(stride) * size_t(h), 0);
        pixels = b->plain.data();
        // The XImage points at the vector's bytes, which is why the destructor clears image->data
        // before XDestroyImage.
        b->image = XCreateImage(dpy, visual, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(pixels),
                                unsigned(w), unsigned(h), 32, stride);
    }
    // Cairo draws straight into the bytes X sends, so nothing is copied between painting and
    // presenting.
    b->surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, stride);
    b->cr = cairo_create(b->surface);
    buffer_ = std::move(b);
    dirty_.assign(1, RECT{0, 0, w, h});
}

// Sends WM_PAINT first; that may hide or destroy the window, so the state is checked again
// afterwards. Dirty rectangles are clipped to the buffer, since the window may have shrunk since
// they were added, and empty ones are dropped. Each remaining rectangle is painted, the shape is
// updated for layered windows, then only those rectangles are copied to the window.
void CWindowWnd::PaintNow() {
    paintPosted_ = false;
    CPaintManagerUI* pm = PaintManager();
    if (!hwnd_ || !mapped_ || !pm) return;
    SendMessage(WM_PAINT);
    if (!hwnd_ || !mapped_) return;
    EnsureBackbuffer();
    const RECT whole{0, 0, buffer_->width, buffer_->height};
    size_t n = 0;
    for (const RECT& d : dirty_)
        if (RECT r = Intersect(d, whole); !r.Empty()) dirty_[n++] = r;
    dirty_.resize(n);
    // Without an image nothing can be shown, so the dirt is discarded rather than kept.
    if (dirty_.empty() || !buffer_->image) {
        dirty_.clear();
        return;
    }
    for (const RECT& dirty : dirty_) pm->Paint(buffer_->cr, dirty);  // leaves the context as it found it
    cairo_surface_flush(buffer_->surface);
    Display* dpy = D().Display();
    if (pm->IsLayered()) UpdateShape();
    for (const RECT& dirty : dirty_) {
        if (buffer_->usesShm)
            XShmPutImage(dpy, hwnd_, buffer_->gc, buffer_->image, dirty.left, dirty.top, dirty.left,
                         dirty.top, unsigned(dirty.Width()), unsigned(dirty.Height()), False);
        else
            XPutImage(dpy, hwnd_, buffer_->gc, buffer_->image, dirty.left, dirty.top, dirty.left, dirty.top,
                      unsigned(dirty.Width()), unsigned(dirty.Height()));
    }
    dirty_.clear();
    if (buffer_->usesShm)
        XSync(dpy, False);  // the server has read the pixels before we draw on them again
    else
        XFlush(dpy);
}

// Copies the whole buffer as it stands, without painting first, and waits for the server.
void CWindowWnd::PresentWholeBuffer() {
    if (!hwnd_ || !mapped_ || !buffer_ || !buffer_->image) return;
    Display* dpy = D().Display();
    const unsigned w = unsigned(buffer_->width), h = unsigned(buffer_->height);
    if (buffer_->usesShm)
        XShmPutImage(dpy, hwnd_, buffer_->gc, buffer_->image, 0, 0, 0, 0, w, h, False);
    else
        XPutImage(dpy, hwnd_, buffer_->gc, buffer_->image, 0, 0, 0, 0, w, h);
    XSync(dpy, False);
}

// Without a compositor a transparent window cannot blend; it is cut to its painted pixels instead
// (for drawing and for input), so the desktop shows, and takes the clicks, where nothing is painted.
// Before anything is painted the shape is empty: a transparent window shows nothing and takes no
// click until it has drawn something.
void CWindowWnd::UpdateShape() {
    std::vector<XRectangle> rects;
    std::vector<uint8_t> runs;
    // Scans alpha inside each area ShapeAreas gives, or in the whole buffer when it returns false.
    // Each row's runs of non-zero alpha become one-pixel-high rectangles. A run directly below the
    // last rectangle, with the same x and width in the same area, grows its height instead: a
    // solid 4x3 block becomes one rectangle 4 wide and 3 high.
    if (buffer_) {
        const RECT whole{0, 0, buffer_->width, buffer_->height};
        std::vector<RECT> areas;
        if (!ShapeAreas(&areas)) areas.assign(1, whole);
        const int stride = cairo_image_surface_get_stride(buffer_->surface);
        const uint8_t* px = cairo_image_surface_get_data(buffer_->surface);
        for (const RECT& area : areas) {
            const RECT a = Intersect(area, whole);
            const size_t first = rects.size();
            for (int y = a.top; y < a.bottom; ++y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(px + size_t(y) * size_t(stride));
                int x = a.left;
                while (x < a.right) {
                    while (x < a.right && (row[x] >> 24) == 0) ++x;
                    int start = x;
                    while (x < a.right && (row[x] >> 24) != 0) ++x;
                    if (x > start) {
                        if (rects.size() > first && rects.back().x == start &&
                            rects.back().width == x - start && rects.back().y + rects.back().height == y)
                            ++rects.back().height;
                        else
                            rects.push_back(XRectangle{short(start), short(y), uint16_t(x - start), 1});
                    }
                }
            }
        }
    }
    // The rectangles are compared byte for byte with the last shape sent, so an unchanged shape
    // sends nothing.
    runs.resize(rects.size() * sizeof(XRectangle));
    if (!rects.empty()) std::memcpy(runs.data(), rects.data(), runs.size());
    if (shapeSent_ && runs == lastShape_) return;
    lastShape_ = runs;
    shapeSent_ = true;
    Display* dpy = D().Display();
    // The bounding and input shapes are set alike, so unpainted pixels neither show nor take
    // clicks.
    XShapeCombineRectangles(dpy, hwnd_, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet,
                            Unsorted);
    XShapeCombineRectangles(dpy, hwnd_, ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet,
                            Unsorted);
}

// With a window manager, the move is handed to it: the pointer grab is released and a
// _NET_WM_MOVERESIZE request starts from the root point. Without one, the window moves itself: the
// offset from its corner is kept, and MotionNotify places the window until the left button is
// released.
void CWindowWnd::BeginOwnMove(POINT rootPoint) {
    Desktop& d = D();
    if (d.HasWindowManager()) {
        Display* dpy = d.Display();
        XUngrabPointer(dpy, CurrentTime);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = hwnd_;
        e.xclient.message_type = d.Intern("_NET_WM_MOVERESIZE");
        e.xclient.format = 32;
        e.xclient.data.l[0] = rootPoint.x;
        e.xclient.data.l[1] = rootPoint.y;
        e.xclient.data.l[2] = 8;  // move
        e.xclient.data.l[3] = Button1;
        e.xclient.data.l[4] = 1;
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        return;
    }
    moving_ = true;
    moveOffset_ = POINT{rootPoint.x - rect_.left, rootPoint.y - rect_.top};
}

void CWindowWnd::OnXEvent(const XEvent& e) {
    // A window may destroy itself, and a notice free itself, in any message it is sent: after a
    // message nothing of this object is touched unless its window is still registered.
    const HWND self = hwnd_;
    auto alive = [self] { return Desktop::Get()->Find(self) != nullptr; };
    switch (e.type) {
        // Exposed parts are only marked dirty; painting follows on the loop.
        case Expose:
            InvalidateRect(RECT{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                e.xexpose.y + e.xexpose.height});
            break;
        // Takes the server's geometry as the truth; only a size change reaches the paint manager.
        case ConfigureNotify: {
            RECT r{e.xconfigure.x, e.xconfigure.y, e.xconfigure.x + e.xconfigure.width,
                   e.xconfigure.y + e.xconfigure.height};
            if (r.Width() != rect_.Width() || r.Height() != rect_.Height()) {
                rect_ = r;
                if (CPaintManagerUI* pm = PaintManager()) pm->SetClientSize(SIZE{r.Width(), r.Height()});
            } else if (!e.xconfigure.send_event && owner_ == 0) {
                rect_ = r;
            } else {
                rect_ = r;
            }
            FollowShadow();
            break;
        }
        // Maps and unmaps from the server, including those the window manager causes, keep mapped_
        // and the shadow in step.
        case MapNotify:
            mapped_ = true;
            InvalidateRect(RECT{0, 0, rect_.Width(), rect_.Height()});
            FollowShadow();
            break;
        case UnmapNotify:
            mapped_ = false;
            FollowShadow();
            break;
        case ButtonPress:
            // Buttons 4 and 5 are the wheel: each press sends one message of +120 or -120, and
            // their releases are ignored.
            if (e.xbutton.button == Button4 || e.xbutton.button == Button5) {
                WPARAM notch = e.xbutton.button == Button4 ? WPARAM(120) : WPARAM(-120);
                SendMessage(WM_MOUSEWHEEL, notch, MakePointParam(POINT{e.xbutton.x, e.xbutton.y}));
                break;
            }
            HideToolTip();
            if (e.xbutton.button == Button3)
                SendMessage(WM_RBUTTONDOWN, MouseKeys(e.xbutton.state),
                            MakePointParam(POINT{e.xbutton.x, e.xbutton.y}));
            // Only the left button takes focus and can start a move.
            if (e.xbutton.button != Button1) break;
            D().SetFocusWindow(this);
            {
                POINT p{e.xbutton.x, e.xbutton.y};
                SendMessage(WM_LBUTTONDOWN, 0, MakePointParam(p));
                // The handler may have destroyed the window; nothing of this object is read after
                // that.
                if (!alive()) break;
                CPaintManagerUI* pm = PaintManager();
                // A press in the caption band, the full width from the top down to the caption
                // rectangle's bottom, starts a move unless it lands on a button, slider or rich
                // edit.
                if (pm && hwnd_ && PtInRect(RECT{0, 0, rect_.Width(), pm->GetCaptionRect().bottom}, p)) {
                    CControlUI* under = pm->FindControl(p);
                    bool interactive =
                        under && (under->GetInterface("Button") || under->GetInterface("Slider") ||
                                  under->GetInterface("RichEdit"));
                    if (!interactive) BeginOwnMove(POINT{e.xbutton.x_root, e.xbutton.y_root});
                }
            }
            break;
        case ButtonRelease:
            if (e.xbutton.button == Button3)
                SendMessage(WM_RBUTTONUP, MouseKeys(e.xbutton.state),
                            MakePointParam(POINT{e.xbutton.x, e.xbutton.y}));
            if (e.xbutton.button != Button1) break;
            // Ends a move the window drives itself; a move handed to the window manager ends
            // there.
            moving_ = false;
            SendMessage(WM_LBUTTONUP, 0, MakePointParam(POINT{e.xbutton.x, e.xbutton.y}));
            break;
        case MotionNotify:
            // While the window moves itself, it is placed without a repaint and no mouse-move
            // message is sent.
            if (moving_) {
                int x = e.xmotion.x_root - moveOffset_.x, y = e.xmotion.y_root - moveOffset_.y;
                MoveWindow(RECT{x, y, x + rect_.Width(), y + rect_.Height()}, false);
                break;
            }
            SendMessage(WM_MOUSEMOVE, MouseKeys(e.xmotion.state),
                        MakePointParam(POINT{e.xmotion.x, e.xmotion.y}));
            // Checked after the message, because its handler may have destroyed the window.
            if (alive() && hwnd_) TrackToolTip(POINT{e.xmotion.x_root, e.xmotion.y_root});
            break;
        case LeaveNotify:
            // Only normal leaves send WM_MOUSELEAVE, not those caused by grabs. The tip is hidden
            // and tipFor_ cleared either way, so coming back to the same control shows its tip
            // again.
            if (e.xcrossing.mode == NotifyNormal) SendMessage(WM_MOUSELEAVE);
            if (!alive()) break;
            HideToolTip();
            tipFor_ = nullptr;
            break;
        case KeyPress: {
            XKeyEvent key = e.xkey;
            char buffer[16];
            KeySym sym = 0;
            // sym is the keysym with modifiers applied, used for the character; n is the number of
            // bytes written to buffer.
            int n = XLookupString(&key, buffer, sizeof buffer, &sym, nullptr);
            // The key, not what Shift makes of it: Shift+comma is the comma key, as the hooks see it
            // (keypad keys give their digits while Num Lock, the usual Mod2, is on).
            const auto level0 = static_cast<unsigned long>(XLookupKeysym(&key, 0));
            const auto level1 = static_cast<unsigned long>(XLookupKeysym(&key, 1));
            // Key state is recorded with the unshifted keysym, both on press here and on release
            // below.
            D().NoteKey(level0, key.state, true);
            int vk =
                input::VirtualKeyFromKeysym(input::KeysymForKey(level0, level1, (key.state & Mod2Mask) != 0));
            if (vk) SendMessage(WM_KEYDOWN, WPARAM(vk));
            // Checked again because the WM_KEYDOWN handler may have destroyed the window.
            if (!alive() || !hwnd_) break;
            uint32_t ch = input::CharacterFromKeysym(static_cast<unsigned long>(sym));
            // Falls back to the single byte from XLookupString when the keysym maps to no
            // character.
            if (!ch && n == 1) ch = static_cast<unsigned char>(buffer[0]);
            // Control characters, DEL and anything typed with Ctrl held produce no WM_CHAR.
            if (ch >= 0x20 && ch != 0x7F && !(key.state & ControlMask)) SendMessage(WM_CHAR, WPARAM(ch));
            break;
        }
        case KeyRelease: {
            XKeyEvent key = e.xkey;
            D().NoteKey(static_cast<unsigned long>(XLookupKeysym(&key, 0)), key.state, false);
            break;
        }
        case ClientMessage:
            // Only WM_DELETE_WINDOW is recognized; other client messages are ignored.
            if (static_cast<unsigned long>(e.xclient.data.l[0]) == D().Intern("WM_DELETE_WINDOW"))
                SendMessage(WM_CLOSE);
            break;
        default:
            break;
    }
}

// ---- WindowImplBase

bool WindowImplBase::OpenLayout(IDialogBuilderCallback* callback) {
    // Builds the control tree from the layout resource, attaches it and subscribes this window to
    // its notifications. The layout's initial size is applied without a repaint. InitWindow runs
    // even when the build failed; the return value tells whether it succeeded.
    m_pm.Init(this);
    CControlUI* root = CDialogBuilder::Create(GetLayoutId(), GetResourceType(), callback, &m_pm);
    if (root) {
        m_pm.AttachDialog(root);
        m_pm.AddNotifier(this);
    }
    SIZE size = m_pm.GetInitSize();
    if (size.cx > 0 && size.cy > 0) MoveWindow(RECT{0, 0, size.cx, size.cy}, false);
    InitWindow();
    return root != nullptr;
}

// Claims WM_CREATE and builds the layout then, when the window exists but is not yet mapped.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool& handled) {
    handled = true;
    OpenLayout(this);
    return 0;
}

// Claims nothing by default, so custom messages fall through to the paint manager.
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

// Works in three stages: the virtual On* handlers for their own messages, with every other message
// going to HandleCustomMessage; then the paint manager if no handler claimed it; then the base
// window's defaults. A message stops at the first stage that takes it.
LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    LRESULT result = 0;
    switch (msg) {
        case WM_CREATE:
            result = OnCreate(msg, wParam, lParam, handled);
            break;
        case WM_CLOSE:
            result = OnClose(msg, wParam, lParam, handled);
            break;
        case WM_KILLFOCUS:
            result = OnKillFocus(msg, wParam, lParam, handled);
            break;
        case WM_NCHITTEST:
            result = OnNcHitTest(msg, wParam, lParam, handled);
            break;
        case WM_NCCALCSIZE:
            result = OnNcCalcSize(msg, wParam, lParam, handled);
            break;
        case WM_NCPAINT:
            result = OnNcPaint(msg, wParam, lParam, handled);
            break;
        case WM_NCACTIVATE:
            result = OnNcActivate(msg, wParam, lParam, handled);
            break;
        default:
            result = HandleCustomMessage(msg, wParam, lParam, handled);
            break;
    }
    if (handled) return result;
    if (m_pm.MessageHandler(msg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace platform::toolkit
