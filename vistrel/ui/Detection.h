#pragma once

// The area picker: a window over the whole screen showing a still copy of it, taken when picking
// starts. Hovering lights up the window under the mouse and dims the rest; a click picks that
// window, a drag either way picks the rectangle; a right click cancels. A magnifier follows the
// mouse. The pick goes to the store as the new capture rectangle; the picker hides at once.

#include <memory>
#include <string>

#include "platform/toolkit/Window.h"
#include "platform/x11/WindowFinder.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/ui/DialogBuilderCallbackEx.h"

namespace platform::x11 {
class ScreenCapture;
}

namespace vistrel::ui {

class Magnifier;

class Detection : public platform::toolkit::WindowImplBase {
  public:
    static constexpr int kLayoutId = 174;
    static constexpr uint32_t kDim = 0x4F000000;  // black at about 31 %
    static constexpr int kSizeBarHeight = 28;
    static constexpr int kTipOffset = 20;
    // Other programs repaint what the toolbar and the frame covered before the screen is copied.
    static constexpr platform::toolkit::UINT kSnapshotTimer = 2;
    static constexpr platform::toolkit::UINT kSettleMs = 50;

    // Distances of the selection from the left, top, right and bottom of the screen.
    struct Margins {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Margins&) const = default;
    };

    Detection();
    ~Detection() override;
    void SetToolbar(platform::toolkit::HWND toolbar);
    void Close();  // for good, on RecordingPrepared
    bool IsClosed() const;
    // messages: WM_USER+1 starts picking (sent by the toolbar); it posts WM_USER+1 to the toolbar on cancel

    // Always the unmanaged window over the whole screen, whatever styles the caller asks.
    bool Create(platform::toolkit::HWND parent, const std::wstring& title, platform::toolkit::DWORD style,
                platform::toolkit::DWORD exStyle);
    // Tests give their own bus; the program's is the default.
    void SetBus(ActionBus* bus) { bus_ = bus; }
    platform::toolkit::HWND Toolbar() const { return toolbar_; }

    // Shown over its snapshot and waiting for the user.
    bool IsPicking() const;
    bool IsPicked() const { return picked_; }
    Margins GetMargins() const { return margins_; }
    // The selection S in screen coordinates.
    platform::toolkit::RECT Selection() const;
    const std::string& MaskDescription() const { return maskDescription_; }
    // N: the snapshot is registered as "desktopImage-N"; the magnifier shows the same.
    static int SnapshotNumber() { return snapshotNumber_; }
    Magnifier* Glass() const { return magnifier_; }
    // Dims all but the selection these margins leave and puts its border and size bar there.
    void SetMask(const Margins& margins);

    std::string GetWindowClassName() const override { return "Detection"; }
    int GetLayoutId() const override { return kLayoutId; }
    platform::toolkit::CControlUI* CreateControl(const char* tag) override {
        return custom_.CreateControl(tag);
    }
    void InitWindow() override;
    platform::toolkit::LRESULT HandleMessage(platform::toolkit::UINT msg, platform::toolkit::WPARAM wParam,
                                             platform::toolkit::LPARAM lParam) override;

  private:
    void StartPicking();
    void StopPicking();
    void TakeSnapshot();
    void ShowPicker();
    void OnMouseMove(platform::toolkit::POINT p, bool leftDown);
    void OnLeftUp();
    void OnRightUp(platform::toolkit::POINT p);
    void ReleaseImages();

    inline static int snapshotNumber_ = 0;
    CDialogBuilderCallbackEx custom_;
    platform::toolkit::CControlUI* desktopImage_ = nullptr;
    platform::toolkit::CControlUI* desktopMask_ = nullptr;
    platform::toolkit::CControlUI* maskBorder_ = nullptr;
    platform::toolkit::CControlUI* toolBar_ = nullptr;
    platform::toolkit::CControlUI* captureSize_ = nullptr;
    platform::toolkit::CControlUI* tips_ = nullptr;
    Magnifier* magnifier_ = nullptr;
    platform::toolkit::RECT desktop_;  // D, screen coordinates
    double scale_ = 1.0;
    Margins margins_;
    platform::toolkit::POINT press_;
    bool picked_ = false;
    bool pressed_ = false;
    bool snapshotPending_ = false;
    bool closed_ = false;
    std::string maskDescription_;
    platform::toolkit::HWND toolbar_ = 0;
    std::unique_ptr<platform::x11::ScreenCapture> capture_;
    std::unique_ptr<platform::x11::WindowFinder> finder_;
    ActionBus* bus_ = &ActionBus::instance();
};

}  // namespace vistrel::ui
