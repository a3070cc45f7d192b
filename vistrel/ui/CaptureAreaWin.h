#pragma once

// The red frame around the capture area. It covers the whole screen as an unmanaged window cut to
// what it paints (corner brackets, handles, the move button and the size bar), so clicks anywhere
// else reach the windows below. It never changes the area itself: resizing and moving send the
// new rectangle to the store, and the frame follows the store's answer (SetArea). While recording
// it loses its handles and blinks; a full-screen area's frame, lying off the screen, goes away.

#include <string>
#include <vector>

#include "platform/toolkit/Window.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/ui/DialogBuilderCallbackEx.h"
#include "vistrel/ui/DragButton.h"

namespace vistrel::ui {

class TransformTool;

class CaptureAreaWin : public platform::toolkit::WindowImplBase, public IAreaMover {
  public:
    static constexpr int kLayoutId = 171;
    static constexpr int kMinimumSide = 200;
    static constexpr uint32_t kRed = 0xFFFF1744;
    static constexpr uint32_t kClear = 0x00FFFFFF;
    static constexpr platform::toolkit::UINT kBlinkTimer = 1;
    static constexpr platform::toolkit::UINT kBlinkMs = 100;
    static constexpr int kSizeBarInset = 8;

    CaptureAreaWin();
    void SetToolbar(platform::toolkit::HWND toolbar);
    // Shows the frame (taking the focus) and, when both sides are at least 200, puts it around
    // `area` (screen coordinates).
    void SetArea(const platform::toolkit::RECT& area);  // 20
    void StartBlinking();                               // 34, 36
    void StopBlinking();                                // 35, 37
    // Handles, move button and size bar go; the frame no longer reacts to the mouse.
    void LockForRecording();               // 38
    platform::toolkit::RECT Area() const;  // the last area taken
    bool IsBlinking() const;
    bool IsLocked() const;
    // messages: WM_USER+1 shows the frame, WM_USER+2 hides it (sent by the toolbar)

    // Always the unmanaged top-most window over the whole screen, whatever styles the caller asks.
    bool Create(platform::toolkit::HWND parent, const std::wstring& title, platform::toolkit::DWORD style,
                platform::toolkit::DWORD exStyle);
    // The move button's step: each axis moves all or nothing, so the frame stays on the screen.
    void MoveArea(int dx, int dy) override;
    // Sends `area` (screen coordinates) to the store.
    void PostCaptureRect(const platform::toolkit::RECT& area);
    // Tests give their own bus; the program's is the default.
    void SetBus(ActionBus* bus);
    platform::toolkit::HWND Toolbar() const { return toolbar_; }
    uint32_t FrameColor() const;
    TransformTool* Tool() const { return tool_; }

    std::string GetWindowClassName() const override { return "CaptureAreaWin"; }
    int GetLayoutId() const override { return kLayoutId; }
    platform::toolkit::CControlUI* CreateControl(const char* tag) override {
        return custom_.CreateControl(tag);
    }
    void InitWindow() override;
    platform::toolkit::LRESULT HandleCustomMessage(platform::toolkit::UINT msg,
                                                   platform::toolkit::WPARAM wParam,
                                                   platform::toolkit::LPARAM lParam, bool& handled) override;

  protected:
    bool ShapeAreas(std::vector<platform::toolkit::RECT>* areas) override;

  private:
    platform::toolkit::RECT ToWindow(const platform::toolkit::RECT& screen) const;
    void Blink();

    CDialogBuilderCallbackEx custom_;
    TransformTool* tool_ = nullptr;
    platform::toolkit::CControlUI* dragBtn_ = nullptr;
    platform::toolkit::CControlUI* toolBar_ = nullptr;
    platform::toolkit::CControlUI* captureSize_ = nullptr;
    platform::toolkit::RECT desktop_;  // D, screen coordinates
    platform::toolkit::RECT area_;
    platform::toolkit::HWND toolbar_ = 0;
    int barWidth_ = 0;  // the size bar's width from the layout: its least
    bool blinking_ = false;
    bool locked_ = false;
    ActionBus* bus_ = &ActionBus::instance();
};

}  // namespace vistrel::ui
