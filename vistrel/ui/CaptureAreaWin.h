#pragma once

// The frame around the capture area. Until the frame lands it stays hidden and keeps what it was
// told, so the toolbar's calls have somewhere to go.

#include "platform/toolkit/Window.h"

namespace vistrel::ui {

class CaptureAreaWin : public platform::toolkit::WindowImplBase {
  public:
    CaptureAreaWin();
    std::string GetWindowClassName() const override { return "CaptureAreaWin"; }
    int GetLayoutId() const override { return 0; }

    void SetToolbar(platform::toolkit::HWND toolbar);
    void SetArea(const platform::toolkit::RECT& area);
    void StartBlinking();
    void StopBlinking();
    void LockForRecording();
    platform::toolkit::RECT Area() const { return area_; }
    bool IsBlinking() const { return blinking_; }
    bool IsLocked() const { return locked_; }

  private:
    platform::toolkit::HWND toolbar_ = 0;
    platform::toolkit::RECT area_;
    bool blinking_ = false;
    bool locked_ = false;
};

}  // namespace vistrel::ui
