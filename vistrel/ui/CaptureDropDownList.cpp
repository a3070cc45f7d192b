/*
 * Builds the area drop-down from layout 172 and adds no behaviour to Popup.
 */
#include "vistrel/ui/CaptureDropDownList.h"

namespace vistrel::ui {

CaptureDropDownList::CaptureDropDownList(platform::toolkit::HWND owner) : Popup(owner, 172) {}

}  // namespace vistrel::ui
