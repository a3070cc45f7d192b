#pragma once

// The drop-down under the toolbar's capture button: the whole screen, "Custom" (pick on the
// screen), five fixed sizes and the last recorded area. A choice goes to the store as a preset
// row; "Custom" goes to the toolbar, which starts the picker. Either way the popup closes.

#include "platform/toolkit/Window.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/ui/Popup.h"

namespace vistrel::ui {

class CaptureDropDownList : public Popup {
  public:
    static constexpr int kLayoutId = 172;
    static constexpr int kWidth = 120, kHeight = 256;
    static constexpr int kCustomRow = 1;
    struct Size {
        int width, height;
    };
    static constexpr Size kSizes[5] = {{1920, 1080}, {1366, 768}, {1280, 720}, {1024, 768}, {800, 600}};

    explicit CaptureDropDownList(platform::toolkit::HWND owner);

    // The icon of a size row: the 4:3 one when the ratio is that of 4:3 in single precision.
    static int IconFor(Size size);
    // Tests give their own bus; the program's is the default.
    void SetBus(ActionBus* bus) { bus_ = bus; }

    void InitWindow() override;
    void Notify(platform::toolkit::TNotifyUI& msg) override;

  private:
    platform::toolkit::CListUI* list_ = nullptr;
    ActionBus* bus_ = &ActionBus::instance();
};

}  // namespace vistrel::ui
