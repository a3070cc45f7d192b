/*
 * Formats an area's left, top, width and height into a wide-character label, choosing the Chinese
 * or the English wording by the UI language.
 */
#include "vistrel/ui/AreaLabel.h"

#include <cwchar>

#include "vistrel/engine/Language.h"

namespace vistrel::ui {

std::wstring AreaLabel(const platform::toolkit::RECT& area) {
    const wchar_t* format =
        UiIsChinese() ? L"左: %d, 上: %d, 宽: %d, 高: %d" : L"L: %d, T: %d, Width: %d, Height: %d";
    wchar_t text[260];
    std::swprintf(text, 260, format, area.left, area.top, area.Width(), area.Height());
    return text;
}

}  // namespace vistrel::ui
