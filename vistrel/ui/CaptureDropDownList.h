#pragma once

// The capture-area drop-down under the toolbar's area button (a bare layout until its choices land).

#include "vistrel/ui/Popup.h"

namespace vistrel::ui {

class CaptureDropDownList : public Popup {
  public:
    explicit CaptureDropDownList(platform::toolkit::HWND owner);
};

}  // namespace vistrel::ui
