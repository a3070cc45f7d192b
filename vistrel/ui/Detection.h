#pragma once

// The area picker. Until it lands it stays hidden and only remembers that it was closed.

#include "platform/toolkit/Window.h"

namespace vistrel::ui {

class Detection : public platform::toolkit::WindowImplBase {
  public:
    Detection();
    std::string GetWindowClassName() const override { return "Detection"; }
    int GetLayoutId() const override { return 0; }

    void SetToolbar(platform::toolkit::HWND toolbar);
    void Close();
    bool IsClosed() const { return closed_; }

  private:
    platform::toolkit::HWND toolbar_ = 0;
    bool closed_ = false;
};

}  // namespace vistrel::ui
