/*
 * Keeps an override-redirect, 32-bit ARGB X window wrapped around another window and paints it
 * with a nine-slice shadow image whose middle is left undrawn. Follow is the entry point. It hides
 * the shadow when the window is hidden, has no image or has an empty rectangle. Otherwise it
 * creates the shadow on first use, places it on the window rectangle grown by the corner margins,
 * maps it under the window and repaints when needed. Paint draws through CRenderEngine into a
 * cairo image and copies the pixels to the window with XPutImage. Release, also run by the
 * destructor, frees the window and colormap.
 */
#include "platform/toolkit/Shadow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo.h>

#include <string>

#include "platform/toolkit/Painting.h"

namespace platform::toolkit {

WindowShadow::~WindowShadow() {
    Release();
}

bool WindowShadow::CompositorRuns(Display* display) {
    // Screen 0 gives "_NET_WM_CM_S0"; the result is true only when that atom exists and some
    // client owns the selection.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}

bool WindowShadow::Create(Display* display) {
    XVisualInfo info{};
    // On failure display_ stays unset, so Follow calls Create again on its next call.
    if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info)) return false;
    display_ = display;
    visual_ = info.visual;
    colormap_ = XCreateColormap(display, DefaultRootWindow(display), info.visual, AllocNone);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.colormap = colormap_;
    attrs.border_pixel = 0;
    attrs.background_pixel = 0;
    // X rejects a visual that differs from the parent's unless a colormap and border pixel are
    // also given. It starts at 1x1; Follow sets the real geometry.
    shadow_ = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 32, InputOutput, info.visual,
                            CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel, &attrs);
    if (!shadow_) {
        XFreeColormap(display, colormap_);
        colormap_ = 0;
        return false;
    }
    XClassHint hint{const_cast<char*>("Shadow"), const_cast<char*>("Shadow")};
    XSetClassHint(display, shadow_, &hint);
    // Clicks go through the shadow to whatever is below.
    XShapeCombineRectangles(display, shadow_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    // An empty placed_ makes Follow's first call see both a move and a resize.
    placed_ = RECT{};
    return true;
}

void WindowShadow::Paint(cairo_surface_t* image, const RECT& corner) {
    // The size comes from placed_, so Paint only makes sense after Follow has set it.
    const int w = placed_.Width(), h = placed_.Height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    ImageDescription nineSlice;
    nineSlice.corner = corner;
    nineSlice.hole = true;  // the window covers the middle
    CRenderEngine::DrawImage(cr, image, RECT{0, 0, w, h}, nineSlice);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // A 32-bit TrueColor visual takes cairo's premultiplied ARGB as it is.
    XImage* ximage = XCreateImage(display_, static_cast<Visual*>(visual_), 32, ZPixmap, 0,
                                  reinterpret_cast<char*>(cairo_image_surface_get_data(surface)), unsigned(w),
                                  unsigned(h), 32, cairo_image_surface_get_stride(surface));
    if (ximage) {
        GC gc = XCreateGC(display_, shadow_, 0, nullptr);
        XPutImage(display_, shadow_, gc, ximage, 0, 0, 0, 0, unsigned(w), unsigned(h));
        XFreeGC(display_, gc);
        // Clearing data stops XDestroyImage from freeing the buffer cairo owns;
        // cairo_surface_destroy frees it below.
        ximage->data = nullptr;  // cairo's pixels
        XDestroyImage(ximage);
    }
    cairo_surface_destroy(surface);
}

void WindowShadow::Follow(Display* display, unsigned long window, const RECT& windowRect, bool shown,
                          cairo_surface_t* image, const RECT& corner) {
    if (!shown || !image || windowRect.Empty()) {
        if (mapped_) {
            XUnmapWindow(display_, shadow_);
            mapped_ = false;
        }
        return;
    }
    if (!shadow_ && !Create(display)) return;
    // A window at (100,100,300,200) with 10-px corners gives (90,90,310,210), which is 220x120.
    const RECT want{windowRect.left - corner.left, windowRect.top - corner.top,
                    windowRect.right + corner.right, windowRect.bottom + corner.bottom};
    // A move alone keeps the painted pixels; only a size change or first mapping repaints.
    const bool resized = want.Width() != placed_.Width() || want.Height() != placed_.Height();
    if (!(want == placed_))
        XMoveResizeWindow(display_, shadow_, want.left, want.top, unsigned(want.Width()),
                          unsigned(want.Height()));
    placed_ = want;
    if (!mapped_) {
        // Right under its window: mapped on top, then the window raised over it.
        XMapRaised(display_, shadow_);
        XRaiseWindow(display_, window);
        mapped_ = true;
        Paint(image, corner);
    } else if (resized) {
        Paint(image, corner);
    }
}

void WindowShadow::Release() {
    // Repeated calls do nothing, since shadow_ is zeroed below.
    if (!shadow_) return;
    XDestroyWindow(display_, shadow_);
    XFreeColormap(display_, colormap_);
    XFlush(display_);
    shadow_ = 0;
    colormap_ = 0;
    mapped_ = false;
}

}  // namespace platform::toolkit
