#pragma once

// The magnifying glass of area picking: a worker follows the pointer about 30 times a second and
// has the glass show the snapshot around it at twice its size. The worker only reads the pointer
// and posts the new picture description to the UI thread; it never touches the control itself.
// The glass jumps to the other corner of the screen when the mouse comes onto it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/toolkit/Control.h"
#include "platform/toolkit/EventLoop.h"

namespace vistrel::ui {

class Magnifier : public platform::toolkit::CControlUI {
  public:
    static constexpr float kZoom = 4.0f;
    static constexpr int kPeriodMs = 33;

    Magnifier();
    ~Magnifier() override;
    std::string_view GetClass() const override { return "Magnifier"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(platform::toolkit::TEventUI& event) override;
    void DoPaint(cairo_t* cr, const platform::toolkit::RECT& dirty) override;
    void PaintBorder(cairo_t* cr) override;

    // True starts or wakes the worker; false puts it to sleep.
    void SetVisible(bool visible) override;
    // Ends and joins the worker; a later SetVisible(true) starts a new one.
    void Stop();
    bool WorkerRunning() const { return worker_.joinable(); }

    // The number of the snapshot image ("desktopImage-N") the glass shows.
    void SetSnapshotNumber(int n) { snapshot_.store(n); }
    // Where the worker reads the pointer (screen coordinates); the desktop's pointer by default.
    // Called on the worker thread.
    void SetPointerSource(std::function<bool(platform::toolkit::POINT*)> source);
    // The loop that gets the descriptions; the desktop's by default.
    void SetLoop(platform::toolkit::EventLoop* loop) { loop_ = loop; }
    // The description for the pointer at (x, y), as the worker posts it.
    std::string DescriptionFor(platform::toolkit::POINT pointer) const;

  private:
    std::string DescriptionFor(platform::toolkit::POINT pointer, int width, int height) const;
    void Run(int width, int height);
    void Dodge();

    // Shared with posted functions, so a post that arrives after the control is gone does nothing.
    struct Life {
        Magnifier* self;
    };
    std::shared_ptr<Life> life_;
    std::thread worker_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool awake_ = false;
    bool stop_ = true;
    std::atomic<int> snapshot_{0};
    std::function<bool(platform::toolkit::POINT*)> pointer_;
    platform::toolkit::EventLoop* loop_ = nullptr;
};

}  // namespace vistrel::ui
