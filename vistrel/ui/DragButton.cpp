/*
 * Drag handle that turns mouse movement while pressed into relative steps handed to its IAreaMover
 * target. It shows the move cursor, and no event is passed on to the base control.
 */
#include "vistrel/ui/DragButton.h"

#include "platform/toolkit/PaintManager.h"

namespace vistrel::ui {
using namespace platform::toolkit;

void* DragButton::GetInterface(std::string_view name) {
    return name == "DragButton" ? this : CControlUI::GetInterface(name);
}

void DragButton::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
            dragging_ = true;
            last_ = event.ptMouse;
            break;
        case UIEVENT_MOUSEMOVE:
            if (dragging_) {
                // The step is the change since the last seen position: a move from (100,50) to
                // (103,48) sends (3,-2), and last_ moves on so no distance is counted twice.
                POINT step{event.ptMouse.x - last_.x, event.ptMouse.y - last_.y};
                last_ = event.ptMouse;
                // With no target the drag still tracks the mouse but moves nothing.
                if (target_) target_->MoveArea(step.x, step.y);
            }
            break;
        case UIEVENT_BUTTONUP:
            dragging_ = false;
            break;
        case UIEVENT_SETCURSOR:
            if (GetManager()) GetManager()->SetCursor(IDC_SIZEALL);
            break;
        default:
            break;
    }
}

}  // namespace vistrel::ui
