/*
 * Copies a screen rectangle into a caller's buffer on a connection the capture object owns. Init
 * clips the rectangle to the default screen and, when the default visual is 24- or 32-bit
 * TrueColor, tries to set up a shared-memory image attached to the server. Grab then fills the
 * on-screen part through that segment (XShmGetImage) or a plain XGetImage, places its rows at
 * their offset in the buffer, and zeroes everything outside it. Each server request runs under an
 * ErrorTrap, so an X error makes the frame fail instead of being printed.
 */
#include "platform/x11/ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "platform/x11/Display.h"
#include "platform/x11/ErrorTrap.h"

namespace platform::x11 {

struct ScreenCapture::Shm {
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;

    // The trap's destructor syncs, so the server has finished the detach before the segment is
    // unmapped below.
    ~Shm() {
        if (attached) {
            ErrorTrap trap(display);
            XShmDetach(display, &segment);
        }
        if (image != nullptr) {
            image->data = nullptr;  // the segment is ours, not Xlib's
            XDestroyImage(image);
        }
        // -1 is what shmat returns on failure; in that case there is nothing to detach.
        if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(segment.shmaddr);
    }
};

namespace {

// The one pixel layout we read: 32 bits per pixel, blue in the lowest byte (B, G, R, X in memory).
bool IsBgrx(const XImage* image) {
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
           image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

}  // namespace

ScreenSize RootScreenSize(const char* displayName) {
    auto connection = DisplayConnection::Open(displayName);
    // The connection closes on return, since only the size is needed.
    if (!connection) return {};
    Display* display = connection->Get();
    return {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

ScreenCapture::ScreenCapture() = default;

ScreenCapture::~ScreenCapture() {
    Release();
}

bool ScreenCapture::UsesSharedMemory() const {
    return shm_ != nullptr;
}

bool ScreenCapture::Init(int left, int top, int right, int bottom, std::string* error,
                         const char* displayName) {
    Release();
    std::string reason;
    if (right <= left || bottom <= top) {
        if (error) *error = "empty capture rectangle";
        return false;
    }
    connection_ = DisplayConnection::Open(displayName, &reason);
    if (!connection_) {
        if (error) *error = reason;
        return false;
    }
    Display* display = connection_->Get();
    const int screen = DefaultScreen(display);
    root_ = RootWindow(display, screen);
    left_ = left;
    top_ = top;
    width_ = right - left;
    height_ = bottom - top;

    // Only the on-screen part is asked of the server: beyond the screen it refuses the request.
    const int visibleRight = std::min(right, DisplayWidth(display, screen));
    const int visibleBottom = std::min(bottom, DisplayHeight(display, screen));
    visibleLeft_ = std::max(left, 0);
    visibleTop_ = std::max(top, 0);
    // Example: a 1280x720 screen with left -100, top 50, right 200, bottom 800 gives visible left
    // 0, top 50, width 200, height 670.
    visibleWidth_ = std::max(0, visibleRight - visibleLeft_);
    visibleHeight_ = std::max(0, visibleBottom - visibleTop_);

    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    formatUsable_ = visual->c_class == TrueColor && (depth == 24 || depth == 32);
    // Init still succeeds here: Grab returns 0 for an unusable format and an all-black frame when
    // nothing is on screen.
    if (!formatUsable_ || visibleWidth_ == 0 || visibleHeight_ == 0) return true;

    if (XShmQueryExtension(display)) {
        auto shm = std::make_unique<Shm>();
        shm->display = display;
        shm->image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &shm->segment, visibleWidth_,
                                     visibleHeight_);
        if (shm->image != nullptr) {
            // One image holds exactly the visible part: bytes_per_line times visibleHeight_.
            shm->segment.shmid =
                shmget(IPC_PRIVATE, static_cast<size_t>(shm->image->bytes_per_line) * visibleHeight_,
                       IPC_CREAT | 0600);
            if (shm->segment.shmid >= 0) {
                shm->segment.shmaddr = static_cast<char*>(shmat(shm->segment.shmid, nullptr, 0));
                // Marked for removal now: it goes when both sides have detached, even after a crash.
                shmctl(shm->segment.shmid, IPC_RMID, nullptr);
                if (shm->segment.shmaddr != reinterpret_cast<char*>(-1)) {
                    shm->image->data = shm->segment.shmaddr;
                    shm->segment.readOnly = False;
                    ErrorTrap trap(display);
                    // The attach counts only when both the call and the server's processed answer
                    // succeed; Check syncs so a refusal is seen here.
                    shm->attached = XShmAttach(display, &shm->segment) != 0 && trap.Check().code == 0;
                }
            }
        }
        // A remote server or a refused attach: the plain image request still works.
        if (shm->attached && IsBgrx(shm->image)) shm_ = std::move(shm);
    }
    return true;
}

int64_t ScreenCapture::Grab(uint8_t* bgrx) {
    if (!connection_ || bgrx == nullptr || !formatUsable_ || connection_->Lost()) return 0;
    if (visibleWidth_ > 0 && visibleHeight_ > 0 && !GrabVisible(bgrx)) return 0;
    FillOutside(bgrx);
    return static_cast<int64_t>(width_) * height_ * 4;
}

bool ScreenCapture::GrabVisible(uint8_t* bgrx) {
    Display* display = connection_->Get();
    ErrorTrap trap(display);
    if (shm_) {
        // The segment image has the fixed visible size, so only its origin is passed.
        if (!XShmGetImage(display, root_, shm_->image, visibleLeft_, visibleTop_, AllPlanes)) return false;
        if (trap.Check().code != 0) return false;
        CopyRows(shm_->image->data, shm_->image->bytes_per_line, bgrx);
        return true;
    }
    XImage* image = XGetImage(display, root_, visibleLeft_, visibleTop_, visibleWidth_, visibleHeight_,
                              AllPlanes, ZPixmap);
    // The layout of a plain image is checked on every frame, because only the shared-memory image
    // was checked at Init.
    const bool ok = image != nullptr && trap.Check().code == 0 && IsBgrx(image);
    if (ok) CopyRows(image->data, image->bytes_per_line, bgrx);
    if (image != nullptr) XDestroyImage(image);
    return ok;
}

void ScreenCapture::CopyRows(const char* data, int bytesPerLine, uint8_t* bgrx) const {
    const size_t stride = static_cast<size_t>(width_) * 4;
    const size_t rowBytes = static_cast<size_t>(visibleWidth_) * 4;
    // With the example above, the stride is 300*4 = 1200, and the first visible row starts 0 rows
    // down and 100 pixels in, at byte 400.
    uint8_t* target = bgrx + static_cast<size_t>(visibleTop_ - top_) * stride + (visibleLeft_ - left_) * 4;
    // A single copy works only when the visible part spans the whole width and the server's rows
    // have no padding.
    if (rowBytes == stride && static_cast<size_t>(bytesPerLine) == stride) {
        std::memcpy(target, data, stride * visibleHeight_);
        return;
    }
    for (int y = 0; y < visibleHeight_; ++y)
        std::memcpy(target + y * stride, data + static_cast<size_t>(y) * bytesPerLine, rowBytes);
}

void ScreenCapture::FillOutside(uint8_t* bgrx) const {
    const size_t stride = static_cast<size_t>(width_) * 4;
    // These are offsets in the rectangle, not on the screen. In the example, x0=100, y0=0, x1=300
    // and y1=670, so rows 670 to 749 are cleared whole and the first 400 bytes of each other row
    // are cleared.
    const int x0 = visibleLeft_ - left_, y0 = visibleTop_ - top_;
    const int x1 = x0 + visibleWidth_, y1 = y0 + visibleHeight_;
    if (visibleWidth_ == 0 || visibleHeight_ == 0) {
        std::memset(bgrx, 0, stride * height_);
        return;
    }
    if (y0 > 0) std::memset(bgrx, 0, stride * y0);
    if (y1 < height_) std::memset(bgrx + stride * y1, 0, stride * (height_ - y1));
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = bgrx + stride * y;
        if (x0 > 0) std::memset(row, 0, static_cast<size_t>(x0) * 4);
        if (x1 < width_)
            std::memset(row + static_cast<size_t>(x1) * 4, 0, static_cast<size_t>(width_ - x1) * 4);
    }
}

void ScreenCapture::Release() {
    // The shared-memory part goes first, because its destructor still uses the display that
    // connection_ owns and closes.
    shm_.reset();
    connection_.reset();
    formatUsable_ = false;
    width_ = height_ = 0;
    visibleWidth_ = visibleHeight_ = 0;
}

}  // namespace platform::x11
