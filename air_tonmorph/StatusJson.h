#pragma once

#include <cstdint>
#include <string>

namespace air_tonmorph {

// The level text of the progress and end events: {"status": [v0,v1,...]}, each value written as
// a default stream writes a float (6 significant digits, no trailing zeros), in the C locale.
std::string StatusJson(const float* values, int32_t count);

}  // namespace air_tonmorph
