/*
 * Computes the ratio of physical width to desktop width and applies it to rectangles. On X11 both
 * widths come from the same root screen size, so the scale is 1.0, also when that size is unknown.
 */
#include "vistrel/engine/DisplayScale.h"

#include "platform/x11/ScreenCapture.h"

namespace vistrel {

int X11DisplayMetrics::physicalWidth() const {
    return platform::x11::RootScreenSize().width;
}
int X11DisplayMetrics::desktopWidth() const {
    return platform::x11::RootScreenSize().width;
}

double displayScale(const DisplayMetrics& metrics) {
    const int physical = metrics.physicalWidth(), desktop = metrics.desktopWidth();
    if (physical <= 0 || desktop <= 0) return 1.0;
    return static_cast<double>(static_cast<float>(physical) / static_cast<float>(desktop));
}

double displayScale() {
    return displayScale(X11DisplayMetrics());
}

Rect mapToPhysical(const Rect& desktop, double scale) {
    Rect physical;
    physical.left = static_cast<int32_t>(desktop.left * scale);
    physical.top = static_cast<int32_t>(desktop.top * scale);
    int32_t width = static_cast<int32_t>(desktop.right * scale) - physical.left;
    int32_t height = static_cast<int32_t>(desktop.bottom * scale) - physical.top;
    // A scaled width of 1001 becomes 1000. The right and bottom edges are then rebuilt from left
    // and top, so the even size holds.
    if (width % 2 != 0) --width;
    if (height % 2 != 0) --height;
    physical.right = physical.left + width;
    physical.bottom = physical.top + height;
    return physical;
}

}  // namespace vistrel
