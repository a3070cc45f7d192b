#pragma once

// Readers of the attribute values of the layout dialect: colours, rectangles, sizes, flags and image
// descriptions. Each returns false (leaving its output alone) on text it cannot read, so a bad value
// in a layout keeps the control's default.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/UiTypes.h"

namespace platform::toolkit {

// "#AARRGGBB", "0xAARRGGBB" or six digits (opaque).
bool ParseColor(std::string_view text, uint32_t* argb);
// "l,t,r,b" (four integers; spaces allowed).
bool ParseRect(std::string_view text, RECT* out);
// "cx,cy".
bool ParseSize(std::string_view text, SIZE* out);
bool ParseInt(std::string_view text, int* out);
// "true" is true, anything else false.
bool ParseBool(std::string_view text);

// One image description: either a bare name ("desktopMask") or key='value' pairs. `file` names a
// registered image; `res` + `restype` an embedded resource. Empty rectangles mean "the whole".
struct ImageDescription {
    std::string file;
    int res = -1;
    std::string restype = "PNG";
    RECT source;
    RECT dest;    // relative to the control's top-left
    RECT corner;  // nine-slice margins; "scale9" is the same
    bool hole = false;

    bool operator==(const ImageDescription&) const = default;
};
bool ParseImageDescription(std::string_view text, ImageDescription* out);

}  // namespace platform::toolkit
