/*
 * Area picker that stores its toolbar handle and whether Close was called; it opens and closes no
 * window.
 */
#include "vistrel/ui/Detection.h"

namespace vistrel::ui {

Detection::Detection() = default;

void Detection::SetToolbar(platform::toolkit::HWND toolbar) {
    toolbar_ = toolbar;
}
void Detection::Close() {
    closed_ = true;
}

}  // namespace vistrel::ui
