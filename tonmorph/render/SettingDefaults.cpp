#include "tonmorph/render/SettingDefaults.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace kelvane::render {

float EffectSettingDefault(int32_t effectType, int32_t index) {
    static const std::array<std::vector<float>, 24> defaults = {{
        {},
        {5.0f, 0.05f, 1.0f},                              // 1 Alien
        {1.0f},                                           // 2 Robot1
        {1.0f},                                           // 3 Robot2
        {1.0f},                                           // 4 Astronaut
        {4500.0f, -0.3f, 1.0f},                           // 5 Uncle
        {0.45f, 1.0f},                                    // 6 Female
        {50.0f, 1.0f, -7.0f, -10.0f, 1.5f, 1.0f},         // 7 Child
        {4000.0f, -0.1f, 1.0f},                           // 8 Male
        {0.8f, 1.2f, 8000.0f, 3.5f, 0.03f, 30.0f, 1.0f},  // 9 OldMale
        {120.0f, 1.3f, 1.2f, 3.5f, 0.03f, 0.002f, 1.0f},  // 10 OldFemale
        {1.0f},                                           // 11 Transformer
        {50.0f, 0.004f, 0.01f, 1000.0f, 10.0f, 2000.0f, -50.0f, 16.0f, 0.5f, 2.0f, 0.3f, 1.0f},  // 12 Balrog
        {1.0f},                                                                                  // 13 Cave
        {1.0f},                                         // 14 BroadRoom
        {500.0f, 10.0f, 3.5f, 5.0f, 0.5f, 0.3f, 1.0f},  // 15 UnderWater
        {1.0f},                                         // 16 Hall
        {1.0f},                                         // 17 Muffler
        {1.0f},                                         // 18 Telephone
        {1.0f},                                         // 19 Radio
        {1.0f},                                         // 20 Megaphone
        {440.0f, 1.0f, 0.0f, 1.0f, 1.0f},               // 21 OldRadio
        {1.0f},                                         // 22 Robot3
        {1.0f},                                         // 23 Robot4
    }};
    if (effectType < 1 || effectType > 23 || index < 0) return 1.0f;
    const auto& row = defaults[static_cast<size_t>(effectType)];
    return static_cast<size_t>(index) < row.size() ? row[static_cast<size_t>(index)] : 1.0f;
}

float UsableSetting(double value, float byDefault) {
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return byDefault;
    return static_cast<float>(value);
}

}  // namespace kelvane::render
