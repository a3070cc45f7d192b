#pragma once

// Makes the recorder's own controls for the layouts' custom tags.

#include "platform/toolkit/DialogBuilder.h"

namespace vistrel::ui {

class CDialogBuilderCallbackEx : public platform::toolkit::IDialogBuilderCallback {
  public:
    // "CheckBoxButton", "DragButton", "HotKeyInput", "Magnifier", "TransformTool" (exactly so
    // written); null for anything else.
    platform::toolkit::CControlUI* CreateControl(const char* tagName) override;
};

}  // namespace vistrel::ui
