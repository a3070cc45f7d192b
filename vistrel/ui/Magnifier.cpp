/*
 * Magnifying glass driven by a background worker that reads the pointer about every kPeriodMs and
 * posts a background-image description to the UI loop. The worker and the control share awake_,
 * stop_ and pointer_ under lock_. SetVisible starts or wakes the worker, and Stop ends it. Posted
 * updates reach the control only through the shared Life, which the destructor clears. Paint draws
 * black, then the image, then a crosshair and outline, and mouse contact makes the glass jump
 * away.
 */
#include "vistrel/ui/Magnifier.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>

#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/toolkit/PaintManager.h"
#include "platform/toolkit/Painting.h"
#include "platform/x11/Display.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
// Colour of the crosshair bars and outline drawn in PaintBorder.
constexpr uint32_t kCrossHair = 0xFFFF1744;
}

// life_ holds the back pointer that posted updates check before touching the control.
Magnifier::Magnifier() : life_(std::make_shared<Life>(Life{this})) {}

Magnifier::~Magnifier() {
    // The worker is joined first so it posts nothing new; clearing self then makes updates already
    // queued find no control.
    Stop();
    life_->self = nullptr;
}

void* Magnifier::GetInterface(std::string_view name) {
    return name == "Magnifier" ? this : CControlUI::GetInterface(name);
}

void Magnifier::SetPointerSource(std::function<bool(POINT*)> source) {
    // Taken under the lock because the worker copies pointer_ when it starts, so a source set
    // later reaches only the next worker.
    std::lock_guard<std::mutex> hold(lock_);
    pointer_ = std::move(source);
}

std::string Magnifier::DescriptionFor(POINT p) const {
    return DescriptionFor(p, GetFixedWidth(), GetFixedHeight());
}

std::string Magnifier::DescriptionFor(POINT p, int w, int h) const {
    char text[160];
    // The source spans w/kZoom on each side of the pointer: a 200x100 glass at pointer (500,300)
    // gives source 450,275,550,325, which is 100x50 drawn into 200x100, twice its size.
    std::snprintf(text, sizeof text, "file='desktopImage-%d' source='%d,%d,%d,%d' dest='%d,%d,%d,%d'",
                  snapshot_.load(), int(p.x - w / kZoom), int(p.y - h / kZoom), int(p.x + w / kZoom),
                  int(p.y + h / kZoom), 0, 0, w, h);
    return text;
}

void Magnifier::SetVisible(bool visible) {
    // The base visibility changes first, outside the lock.
    CControlUI::SetVisible(visible);
    std::unique_lock<std::mutex> hold(lock_);
    if (!visible) {
        // Hiding only clears awake_; the worker finishes its round and then blocks in its first
        // wait.
        awake_ = false;
        return;
    }
    // Clearing stop_ lets a worker created after Stop keep running.
    stop_ = false;
    awake_ = true;
    if (!worker_.joinable()) {
        const int w = GetFixedWidth(), h = GetFixedHeight();
        // The size is read under the lock, and the lock is released before the thread starts,
        // since Run begins by taking it.
        hold.unlock();
        worker_ = std::thread([this, w, h] { Run(w, h); });
        return;
    }
    // An existing worker asleep in its first wait is woken to resume.
    wake_.notify_all();
}

void Magnifier::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // stop_ is set under the lock so a waiting worker cannot miss it; both of its waits return
        // on it, so the join completes.
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// `width` and `height` are the glass's size when it started: the worker never reads the control,
// which the UI thread moves (dodging) while it runs.
void Magnifier::Run(int width, int height) {
    // The worker reads the pointer on a connection of its own: the UI thread's is the UI thread's.
    std::unique_ptr<platform::x11::DisplayConnection> own;
    std::function<bool(POINT*)> pointer;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pointer = pointer_;
    }
    Desktop* desktop = Desktop::Get();
    // A loop set with SetLoop wins, else the desktop's; with neither, descriptions are computed
    // but never posted.
    EventLoop* loop = loop_ ? loop_ : desktop ? desktop->Loop() : nullptr;
    // With no pointer source, opens a second connection to the same display, held by own for the
    // whole run; if it fails to open, nothing is posted.
    if (!pointer && desktop) {
        own = platform::x11::DisplayConnection::Open(DisplayString(desktop->Display()));
        if (own) {
            Display* dpy = own->Get();
            pointer = [dpy](POINT* p) {
                ::Window root, child;
                int wx, wy;
                unsigned int mask;
                // XQueryPointer returns false when the pointer is on another screen, and that
                // round is skipped.
                return XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &p->x, &p->y, &wx, &wy,
                                     &mask) != 0;
            };
        }
    }
    // Posts carry only a weak copy, so they never keep Life alive.
    std::weak_ptr<Life> life = life_;
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
        // Sleeps while hidden and wakes when shown or stopped.
        wake_.wait(hold, [this] { return awake_ || stop_; });
        if (stop_) break;
        // The lock is released while the pointer is read and the post is made, so SetVisible and
        // Stop are not held up by X.
        hold.unlock();
        POINT p;
        if (pointer && pointer(&p)) {
            std::string description = DescriptionFor(p, width, height);
            // Runs on the UI thread and sets the description only if the control still exists.
            auto apply = [life, description] {
                if (auto l = life.lock())
                    if (l->self) l->self->SetBkImage(description);
            };
            if (loop) loop->Post(apply);
        }
        hold.lock();
        // Spaces rounds about kPeriodMs apart and cuts the wait short only for stop_.
        wake_.wait_for(hold, std::chrono::milliseconds(kPeriodMs), [this] { return stop_; });
        if (stop_) break;
    }
}

void Magnifier::Dodge() {
    if (!manager_) return;
    const RECT d = manager_->DesktopRect();
    const int w = GetFixedWidth(), h = GetFixedHeight();
    // Jumps to the bottom-right when the glass is within one pixel of the desktop's left or top
    // edge, else to the top-left: a 200x100 glass at (0,0) on a 1920x1080 desktop moves to
    // 1720,980,1920,1080.
    RECT to = (pos_.left - d.left < 1 || pos_.top - d.top < 1)
                  ? RECT{d.right - w, d.bottom - h, d.right, d.bottom}
                  : RECT{d.left, d.top, d.left + w, d.top + h};
    RECT parent = parent_ ? parent_->GetPos() : RECT{};
    SetFloat(true);
    // The float position is relative to the parent while SetPos takes screen coordinates; with no
    // parent the offset is zero.
    SetFloatPos(
        RECT{to.left - parent.left, to.top - parent.top, to.right - parent.left, to.bottom - parent.top});
    SetPos(to);
}

void Magnifier::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_MOUSEENTER) {
        // Enter and move come for the same step; once away, the glass stays away.
        if (PtInRect(pos_, event.ptMouse)) Dodge();
        // Mouse moves and enters never reach the base control.
        return;
    }
    CControlUI::DoEvent(event);
}

// Parts of the glass beyond the snapshot stay black.
void Magnifier::DoPaint(cairo_t* cr, const RECT& dirty) {
    // Skips everything when the dirty rectangle misses the glass.
    if (Intersect(pos_, dirty).Empty()) return;
    CRenderEngine::DrawColor(cr, pos_, 0xFF000000);
    CControlUI::DoPaint(cr, dirty);
}

void Magnifier::PaintBorder(cairo_t* cr) {
    // Each bar is 2q wide around a centre line and drawn with pen width p; a borderSize_ of 8
    // gives p 4 and q 2.
    const int p = borderSize_ / 2, q = p / 2;
    const int midX = pos_.left + GetFixedWidth() / 2, midY = pos_.top + GetFixedHeight() / 2;
    CRenderEngine::DrawRect(cr, RECT{midX - q, pos_.top, midX + q, pos_.bottom}, p, kCrossHair);
    CRenderEngine::DrawRect(cr, RECT{pos_.left, midY - q, pos_.right, midY + q}, p, kCrossHair);
    // The crosshair is followed by a one-pixel outline around the whole glass.
    CRenderEngine::DrawRect(cr, pos_, 1, kCrossHair);
}

}  // namespace vistrel::ui
