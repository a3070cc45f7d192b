/*
 * Keeps one process-wide desktop that joins an X display connection to the event loop: Init
 * creates it once, Get returns it and Shutdown removes its event hook and deletes it. The
 * constructor probes the MIT-SHM and XInput2 extensions and, when XInput2 2.0 is present, selects
 * raw button presses on the root window so presses anywhere on the screen are seen. Every X event
 * from the loop passes through OnEvent, which turns raw presses into focus changes and hands other
 * events to the registered window whose id they carry. The desktop also caches atoms and font
 * cursors, and tracks which registered window has the focus.
 */
#include "platform/toolkit/Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include "platform/toolkit/EventLoop.h"
#include "platform/toolkit/Painting.h"
#include "platform/toolkit/Window.h"
#include "platform/x11/Display.h"

namespace platform::toolkit {
namespace {
Desktop* g_desktop = nullptr;

// Maps toolkit cursor ids to X font cursor shapes; IDC_HAND gives XC_hand2, and any id not listed
// falls back to the plain arrow XC_left_ptr.
unsigned int FontCursorFor(int id) {
    switch (id) {
        case IDC_IBEAM:
            return XC_xterm;
        case IDC_SIZENWSE:
            return XC_bottom_right_corner;
        case IDC_SIZENESW:
            return XC_bottom_left_corner;
        case IDC_SIZEWE:
            return XC_sb_h_double_arrow;
        case IDC_SIZENS:
            return XC_sb_v_double_arrow;
        case IDC_SIZEALL:
            return XC_fleur;
        case IDC_HAND:
            return XC_hand2;
        default:
            return XC_left_ptr;
    }
}
}  // namespace

// Fails on a null connection, handle or loop; once a desktop exists, later calls return true and
// ignore their arguments.
bool Desktop::Init(x11::DisplayConnection* display, EventLoop* loop) {
    if (!display || !display->Get() || !loop) return false;
    if (!g_desktop) g_desktop = new Desktop(display, loop);
    return true;
}

Desktop* Desktop::Get() {
    return g_desktop;
}

void Desktop::Shutdown() {
    if (!g_desktop) return;
    // The hook lambda captures `this`, so it is removed before the object is deleted.
    g_desktop->loop_->SetEventHook(nullptr);
    delete g_desktop;
    g_desktop = nullptr;
}

Desktop::Desktop(x11::DisplayConnection* display, EventLoop* loop) : display_(display->Get()), loop_(loop) {
    InstallFontAliases();
    shm_ = XShmQueryExtension(display_);
    int event, error;
    // xiOpcode_ keeps the extension's major opcode for matching cookies in OnEvent; -1 marks
    // XInput2 as unusable, and then OnEvent counts button presses itself.
    if (XQueryExtension(display_, "XInputExtension", &xiOpcode_, &event, &error)) {
        int major = 2, minor = 0;
        if (XIQueryVersion(display_, &major, &minor) == Success) {
            // The mask has room for every XI event but only raw button press is set; raw events
            // for all master devices, selected on the root, arrive for presses over any window.
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawButtonPress);
            XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
            XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        } else {
            xiOpcode_ = -1;
        }
    } else {
        xiOpcode_ = -1;
    }
    loop_->SetEventHook([this](const XEvent& e) { OnEvent(e); });
}

RECT Desktop::ScreenRect() const {
    int screen = DefaultScreen(display_);
    return RECT{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

// Atoms are cached by name; XInternAtom with False creates the atom if the server lacks it.
unsigned long Desktop::Intern(const char* name) {
    auto it = atoms_.find(name);
    if (it != atoms_.end()) return it->second;
    unsigned long a = XInternAtom(display_, name, False);
    atoms_[name] = a;
    return a;
}

bool Desktop::HasWindowManager() {
    ::Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A window manager is assumed when the root carries the check property as exactly one WINDOW
    // value.
    bool found =
        XGetWindowProperty(display_, DefaultRootWindow(display_), Intern("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        count == 1;
    // The returned buffer is freed even when the type or count did not match.
    if (data) XFree(data);
    return found;
}

bool Desktop::HasCompositor() {
    return XGetSelectionOwner(display_, Intern("_NET_WM_CM_S0")) != None;
}

// The cache is keyed by X shape, not by id, so every unknown id shares the one XC_left_ptr cursor.
unsigned long Desktop::Cursor(int id) {
    unsigned int shape = FontCursorFor(id);
    auto it = cursors_.find(int(shape));
    if (it != cursors_.end()) return it->second;
    unsigned long c = XCreateFontCursor(display_, shape);
    cursors_[int(shape)] = c;
    return c;
}

// focused_ changes before any message is sent; WM_SETFOCUS goes out only if the WM_KILLFOCUS
// handler did not move the focus elsewhere. Clearing the focus with null sends only WM_KILLFOCUS,
// with 0, and leaves the X input focus alone.
void Desktop::SetFocusWindow(CWindowWnd* window) {
    if (focused_ == window) return;
    CWindowWnd* old = focused_;
    focused_ = window;
    if (window) XSetInputFocus(display_, window->GetHWND(), RevertToParent, CurrentTime);
    if (old) old->SendMessage(WM_KILLFOCUS, window ? window->GetHWND() : 0);
    if (window && focused_ == window) window->SendMessage(WM_SETFOCUS, old ? old->GetHWND() : 0);
}

ModifierState Desktop::Modifiers() {
    char keys[32];
    // XQueryKeymap fills 256 key bits, one per keycode; keycode 37 is bit 5 of byte 4. A keysym
    // with no keycode (0) counts as up.
    XQueryKeymap(display_, keys);
    auto down = [&](KeySym sym) {
        KeyCode code = XKeysymToKeycode(display_, sym);
        return code != 0 && (keys[code / 8] & (1 << (code % 8)));
    };
    return ModifierState{down(XK_Control_L) || down(XK_Control_R), down(XK_Shift_L),
                         down(XK_Alt_L) || down(XK_Alt_R) || down(XK_Meta_L)};
}

CWindowWnd* Desktop::Find(unsigned long hwnd) const {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second;
}

// Clears focused_ as well, so the focus never points at a removed window; no focus message is
// sent.
void Desktop::Unregister(unsigned long hwnd) {
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    if (focused_ == it->second) focused_ = nullptr;
    windows_.erase(it);
}

// A press somewhere on the screen: when it is over none of our windows, the focused one loses the
// focus, as it would to any other program's window.
void Desktop::OnRawPress() {
    // Counts every raw press, including those over other programs' windows.
    ++pressSerial_;
    ::Window root, child;
    int rx, ry, wx, wy;
    unsigned int mask;
    // If the pointer query fails, the focus is left as it is.
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return;
    // `child` is the root's child under the pointer, or none; a press over anything not registered
    // clears the focus.
    CWindowWnd* under = child ? Find(child) : nullptr;
    if (under)
        SetFocusWindow(under);
    else
        SetFocusWindow(nullptr);
}

void Desktop::OnEvent(const XEvent& e) {
    // A const event cannot be filled in, so a copy of the cookie fetches and frees the data; other
    // XInput events are dropped.
    if (e.type == GenericEvent && e.xcookie.extension == xiOpcode_) {
        XGenericEventCookie cookie = e.xcookie;
        if (XGetEventData(display_, &cookie)) {
            bool press = cookie.evtype == XI_RawButtonPress;
            XFreeEventData(display_, &cookie);
            if (press) OnRawPress();
        }
        return;
    }
    if (CWindowWnd* w = Find(e.xany.window)) {
        // Without XInput2, presses are counted here, and only those on registered windows.
        if (e.type == ButtonPress && xiOpcode_ < 0) ++pressSerial_;
        w->OnXEvent(e);
    }
}

}  // namespace platform::toolkit
