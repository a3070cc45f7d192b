/*
 * Creates notice windows with fixed style flags, centred on the screen; GeneratingWin opens itself
 * in its constructor from layout 189.
 */
#include "vistrel/ui/Notice.h"

namespace vistrel::ui {
using namespace platform::toolkit;

void Notice::Open(HWND owner, const std::wstring& title) {
    Create(owner, title, 0x90000000, 0x88);
    CenterWindow();
}

GeneratingWin::GeneratingWin() : Notice(189, "GeneratingWin") {
    Open(0, L"Generating");
}

}  // namespace vistrel::ui
