#pragma once

// The whole user interface as the engine sees it: the toolbar, the area picker and the capture
// frame, bound to the action bus. The engine's notifications arrive in onAction and become window
// operations; the windows talk back only through the bus.

#include <functional>
#include <memory>

#include "vistrel/engine/ActionBus.h"

namespace platform::toolkit {
class EventLoop;
}
namespace platform::x11 {
class DisplayConnection;
}

namespace vistrel {
class Store;
}

namespace vistrel::ui {

class AppWin;
class CaptureAreaWin;
class Detection;

class ViewWrapper final : public IActionListener {
  public:
    // Binds the facade to the fifteen notifications it shows; the entry binds the recording's five.
    explicit ViewWrapper(ActionBus& bus = ActionBus::instance());
    ~ViewWrapper();
    ViewWrapper(const ViewWrapper&) = delete;
    ViewWrapper& operator=(const ViewWrapper&) = delete;

    // Sets up the toolkit on the display and creates the three windows, all hidden; returns 1.
    int init(platform::x11::DisplayConnection& display, platform::toolkit::EventLoop& loop);
    // Where the toolbar reads the recording state and the hotkeys from.
    void setStore(const Store& store);
    // What ends the process once the recording is finished (the entry's: close the display, exit 1).
    void setExit(std::function<void()> exit);
    // As the toolbar's close button: ends the recording, if there is one, and then the process.
    void requestClose();

    void onAction(int action, void* payload) override;

    AppWin* toolbar() const { return app_.get(); }
    Detection* picker() const { return detection_.get(); }
    CaptureAreaWin* frame() const { return frame_.get(); }

  private:
    std::unique_ptr<AppWin> app_;
    std::unique_ptr<Detection> detection_;
    std::unique_ptr<CaptureAreaWin> frame_;
};

}  // namespace vistrel::ui
