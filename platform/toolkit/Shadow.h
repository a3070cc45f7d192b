#pragma once

// The soft shadow around a window whose layout asks for one ("showshadow", its nine-slice
// "shadowimage" and "shadowcorner"). X has no window shadows of its own: it is a second window, with
// an alpha channel, the window's rectangle grown by the corner, kept right under the window and
// taking no input. Only while a compositing manager runs (the owner of _NET_WM_CM_S<screen>); without
// one an alpha channel would show black, so there is no shadow at all.

#include "platform/toolkit/Attributes.h"
#include "platform/toolkit/UiTypes.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _XDisplay Display;

namespace platform::toolkit {

class WindowShadow {
  public:
    WindowShadow() = default;
    WindowShadow(const WindowShadow&) = delete;
    WindowShadow& operator=(const WindowShadow&) = delete;
    ~WindowShadow();

    // Brings the shadow in line with its window: `shown` and at `windowRect` (screen coordinates).
    // `image` is the shadow picture (null: none), `corner` its nine-slice margins, which are also how
    // far the shadow reaches beyond the window. Creates, moves, repaints, maps or unmaps as needed.
    void Follow(Display* display, unsigned long window, const RECT& windowRect, bool shown,
                cairo_surface_t* image, const RECT& corner);
    // Destroys the shadow window (the window it follows is going).
    void Release();

    // The shadow's own window (0 when there is none), for checks.
    unsigned long Handle() const { return shadow_; }
    // Whether a compositing manager runs on `display`'s default screen.
    static bool CompositorRuns(Display* display);

  private:
    bool Create(Display* display);
    void Paint(cairo_surface_t* image, const RECT& corner);

    Display* display_ = nullptr;
    unsigned long shadow_ = 0;    // the X window
    unsigned long colormap_ = 0;  // of the 32-bit visual
    void* visual_ = nullptr;      // that visual (Xlib's Visual)
    RECT placed_;                 // where the shadow window is
    bool mapped_ = false;
};

}  // namespace platform::toolkit
