#pragma once

// The handle in the middle of the capture frame: dragging it moves the whole area by the mouse's
// steps. It takes only the press, the moves while pressed and the release.

#include "platform/toolkit/Control.h"

namespace vistrel::ui {

class IAreaMover {
  public:
    virtual void MoveArea(int dx, int dy) = 0;

  protected:
    ~IAreaMover() = default;
};

class DragButton : public platform::toolkit::CControlUI {
  public:
    std::string_view GetClass() const override { return "DragButton"; }
    void* GetInterface(std::string_view name) override;
    void DoEvent(platform::toolkit::TEventUI& event) override;
    void SetTarget(IAreaMover* target) { target_ = target; }
    bool IsDragging() const { return dragging_; }

  private:
    IAreaMover* target_ = nullptr;
    bool dragging_ = false;
    platform::toolkit::POINT last_;
};

}  // namespace vistrel::ui
