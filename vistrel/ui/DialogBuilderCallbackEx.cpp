/*
 * Maps the layouts' custom tag names to new instances of the recorder's own controls and returns
 * null for any other name.
 */
#include "vistrel/ui/DialogBuilderCallbackEx.h"

#include <cstdio>
#include <string_view>

#include "vistrel/ui/CheckBoxButton.h"
#include "vistrel/ui/DragButton.h"
#include "vistrel/ui/HotKeyInput.h"
#include "vistrel/ui/Magnifier.h"
#include "vistrel/ui/TransformTool.h"

namespace vistrel::ui {

platform::toolkit::CControlUI* CDialogBuilderCallbackEx::CreateControl(const char* tagName) {
    // A null tag name becomes empty, which matches no tag and so yields null.
    const std::string_view tag = tagName ? tagName : "";
    if (tag == "CheckBoxButton") return new CheckBoxButton;
    if (tag == "DragButton") {
        // Each drag button that is made prints a line to standard output and flushes it at once.
        std::printf("Initialize\n");
        std::fflush(stdout);
        return new DragButton;
    }
    if (tag == "HotKeyInput") return new HotKeyInput;
    if (tag == "Magnifier") return new Magnifier;
    if (tag == "TransformTool") return new TransformTool;
    return nullptr;
}

}  // namespace vistrel::ui
