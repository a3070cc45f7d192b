#pragma once

// The camera's live preview: a plain X window on a connection of its own, watched by the UI loop.
// Frames (top-down B, G, R, A) are drawn scaled to the window's size. Everything here runs on the
// UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/EventLoop.h"

struct SwsContext;

namespace platform::x11 {
class DisplayConnection;
}

namespace platform::camera {

struct PreviewOptions {
    std::string title;  // UTF-8
    int width = 640;
    int height = 480;
    // The window icon as _NET_WM_ICON wants it: width, height, then ARGB pixels; empty for none.
    std::vector<unsigned long> icon;
    std::string displayName;  // empty: the DISPLAY variable
};

class PreviewWindow {
  public:
    struct Events {
        std::function<void()> closeRequested;    // the window manager's close
        std::function<void(bool)> shownChanged;  // mapped (true) or unmapped / iconified (false)
    };

    // Null when no window can be made.
    static std::unique_ptr<PreviewWindow> Create(toolkit::EventLoop& loop, const PreviewOptions& options,
                                                 Events events);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    void Draw(const uint8_t* bgra, int width, int height);
    unsigned long WindowId() const { return window_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    PreviewWindow(toolkit::EventLoop& loop, Events events);
    void HandleEvents();

    toolkit::EventLoop& loop_;
    Events events_;
    std::unique_ptr<x11::DisplayConnection> display_;
    unsigned long window_ = 0;
    unsigned long deleteAtom_ = 0;
    void* gc_ = nullptr;
    toolkit::WatchId watch_ = 0;
    int width_ = 0;
    int height_ = 0;
    SwsContext* scaler_ = nullptr;
    std::vector<uint8_t> scaled_;
};

}  // namespace platform::camera
