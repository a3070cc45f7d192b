#include "platform/camera/PreviewWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/x11/Display.h"

namespace platform::camera {

PreviewWindow::PreviewWindow(toolkit::EventLoop& loop, Events events)
    : loop_(loop), events_(std::move(events)) {}

std::unique_ptr<PreviewWindow> PreviewWindow::Create(toolkit::EventLoop& loop, const PreviewOptions& options,
                                                     Events events) {
    std::unique_ptr<PreviewWindow> preview(new PreviewWindow(loop, std::move(events)));
    preview->display_ =
        x11::DisplayConnection::Open(options.displayName.empty() ? nullptr : options.displayName.c_str());
    if (preview->display_ == nullptr) return nullptr;
    Display* d = preview->display_->Get();
    const int screen = DefaultScreen(d);
    preview->width_ = options.width > 0 ? options.width : 640;
    preview->height_ = options.height > 0 ? options.height : 480;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(d, screen);
    attributes.cursor = XCreateFontCursor(d, XC_left_ptr);
    attributes.event_mask = StructureNotifyMask | ExposureMask | PropertyChangeMask;
    Window window = XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(preview->width_),
                                  static_cast<unsigned>(preview->height_), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWCursor | CWEventMask, &attributes);
    preview->window_ = window;

    XClassHint hint{};
    char className[] = "CameraPreview";
    hint.res_name = className;
    hint.res_class = className;
    XSetClassHint(d, window, &hint);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const auto* title = reinterpret_cast<const unsigned char*>(options.title.c_str());
    const int titleLength = static_cast<int>(options.title.size());
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, title,
                    titleLength);
    XChangeProperty(d, window, XA_WM_NAME, utf8, 8, PropModeReplace, title, titleLength);
    if (options.icon.size() > 2) {
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(options.icon.data()),
                        static_cast<int>(options.icon.size()));
    }
    Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
    preview->deleteAtom_ = deleteAtom;
    XSetWMProtocols(d, window, &deleteAtom, 1);
    preview->gc_ = XCreateGC(d, window, 0, nullptr);
    XMapWindow(d, window);
    XFlush(d);

    PreviewWindow* self = preview.get();
    preview->watch_ = loop.WatchFd(preview->display_->Fd(), POLLIN, [self](short) { self->HandleEvents(); });
    // Events read while the requests above were answered wait in Xlib's queue already.
    self->HandleEvents();
    return preview;
}

PreviewWindow::~PreviewWindow() {
    loop_.UnwatchFd(watch_);
    if (scaler_ != nullptr) sws_freeContext(scaler_);
    if (display_ != nullptr && !display_->Lost()) {
        Display* d = display_->Get();
        if (gc_ != nullptr) XFreeGC(d, static_cast<GC>(gc_));
        XDestroyWindow(d, window_);
        XSync(d, False);
    }
}

void PreviewWindow::HandleEvents() {
    Display* d = display_->Get();
    // The close callback destroys this window: nothing of it is touched after that one runs.
    while (!display_->Lost() && XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
            case ConfigureNotify:
                width_ = e.xconfigure.width;
                height_ = e.xconfigure.height;
                break;
            case MapNotify:
            case UnmapNotify:
                if (events_.shownChanged) events_.shownChanged(e.type == MapNotify);
                break;
            case ClientMessage:
                if (static_cast<Atom>(e.xclient.data.l[0]) == deleteAtom_ && events_.closeRequested) {
                    auto closeRequested = events_.closeRequested;  // it destroys this window
                    return closeRequested();
                }
                break;
            default:
                break;
        }
    }
    if (display_->Lost()) loop_.UnwatchFd(watch_);
}

void PreviewWindow::Draw(const uint8_t* bgra, int width, int height) {
    if (display_ == nullptr || display_->Lost() || width <= 0 || height <= 0 || width_ <= 0 || height_ <= 0)
        return;
    Display* d = display_->Get();
    const uint8_t* pixels = bgra;
    if (width != width_ || height != height_) {
        scaler_ = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_BGRA, width_, height_,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) return;
        scaled_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
        const uint8_t* source[4] = {bgra, nullptr, nullptr, nullptr};
        const int sourceStride[4] = {width * 4, 0, 0, 0};
        uint8_t* target[4] = {scaled_.data(), nullptr, nullptr, nullptr};
        const int targetStride[4] = {width_ * 4, 0, 0, 0};
        sws_scale(scaler_, source, sourceStride, 0, height, target, targetStride);
        pixels = scaled_.data();
    }
    const int screen = DefaultScreen(d);
    XImage image{};
    image.width = width_;
    image.height = height_;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(const_cast<uint8_t*>(pixels));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = DefaultDepth(d, screen);
    image.bytes_per_line = width_ * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0x00FF00;
    image.blue_mask = 0x0000FF;
    if (!XInitImage(&image)) return;
    XPutImage(d, window_, static_cast<GC>(gc_), &image, 0, 0, 0, 0, static_cast<unsigned>(width_),
              static_cast<unsigned>(height_));
    XFlush(d);
}

}  // namespace platform::camera
