#pragma once

#include "platform/gnosta/GnostaLayout.h"

namespace gnosta {

// The root window of the default X display as a malloc'ed record with malloc'ed opaque pixels;
// null without a display.
GnostaSnapshot* SnapRootWindow();

}  // namespace gnosta
