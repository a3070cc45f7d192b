#pragma once

// The UI thread's view of the X display: the windows of the toolkit by id, which of them has the
// focus (kept by the toolkit itself, since there may be no window manager), presses anywhere on
// the screen, cursors, atoms and what the desktop offers (window manager, compositor, XShm).

#include <cstdint>
#include <map>
#include <string>

#include "platform/toolkit/UiTypes.h"

struct _XDisplay;
union _XEvent;

namespace platform::x11 {
class DisplayConnection;
}

namespace platform::toolkit {

class EventLoop;
class CWindowWnd;

struct ModifierState {
    bool ctrl = false;
    bool leftShift = false;
    bool alt = false;
};

class Desktop {
  public:
    // Sets up the desktop for windows on `display`, run by `loop` (both outlive every window).
    // Installs the loop's event hook and the font aliases. Returns false without a display.
    static bool Init(x11::DisplayConnection* display, EventLoop* loop);
    // Null before Init.
    static Desktop* Get();
    static void Shutdown();

    _XDisplay* Display() const { return display_; }
    EventLoop* Loop() const { return loop_; }
    RECT ScreenRect() const;
    bool HasWindowManager();
    bool HasCompositor();
    bool HasShm() const { return shm_; }
    unsigned long Intern(const char* name);
    unsigned long Cursor(int cursorId);

    // The toolkit window that has the focus, or null.
    CWindowWnd* Focused() const { return focused_; }
    // Gives `window` (null: none of ours) the focus; the old one gets WM_KILLFOCUS.
    void SetFocusWindow(CWindowWnd* window);
    // Counts mouse presses anywhere on the screen; a click can tell whether the press that started
    // it was the one that took the focus from a window.
    uint64_t PressSerial() const { return pressSerial_; }
    // The modifier keys held now.
    ModifierState Modifiers();

    CWindowWnd* Find(unsigned long hwnd) const;

  private:
    friend class CWindowWnd;
    Desktop(x11::DisplayConnection* display, EventLoop* loop);
    void OnEvent(const _XEvent& event);
    void OnRawPress();
    void Register(unsigned long hwnd, CWindowWnd* window) { windows_[hwnd] = window; }
    void Unregister(unsigned long hwnd);

    _XDisplay* display_;
    EventLoop* loop_;
    bool shm_ = false;
    int xiOpcode_ = -1;
    std::map<unsigned long, CWindowWnd*> windows_;
    std::map<std::string, unsigned long> atoms_;
    std::map<int, unsigned long> cursors_;
    CWindowWnd* focused_ = nullptr;
    uint64_t pressSerial_ = 0;
};

}  // namespace platform::toolkit
