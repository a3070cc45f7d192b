#include "vistrel/engine/SystemDevices.h"

#include "platform/x11/ScreenCapture.h"

namespace vistrel {

// The root window of the display the program runs on; the program is not DPI-aware, so these are
// the coordinates its windows see.
Rect SystemDevices::desktopRect() {
    const platform::x11::ScreenSize size = platform::x11::RootScreenSize();
    return Rect{0, 0, size.width, size.height};
}

}  // namespace vistrel
