#include "air_tonmorph/StatusJson.h"

#include <locale>
#include <sstream>

namespace air_tonmorph {

std::string StatusJson(const float* values, int32_t count) {
    std::ostringstream text;
    text.imbue(std::locale::classic());  // a host's global locale must not turn 0.5 into 0,5
    text << "{\"status\": [";
    for (int32_t i = 0; values != nullptr && i < count; ++i) {
        if (i > 0) text << ',';
        text << values[i];
    }
    text << "]}";
    return text.str();
}

}  // namespace air_tonmorph
