#pragma once

// Desktop coordinates to physical pixels. On a scaled display the desktop the program sees is
// smaller than the display mode by this factor; on X11 there is no such scaling and it is 1.0.

#include "vistrel/engine/Actions.h"

namespace vistrel {

class DisplayMetrics {
  public:
    virtual int physicalWidth() const = 0;  // of the current display mode; <= 0: unknown
    virtual int desktopWidth() const = 0;   // as the program sees it

  protected:
    ~DisplayMetrics() = default;
};

// The X screen: both widths are the root window's.
class X11DisplayMetrics final : public DisplayMetrics {
  public:
    int physicalWidth() const override;
    int desktopWidth() const override;
};

// physical / desktop, divided in single precision; 1.0 when either is unknown.
double displayScale(const DisplayMetrics& metrics);
double displayScale();  // of the X screen

// Each edge scaled and truncated; width and height made even by dropping one pixel.
Rect mapToPhysical(const Rect& desktop, double scale);

}  // namespace vistrel
